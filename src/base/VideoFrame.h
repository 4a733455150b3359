#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ov {

/// One picture of a camera or a movie: 8-bit planar YUV 4:2:0 (BT.601, limited range), as cameras and encoders
/// take it, or packed BGRA, as the screen paints it. The frame owns its pixels; once handed on it is shared
/// read-only between threads.
struct VideoFrame {
    enum class Format { Yuv420p, Bgra };

    Format format = Format::Yuv420p;
    int width = 0;
    int height = 0;
    /// Yuv420p: Y, U, V; Bgra: the one plane in [0].
    std::array<std::vector<std::uint8_t>, 3> planes;
    std::array<int, 3> strides{0, 0, 0};
    /// Host seconds (hostTimeSeconds()) at which the picture was taken, on the clock the sound's blocks carry.
    double hostTime = 0.0;
    /// Frames the source delivered before this one since it opened.
    std::uint64_t number = 0;

    /// A frame of the given size with its planes allocated (even sizes; odd ones are rounded up for the chroma).
    static VideoFrame make(Format format, int width, int height) {
        VideoFrame frame;
        frame.format = format;
        frame.width = width;
        frame.height = height;
        if (format == Format::Bgra) {
            frame.strides = {width * 4, 0, 0};
            frame.planes[0].resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
        } else {
            const int cw = (width + 1) / 2, ch = (height + 1) / 2;
            frame.strides = {width, cw, cw};
            frame.planes[0].resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            frame.planes[1].resize(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
            frame.planes[2].resize(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
        }
        return frame;
    }
};

}  // namespace ov
