#pragma once

#include "quilaudio/pitch/RunCumulantor.h"

#include <QString>

namespace ov::ui {

/// Sets the tempo from taps and measures how steadily they follow the running tempo: an exponential average over a
/// window of taps, and counts of taps within 2 BPM, within 5 BPM and further out. Widget-free; main thread only.
class TapTempo {
public:
    static constexpr double kNewSeriesSeconds = 2.0;  ///< a pause this long starts a new series
    static constexpr double kBounceSeconds = 0.06;    ///< taps closer than this are bounces
    static constexpr float kGoodBpm = 2.0f, kOutBpm = 5.0f;

    struct Options {
        int window = 4;            ///< taps averaged; below 1 counts as 1
        bool updateEvery = true;   ///< apply on every tap, else once a window
        bool lockedTempo = false;  ///< measure only; the tempo stays
    };

    /// What one tap asks of the page.
    struct Result {
        bool counted = false;  ///< the tap joined a series (not the first, not a bounce)
        bool apply = false;    ///< the readout and (unless locked) the tempo follow this tap
        float tapped = 0;      ///< the averaged tapped tempo, BPM
        float deviation = 0;   ///< tapped − running tempo, BPM
    };

    /// A tap at host time `now` against the running tempo `current`.
    Result tap(double now, double current, const Options& options);

    /// The ring of the readout.
    struct Ring {
        double inTune = 0, out = 0, farOut = 0;
        double fastOffset = 0, slowOffset = 0;
        int fastCount = 0, slowCount = 0;
    };
    Ring ring() const;

    /// "+3", or "==" when the deviation rounds to 0.
    static QString deviationText(float deviation);
    /// "%\n+1.5" below 0.75 %, else "%\n+3".
    static QString percentText(float deviation, double current);

    double lastTapTime() const { return m_lastTap; }

private:
    ::stats::RunCumulantor1D m_tempo, m_good, m_outFast, m_outSlow, m_wayFast, m_waySlow;
    double m_lastTap = -1e9;
    int m_index = 0;
};

}  // namespace ov::ui
