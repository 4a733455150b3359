#pragma once

#include <QObject>
#include <functional>

#include "base/Atomics.h"
#include "base/Scheduler.h"

namespace QuilAudio {
class AudioPlayRecLooper;
}

namespace ov {

class Clock;

/// What may keep the engine running while the window is minimised or hidden.
struct KeepAliveState {
    bool backgroundAudio = false;  ///< the setting
    bool metronomeRunning = false;
    bool allowBackgroundDrone = false;  ///< the setting
    bool playingAnyNote = false;
    bool sustained = false;
    bool listening = false;
    bool interAppConnected = false;
    bool watchActive = false;
    bool playingAudio = false;
    bool recordingAudio = false;
};

/// Whether the engine keeps running out of sight.
bool shouldKeepEngineActive(const KeepAliveState& s);

/// The application's life cycle on the desktop: minimised or hidden is "in the background" (losing the focus
/// stops nothing; it saves), a background sentinel that ends a forgotten recording and, later, the engine, and the
/// transport timer that follows playback. Quitting finishes a running take before anything is saved.
///
/// Main thread, except markActivity().
class Lifecycle final : public QObject {
    Q_OBJECT
public:
    static constexpr double kSentinelInterval = 60.0;
    static constexpr double kIdleEngineSeconds = 300.0;
    static constexpr double kLongestBackgroundTake = 1800.0;
    static constexpr double kTransportInterval = 0.1;
    static constexpr double kEnsureAudioDelay = 5.0;
    /// How long quitting waits for a take's file to be closed.
    static constexpr double kTakeCloseTimeout = 5.0;

    struct Hooks {
        std::function<KeepAliveState()> keepAliveState;
        std::function<bool()> engineRunning;
        std::function<void()> stopEngine;
        /// Becoming visible again: restart the engine when it needs it (after an interruption or a switch change).
        std::function<void()> restoreEngine;
        std::function<void()> ensureAudioActive;
        std::function<void()> saveAll;
        /// Writes the practice session (as the program ends).
        std::function<void()> pushSession;
        /// Writes the practice session a last time and closes it (the background ends it).
        std::function<void()> endSession;
        std::function<void()> startSession;
        /// The sentinel stops a long take (keeps what was recorded).
        std::function<void()> stopRecording;
        std::function<bool()> routesMidiClock;
        /// Takes (and clears) a mark raised on another thread since the last tick, as by incoming MIDI.
        std::function<bool()> takeOutsideActivity;
        /// The file player plays (the requested state).
        std::function<bool()> playing;
        /// Playback ended: back to the start position, the detector listens to the microphone again.
        std::function<void()> playbackEnded;
    };

    /// `looper` is the engine's recording looper (null: nothing is recorded).
    Lifecycle(Scheduler& scheduler, const Clock& clock, QuilAudio::AudioPlayRecLooper* looper, Hooks hooks,
              QObject* parent = nullptr);

    /// The window lost the focus: saves.
    void focusLost();
    /// Minimised or hidden.
    void enteredBackground();
    /// Shown again.
    void enteredForeground();
    /// The program ends: a running take is finished first, then everything is saved and the session written.
    void terminate();

    /// Any thread: MIDI or a watch message came in; the sentinel keeps the engine for another while.
    void markActivity() noexcept { m_activity.store(true); }

    void startSleepSentinel();
    void stopSleepSentinel();
    bool sleepSentinelRunning() const { return m_sentinel.active(); }
    double sleepDeadline() const { return m_sleepDeadline; }

    void startTransportTimer();
    void stopTransportTimer();
    bool transportTimerRunning() const { return m_transport.active(); }

    bool sessionWasActiveInBackground() const { return m_sessionAliveInBackground; }
    /// Minimised or hidden now.
    bool inBackground() const { return m_inBackground; }

signals:
    /// Playback came to its end.
    void transportStateChanged();
    /// Ten times a second while playback runs: the pages show the position.
    void transportPositionTick();

private:
    void sentinelTick();
    void transportTick();
    bool recording() const;
    double recordedSeconds() const;

    Scheduler& m_scheduler;
    const Clock& m_clock;
    QuilAudio::AudioPlayRecLooper* m_looper;
    Hooks m_hooks;
    TimerHandle m_sentinel;
    TimerHandle m_transport;
    TimerHandle m_ensureAudio;
    Relaxed<bool> m_activity{false};
    double m_sleepDeadline = 0.0;
    double m_recordedAtSleep = 0.0;
    bool m_sessionAliveInBackground = false;
    bool m_inBackground = false;
};

}  // namespace ov
