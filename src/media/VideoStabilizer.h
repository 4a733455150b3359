#pragma once

#include <cstdint>
#include <vector>

#include "base/VideoFrame.h"

namespace ov {

/// Holds a shaking camera's picture still, cheaply enough to stay on for every take.
///
/// For each picture it finds how far the whole picture moved against the one before: on a small copy of the luma
/// (about kAnalysisWidth pixels wide), each of a few tiles is matched against the previous picture, coarse on a
/// copy half as large, then to a fraction of a pixel; the median of the tiles' answers is the camera's motion, so
/// that a player moving in part of the picture doesn't count as the camera moving (and where the tiles don't
/// mostly agree, the motion is not told). The camera's slow path (a pan,
/// the camera re-aimed) is kept through a low-pass of about kSmoothingSeconds; the rest of the motion, the shake,
/// is cancelled by the window of the picture that is kept. That window is the picture less kMargin of each side,
/// moved within it by up to that margin; the caller scales it back to the movie's size.
///
/// One thread (the movie's encoder); about a millisecond a picture at 1280 × 720.
class VideoStabilizer {
public:
    /// The part of a picture to keep, in its pixels.
    struct Window {
        int x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Window&, const Window&) = default;
    };
    /// What each side of the picture gives up, as a fraction of its width and height.
    static constexpr double kMargin = 0.05;
    /// Time constant of the camera's path: motion slower than this is kept, faster motion is taken out.
    static constexpr double kSmoothingSeconds = 0.6;
    /// Width of the luma copy that motion is measured on.
    static constexpr int kAnalysisWidth = 256;
    /// Pictures further apart than this (a pause, a dropped run) start a new path.
    static constexpr double kLongestGapSeconds = 0.5;

    /// The window to keep of `frame` (Yuv420p), given the pictures before it.
    Window steady(const VideoFrame& frame);
    /// The whole picture less the margins, centred: the window while the camera holds still.
    static Window centred(int width, int height);

    /// Motion of the last picture against the one before it, in its pixels: where a point of the previous
    /// picture shows in this one, less where it was. Zero when it couldn't be told (the first picture, one without
    /// detail to follow, a cut to another scene).
    double lastShiftX() const { return m_shiftX; }
    double lastShiftY() const { return m_shiftY; }
    /// Starts over, as at the first picture.
    void reset();

    /// A plane of 8-bit samples.
    struct Plane {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    };
    /// Where the content of `previous` moved to in `current` (two planes of one size), in their pixels; false when
    /// it can't be told. Exposed for tests.
    static bool measureShift(const Plane& previous, const Plane& current, const Plane& previousHalf,
                             const Plane& currentHalf, double& dx, double& dy);

private:
    Plane m_previous, m_previousHalf, m_current, m_currentHalf;
    bool m_hasPrevious = false;
    double m_previousTime = 0.0;
    int m_width = 0, m_height = 0;
    double m_offsetX = 0.0, m_offsetY = 0.0;  // the camera off its smooth path, in picture pixels
    double m_shiftX = 0.0, m_shiftY = 0.0;
};

}  // namespace ov
