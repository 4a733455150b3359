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

void KeptPicture::scroll(int columns) {
    if (columns == 0) return;
    const int w = m_image.width(), h = m_image.height();
    const int keep = w - std::abs(columns);
    if (keep <= 0) return;
    constexpr int bytes = 4;
    for (int y = 0; y < h; ++y) {
        uchar* row = m_image.scanLine(y);
        if (columns > 0)
            std::memmove(row, row + columns * bytes, static_cast<std::size_t>(keep) * bytes);
        else
            std::memmove(row - columns * bytes, row, static_cast<std::size_t>(keep) * bytes);
    }
}

const KeptPicture::Runs& KeptPicture::begin(const Setup& s, const PictureMarks& marks,
                                            const std::vector<std::pair<double, double>>& always) {
    const QSize pixels = (QSizeF(s.size) * s.dpr).toSize();
    const int W = pixels.width();
    m_next.clear();
    for (const PictureMarks::Mark& m : marks.marks()) {
        // A pixel more either way: a shape's antialiased edge reaches into the column beside it.
        const double a = std::floor(m.x0 * s.dpr), b = std::ceil(m.x1 * s.dpr);
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        m_next.emplace_back(static_cast<std::int64_t>(a) - 1 + s.origin, static_cast<std::int64_t>(b) + 1 + s.origin,
                            m.key);
    }
    std::sort(m_next.begin(), m_next.end());

    const std::int64_t delta = s.origin - m_setup.origin;
    const bool whole = !m_valid || m_image.size() != pixels || s.dpr != m_setup.dpr || s.setting != m_setup.setting ||
                       std::llabs(delta) >= W;
    if (m_image.size() != pixels) m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(s.dpr);

    Runs raw;
    if (whole) {
        if (W > 0) raw.emplace_back(0, W);
    } else {
        const int d = static_cast<int>(delta);
        scroll(d);
        if (d > 0) raw.emplace_back(W - d, W);
        if (d < 0) raw.emplace_back(0, -d);
        m_changed.clear();
        std::set_symmetric_difference(m_kept.begin(), m_kept.end(), m_next.begin(), m_next.end(),
                                      std::back_inserter(m_changed));
        for (const Key& k : m_changed) {
            const std::int64_t from = std::max<std::int64_t>(0, std::get<0>(k) - s.origin);
            const std::int64_t to = std::min<std::int64_t>(W, std::get<1>(k) - s.origin + 1);
            if (from < to) raw.emplace_back(static_cast<int>(from), static_cast<int>(to));
        }
        // What stands still was scrolled with the rest: its columns and where the scroll took them.
        for (const auto& [x0, x1] : always) {
            const double a = std::floor(x0 * s.dpr), b = std::ceil(x1 * s.dpr);
            const double from = std::max(0.0, std::min(a, a - d)), to = std::min(double(W), std::max(b, b - d));
            if (from < to) raw.emplace_back(static_cast<int>(from), static_cast<int>(to));
        }
    }
    std::sort(raw.begin(), raw.end());
    m_runs.clear();
    for (const auto& r : raw) {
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

double KeptPicture::repaintedShare() const {
    if (m_whole || m_image.width() <= 0) return 1.0;
    int columns = 0;
    for (const auto& [from, to] : m_runs)
        columns += to - from;
    return static_cast<double>(columns) / m_image.width();
}

void KeptLayers::paint(QPainter& painter, PlotFrame& frame) {
    m_marks.clear();
    for (auto& layer : m_layers)
        layer->mark(frame, m_marks);
    const KeptPicture::Runs& runs = m_picture.begin(m_setup, m_marks, m_always);
    if (!runs.empty()) {
        QPainter p(&m_picture.image());
        const double dpr = m_setup.dpr, h = m_setup.size.height();
        for (const auto& [from, to] : runs) {
            const QRectF span(from / dpr, 0, (to - from) / dpr, h);
            p.save();
            p.setClipRect(span);
            p.fillRect(span, m_background);
            frame.paintFrom = span.left();
            frame.paintTo = span.right();
            for (auto& layer : m_layers)
                layer->paint(p, frame);
            p.restore();
        }
        frame.paintFrom = -std::numeric_limits<double>::infinity();
        frame.paintTo = std::numeric_limits<double>::infinity();
    }
    painter.drawImage(QPointF(0, 0), m_picture.image());
}

}  // namespace ov::ui
