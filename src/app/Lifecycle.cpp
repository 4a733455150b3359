/*
 * Turns window and program events into calls on the hooks and the looper. Hiding the window reads
 * one KeepAliveState and decides from it whether the engine stops, the sentinel starts and the
 * practice session ends; showing it again starts a session only if the old one ended. While
 * hidden, each sentinel tick moves a deadline forward as long as something needs the engine, and
 * stops the engine once it passes. m_inBackground makes a repeated hide or show event do nothing.
 */
#include "app/Lifecycle.h"

#include "base/Clock.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"

namespace ov {

// A sounding note alone is not enough: with allowBackgroundDrone and playingAnyNote set but
// sustained and listening both false, the drone gives no reason to keep the engine.
bool shouldKeepEngineActive(const KeepAliveState& s) {
    return s.backgroundAudio || s.metronomeRunning ||
           (s.allowBackgroundDrone && s.playingAnyNote && (s.sustained || s.listening)) || s.interAppConnected ||
           s.watchActive || s.playingAudio || s.recordingAudio;
}

Lifecycle::Lifecycle(Scheduler& scheduler, const Clock& clock, QuilAudio::AudioPlayRecLooper* looper, Hooks hooks,
                     QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock), m_looper(looper), m_hooks(std::move(hooks)) {}

bool Lifecycle::recording() const { return m_looper && m_looper->isRecording(); }
double Lifecycle::recordedSeconds() const { return m_looper ? m_looper->getCurrentChunkSeconds() : 0.0; }

void Lifecycle::focusLost() {
    if (m_hooks.saveAll) m_hooks.saveAll();
}

void Lifecycle::enteredBackground() {
    if (m_inBackground) return;
    m_inBackground = true;
    const KeepAliveState state = m_hooks.keepAliveState ? m_hooks.keepAliveState() : KeepAliveState{};
    const bool keep = shouldKeepEngineActive(state);
    if (!keep && m_hooks.engineRunning && m_hooks.engineRunning() && m_hooks.stopEngine) m_hooks.stopEngine();
    stopTransportTimer();
    if (m_hooks.saveAll) m_hooks.saveAll();
    if (state.backgroundAudio || state.watchActive || keep) startSleepSentinel();
    m_ensureAudio.reset();
    if (!keep) {
        if (m_hooks.endSession) m_hooks.endSession();
        m_sessionAliveInBackground = false;
    } else {
        m_sessionAliveInBackground = true;
    }
}

void Lifecycle::enteredForeground() {
    if (!m_inBackground) return;
    m_inBackground = false;
    if (!m_sessionAliveInBackground && m_hooks.startSession) m_hooks.startSession();
    if (m_hooks.restoreEngine) m_hooks.restoreEngine();
    stopSleepSentinel();
    // Held in m_ensureAudio, so hiding the window or quitting within the delay cancels the call.
    if (m_hooks.ensureAudioActive)
        m_ensureAudio = m_scheduler.callAfter(kEnsureAudioDelay, [this] { m_hooks.ensureAudioActive(); });
}

void Lifecycle::terminate() {
    stopSleepSentinel();
    stopTransportTimer();
    m_ensureAudio.reset();
    if (recording()) {
        // The take's file is closed (its header complete) before the program goes.
        m_looper->postCommand({QuilAudio::LooperCommandType::RecordStop, {}, {}, -1});
        // RecordStop is only posted, so this wait lets the looper carry it out before saveAll;
        // after the timeout quitting goes on regardless.
        m_looper->waitUntilIdle(kTakeCloseTimeout);
    }
    if (m_hooks.saveAll) m_hooks.saveAll();
    if (m_hooks.pushSession) m_hooks.pushSession();
}

void Lifecycle::startSleepSentinel() {
    m_sentinel.reset();
    // Zero means no deadline yet, so the first tick sets one. With nothing active, the tick at 60
    // s sets it to 360 s and the tick at 360 s stops the engine.
    m_sleepDeadline = 0.0;
    m_sentinel = m_scheduler.callEvery(kSentinelInterval, [this] { sentinelTick(); });
    m_recordedAtSleep = recording() ? recordedSeconds() : 0.0;
}

void Lifecycle::stopSleepSentinel() { m_sentinel.reset(); }

void Lifecycle::sentinelTick() {
    const double now = m_clock.now();
    bool stoppedTake = false;
    if (recording() && recordedSeconds() > m_recordedAtSleep + kLongestBackgroundTake) {
        if (m_hooks.stopRecording) m_hooks.stopRecording();
        // Due at once; stoppedTake keeps a looper still finishing the take from extending it, so
        // the engine stops in this tick unless something else needs it.
        m_sleepDeadline = now;
        stoppedTake = true;
    }
    const KeepAliveState state = m_hooks.keepAliveState ? m_hooks.keepAliveState() : KeepAliveState{};
    // Asked outside the || chain below, so the mark is cleared even when another reason already
    // extends the deadline.
    const bool outside = m_hooks.takeOutsideActivity && m_hooks.takeOutsideActivity();
    const bool extend = m_activity.exchange(false) || outside || (m_hooks.playing && m_hooks.playing()) ||
                        (!stoppedTake && recording()) || state.metronomeRunning || m_sleepDeadline == 0.0 ||
                        (m_hooks.routesMidiClock && m_hooks.routesMidiClock()) || state.interAppConnected;
    if (extend) m_sleepDeadline = now + kIdleEngineSeconds;
    if (m_sleepDeadline > 0.0 && now >= m_sleepDeadline) {
        if (m_hooks.engineRunning && m_hooks.engineRunning() && m_hooks.stopEngine) m_hooks.stopEngine();
        stopSleepSentinel();
    }
}

void Lifecycle::startTransportTimer() {
    m_transport = m_scheduler.callEvery(kTransportInterval, [this] { transportTick(); });
}

void Lifecycle::stopTransportTimer() { m_transport.reset(); }

void Lifecycle::transportTick() {
    emit transportPositionTick();
    if (m_hooks.playing && m_hooks.playing()) return;
    if (m_hooks.playbackEnded) m_hooks.playbackEnded();
    stopTransportTimer();
    emit transportStateChanged();
}

}  // namespace ov
