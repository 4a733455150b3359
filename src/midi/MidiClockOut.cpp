/*
 * Places MIDI clock ticks on a time grid and hands them to a callback shortly before they are due.
 * change() only stores a request; pass() takes it over, sends a pending Start, steers the tick
 * spacing towards the metronome's phase, emits the ticks up to the look-ahead and then handles a
 * pending Stop. m_next and m_tick carry the grid from one pass to the next, and m_next at 0 means
 * there is none.
 */
#include "midi/MidiClockOut.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {
// Applied to the weight before 1 is added, so the weight settles near 1 / (1 - 0.95) = 20 and old
// passes fade from the mean.
constexpr double kCorrectionDecay = 0.95;
constexpr double kCorrectionGain = 0.2;
constexpr double kDisabledWait = 1.0;
}  // namespace

void MidiClockOut::change(double tempo, double referenceTime, bool sendStart) {
    if (sendStart || (tempo > 0.0 && m_tempo <= 0.0)) m_sendStart = true;
    m_reference = referenceTime;
    m_newTempo = std::isfinite(tempo) ? tempo : 0.0;
    m_changed = true;
}

double MidiClockOut::pass(double now, std::optional<MetronomePhase> metronome, int requestedBeatsPerBar,
                          const Emit& emit) {
    bool pending = false;
    if (m_changed) {
        if (m_newTempo > 0.0) {
            // A beat beyond the look-ahead leaves the old tempo ticking; m_changed stays set, so
            // the next pass tries again.
            if (m_reference > now + kLookAhead) {
                pending = true;
            } else {
                m_tempo = m_newTempo;
                m_interval = 60.0 / (m_tempo * kTicksPerBeat);
                // Aligned to the reference beat, also when clock output is switched on long after it: the
                // missed ticks are skipped, never sent in a burst.
                const double reference = m_reference > 0.0 ? m_reference : now;
                if (now < reference) {
                    m_tick = 0;
                } else {
                    // At 120 BPM the interval is 20.83 ms; one second past the reference gives 48
                    // + 1, so the next tick is number 49, 1.0208 s after the reference.
                    m_tick = std::llround(std::fabs(now - reference) / m_interval) + 1;
                }
                m_next = reference + double(m_tick) * m_interval;
                m_correctionWeight = 1.0;
                m_correctionMean = 0.0;
                m_rate = 1.0;
            }
        } else {
            m_tempo = m_newTempo;
            m_next = 0.0;
        }
        if (!pending) m_changed = false;
    }

    if (m_enabled && m_next > 0.0 && m_tempo > 0.0) {
        if (m_sendStart) {
            RTevent start;
            start.type = RTeventType::Start;
            start.time = m_next - m_interval + kStartLead;
            emit(start);
            m_sendStart = false;
        }
        const int b = std::max(1, requestedBeatsPerBar);
        if (metronome && metronome->beatsPerBar > 0) {
            const double p = double(m_tick) / kTicksPerBeat - (m_next - now) / (m_interval * kTicksPerBeat);
            if (p > 0.0) {
                const double m = (1.0 - metronome->barFractionLeft) * metronome->beatsPerBar;
                // Wrapped to the shorter way round the bar: with b = 4, a difference of 3.5 beats
                // becomes -0.5.
                double d = m - std::fmod(p, double(b));
                if (d > b / 2.0)
                    d -= b;
                else if (d < -b / 2.0)
                    d += b;
                // The mean is in beats. With the metronome 0.5 ahead the rate is 0.9, so ticks
                // move closer together; the clamp keeps the rate within 0.8 to 1.2.
                m_rate = 1.0 - kCorrectionGain * std::clamp(m_correctionMean, -1.0, 1.0);
                m_correctionWeight *= kCorrectionDecay;
                const double w = m_correctionWeight + 1.0;
                m_correctionMean += (d - m_correctionMean) / w;
                m_correctionWeight = w;
                m_interval = 60.0 / (m_tempo * kTicksPerBeat) * m_rate;
            }
        }
        // Ticks missed while output was off (or the thread was held up for longer than the look-ahead) are
        // skipped along the same grid, never sent in a burst.
        if (m_next < now - kLookAhead) {
            const double missed = std::ceil((now - m_next) / m_interval);
            m_next += missed * m_interval;
            m_tick += static_cast<long long>(missed);
        }
        while (m_next <= now + kLookAhead) {
            RTevent tick;
            tick.type = RTeventType::ClockTick;
            tick.time = m_next;
            emit(tick);
            m_next += m_interval;
            ++m_tick;
        }
    }
    // Cleared even while disabled, so an old request is not sent when output is enabled later.
    if (m_sendStop) {
        if (m_enabled) {
            RTevent stop;
            stop.type = RTeventType::Stop;
            emit(stop);
        }
        m_sendStop = false;
    }
    if (!m_enabled) return kDisabledWait;
    return (m_tempo > 0.0 || pending) ? kPassInterval : -1.0;
}

}  // namespace QuilAudio
