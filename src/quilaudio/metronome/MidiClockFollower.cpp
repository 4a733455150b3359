#include "quilaudio/metronome/MidiClockFollower.h"

#include <algorithm>

#include "quilaudio/metronome/PlayingTempo.h"

namespace QuilAudio {

namespace {
// Measured from the time a block is heard, which lies the output latency after the latest tick could arrive.
constexpr double kStaleSeconds = 1.0;
}  // namespace

bool MidiClockFollower::release() noexcept {
    const bool wasTicking = m_ticking;
    m_follow = m_ticking = m_haveBeat = false;
    m_tempo = 0.0;
    return wasTicking;
}

void MidiClockFollower::start() noexcept {
    m_waitFirstTick = true;
    m_tickCount = 0;
}

void MidiClockFollower::beat(double hostTime) noexcept {
    m_follow = true;
    m_lastBeatTick = hostTime;
    m_haveBeat = true;
}

MidiClockFollower::TickResult MidiClockFollower::tick(double t, bool followed) noexcept {
    if (!followed) {  // the feeder has not locked to this clock (yet)
        return m_ticking && release() ? TickResult::Released : TickResult::None;
    }
    if (!m_ticking) {
        // Following begins, on a beat of the clock (the feeder locks on one): its ticks count from here.
        m_follow = m_ticking = true;
        m_haveBeat = true;
        m_lastBeatTick = t;
        m_tickCount = 0;
        m_tempo = 0.0;
    }
    m_tickTimes[m_tickCount % (kTicksPerBeat + 1)] = t;
    m_lastTick = t;
    if (m_tickCount >= 1 && !m_waitFirstTick) {
        // The tempo over the last beat of ticks, or over as many as have come.
        const int n = std::min(m_tickCount, kTicksPerBeat);
        const double first = m_tickTimes[(m_tickCount - n) % (kTicksPerBeat + 1)];
        const double interval = (t - first) / n;
        if (interval > 0.0) m_tempo = std::clamp(60.0 / (interval * kTicksPerBeat), kMinPlayingTempo, kMaxPlayingTempo);
    }
    TickResult result = TickResult::None;
    if (m_waitFirstTick) {
        m_waitFirstTick = false;
        m_lastBeatTick = t;
        m_haveBeat = true;
        m_tickCount = 0;
        m_tickTimes[0] = t;
        result = TickResult::RunStarts;
    } else if (m_tickCount % kTicksPerBeat == 0) {
        m_lastBeatTick = t;
        m_haveBeat = true;
    }
    ++m_tickCount;
    return result;
}

bool MidiClockFollower::expire(double hostTime) noexcept {
    return m_ticking && hostTime - m_lastTick > kStaleSeconds && release();
}

double MidiClockFollower::nextBeatAfter(double lastBeatTime, double beat) const noexcept {
    // The latest tick places the beat best: counted back from it at the measured tick length, an accelerating or
    // slowing clock errs by the change over the ticks still to come, not over a whole beat.
    double next = m_lastBeatTick;
    if (tempoFromTicks() && m_lastTick >= m_lastBeatTick) {
        const int sinceBeat = (m_tickCount - 1) % kTicksPerBeat;
        next = m_lastTick - sinceBeat * 60.0 / (m_tempo * kTicksPerBeat);
    }
    while (next <= lastBeatTime + 0.5 * beat)
        next += beat;
    return next;
}

}  // namespace QuilAudio
