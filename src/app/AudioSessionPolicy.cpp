/*
 * Sizes the engine's buffers and the pitch detectors, gates input monitoring and restarts an
 * engine that has gone silent. Route changes, mode switches and settings come in through public
 * calls, which update the policy's flags and then push the results into the engine and both
 * tuners. Detector sizes derive from the engine's rate and buffer, so they are recomputed after
 * either may have changed. engineLaunched() starts three scheduled checks: microphone, stalled
 * audio and quiet. Every restart goes through updateAndRestartEngine(), which also ends a
 * suspension; until then the audio and quiet checks stay disarmed.
 */
#include "app/AudioSessionPolicy.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "app/AppPresenter.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "platform/AudioSession.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {

namespace {
constexpr int kNormalBufferFrames = 512;
constexpr int kResponsiveBufferFrames = 256;
constexpr double kLowRateHz = 8000.0;
constexpr int kMaxSecondOverlap = 16;
constexpr float kSilentMonitorDb = -90.0f;

// Writes only the values that differ, so the frequent recalculations leave an already matching
// detector alone.
void setSizes(QuilAudio::AudioTuner& tuner, int fft, int overlap) {
    if (tuner.fftSize() != fft) tuner.setFFTSize(fft);
    if (tuner.m_overlap.load() != overlap) tuner.m_overlap = overlap;
}
}  // namespace

int bufferFramesFor(bool responsiveMode, bool inputMonitoring) {
    return responsiveMode || inputMonitoring ? kResponsiveBufferFrames : kNormalBufferFrames;
}

// The main detector depends on the rate alone, the second on the low-pitch switch and the buffer.
// With 512 frames the second gets 2048 / 512 = 4 overlaps; low-pitch tracking at 256 frames would
// give 8192 / 256 = 32 and is capped at 16. A buffer size of zero yields overlap 0 instead of a
// division by zero.
DetectorSizes detectorSizesFor(double sampleRate, int bufferFrames, bool lowPitchToneTracking) {
    DetectorSizes s;
    if (sampleRate <= kLowRateHz) {
        s.mainFft = 4096;
        s.mainOverlap = 8;
    } else {
        s.mainFft = 8192;
        s.mainOverlap = 4;
    }
    s.secondFft = lowPitchToneTracking ? 8192 : 2048;
    s.secondOverlap = bufferFrames > 0 ? std::min(s.secondFft / bufferFrames, kMaxSecondOverlap) : 0;
    return s;
}

// Decibels to linear amplitude: 0 dB gives 1.0 and -20 dB gives 0.1. From -90 dB down the result
// is exactly zero, so the bottom of the range is true silence.
float inputMonitorGain(float db) { return db > kSilentMonitorDb ? std::pow(10.0f, db * 0.05f) : 0.0f; }

AppAlert noMicrophoneAlert() {
    return {QCoreApplication::translate("AudioSessionPolicy", "Cannot Access Microphone"),
            QCoreApplication::translate(
                "AudioSessionPolicy",
                "The tuner requires microphone input to operate correctly. No microphone could be opened: please "
                "make sure one is connected, not muted, and chosen as the input in your system's sound settings. "
                "The metronome and the sounds still play, and Orvalta picks the microphone up as soon as it appears."),
            {QCoreApplication::translate("AudioSessionPolicy", "Dismiss")}};
}

// checkForInput() builds this alert once to show it and again to withdraw it, so the content must
// not vary between the two calls.
AppAlert silentMicrophoneAlert() {
    return {QCoreApplication::translate("AudioSessionPolicy", "No Mic Input"),
            QCoreApplication::translate(
                "AudioSessionPolicy",
                "No microphone input detected! Please make sure your microphone is connected and not muted, that "
                "its input level is up, and that the sound settings (or a volume control such as the sound "
                "server's mixer) let Orvalta record from it."),
            {QCoreApplication::translate("AudioSessionPolicy", "Dismiss")},
            false};
}

// The engine, tuners and settings are held by reference and must outlive this object; the
// presenter may be null. The subscription made last resizes the detectors whenever low-pitch
// tracking is switched.
AudioSessionPolicy::AudioSessionPolicy(OVConfig& config, SessionState& session, QuilAudio::AudioMixEngine& engine,
                                       QuilAudio::AudioTuner& mainTuner, QuilAudio::AudioTuner& secondTuner,
                                       Scheduler& scheduler, const Clock& clock, AppPresenter* presenter)
    : m_config(config),
      m_session(session),
      m_engine(engine),
      m_main(mainTuner),
      m_second(secondTuner),
      m_scheduler(scheduler),
      m_clock(clock),
      m_presenter(presenter),
      m_followLowPitch(session.lowPitchToneTracking.onChange([this] { adjustTunerForSamplerate(); })) {}

