#include "ui/common/plot/ColumnStroke.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

/// What the round caps of a dash add to it as it is seen, in widths of the line: a cap's faint edge hardly shows.
constexpr double kRoundCapsLength = 0.4;

}  // namespace

QTransform ColumnStroke::deviceOf(const QPainter& p) const { return m_batched ? m_batchDevice : p.deviceTransform(); }

void ColumnStroke::beginBatch(QPainter& p) {
    m_batchDevice = p.deviceTransform();
    p.save();
    setUp(p);
    m_batched = true;
}

void ColumnStroke::endBatch(QPainter& p) {
    if (!m_batched) return;
    m_batched = false;
    p.restore();
}

void ColumnStroke::setUp(QPainter& p) {
    // The rectangles are in device pixels. Without a world transform the painter still applies the paint
    // device's own part (a widget's offset in its window, the pixel ratio); its inverse cancels that.
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    p.setRenderHint(QPainter::Antialiasing, false);
}

void ColumnStroke::begin(QPainter& p, const QPointF* points, std::size_t count) {
    const QTransform device = deviceOf(p);
    m_device.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        m_device[k] = device.map(points[k]);
    m_core.clear();
    m_bands.clear();
    for (auto& e : m_edges)
        e.clear();
    m_open = false;
}

void ColumnStroke::draw(QPainter& p, const QPointF* points, std::size_t count, double width, const QColor& colour) {
    if (count == 0 || !points || !(width > 0)) return;
    // Upright thickness in device pixels: the transform's vertical scale applies to it.
    const QTransform device = deviceOf(p);
    const double half = 0.5 * width * std::hypot(device.m12(), device.m22());
    begin(p, points, count);
    if (count == 1) {
        const QPointF& a = m_device[0];
        span(static_cast<int>(std::floor(a.x())), a.y() - half, a.y() + half);
    }
    for (std::size_t k = 1; k < count; ++k)
        segment(m_device[k - 1], m_device[k], half);
    flush();
    paint(p, colour);
}

void ColumnStroke::drawDashed(QPainter& p, const QPointF* points, std::size_t count, double width, const QColor& colour,
                              double on, double off, double offset) {
    if (count < 2 || !points || !(width > 0) || !(on > 0) || !(off >= 0)) return;
    const QTransform device = deviceOf(p);
    const double half = 0.5 * width * std::hypot(device.m12(), device.m22());
    begin(p, points, count);
    // What a round cap adds to each dash is taken from the gap after it.
    const double period = on + off;
    const double dash = std::min(period, on + kRoundCapsLength * width);
    double pos = std::fmod(offset, period);
    if (pos < 0) pos += period;
    for (std::size_t k = 1; k < count; ++k) {
        const QPointF a = points[k - 1], b = points[k];
        if (!finite(a) || !finite(b)) continue;
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (!(length > 0)) continue;
        double t = 0;  // along this segment
        while (t < length) {
            const bool inDash = pos < dash;
            const double step = std::min(length - t, (inDash ? dash : period) - pos);
            if (inDash) {
                const QPointF from = a + (b - a) * (t / length), to = a + (b - a) * ((t + step) / length);
                segment(device.map(from), device.map(to), half, -1.0);
            }
            t += step;
            pos += step;
            if (pos >= period - 1e-12) pos = 0;
        }
    }
    flush();
    paint(p, colour);
}

void ColumnStroke::fill(QPainter& p, const QPointF* upper, const QPointF* lower, std::size_t count,
                        const QColor& colour) {
    if (count == 0 || !upper || !lower) return;
    const QTransform device = deviceOf(p);
    begin(p, upper, count);
    m_lower.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        m_lower[k] = device.map(lower[k]);
    // Each column spans both curves' parts in it; the spans of consecutive segments in a column join.
    for (std::size_t k = 1; k < count; ++k) {
        const QPointF &a = m_device[k - 1], &b = m_device[k], &la = m_lower[k - 1], &lb = m_lower[k];
        if (!finite(a) || !finite(b) || !finite(la) || !finite(lb)) continue;
        if (!(b.x() - a.x() > 1e-9)) {
            const double top = std::min({a.y(), b.y(), la.y(), lb.y()});
            const double bottom = std::max({a.y(), b.y(), la.y(), lb.y()});
            span(static_cast<int>(std::floor(std::min(a.x(), b.x()))), top, bottom);
            continue;
        }
        const double dx = b.x() - a.x();
        const int from = static_cast<int>(std::floor(a.x())), to = static_cast<int>(std::ceil(b.x()));
        for (int c = from; c < to; ++c) {
            const double t0 = (std::max(a.x(), double(c)) - a.x()) / dx;
            const double t1 = (std::min(b.x(), double(c + 1)) - a.x()) / dx;
            const double u0 = a.y() + (b.y() - a.y()) * t0, u1 = a.y() + (b.y() - a.y()) * t1;
            const double l0 = la.y() + (lb.y() - la.y()) * t0, l1 = la.y() + (lb.y() - la.y()) * t1;
            span(c, std::min({u0, u1, l0, l1}), std::max({u0, u1, l0, l1}));
        }
    }
    flush();
    paint(p, colour);
}

