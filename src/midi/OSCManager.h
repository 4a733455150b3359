#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/RingBuffer.h"
#include "base/Snapshot.h"
#include "base/Wakeup.h"
#include "midi/MidiEndpoints.h"
#include "midi/RTevent.h"

namespace ov {
class MidiPorts;
class UdpMidiOscSender;
}  // namespace ov

namespace QuilAudio {

class MidiManagerDelegate;
struct PatchConfig;

/// Options of MIDI input, MIDI and OSC output and network MIDI, as stored in the options file.
struct MidiOscOptions {
    bool send_dsmi = false;
    bool send_core_midi = true;
    bool send_osc = false;
    bool send_pitchbend_new = true;
    bool send_pitchbend_range = true;
    bool send_pan = false;
    bool send_volume = false;
    bool omni_in_mode = true;
    bool omni_out_mode = false;  // stored only
    int osc_dest_port = 7000;
    int midi_out_chan_start = 0;
    int midi_out_voice_chan_start = 0;
    int midi_out_chan_range = 16;  // stored only
    int midi_in_chan_start = 0;
    float pitchbend_range = 2.0f;  ///< semitones of a full bend, 1..127
    bool use_key_pressure_in = false;
    bool use_key_pressure_in_bend = false;
    bool send_key_pressure = false;
    bool send_chan_pressure = false;
    bool use_chan_pressure_in = false;
    bool use_chan_pressure_in_bend = false;
    bool send_continuation = false;
    bool do_patch_change = false;  // stored only
    bool thru_mode = false;
};

/// Settings of one endpoint ever seen, kept for endpoints that are gone.
struct MidiEndpointSettings {
    std::string uid;
    std::string name;
    bool isSource = false;
    bool active = false;
    bool allowClock = false;
    bool allowVoice = false;
};

/// Where a MIDI message may go: what `sendEvent` produced, for the outputs in their order.
class MidiOutputSink {
public:
    virtual void oscMessage(std::string_view address, std::span<const float> arguments) = 0;
    virtual void networkMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    virtual void midiBytes(std::span<const std::uint8_t> bytes) = 0;
    /// Clock bytes, due at a host time (0: now).
    virtual void clockBytes(std::span<const std::uint8_t> bytes, double hostTime) = 0;

protected:
    ~MidiOutputSink() = default;
};

/// The MIDI and OSC manager: options and their file, the per-endpoint records, the event rings and the sender
/// thread that sends MIDI, network MIDI and OSC and dispatches incoming MIDI to the engine through its delegate.
/// One instance lives as long as the application. Options: main thread (the sender thread reads them; a change
/// takes effect from the next event).
class OSCManager : private ov::MidiEndpointsDelegate {
public:
    static constexpr std::size_t kRingSize = 1024;

    OSCManager();
    ~OSCManager();
    OSCManager(const OSCManager&) = delete;
    OSCManager& operator=(const OSCManager&) = delete;

    /// Main thread. After writing members directly, call publishOptions() so the sender thread sees them.
    MidiOscOptions options;
    /// Stored only: OSC goes to the broadcast address of the UDP sender. Main thread.
    std::string osc_dest_host;
    /// Main thread: hands `options` to the sender thread, which takes them from its next event.
    void publishOptions();
    /// The options as the sender thread sees them. Any thread.
    MidiOscOptions publishedOptions() const { return m_published.read(); }

    /// Set once, before startMidi. Main thread.
    void setDelegate(MidiManagerDelegate* delegate) { m_delegate = delegate; }
    MidiManagerDelegate* delegate() const { return m_delegate; }

    /// Creates the UDP sender and, when `ports` is given, the endpoint layer on it; then synchronises the
    /// records and starts the sender thread. Once, on the main thread. `ports` outlives this object.
    void startMidi(ov::MidiPorts* ports);
    ov::MidiEndpoints* endpoints() const { return m_endpoints.get(); }
    /// The UDP sender, once started; its host and port are set before events that use them are queued.
    ov::UdpMidiOscSender* udpSender() const { return m_udp.get(); }
    /// Replaces the outputs (tests): everything `sendEvent` produces goes to `sink` only. Before startMidi.
    void setOutputSink(MidiOutputSink* sink) { m_sinkOverride = sink; }

