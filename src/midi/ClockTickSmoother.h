#pragma once

#include <array>

namespace QuilAudio {

/// Evens out the times of incoming MIDI clock ticks. Some MIDI systems stamp a message with the start of the audio
/// cycle it arrived in (JACK does, through RtMidi), so ticks 17.9 ms apart arrive 16.0 and 21.3 ms apart and a
/// tempo measured from single ticks wanders by several BPM. A steady clock's ticks lie on a line: each tick is
/// given the time of a least-squares line through the recent ticks. A clock that changes its tempo leaves the
/// line; when two ticks in a row miss it by more than the stamps' own scatter, the line starts again from them.
/// One thread.
class ClockTickSmoother {
public:
    /// Ticks kept for the line: four beats.
    static constexpr int kWindow = 96;
    /// The least miss that counts as leaving the line, however exact the stamps.
    static constexpr double kMinMiss = 0.006;

    /// Forgets the ticks so far (a start, continue, song position or stop).
    void reset() { m_count = 0, m_misses = 0, m_interval = 0.0; }
    /// The time to use for a tick stamped `stamp` (host seconds).
    double smooth(double stamp);
    /// Seconds from tick to tick at the last one: the line's step, or the plain difference of the stamps while
    /// there is no line yet (or the tick was off it); 0 before a second tick.
    double interval() const { return m_interval; }

private:
    struct Line {
        double at0 = 0.0, step = 0.0;  ///< time of the window's first tick, and per tick
        double scatter = 0.0;          ///< root mean square distance of the ticks from the line
    };
    double stampAt(int i) const { return m_stamps[(m_first + i) % kWindow]; }
    Line fit() const;
    void keepLast(int n);

    std::array<double, kWindow> m_stamps{};
    int m_first = 0, m_count = 0;
    int m_misses = 0;
    double m_interval = 0.0;
};

}  // namespace QuilAudio
