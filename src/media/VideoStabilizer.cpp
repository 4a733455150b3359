#include "media/VideoStabilizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ov {
namespace {

using Plane = VideoStabilizer::Plane;

// Tiles across and down the picture, each matched on its own.
constexpr int kTiles = 3;
// Farthest a tile is looked for on the half-size copy, in its pixels (twice that on the analysis copy).
constexpr int kCoarseRange = 8;
// How far the finer match looks around the coarse answer, in pixels of the analysis copy.
constexpr int kFineRange = 2;
// A tile whose neighbouring samples differ by less than this on average (a plain wall, the dark) tells nothing.
constexpr double kLeastDetail = 2.0;
// The best match must beat any other, away from its own neighbours, by this much a pixel, and by this share.
constexpr double kLeastContrast = 0.5;
constexpr double kLeastContrastShare = 1.1;
// Tiles that must agree on an answer before it counts, within this many pixels of the analysis copy; and they must
// be at least half of those that gave one, so that things moving on their own in a picture with little else to
// follow (a plain wall behind a player) are not taken for the camera.
constexpr int kLeastTiles = 3;
constexpr double kAgreement = 1.0;
constexpr double kNominalFrameSeconds = 1.0 / 30.0;

// Samples handled at once by the loops below, which the compiler turns into vector code: a fixed count, so that
// no scalar loop has to finish the job.
constexpr int kLanes = 16;

// `out` = `luma` averaged over boxes of `factor` × `factor` samples.
void shrink(const std::uint8_t* luma, int stride, int width, int height, int factor, Plane& out) {
    out.width = width / factor;
    out.height = height / factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    const int used = out.width * factor;
    std::vector<std::uint16_t> columns(static_cast<std::size_t>(used + kLanes));
    const unsigned area = static_cast<unsigned>(factor * factor);
    for (int oy = 0; oy < out.height; ++oy) {
        // The rows of the box summed down each column, then each box's columns summed across.
        std::fill(columns.begin(), columns.end(), std::uint16_t{0});
        for (int k = 0; k < factor; ++k) {
            const std::uint8_t* line = luma + static_cast<std::ptrdiff_t>(oy * factor + k) * stride;
            std::uint16_t* sum = columns.data();
            int x = 0;
            for (; x + kLanes <= used; x += kLanes)
                for (int j = 0; j < kLanes; ++j)
                    sum[x + j] = static_cast<std::uint16_t>(sum[x + j] + line[x + j]);
            for (; x < used; ++x)
                sum[x] = static_cast<std::uint16_t>(sum[x] + line[x]);
        }
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(out.width);
        for (int ox = 0; ox < out.width; ++ox) {
            unsigned s = 0;
            for (int j = 0; j < factor; ++j)
                s += columns[static_cast<std::size_t>(ox * factor + j)];
            row[ox] = static_cast<std::uint8_t>((s + area / 2) / area);
        }
    }
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// Mean difference between neighbouring samples of `area`: how much there is to follow.
double detail(const Plane& plane, const Area& area) {
    long total = 0;
    for (int y = area.y; y < area.y + area.height - 1; ++y) {
        const std::uint8_t* row = plane.row(y) + area.x;
        const std::uint8_t* below = plane.row(y + 1) + area.x;
        for (int x = 0; x < area.width - 1; ++x)
            total += std::abs(row[x + 1] - row[x]) + std::abs(below[x] - row[x]);
    }
    return static_cast<double>(total) / std::max(1, (area.width - 1) * (area.height - 1));
}

// Sum of absolute differences between `area` of `current` and the same area of `previous` moved back by (dx, dy).
long difference(const Plane& previous, const Plane& current, const Area& area, int dx, int dy) {
    int lanes[kLanes] = {};
    int rest = 0;
    for (int y = 0; y < area.height; ++y) {
        const std::uint8_t* c = current.row(area.y + y) + area.x;
        const std::uint8_t* p = previous.row(area.y + y - dy) + area.x - dx;
        int x = 0;
        for (; x + kLanes <= area.width; x += kLanes)
            for (int j = 0; j < kLanes; ++j)
                lanes[j] += std::abs(c[x + j] - p[x + j]);
        for (; x < area.width; ++x)
            rest += std::abs(c[x] - p[x]);
    }
    long total = rest;
    for (int lane : lanes)
        total += lane;
    return total;
}

// The shift within ±`range` of (cx, cy) that brings `area` of `current` closest to `previous`, to a fraction of a
// pixel; false when no shift stands out (a plain or repeating pattern) or the best lies at the edge of the search.
bool matchTile(const Plane& previous, const Plane& current, const Area& area, int cx, int cy, int range, double& dx,
               double& dy) {
    const int side = 2 * range + 1;
    constexpr long kNone = std::numeric_limits<long>::max();
    std::vector<long> sad(static_cast<std::size_t>(side * side), kNone);
    auto at = [&](int i, int j) -> long& { return sad[static_cast<std::size_t>(j * side + i)]; };
    long best = kNone;
    int bi = 0, bj = 0;
    for (int j = 0; j < side; ++j) {
        const int sy = cy - range + j;
        if (area.y - sy < 0 || area.y + area.height - sy > previous.height) continue;
        for (int i = 0; i < side; ++i) {
            const int sx = cx - range + i;
            if (area.x - sx < 0 || area.x + area.width - sx > previous.width) continue;
            const long s = difference(previous, current, area, sx, sy);
            at(i, j) = s;
            if (s < best) best = s, bi = i, bj = j;
        }
    }
    if (best == kNone || bi == 0 || bj == 0 || bi == side - 1 || bj == side - 1) return false;
    long second = kNone;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            if (std::max(std::abs(i - bi), std::abs(j - bj)) >= 2) second = std::min(second, at(i, j));
    const double pixels = static_cast<double>(area.width) * area.height;
    if (second != kNone && second < best * kLeastContrastShare + kLeastContrast * pixels) return false;
    // The fraction: the differences fall off linearly on both sides of the true shift.
    auto fraction = [](long before, long centre, long after) {
        if (before == kNone || after == kNone) return 0.0;
        const double rise = static_cast<double>(std::max(before, after) - centre);
        return rise > 0.0 ? std::clamp(static_cast<double>(before - after) / (2.0 * rise), -0.5, 0.5) : 0.0;
    };
    dx = cx - range + bi + fraction(at(bi - 1, bj), best, at(bi + 1, bj));
    dy = cy - range + bj + fraction(at(bi, bj - 1), best, at(bi, bj + 1));
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

bool VideoStabilizer::measureShift(const Plane& previous, const Plane& current, const Plane& previousHalf,
                                   const Plane& currentHalf, double& dx, double& dy) {
    const int border = kCoarseRange + 1;
    const int tileWidth = (currentHalf.width - 2 * border) / kTiles;
    const int tileHeight = (currentHalf.height - 2 * border) / kTiles;
    if (tileWidth < 4 || tileHeight < 4 || previous.width != current.width || previous.height != current.height)
        return false;
    std::vector<double> xs, ys;
    for (int ty = 0; ty < kTiles; ++ty) {
        for (int tx = 0; tx < kTiles; ++tx) {
            const Area half{border + tx * tileWidth, border + ty * tileHeight, tileWidth, tileHeight};
            const Area full{2 * half.x, 2 * half.y, 2 * half.width, 2 * half.height};
            if (detail(current, full) < kLeastDetail) continue;
            double cx = 0, cy = 0, fx = 0, fy = 0;
            if (!matchTile(previousHalf, currentHalf, half, 0, 0, kCoarseRange, cx, cy)) continue;
            if (!matchTile(previous, current, full, static_cast<int>(std::lround(2 * cx)),
                           static_cast<int>(std::lround(2 * cy)), kFineRange, fx, fy))
                continue;
            xs.push_back(fx);
            ys.push_back(fy);
        }
    }
    if (static_cast<int>(xs.size()) < kLeastTiles) return false;
    const double mx = median(xs), my = median(ys);
    std::size_t agree = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        agree += std::abs(xs[i] - mx) <= kAgreement && std::abs(ys[i] - my) <= kAgreement;
    if (static_cast<int>(agree) < kLeastTiles || 2 * agree < xs.size()) return false;
    dx = mx;
    dy = my;
    return true;
}

VideoStabilizer::Window VideoStabilizer::centred(int width, int height) {
    const int mx = static_cast<int>(std::lround(kMargin * width));
    const int my = static_cast<int>(std::lround(kMargin * height));
    return {mx, my, width - 2 * mx, height - 2 * my};
}

void VideoStabilizer::reset() {
    m_hasPrevious = false;
    m_offsetX = m_offsetY = 0.0;
    m_shiftX = m_shiftY = 0.0;
}

VideoStabilizer::Window VideoStabilizer::steady(const VideoFrame& frame) {
    const Window still = centred(frame.width, frame.height);
    if (frame.format != VideoFrame::Format::Yuv420p || frame.width < 16 || frame.height < 16) return still;
    if (frame.width != m_width || frame.height != m_height) {
        reset();
        m_width = frame.width;
        m_height = frame.height;
    }
    const int factor = std::max(1, static_cast<int>(std::lround(static_cast<double>(frame.width) / kAnalysisWidth)));
    shrink(frame.planes[0].data(), frame.strides[0], frame.width, frame.height, factor, m_current);
    shrink(m_current.pixels.data(), m_current.width, m_current.width, m_current.height, 2, m_currentHalf);

    double seconds = frame.hostTime - m_previousTime;
    if (!(seconds > 0.0)) seconds = kNominalFrameSeconds;
    m_shiftX = m_shiftY = 0.0;
    if (!m_hasPrevious || seconds > kLongestGapSeconds) {
        m_offsetX = m_offsetY = 0.0;
    } else {
        double dx = 0, dy = 0;
        if (measureShift(m_previous, m_current, m_previousHalf, m_currentHalf, dx, dy)) {
            m_shiftX = dx * factor;
            m_shiftY = dy * factor;
        }
        // The offset from the smooth path takes each motion and fades, so the window drifts back to the middle as
        // the camera settles, and follows a pan at a distance.
        const double keep = std::exp(-seconds / kSmoothingSeconds);
        m_offsetX = std::clamp(keep * (m_offsetX + m_shiftX), -double(still.x), double(still.x));
        m_offsetY = std::clamp(keep * (m_offsetY + m_shiftY), -double(still.y), double(still.y));
    }
    std::swap(m_previous, m_current);
    std::swap(m_previousHalf, m_currentHalf);
    m_hasPrevious = true;
    m_previousTime = frame.hostTime;

    Window window = still;
    window.x = std::clamp(still.x + static_cast<int>(std::lround(m_offsetX)), 0, 2 * still.x);
    window.y = std::clamp(still.y + static_cast<int>(std::lround(m_offsetY)), 0, 2 * still.y);
    return window;
}

}  // namespace ov
