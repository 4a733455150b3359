#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "base/Scheduler.h"
#include "model/Setting.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
}  // namespace QuilAudio

namespace ov {

class AppPresenter;
class Clock;
class OVConfig;
struct AudioRoute;
struct SessionState;
struct AppAlert;

/// Buffer frames: short while the tone generator listens or the microphone is monitored.
int bufferFramesFor(bool responsiveMode, bool inputMonitoring);

/// FFT size and overlap of both detectors for a device rate and buffer.
struct DetectorSizes {
    int mainFft = 8192, mainOverlap = 4;
    int secondFft = 2048, secondOverlap = 4;
    friend bool operator==(const DetectorSizes&, const DetectorSizes&) = default;
};
DetectorSizes detectorSizesFor(double sampleRate, int bufferFrames, bool lowPitchToneTracking);

/// Linear input-monitor gain of a level in dB (0 at or below -90 dB).
float inputMonitorGain(float db);

/// The two microphone alerts, with advice for this system.
AppAlert noMicrophoneAlert();
AppAlert silentMicrophoneAlert();

/// Keeps the engine matched to the sound server: buffer size, detector sizes at the device's rate, headphones
/// (the microphone is only monitored through them), and recovery. A stream that died (the server went away) or
/// an engine that stopped rendering is rebuilt by the audio check, which runs every kAudioCheckSeconds while the
/// engine is silent, so that the sound comes back by itself when the server returns.
///
/// Quiet mode: once nothing has sounded and the input has been quiet for kQuietAfterSeconds, with nothing
/// started that will sound (metronome, drones, playback, listen mode, input monitoring), the engine's stream
/// goes over to long blocks. What starts a sound through the engine ends quiet mode before it plays; a sound
/// that came another way (notes from the MIDI thread) ends it at the next quiet check. Main thread.
class AudioSessionPolicy final : public QObject {
    Q_OBJECT
public:
    static constexpr double kAudioCheckSeconds = 5.0;
    /// How often a shown "no input" alert looks for the input that ends it.
    static constexpr double kInputWatchSeconds = 0.25;
    static constexpr double kStaleRenderSeconds = 2.0;
    static constexpr double kMicrophoneCheckSeconds = 16.0;
    static constexpr double kQuietAfterSeconds = 2.0;
    static constexpr double kQuietCheckSeconds = 1.0;

    /// The detectors' sizes follow `session`'s low-pitch tracking.
    AudioSessionPolicy(OVConfig& config, SessionState& session, QuilAudio::AudioMixEngine& engine,
                       QuilAudio::AudioTuner& mainTuner, QuilAudio::AudioTuner& secondTuner, Scheduler& scheduler,
                       const Clock& clock, AppPresenter* presenter);

    /// After the launch started the engine: alerts at once when no microphone could be opened, arms the
    /// silence check and the audio check.
    void engineLaunched();

    void setResponsiveAudioMode(bool on);
    bool responsiveAudioMode() const { return m_responsive; }
    /// Whether the main detector hears the input (the pages that show no pitch leave it deaf). Switched on, its
    /// pitch track starts afresh.
    void setMainTunerFeed(bool on);
    bool mainTunerFeed() const;
    void setInputMonitoringEnabled(bool on);
    bool inputMonitoringActive() const;
    void setInputMonitoringLevel(float db);
    /// Sizes both detectors for the engine's rate and buffer.
    void adjustTunerForSamplerate();

    /// The sound server's route changed; `deviceRate` is its output rate now (0: unknown).
    void routeChanged(const AudioRoute& route, int deviceRate);
    bool headphonesConnected() const { return m_headphones; }
    bool bluetoothOutputConnected() const { return m_bluetooth; }
    const std::string& inputRouteName() const { return m_inputRouteName; }
    const std::string& outputRouteName() const { return m_outputRouteName; }

    /// Stops, rebuilds and starts the engine; the detectors follow the new rate. Returns whether it runs.
    bool updateAndRestartEngine(bool force);
    /// Stops the engine on purpose (the application is in the background and nothing needs the sound): neither
    /// the audio check nor a route change starts it again; the next updateAndRestartEngine does.
    void suspendEngine();
    bool engineSuspended() const { return m_suspended; }
    /// The audio check: rebuilds a silent engine and checks again later; quiet when it renders.
    void ensureAudioActive();
    /// The window became active again: check the audio soon.
    void becameActive();
    /// The microphone-silence check.
    void checkForInput();
    /// The quiet check: enters or leaves the engine's quiet mode (see above).
    void checkQuiet();
    /// Tells whether notes or a clock may come from outside (a MIDI keyboard, a sequencer): quiet mode is not
    /// entered then, for the first notes or clicks they start would sound at the long blocks' latency.
    void setOutsideNotesPossible(std::function<bool()> possible) { m_outsideNotesPossible = std::move(possible); }

signals:
    /// The detectors' device rate changed (calibration applies on top); the tuning controller listens.
    void sampleRateChanged(double deviceRate);
    /// A new input is heard from: "Listening to: …", or, when it only monitors an output, that there is no
    /// microphone.
    void inputRouteAnnounced(const QString& text);
    void engineRestarted(bool running);

private:
    void applyBufferRule();
    void armAudioCheck();
    void armQuietCheck();
    /// Something is on or asked for that will sound, or the engine is not rendering.
    bool soundExpected() const;
    void show(const AppAlert& alert);
    bool engineSilent() const;

    OVConfig& m_config;
    SessionState& m_session;
    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::AudioTuner& m_main;
    QuilAudio::AudioTuner& m_second;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    AppPresenter* m_presenter;
    SettingConnection m_followLowPitch;
    bool m_responsive = false;
    bool m_headphones = false;
    bool m_bluetooth = false;
    bool m_suspended = false;
    bool m_inputHearsOutput = false;  ///< the only inputs are monitors of outputs
    std::string m_inputRouteName;
    std::string m_outputRouteName;
    TimerHandle m_audioCheck;
    TimerHandle m_micCheck;
    TimerHandle m_inputWatch;
    TimerHandle m_quietCheck;
    std::function<bool()> m_outsideNotesPossible;
    double m_quietSince = 0.0;
};

}  // namespace ov
