#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "platform/SystemVolume.h"

namespace ov {

/// What a device's connection is, as far as the sound server can tell.
enum class AudioPortType {
    Unknown,
    Speaker,  ///< built-in or attached loudspeakers
    Headphones,
    HeadsetMic,  ///< the microphone of a wired headset
    BuiltInMic,
    LineOut,  ///< analogue or digital line output
    LineIn,
    Hdmi,  ///< HDMI or DisplayPort, a television
    Usb,
    Bluetooth,           ///< Bluetooth for listening (high quality, output only)
    BluetoothHandsFree,  ///< Bluetooth for calls, input or output
    Monitor,             ///< an input that hears an output of this machine
};

/// For people, in English: "Headphones", "HDMI", ...
const char* audioPortTypeName(AudioPortType type);

/// Whether an output keeps sound private enough to monitor the microphone through it: every output but one
/// known to be a loudspeaker or HDMI.
bool countsAsHeadphones(AudioPortType outputType);

/// What the server says about one port (or a device without ports); classified by classifyAudioPort.
struct AudioPortFacts {
    bool isOutput = true;
    bool isMonitor = false;        ///< an input that monitors an output
    std::string portName;          ///< "analog-output-headphones", "hdmi-output-0", ...
    int serverPortType = 0;        ///< the server's own port type, 0 when it has none
    std::string bus;               ///< "usb", "bluetooth", "pci", ...
    std::string formFactor;        ///< "headphone", "headset", "speaker", "internal", ...
    std::string bluetoothProfile;  ///< "a2dp_sink", "headset_head_unit", ...
};

AudioPortType classifyAudioPort(const AudioPortFacts& facts);

/// One selectable connection of a device: the data source of an input, the jack or speaker of an output.
struct AudioPortInfo {
    std::string name;         ///< the server's name, to select it by
    std::string description;  ///< for people
    AudioPortType type = AudioPortType::Unknown;
    bool available = true;  ///< plugged in, or not known to be unplugged
    friend bool operator==(const AudioPortInfo&, const AudioPortInfo&) = default;
};

/// One input or output device of the sound server.
struct AudioEndpoint {
    std::string name;                             ///< the server's name, stable while it exists
    std::string description;                      ///< for people
    AudioPortType type = AudioPortType::Unknown;  ///< of the active port, or of the device
    std::vector<AudioPortInfo> ports;
    std::string activePort;  ///< name of the active port; empty for a device without ports
    double volume = 0.0;     ///< 0 to 1, 1 being the server's unity
    bool muted = false;
    int sampleRate = 0;
    int channels = 0;
    bool isMonitor = false;

    /// The name to show for the route: the active port's description, else the device's.
    std::string routeName() const;
    friend bool operator==(const AudioEndpoint&, const AudioEndpoint&) = default;
};

/// The current route: where sound comes from and goes to now (the server's default input and output).
struct AudioRoute {
    std::vector<AudioEndpoint> inputs;
    std::vector<AudioEndpoint> outputs;
    /// The port names of each side joined by ", ", as the route is shown.
    std::string inputNames() const;
    std::string outputNames() const;
    bool headphonesConnected() const;
    bool bluetoothOutputConnected() const;
};

enum class AudioRouteChange {
    DeviceAdded,
    DeviceRemoved,
    DeviceChanged,   ///< a device's active port, rate or channels changed
    DefaultChanged,  ///< the default input or output is another device
    ServerAppeared,
    ServerLost,
};

/// The sound server's devices, their routes, input gain and system volume, through libpulse on a threaded
/// main loop. Without a server the session reports none and tries again every two seconds, so a server that
/// appears later is picked up. It is also the system volume (the default output's). All members and signals:
/// main thread (the server's callbacks are carried over).
class AudioSession : public SystemVolume {
    Q_OBJECT

public:
    explicit AudioSession(Scheduler& scheduler, QObject* parent = nullptr);
    ~AudioSession() override;

    bool connected() const;
    /// Empty without a server.
    AudioRoute currentRoute() const;
    std::vector<AudioEndpoint> inputs() const;  ///< monitors included, last
    std::vector<AudioEndpoint> outputs() const;
    /// The default output's rate; 0 without a server.
    int sampleRate() const;

    /// The volume of the input `device` (empty: the default input), 0 to 1; absent without it.
    std::optional<double> inputGain(const std::string& device) const override;
    bool setInputGain(const std::string& device, double gain) override;
    /// The default output's volume, 0 to 1; absent without an output.
    std::optional<double> outputVolume() const;
    bool setOutputVolume(double volume);
    std::optional<double> systemVolume() const override { return outputVolume(); }
    bool setSystemVolume(double volume) override { return setOutputVolume(volume); }

    /// Makes `device` the default input and, when given and present, `port` its active port. False when the
    /// device is not there (nothing changes then).
    bool selectInput(const std::string& device, const std::string& port);

    static constexpr double kReconnectSeconds = 2.0;

signals:
    void routeChanged(ov::AudioRouteChange change);
    /// Only volumes or mutes changed.
    void volumeChanged();
    void connectedChanged(bool connected);

private:
    struct Impl;
    struct State;
    void connectToServer();
    void apply(std::shared_ptr<const State> state);
    void serverLost();

    Scheduler& m_scheduler;
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<const State> m_state;
    TimerHandle m_reconnect;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::AudioRouteChange)
