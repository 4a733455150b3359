/*
 * Keeps a scrolling plot picture up to date by comparing the marks of two frames and repainting
 * just the columns that differ. KeptLayers::paint drives it: the layers mark, begin turns the
 * marks into runs of columns, the layers paint those runs into the image, and draw copies the
 * image to the target. Because begin records the new marks and setup as already standing in the
 * image, its runs must be painted before it is called again.
 */
#include "ui/common/plot/KeptPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ov::ui {

namespace {

/// Runs closer than this many columns are painted as one: a painter's set-up costs more than a few columns.
constexpr int kJoinGap = 8;

}  // namespace

// The remainder takes the sign of the dividend, so a negative one is raised by the width. With
// width 100, origin 250 puts column 60 at 10, and origin -30 puts column 0 at 70.
int KeptPicture::columnOf(int column) const {
    const std::int64_t w = m_image.width();
    if (w <= 0) return 0;
    const std::int64_t c = (static_cast<std::int64_t>(column) + m_setup.origin) % w;
    return static_cast<int>(c < 0 ? c + w : c);
}

// The plot's left edge sits at picture column `at`, so the part from there goes first and the part
// before it follows. Source rectangles count device pixels, target points plot units.
void KeptPicture::draw(QPainter& painter) const {
    const int w = m_image.width(), h = m_image.height();
    if (w <= 0 || h <= 0) return;
    const int at = columnOf(0);
    const double dpr = m_setup.dpr;
    painter.drawImage(QPointF(0, 0), m_image, QRectF(at, 0, w - at, h));
    if (at > 0) painter.drawImage(QPointF((w - at) / dpr, 0), m_image, QRectF(0, 0, at, h));
}

const KeptPicture::Runs& KeptPicture::begin(const Setup& s, const PictureMarks& marks,
                                            const std::vector<std::pair<double, double>>& always) {
    const QSize pixels = (QSizeF(s.size) * s.dpr).toSize();
    const int W = pixels.width();
    m_next.clear();
    for (const PictureMarks::Mark& m : marks.marks()) {
        // A pixel more either way: a shape's antialiased edge reaches into the column beside it.
        const double a = std::floor(m.x0 * s.dpr), b = std::ceil(m.x1 * s.dpr);
        // Casting NaN or infinity to an integer is undefined.
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        const std::int64_t from = static_cast<std::int64_t>(a) - 1 + s.origin;
        const std::int64_t to = static_cast<std::int64_t>(b) + 1 + s.origin;
        if (!m.level) {
            m_next.emplace_back(from, to, m.key);
            continue;
        }
        // Whole blocks keep their marks as the span grows; only the blocks at its ends change.
        const auto block = [](std::int64_t c) { return c >= 0 ? c / kLevelBlock : -((-c - 1) / kLevelBlock) - 1; };
        // A span from 10 to 70 gives 10–31, 32–63 and 64–70; growing to 75 replaces the last key
        // alone.
        for (std::int64_t k = block(from); k <= block(to); ++k)
            m_next.emplace_back(std::max(from, k * kLevelBlock), std::min(to, (k + 1) * kLevelBlock - 1), m.key);
    }
    // The set difference below needs both lists sorted; m_kept is an earlier m_next, so it already
    // is.
    std::sort(m_next.begin(), m_next.end());

    const std::int64_t delta = s.origin - m_setup.origin;
    // Must be decided before the next line replaces the image, whose fresh pixels are
    // uninitialised.
    const bool whole = !m_valid || m_image.size() != pixels || s.dpr != m_setup.dpr || s.setting != m_setup.setting ||
                       std::llabs(delta) >= W;
    if (m_image.size() != pixels) m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(s.dpr);

    Runs raw;
    if (whole) {
        if (W > 0) raw.emplace_back(0, W);
    } else {
        // Fits an int, since a shift of W or more was taken as whole.
        const int d = static_cast<int>(delta);
        if (d > 0) raw.emplace_back(W - d, W);
        if (d < 0) raw.emplace_back(0, -d);
        m_changed.clear();
        // A mark that went counts as much as a new one: its old columns must be painted over.
        std::set_symmetric_difference(m_kept.begin(), m_kept.end(), m_next.begin(), m_next.end(),
                                      std::back_inserter(m_changed));
        for (const Key& k : m_changed) {
            const std::int64_t from = std::max<std::int64_t>(0, std::get<0>(k) - s.origin);
            // The key's last column is inclusive, the run's end is not, hence the 1.
            const std::int64_t to = std::min<std::int64_t>(W, std::get<1>(k) - s.origin + 1);
            if (from < to) raw.emplace_back(static_cast<int>(from), static_cast<int>(to));
        }
        // What stands still was scrolled with the rest: its columns and where the scroll took them.
        for (const auto& [x0, x1] : always) {
            const double a = std::floor(x0 * s.dpr), b = std::ceil(x1 * s.dpr);
            // With W 100 and d 3, a span over 80–100 left its old pixels at 77–97, so 77–100 is
            // painted.
            const double from = std::max(0.0, std::min(a, a - d)), to = std::min(double(W), std::max(b, b - d));
            if (from < to) raw.emplace_back(static_cast<int>(from), static_cast<int>(to));
        }
    }
    std::sort(raw.begin(), raw.end());
    m_runs.clear();
    for (const auto& r : raw) {
        // Runs come out sorted and disjoint: [0, 10) and [18, 20) join into [0, 20), while one
        // starting at 19 stays apart. The maximum below covers a run lying inside the previous
        // one.
        if (!m_runs.empty() && r.first <= m_runs.back().second + kJoinGap)
            m_runs.back().second = std::max(m_runs.back().second, r.second);
        else
            m_runs.push_back(r);
    }
    m_kept.swap(m_next);
    m_setup = s;
    m_valid = W > 0;
    m_whole = whole;
    return m_runs;
}

