#pragma once

#include <vector>

namespace ov {

class WaveformPeakGenWrap;

/// The level envelope of a stretch of a peak file, thinned to groups of points: one level per group, the largest
/// of its points, on 0..1 (decibel points mapped from −50..0 dB). A view draws it symmetric about its centre line,
/// one group per `thinning` points, and overdraws the groups at or above `clipLevel`.
struct WaveformEnvelope {
    int thinning = 1;
    int firstPoint = 0;  ///< the point the first group starts at
    float clipLevel = 0.99f;
    std::vector<float> levels;

    int pointCount() const { return static_cast<int>(levels.size()) * thinning; }
    bool clipped(std::size_t group) const { return levels[group] >= clipLevel; }
};

/// Points per device pixel for a zoom of `pointsPerSecond` screen points per second: the thinning that leaves one
/// group per pixel. At least 1; 0 when the zoom, scale, rate or block size is not a positive finite number, for
/// which nothing can be drawn.
int envelopeThinning(double pointsPerSecond, double deviceScale, double sampleRate, int blockSize);

/// The clipping level of a threshold in dB: 0.99 for linear points; for decibel points the threshold (clamped
/// to −50..0 dB) mapped as the points are.
float envelopeClipLevel(bool logScale, float clipDb);

/// Reads points `first` .. `first + count − 1` (count −1: to the end) of `channel` in whole groups of `thinning`
/// points; a last group that is not whole is left out. Reads at most max(2 × thinning, 588) points at a time.
/// Starts at the group boundary at or before `first`. Any thread that may read the wrapper.
WaveformEnvelope buildEnvelope(const WaveformPeakGenWrap& peaks, int channel, int first, int count, int thinning,
                               float clipDb);

}  // namespace ov
