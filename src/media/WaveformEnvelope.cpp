/*
 * Reduces cached waveform peaks to drawable levels from 0 to 1, one per group of points. The
 * thinning worked out from the zoom sets the group size, and buildEnvelope keeps each group's
 * maximum. Levels and clip level share one scale, so they compare directly.
 */
#include "media/WaveformEnvelope.h"

#include "media/WaveformPeakGenWrap.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {
constexpr int kMinReadPoints = 588;
constexpr float kFloorDb = -50.0f;

// On the log scale, -50 dB and below gives 0, -25 dB gives 0.5, and 0 dB and above gives 1.
float unitLevel(float v, bool logScale) {
    if (!logScale) return std::clamp(v, 0.0f, 1.0f);
    return (std::clamp(v, kFloorDb, 0.0f) - kFloorDb) / -kFloorDb;
}
}  // namespace

int envelopeThinning(double pointsPerSecond, double deviceScale, double sampleRate, int blockSize) {
    const double pixelsPerPoint = deviceScale * pointsPerSecond / sampleRate * blockSize;
    // A zero, negative or non-finite scale gives 0, which buildEnvelope raises to 1.
    if (!(pixelsPerPoint > 0.0) || !std::isfinite(pixelsPerPoint)) return 0;
    const double thinning = std::round(1.0 / pixelsPerPoint);
    return thinning < 1.0 ? 1 : static_cast<int>(std::min(thinning, 1.0e8));
}

float envelopeClipLevel(bool logScale, float clipDb) { return logScale ? unitLevel(clipDb, true) : 0.99f; }

WaveformEnvelope buildEnvelope(const WaveformPeakGenWrap& peaks, int channel, int first, int count, int thinning,
                               float clipDb) {
    WaveformEnvelope envelope;
    const int t = std::max(thinning, 1);
    const bool logScale = peaks.logScale();
    envelope.thinning = t;
    envelope.clipLevel = envelopeClipLevel(logScale, clipDb);
    const int available = peaks.cachedPeakCount();
    first = std::max(first, 0);
    const int end = count < 0 || first + count >= available ? available : first + count;
    // Rounded down to a group boundary, so groups hold the same points wherever the range starts:
    // first 10 with thinning 4 begins at 8.
    int i = t * (first / t);
    envelope.firstPoint = i;
    if (i >= end) return envelope;
    envelope.levels.reserve(static_cast<std::size_t>((end - i) / t + 1));
    std::vector<float> buffer(static_cast<std::size_t>(std::max(2 * t, kMinReadPoints)));
    const int bufferPoints = static_cast<int>(buffer.size());
    while (i < end) {
        const int ask = t * (std::min(bufferPoints, end - i) / t);
        if (ask <= 0) break;  // only a part of a group is left
        const int n = peaks.getCachedMags(i, ask, channel, buffer.data());
        const int groups = n / t;
        if (groups == 0) break;
        for (int g = 0; g < groups; ++g) {
            const float* group = buffer.data() + static_cast<std::ptrdiff_t>(g) * t;
            envelope.levels.push_back(unitLevel(*std::max_element(group, group + t), logScale));
        }
        // Only whole groups advance the position; points left over from a short read are asked for
        // again.
        i += groups * t;
    }
    return envelope;
}

}  // namespace ov
