#include "ui/common/plot/ColumnStroke.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

void ColumnStroke::draw(QPainter& p, const QPointF* points, std::size_t count, double width, const QColor& colour) {
    if (count == 0 || !points || !(width > 0)) return;
    const QTransform device = p.deviceTransform();
    // Upright thickness in device pixels: the transform's vertical scale applies to it.
    const double half = 0.5 * width * std::hypot(device.m12(), device.m22());
    m_device.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        m_device[k] = device.map(points[k]);
    m_core.clear();
    for (auto& e : m_edges)
        e.clear();
    m_open = false;

    auto at = [](const QPointF& a, const QPointF& b, double x) {
        return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
    };
    if (count == 1) {
        const QPointF& a = m_device[0];
        span(static_cast<int>(std::floor(a.x())), a.y() - half, a.y() + half);
    }
    for (std::size_t k = 1; k < count; ++k) {
        const QPointF& a = m_device[k - 1];
        const QPointF& b = m_device[k];
        if (!std::isfinite(a.x()) || !std::isfinite(b.x()) || !std::isfinite(a.y()) || !std::isfinite(b.y())) continue;
        if (!(b.x() - a.x() > 1e-9)) {
            span(static_cast<int>(std::floor(a.x())), std::min(a.y(), b.y()) - half, std::max(a.y(), b.y()) + half);
            continue;
        }
        const int from = static_cast<int>(std::floor(a.x())), to = static_cast<int>(std::ceil(b.x()));
        for (int c = from; c < to; ++c) {
            const double x0 = std::max(a.x(), double(c)), x1 = std::min(b.x(), double(c + 1));
            const double y0 = at(a, b, x0), y1 = at(a, b, x1);
            span(c, std::min(y0, y1) - half, std::max(y0, y1) + half);
        }
    }
    flush();

    p.save();
    // The rectangles are in device pixels. Without a world transform the painter still applies the paint
    // device's own part (a widget's offset in its window, the pixel ratio); its inverse cancels that.
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (!m_core.empty()) p.drawRects(m_core.data(), static_cast<int>(m_core.size()));
    QColor shade = colour;
    for (int s = 0; s < kShades; ++s) {
        if (m_edges[std::size_t(s)].empty()) continue;
        shade.setAlphaF(colour.alphaF() * float(s + 1) / kShades);
        p.setBrush(shade);
        p.drawRects(m_edges[std::size_t(s)].data(), static_cast<int>(m_edges[std::size_t(s)].size()));
    }
    p.restore();
}

void ColumnStroke::span(int column, double top, double bottom) {
    // Spans of one column from consecutive segments touch (they share a point): they are one span.
    if (m_open && column == m_column) {
        m_top = std::min(m_top, top);
        m_bottom = std::max(m_bottom, bottom);
        return;
    }
    flush();
    m_open = true;
    m_column = column;
    m_top = top;
    m_bottom = bottom;
}

void ColumnStroke::flush() {
    if (!m_open) return;
    m_open = false;
    const double x = m_column;
    auto edge = [&](double row, double coverage) {
        const int s = static_cast<int>(std::lround(coverage * kShades)) - 1;
        if (s >= 0) m_edges[std::size_t(std::min(s, kShades - 1))].emplace_back(x, row, 1.0, 1.0);
    };
    const double topRow = std::floor(m_top), bottomRow = std::floor(m_bottom);
    if (topRow == bottomRow) {
        edge(topRow, m_bottom - m_top);
        return;
    }
    edge(topRow, topRow + 1 - m_top);
    if (bottomRow > topRow + 1) m_core.emplace_back(x, topRow + 1, 1.0, bottomRow - topRow - 1);
    edge(bottomRow, m_bottom - bottomRow);
}

}  // namespace ov::ui
