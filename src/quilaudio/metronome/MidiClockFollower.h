#pragma once

namespace QuilAudio {

/// Follows an outside MIDI clock: its ticks (24 a quarter note), or beats that a feeder smoothed from them. It
/// measures the clock's tempo and predicts where the clock puts the coming beat; the metronome places its beat
/// there. Times are host seconds. Audio thread only (the metronome takes the clock's events from its ring).
class MidiClockFollower {
public:
    static constexpr int kTicksPerBeat = 24;

    /// What a tick asks of the run.
    enum class TickResult {
        None,
        Released,  ///< following ended: the run goes on at the tempo asked for
        RunStarts  ///< the first tick after the clock's start: the run begins on it
    };

    /// The clock's start: the run begins with the next followed tick.
    void start() noexcept;
    /// The clock stopped. True when ticks were followed, so that the run's tempo goes back to the one asked for.
    bool stop() noexcept { return release(); }
    /// A beat from a feeder that smooths ticks into beats itself (it sets the tempo).
    void beat(double hostTime) noexcept;
    /// A tick. `followed`: the feeder is locked to this clock; a tick that is not followed ends following.
    TickResult tick(double hostTime, bool followed) noexcept;
    /// Following ticks ends when none has come for a while before `hostTime`; true when it ended now.
    bool expire(double hostTime) noexcept;

    /// The clock places the beats: it is followed and a beat of it is known.
    bool placesBeats() const noexcept { return m_follow && m_haveBeat; }
    /// Beats follow the clock (ticks or a feeder's beats), so tempo changes don't retime them.
    bool following() const noexcept { return m_follow; }
    /// The tempo is measured from raw ticks, not given by a feeder.
    bool tempoFromTicks() const noexcept { return m_tickCount > 0 && m_tempo > 0.0; }
    /// The measured tempo in beats a minute; 0 before two ticks have come.
    double measuredTempo() const noexcept { return m_tempo; }
    /// Where the clock puts the first beat later than half a beat after `lastBeatTime`, at `beatSeconds` a beat.
    double nextBeatAfter(double lastBeatTime, double beatSeconds) const noexcept;

private:
    bool release() noexcept;

    bool m_follow = false;
    bool m_ticking = false;  // following a clock's ticks (not beats from a feeder), which go stale
    bool m_waitFirstTick = false;
    double m_tickTimes[kTicksPerBeat + 1] = {};
    int m_tickCount = 0;
    double m_lastBeatTick = 0.0;
    double m_lastTick = 0.0;  // host time of the latest tick
    bool m_haveBeat = false;
    double m_tempo = 0.0;
};

}  // namespace QuilAudio