// Runs never overlap, so their widths add up without counting a column twice; gaps joined into a
// run count as painted.
double KeptPicture::repaintedShare() const {
    if (m_whole || m_image.width() <= 0) return 1.0;
    int columns = 0;
    for (const auto& [from, to] : m_runs)
        columns += to - from;
    return static_cast<double>(columns) / m_image.width();
}

void KeptLayers::paint(QPainter& painter, const PlotFrame& frame) {
    m_marks.clear();
    for (auto& layer : m_layers)
        layer->mark(frame, m_marks);
    const KeptPicture::Runs& runs = m_picture.begin(m_setup, m_marks, m_always);
    if (!runs.empty()) {
        // Scoped to this block, so that painting on the image has ended before draw reads it.
        QPainter p(&m_picture.image());
        const double dpr = m_setup.dpr, h = m_setup.size.height();
        const int w = m_picture.image().width();
        for (const auto& [from, to] : runs) {
            // Cut where the picture's columns go round: each piece is drawn shifted to its place.
            for (int a = from; a < to;) {
                const int at = m_picture.columnOf(a);
                // With w 100 and origin 250, run [40, 60) starts at picture column 90, so it is
                // cut into [40, 50), shifted by +50, and [50, 60), shifted by -50.
                const int b = std::min(to, a + (w - at));
                const QRectF span(a / dpr, 0, (b - a) / dpr, h);
                p.save();
                p.translate((at - a) / dpr, 0);
                // Layers may draw past the span; the clip protects the neighbouring columns, which
                // are not repainted.
                p.setClipRect(span);
                // Covers the old pixels, which takes an opaque background.
                p.fillRect(span, m_background);
                PlotFrame spanned = frame;
                spanned.paintFrom = span.left();
                spanned.paintTo = span.right();
                for (auto& layer : m_layers)
                    layer->paint(p, spanned);
                p.restore();
                a = b;
            }
        }
    }
    // Needed even when no run was painted, as the target gets the whole picture each time.
    m_picture.draw(painter);
}

}  // namespace ov::ui