void AudioSessionPolicy::engineLaunched() {
    adjustTunerForSamplerate();
    // Only an engine that runs without an input raises this alert; a user who chose output only is
    // not bothered.
    if (m_engine.running.load() && !m_engine.inputAvailable.load() && !m_config.output_only) show(noMicrophoneAlert());
    m_micCheck = m_scheduler.callAfter(kMicrophoneCheckSeconds, [this] { checkForInput(); });
    armAudioCheck();
    armQuietCheck();
}

// Switching on also requests a cleared pitch track, so the tuner doesn't continue from the pitch
// it held before the pause. Switching off leaves the track as it is.
void AudioSessionPolicy::setMainTunerFeed(bool on) {
    if (on) {
        m_engine.pitchTrackResetClear.store(true);
        m_engine.pitchTrackResetRequest.store(true);
    }
    m_engine.mainTunerFeed.store(on);
}

bool AudioSessionPolicy::mainTunerFeed() const { return m_engine.mainTunerFeed.load(); }

void AudioSessionPolicy::setResponsiveAudioMode(bool on) {
    if (on == m_responsive) return;
    m_responsive = on;
    // The buffer comes first because the detector sizes read it back: going from 512 to 256 frames
    // doubles the second detector's overlap from 4 to 8.
    applyBufferRule();
    adjustTunerForSamplerate();
}

// Stores the user's wish even when the route forbids monitoring; routeChanged() passes the stored
// wish in again once the route is known.
void AudioSessionPolicy::setInputMonitoringEnabled(bool on) {
    m_config.inputmon_enabled.set(on);
    m_engine.inputMonitor = on && m_headphones && !m_inputHearsOutput;  // never through a loudspeaker
    applyBufferRule();
}

bool AudioSessionPolicy::inputMonitoringActive() const {
    return m_config.inputmon_enabled && m_headphones && !m_inputHearsOutput;
}

void AudioSessionPolicy::setInputMonitoringLevel(float db) {
    m_config.inputmon_level.set(db);
    m_engine.inputMonitorGain = inputMonitorGain(db);
}

void AudioSessionPolicy::applyBufferRule() {
    if (m_responsive || inputMonitoringActive()) m_engine.wakeForSound();
    const int frames = bufferFramesFor(m_responsive, m_config.inputmon_enabled);
    // Compared first, since this runs at each route change and mostly finds the size already
    // right.
    if (frames != m_engine.bufferFrames()) m_engine.setIOBufferFrames(frames, true);
}

void AudioSessionPolicy::adjustTunerForSamplerate() {
    const DetectorSizes s =
        detectorSizesFor(m_engine.sampleRate.load(), m_engine.bufferFrames(), m_session.lowPitchToneTracking);
    setSizes(m_main, s.mainFft, s.mainOverlap);
    setSizes(m_second, s.secondFft, s.secondOverlap);
}

void AudioSessionPolicy::routeChanged(const AudioRoute& route, int deviceRate) {
    // A suspended engine takes the new rate when it is started again.
    if (m_engine.handleRouteChange(deviceRate) && !m_suspended) updateAndRestartEngine(false);
    adjustTunerForSamplerate();
    m_headphones = route.headphonesConnected();
    m_bluetooth = route.bluetoothOutputConnected();
    // The quiet noise keeps a Bluetooth output from sleeping through silence; anywhere else it is only hiss.
    m_engine.bluetoothSilenceMitigation = m_bluetooth && m_config.bt_silence_mitigation > 0.0f;
    // A server without a microphone records from a monitor of an output instead: the tuner then hears what this
    // computer plays, and monitoring that input would feed the output back into itself.
    m_inputHearsOutput = !route.inputs.empty() && std::all_of(route.inputs.begin(), route.inputs.end(),
                                                              [](const AudioEndpoint& e) { return e.isMonitor; });
    // An input is announced only when its name differs from the last one. An empty name is
    // remembered silently, so a microphone that is unplugged and returns is announced again.
    const std::string inputs = route.inputNames();
    if (inputs != m_inputRouteName) {
        m_inputRouteName = inputs;
        // Once the user has chosen the input, it is theirs: it is named without the warning, at every start.
        if (m_inputHearsOutput && m_config.input_port.get().empty())
            emit inputRouteAnnounced(
                QCoreApplication::translate("AudioSessionPolicy",
                                            "No microphone: listening to %1, which hears what this computer plays")
                    .arg(QString::fromStdString(inputs)));
        else if (!inputs.empty())
            emit inputRouteAnnounced(QCoreApplication::translate("AudioSessionPolicy", "Listening to: %1")
                                         .arg(QString::fromStdString(inputs)));
    }
    m_outputRouteName = route.outputNames();
    // Must follow the headphone and monitor flags set above: unplugging headphones silences
    // monitoring here, and plugging them in restores it without changing the setting.
    setInputMonitoringEnabled(m_config.inputmon_enabled);
    // A server that came back, or a device that appeared, may let a stopped engine start.
    if (engineSilent() && !m_suspended) armAudioCheck();
}