void ColumnStroke::segment(const QPointF& a, const QPointF& b, double half, double weight) {
    if (!finite(a) || !finite(b)) return;
    // A negative weight asks for the share of each column that the segment covers.
    const bool partial = weight < 0;
    if (!(b.x() - a.x() > 1e-9)) {
        const double w = partial ? std::min(1.0, std::fabs(b.y() - a.y()) + 2 * half) : weight;
        span(static_cast<int>(std::floor(std::min(a.x(), b.x()))), std::min(a.y(), b.y()) - half,
             std::max(a.y(), b.y()) + half, w);
        return;
    }
    auto at = [&](double x) { return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()); };
    const int from = static_cast<int>(std::floor(a.x())), to = static_cast<int>(std::ceil(b.x()));
    for (int c = from; c < to; ++c) {
        const double x0 = std::max(a.x(), double(c)), x1 = std::min(b.x(), double(c + 1));
        const double y0 = at(x0), y1 = at(x1);
        const double w = partial ? std::min(1.0, std::hypot(x1 - x0, y1 - y0)) : weight;
        span(c, std::min(y0, y1) - half, std::max(y0, y1) + half, w);
    }
}

void ColumnStroke::span(int column, double top, double bottom, double weight) {
    // Spans of one column from consecutive segments touch (they share a point): they are one span.
    if (m_open && column == m_column) {
        m_top = std::min(m_top, top);
        m_bottom = std::max(m_bottom, bottom);
        m_weight = std::min(1.0, m_weight + weight);
        return;
    }
    flush();
    m_open = true;
    m_column = column;
    m_top = top;
    m_bottom = bottom;
    m_weight = weight;
}

void ColumnStroke::add(std::vector<QRectF>& rects, const QRectF& r) {
    // The column before covered the same rows: it grows by this one. A column adds up to three rectangles to a
    // list (a stroke's two ends can share a shade), so the last three are looked at.
    const std::size_t n = rects.size();
    for (std::size_t k = n; k > 0 && k + 3 > n; --k) {
        QRectF& last = rects[k - 1];
        if (last.top() == r.top() && last.height() == r.height() && last.right() == r.left()) {
            last.setRight(r.right());
            return;
        }
    }
    rects.push_back(r);
}

void ColumnStroke::flush() {
    if (!m_open) return;
    m_open = false;
    const double x = m_column;
    const double weight = m_weight;
    auto shaded = [&](double row, double height, double coverage) {
        const int s = static_cast<int>(std::lround(coverage * weight * kShades)) - 1;
        if (s >= 0) add(m_edges[std::size_t(std::min(s, kShades - 1))], QRectF(x, row, 1.0, height));
    };
    const double topRow = std::floor(m_top), bottomRow = std::floor(m_bottom);
    if (topRow == bottomRow) {
        shaded(topRow, 1.0, m_bottom - m_top);
        return;
    }
    shaded(topRow, 1.0, topRow + 1 - m_top);
    if (bottomRow > topRow + 1) {
        if (weight >= 1.0)
            core(m_column, static_cast<int>(topRow) + 1, static_cast<int>(bottomRow));
        else
            shaded(topRow + 1, bottomRow - topRow - 1, 1.0);
    }
    shaded(bottomRow, 1.0, m_bottom - bottomRow);
}

void ColumnStroke::core(int column, int top, int bottom) {
    if (m_bands.empty() || column != m_coreColumn + 1 || top >= m_bands.back().bottom ||
        bottom <= m_bands.front().top) {
        // No rows in common with the column before: its bands end.
        closeBands(column);
        m_bands.push_back({top, bottom, column});
    } else {
        closeBands(column, top, bottom);
        // Rows this column adds above or below the bands start bands of their own.
        if (top < m_bands.front().top) m_bands.push_front({top, m_bands.front().top, column});
        if (bottom > m_bands.back().bottom) m_bands.push_back({m_bands.back().bottom, bottom, column});
    }
    m_coreColumn = column;
}

void ColumnStroke::closeBands(int column, int top, int bottom) {
    const bool all = top >= bottom;
    auto end = [&](const Band& b, int from, int to) {
        if (to > from && column > b.from) m_core.emplace_back(b.from, from, column - b.from, to - from);
    };
    while (!m_bands.empty() && (all || m_bands.front().top < top)) {
        Band& b = m_bands.front();
        if (all || b.bottom <= top) {
            end(b, b.top, b.bottom);
            m_bands.pop_front();
        } else {
            end(b, b.top, top);
            b.top = top;
        }
    }
    while (!m_bands.empty() && m_bands.back().bottom > bottom) {
        Band& b = m_bands.back();
        if (b.top >= bottom) {
            end(b, b.top, b.bottom);
            m_bands.pop_back();
        } else {
            end(b, bottom, b.bottom);
            b.bottom = bottom;
        }
    }
}

void ColumnStroke::paint(QPainter& p, const QColor& colour) {
    closeBands(m_coreColumn + 1);
    if (!m_batched) {
        p.save();
        setUp(p);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (!m_core.empty()) p.drawRects(m_core.data(), static_cast<int>(m_core.size()));
    // Most end pixels stand alone: the painter sets single pixels of a one-pixel pen far faster than it fills
    // as many one-pixel rectangles.
    QColor shade = colour;
    for (int s = 0; s < kShades; ++s) {
        const std::vector<QRectF>& edges = m_edges[std::size_t(s)];
        if (edges.empty()) continue;
        shade.setAlphaF(colour.alphaF() * float(s + 1) / kShades);
        m_pixels.clear();
        m_rects.clear();
        for (const QRectF& r : edges) {
            if (r.width() == 1.0 && r.height() == 1.0)
                m_pixels.emplace_back(r.left(), r.top());  // an aliased point at (x, y) sets pixel (x, y)
            else
                m_rects.push_back(r);
        }
        if (!m_rects.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
        }
        if (!m_pixels.empty()) {
            QPen pen(shade, 1.0);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawPoints(m_pixels.data(), static_cast<int>(m_pixels.size()));
        }
    }
    if (!m_batched) p.restore();
}

}  // namespace ov::ui
