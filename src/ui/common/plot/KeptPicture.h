#pragma once

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/common/plot/PlotLayer.h"

namespace ov::ui {

/// A running hash of what decides some pixels: numbers by their bits, so that equal keys mean equal inputs.
class PixelKey {
public:
    PixelKey& add(std::uint64_t v) {
        m_h ^= v + 0x9e3779b97f4a7c15ull + (m_h << 6) + (m_h >> 2);
        m_h *= 0xff51afd7ed558ccdull;
        m_h ^= m_h >> 33;
        return *this;
    }
    PixelKey& add(double v) {
        std::uint64_t bits = 0;
        if (v == 0.0) v = 0.0;  // −0 and +0 draw alike
        std::memcpy(&bits, &v, sizeof bits);
        return add(bits);
    }
    PixelKey& add(float v) { return add(static_cast<double>(v)); }
    PixelKey& add(int v) { return add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    PixelKey& add(std::int64_t v) { return add(static_cast<std::uint64_t>(v)); }
    PixelKey& add(bool v) { return add(static_cast<std::uint64_t>(v ? 1 : 2)); }
    PixelKey& add(const QColor& c) { return add(static_cast<std::uint64_t>(c.rgba64())); }
    std::uint64_t value() const { return m_h; }

private:
    std::uint64_t m_h = 0x84222325cbf29ce4ull;
};

/// Counts a ring's peaks on a grid of their own length, so that a peak keeps its place while the ring drops its
/// oldest. Their stamps (host time at the buffer, plus the samples before the peak) wander a little around the
/// grid and drift with the sound card's clock: the grid's phase follows them slowly. Main thread only.
class PeakPlaces {
public:
    /// The place of a peak stamped `time`, peaks `period` seconds apart.
    std::int64_t place(double time, double period) {
        if (!(period > 0.0) || !std::isfinite(time)) return 0;
        if (period != m_period || !std::isfinite(m_phase)) {
            m_period = period;
            m_phase = time - period * std::nearbyint(time / period);
        }
        const double v = (time - m_phase) / period;
        const double p = std::nearbyint(v);
        m_phase += 0.1 * (v - p) * period;
        return static_cast<std::int64_t>(p);
    }

private:
    double m_period = 0.0;
    double m_phase = std::numeric_limits<double>::quiet_NaN();
};

/// What the layers of a kept picture are about to draw in a frame: spans of x, each with the key of everything
/// that decides its pixels besides the scroll (points named by their place in the source, never by their place
/// in the window). A span whose key and place (counted from the source's start) both match the last frame's
/// already stands in the picture.
class PictureMarks {
public:
    void clear() { m_marks.clear(); }
    /// [x0, x1] in the plot's units, widened by what the drawing spills into its neighbours (antialiasing, a
    /// pen's width): `spill`.
    void add(double x0, double x1, std::uint64_t key, double spill = 0.0) {
        if (x1 < x0) std::swap(x0, x1);
        m_marks.push_back({x0 - spill, x1 + spill, key, false});
    }
    /// A span drawn alike in every column (a level line): where it grows or shrinks, only the columns it gains or
    /// loses change. Its key leaves out where it ends.
    void addLevel(double x0, double x1, std::uint64_t key, double spill = 0.0) {
        add(x0, x1, key, spill);
        m_marks.back().level = true;
    }

    struct Mark {
        double x0, x1;
        std::uint64_t key;
        bool level;
    };
    const std::vector<Mark>& marks() const { return m_marks; }

private:
    std::vector<Mark> m_marks;
};

/// A picture in device pixels of what some layers drew, kept between frames. The plot's time origin moves in
/// whole device pixels, so that the picture scrolls with it; only the columns whose marks appeared or went since
/// the last frame (and those newly scrolled in) are painted again. Dropped and painted whole whenever its size,
/// pixel ratio or settings change, or it scrolls by its width or more. Main thread only.
///
/// The picture's columns go round: a column from the source's start stays in the picture's column of that count
/// modulo the width, so that scrolling moves nothing; a run to paint may be cut in two where it goes round.
class KeptPicture {
public:
    /// The frame's setting: `size` the picture's (the plot's units), `origin` how many device pixels the source's
    /// start lies left of the plot's x = 0, `setting` a key of everything that the marks leave out.
    struct Setup {
        QSize size;
        qreal dpr = 1.0;
        std::int64_t origin = 0;
        std::uint64_t setting = 0;
    };
    /// Runs of device columns, [from, to).
    using Runs = std::vector<std::pair<int, int>>;

    /// Scrolls the picture to the frame and returns the columns to paint again: all of them when it was dropped.
    /// `always` spans (the plot's units) are painted every frame.
    const Runs& begin(const Setup& setup, const PictureMarks& marks,
                      const std::vector<std::pair<double, double>>& always = {});
    QImage& image() { return m_image; }
    /// The picture's column that the plot's device column `column` stands in.
    int columnOf(int column) const;
    /// Draws the picture at the plot's x = 0, in the plot's order of columns.
    void draw(QPainter& painter) const;
    /// The next frame is painted whole.
    void drop() { m_valid = false; }
    /// The share of the columns the last `begin` gave to paint again: 1 when it painted everything.
    double repaintedShare() const;

private:
    using Key = std::tuple<std::int64_t, std::int64_t, std::uint64_t>;  // first and last column from the source's start

    QImage m_image;
    Setup m_setup;
    bool m_valid = false, m_whole = true;
    std::vector<Key> m_kept, m_next, m_changed;
    /// A level span is marked in blocks of this many columns, counted from the source's start.
    static constexpr std::int64_t kLevelBlock = 32;
    Runs m_runs;
};

/// A group of layers painted through a kept picture, over a background of its own: each frame they first `mark`
/// what they will draw, then paint only the columns the picture needs, told by the frame's paint span. The plot
/// sets the picture's setup before each paint. Layers above the group paint over it every frame.
class KeptLayers final : public PlotLayer {
public:
    void add(std::unique_ptr<PlotLayer> layer) { m_layers.push_back(std::move(layer)); }
    /// For the next paint: the background, the setup, and spans painted every frame.
    void setUp(const QColor& background, const KeptPicture::Setup& setup,
               std::vector<std::pair<double, double>> always = {}) {
        m_background = background, m_setup = setup, m_always = std::move(always);
    }
    void paint(QPainter& painter, const PlotFrame& frame) override;
    void drop() { m_picture.drop(); }
    const KeptPicture& picture() const { return m_picture; }

private:
    std::vector<std::unique_ptr<PlotLayer>> m_layers;
    KeptPicture m_picture;
    PictureMarks m_marks;
    QColor m_background;
    KeptPicture::Setup m_setup;
    std::vector<std::pair<double, double>> m_always;
};

}  // namespace ov::ui