    // ---- the options file (main thread) ----
    /// Reads the file, or `text` in its place. False when it cannot be parsed or its root is not the options
    /// element; nothing changes then.
    bool loadMidiConfig(const std::filesystem::path& path, const std::string* text = nullptr);
    /// Writes the file (nothing for an empty path, which counts as success); `textOut` receives the document.
    bool storeMidiConfig(const std::filesystem::path& path, std::string* textOut = nullptr);

    void setMidiInChannel(int channel);
    void setMidiOutChannel(int channel);
    void setMidiOutVoiceChannel(int channel);
    void setMidiOutChannelRange(int range);
    /// Clamped to 1..127 semitones (a data byte, and never a division by zero); raises the pending-range flag.
    void setPitchBendRange(float semitones);
    void raisePendingRange() { m_pendingRange.store(true); }
    void setUseVirtualPorts(bool on);
    void setSendVirtualClock(bool on);
    bool sendVirtualClock() const { return m_sendVirtualClock; }
    void setNetworkSessionEnabled(bool on);
    bool useVirtualPorts() const;
    bool isNetworkSessionEnabled() const;
    bool setSourceAllow(const std::string& name, bool value, bool clock);
    bool setDestinationAllow(const std::string& name, bool value, bool clock);
    bool getSourceAllow(const std::string& name, bool& allowVoice, bool& allowClock) const;
    bool getDestinationAllow(const std::string& name, bool& allowVoice, bool& allowClock) const;
    /// Notes or a clock may come in from outside: a connected source is listened to for either. Main thread.
    bool listensToASource() const;
    void rescanMidiDevices();
    void syncSources();
    void syncDestinations();
    void updateRouting();

    const std::map<std::string, MidiEndpointSettings>& sourceSettings() const { return m_sourceSettings; }
    const std::map<std::string, MidiEndpointSettings>& destinationSettings() const { return m_destSettings; }
    const std::vector<std::string>& sourceNames() const { return m_sourceNames; }
    const std::vector<std::string>& destinationNames() const { return m_destNames; }

    /// Derived routing flags. Any thread.
    bool outputEnabled() const { return m_outputEnabled.load(std::memory_order_relaxed); }
    bool clockToDestination() const { return m_clockToDestination.load(std::memory_order_relaxed); }

    // ---- events ----
    /// Main thread: stamps the queued time and queues for output; dropped when the ring is full.
    void queueOutgoingEvent(RTevent event);
    /// The clock-out thread's own queue for output.
    void queueClockEvent(RTevent event);
    /// Sender thread: an incoming event to send again (thru).
    void queueThruEvent(RTevent event);
    /// The endpoint layer's read thread: a parsed event for dispatch.
    void queueIncomingEvent(const RTevent& event);

    /// Sender thread (or a test with no sender thread): sends one event to the outputs.
    void sendEvent(const RTevent& event);
    /// Endpoint read thread: parses the bytes of one packet and queues the events they give.
    void handlePacket(std::span<const std::uint8_t> bytes, double hostTime, bool allowVoice, bool allowClock);
    /// Any thread (touches only the bank values): fills `event` from one message; true when it is to be used.
    bool parseMidiMessage(RTevent& event, int status, int data1, int data2, int frameOffset, double time);
    /// Sender thread: routes an incoming event to the delegate; true when it was taken.
    bool dispatchIncomingEvent(const RTevent& event);

    /// Ends the sender thread (the destructor does it too).
    void stopSenderThread();
    /// Waits until every queued event has been handled (tests). Any thread but the sender.
    void drainForTesting();

private:
    struct VoiceRecord {
        int channel = 0;
        int voice = -1;
        float pitch = 0.0f;
        bool active = false;
        int note = -1;
    };
    class DeviceSink;