bool AudioSessionPolicy::updateAndRestartEngine(bool force) {
    m_suspended = false;
    // Read before the teardown, because setupAudio() may bring another rate.
    const double oldRate = m_engine.sampleRate.load();
    m_engine.stop();
    m_engine.uninitializeAudio();
    m_engine.setupAudio();
    const bool running = m_engine.start(force);
    m_engine.streamFailedFlag = false;
    const double newRate = m_engine.sampleRate.load();
    emit sampleRateChanged(newRate);
    adjustTunerForSamplerate();
    // Rates are compared as whole hertz: 44100 to 48000 asks for the reset with true, while
    // 47999.9 to 48000 counts as unchanged.
    m_engine.resetHistoryArg = std::lround(newRate) != std::lround(oldRate);
    m_engine.resetHistoryRequest = true;
    armQuietCheck();
    emit engineRestarted(running);
    return running;
}

// A running engine also counts as silent when its last render is too far from the current time, in
// either direction.
bool AudioSessionPolicy::engineSilent() const {
    if (!m_engine.running.load() || m_engine.streamFailedFlag.load()) return true;
    return std::fabs(m_clock.now() - m_engine.lastRenderTime.load()) > kStaleRenderSeconds;
}

void AudioSessionPolicy::suspendEngine() {
    // Set before the timers are dropped; while it holds, neither check can be armed again.
    m_suspended = true;
    m_audioCheck.reset();
    m_quietCheck.reset();
    m_engine.stop();
}

void AudioSessionPolicy::ensureAudioActive() {
    if (m_suspended || !engineSilent()) return;
    updateAndRestartEngine(true);
    // A check still pending would make armAudioCheck() return early. Re-arming after each restart
    // repeats the attempt until the engine renders; the check then finds sound and isn't armed
    // again.
    m_audioCheck.reset();
    armAudioCheck();
}

void AudioSessionPolicy::armAudioCheck() {
    if (m_audioCheck.active() || m_suspended) return;
    m_audioCheck = m_scheduler.callAfter(kAudioCheckSeconds, [this] { ensureAudioActive(); });
}

// Restarts the delay from now, replacing a check that may be about to fire.
void AudioSessionPolicy::becameActive() {
    m_audioCheck.reset();
    armAudioCheck();
}

void AudioSessionPolicy::checkForInput() {
    if (m_engine.inputEnabled.load() && m_engine.inputAvailable.load() && m_engine.running.load() &&
        !m_engine.inputSignalSeen.load() && !m_config.output_only) {
        show(silentMicrophoneAlert());
        // The alert stands only while the silence lasts: the first sound takes it away.
        m_inputWatch = m_scheduler.callEvery(kInputWatchSeconds, [this] {
            if (!m_engine.inputSignalSeen.load()) return;
            m_inputWatch.reset();
            if (m_presenter) m_presenter->withdrawAlert(silentMicrophoneAlert());
        });
    }
}

// A silent engine counts as expecting sound, which keeps quiet blocks off while it is being
// recovered.
bool AudioSessionPolicy::soundExpected() const {
    return engineSilent() || m_responsive || inputMonitoringActive() || m_engine.metronomeRunning.load() ||
           m_engine.droneSequenceActive.load() || m_engine.isFilePlaying(0) || m_engine.isFilePlaying(1) ||
           (m_outsideNotesPossible && m_outsideNotesPossible());
}

// Entering quiet mode takes kQuietAfterSeconds without output and without input; leaving takes one
// sign of sound. If quiet began at 100.0 and a note sounded at 103.2, the next check sees 103.2 >=
// 100.0 and restores normal blocks.
void AudioSessionPolicy::checkQuiet() {
    if (m_suspended) return;
    const double now = m_clock.now();
    if (m_engine.quietBlocks()) {
        // A sound that did not come through the engine's own starts (a MIDI note) still gets the normal latency.
        if (soundExpected() || m_engine.lastOutputSoundTime.load() >= m_quietSince) m_engine.setQuietBlocks(false);
    } else if (!soundExpected() && now - m_engine.lastOutputSoundTime.load() >= kQuietAfterSeconds &&
               now - m_engine.lastInputSoundTime.load() >= kQuietAfterSeconds) {
        m_quietSince = now;
        m_engine.setQuietBlocks(true);
    }
}

// Launch and every restart call this; the active() test keeps it to one repeating timer.
void AudioSessionPolicy::armQuietCheck() {
    if (m_quietCheck.active() || m_suspended) return;
    m_quietCheck = m_scheduler.callEvery(kQuietCheckSeconds, [this] { checkQuiet(); });
}

void AudioSessionPolicy::show(const AppAlert& alert) {
    if (m_presenter) m_presenter->showAlert(alert);
}

}  // namespace ov