    // MidiEndpointsDelegate
    void midiReceived(const ov::MidiConnectionState* source, std::span<const std::uint8_t> bytes,
                      double hostTime) override;
    void sourcesChanged() override;
    void destinationsChanged() override;

    void startSenderThread();
    void senderLoop();
    bool drainOnce();
    void sendClockWhenDue(std::span<const std::uint8_t> bytes, double time);
    double flushDueClock(double now);
    void tellClockEnabled(bool anyClock);
    bool clockWanted() const;
    void queueThru(const RTevent& event);
    MidiOutputSink& sink();

    // The steps of dispatchIncomingEvent, on the sender thread. Notes play in the first patch's slot.
    static constexpr int kNoteSlot = 0;
    /// A clock or song-position event handed to the delegate (true); nothing for any other event.
    static std::optional<bool> dispatchClock(const RTevent& event, MidiManagerDelegate& delegate);
    void noteOff(const RTevent& event, MidiManagerDelegate& delegate);
    /// Starts a voice or moves the selected (or dragged) one; false when the note has no pitch or no voice.
    bool noteOn(const RTevent& event, MidiManagerDelegate& delegate, const PatchConfig& patch);
    void allNotesOff(const RTevent& event, MidiManagerDelegate& delegate);
    void pitchBend(const RTevent& event, MidiManagerDelegate& delegate, float range);
    /// The sounding voice of the event's note and channel becomes the one the next note moves.
    void selectVoice(const RTevent& event);
    void recountVoices();

    MidiManagerDelegate* m_delegate = nullptr;
    std::unique_ptr<ov::UdpMidiOscSender> m_udp;
    std::unique_ptr<ov::MidiEndpoints> m_endpoints;
    std::unique_ptr<DeviceSink> m_deviceSink;
    MidiOutputSink* m_sinkOverride = nullptr;

    ov::Snapshot<MidiOscOptions> m_published{MidiOscOptions{}};
    bool m_sendVirtualClock = false;
    std::atomic<bool> m_pendingRange{true};
    std::atomic<bool> m_outputEnabled{false};
    std::atomic<bool> m_clockToDestination{false};
    std::map<std::string, MidiEndpointSettings> m_sourceSettings;
    std::map<std::string, MidiEndpointSettings> m_destSettings;
    std::vector<std::string> m_sourceNames;
    std::vector<std::string> m_destNames;

    // Rings: one producer each. Outgoing: main thread; clock: the clock-out thread; thru: sender thread;
    // incoming: the endpoint layer's read thread.
    ov::RingBuffer<RTevent> m_outgoing{kRingSize};
    ov::RingBuffer<RTevent> m_clockOut{kRingSize};
    ov::RingBuffer<RTevent> m_thru{kRingSize};
    ov::RingBuffer<RTevent> m_incoming{kRingSize};
    ov::Wakeup m_wakeup;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_senderRunning{false};
    std::atomic<std::uint64_t> m_handled{0};
    std::atomic<std::uint64_t> m_queued{0};
    std::thread m_sender;

    // Clock bytes waiting for their time (sender thread).
    struct PendingClock {
        double time = 0.0;
        std::uint8_t size = 0;
        std::array<std::uint8_t, 3> bytes{};
    };
    std::array<PendingClock, 256> m_pendingClock{};
    std::size_t m_pendingClockHead = 0;
    std::size_t m_pendingClockCount = 0;

    // Input state (sender thread; the bank values also the read thread's parser, hence atomic).
    std::atomic<int> m_bankMsb{0};
    std::atomic<int> m_bankLsb{0};
    std::map<std::pair<int, int>, VoiceRecord> m_voices;
    std::array<int, 16> m_lastVoice;
    int m_activeCount = 0;
    int m_selectedVoice = -1;
    std::array<float, 16> m_channelBend{};
    std::array<float, 16> m_slotLevel;
};

}  // namespace QuilAudio
