/*
 * Keeps the scroll and zoom shared by the plots of one history, and turns them into the geometry
 * of one frame. The setters drop values that change nothing and emit only after the fields are
 * written, so a slot reads the new state. layWindow fixes the number of points, the bins in each
 * and the start, and the PlotWindow methods derive x and time from those. snapTo comes after it,
 * since it needs the finished spacing.
 */
#include "ui/common/plot/TimeAxis.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

void TimeAxis::setFrozen(bool frozen, float zoom, double startBin) {
    if (frozen == m_frozen) return;
    m_frozen = frozen;
    // The floor keeps zoom above zero, because layWindow divides the width by it.
    m_zoom = frozen ? std::max(zoom, 1e-6f) : 1.0f;
    m_startBin = frozen ? std::max(0.0, startBin) : 0.0;
    m_momentum = 0.0f;
    emit frozenChanged(frozen);
    emit changed();
}

void TimeAxis::setZoom(float pixelsPerPoint) {
    // Written as a negated test so that NaN is refused too.
    if (!(pixelsPerPoint > 0.0f) || pixelsPerPoint == m_zoom) return;
    m_zoom = pixelsPerPoint;
    emit changed();
}

void TimeAxis::setStartBin(double bin) {
    if (!std::isfinite(bin)) return;
    bin = std::max(0.0, bin);
    if (bin == m_startBin) return;
    m_startBin = bin;
    emit changed();
}

void TimeAxis::setVisibleSpan(double from, double to) {
    if (from == m_from && to == m_to) return;
    m_from = from;
    m_to = to;
    emit spanChanged(from, to);
}

double PlotWindow::firstBin() const {
    const double s = startBin;
    // With a start of 103.7 and 2.5 bins per point this gives 102.5, so scrolling never changes
    // which bins are folded together.
    return binscale > 0.0f ? s - std::fmod(s, binscale) : s;
}

double PlotWindow::leadIn() const { return pointSpacing() * std::max(plotBins - totalBins, 0); }

double PlotWindow::pixelsPerSecond() const { return secsBin > 0.0 ? pixPerBin / secsBin : 0.0; }

double PlotWindow::xForTime(double seconds, bool absolute) const {
    if (absolute) return seconds / secsBin * pixPerBin;
    return leadIn() + inset + snap + (seconds / secsBin - firstBin()) * pixPerBin;
}

double PlotWindow::timeForX(double x) const {
    if (!(pixPerBin > 0.0f)) return 0.0;
    return std::max(((x - snap - leadIn() - inset) / pixPerBin + firstBin()) * secsBin, 0.0);
}

void PlotWindow::snapTo(double firstPoint, double dpr) {
    snap = 0.0;
    origin = 0;
    firstPlace = std::isfinite(firstPoint) ? std::llround(firstPoint) : 0;
    const double q = pointSpacing() * dpr;
    if (!(q > 0.0) || !(dpr > 0.0) || !std::isfinite(firstPoint)) return;
    // The device x of the first point's place on the grid, firstPoint × q, is far from 0 (a host time counted in
    // points): its whole pixels and its fraction are taken apart exactly, so that the fraction a point keeps
    // does not wander from frame to frame.
    const double hi = firstPoint * q, lo = std::fma(firstPoint, q, -hi);
    const double whole = std::floor(hi);
    // For place 1001 at 2.3 device pixels per point, with inset 10 and dpr 1: the grid x is
    // 2302.3, left is 9.7 and up is 10. So snap is 0.3 and origin 2292, and the point stands at
    // 10.3, which is 2302.3 - 2292.
    const double left = (inset + leadIn()) * dpr - ((hi - whole) + lo);
    const double up = std::ceil(left);
    snap = (up - left) / dpr;
    origin = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(up);
}

double PlotWindow::lastStartBin() const { return std::max(0.0, totalBins - plotBins * static_cast<double>(binscale)); }

PlotWindow layWindow(const TimeAxis& axis, int totalBins, int capacity, double secsBin, float plotWidth, float inset,
                     int maxPoints) {
    PlotWindow w;
    w.inset = inset;
    w.plotWidth = std::max(0.0f, plotWidth);
    w.totalBins = std::max(0, totalBins);
    w.secsBin = secsBin > 0.0 && std::isfinite(secsBin) ? secsBin : 0.01;
    const float zoom = axis.frozen() ? axis.zoom() : 1.0f;
    const int across = static_cast<int>(w.plotWidth / zoom);
    // Two places are held back for the padding points at either end.
    w.plotBins = std::max(0, std::min({maxPoints - 2, capacity, across}));
    // A width of 1000 at zoom 1 with a capacity of 400 gives 400 points of 2.5 bins each. When the
    // width itself is the limit, each point is one bin.
    w.binscale = w.plotBins > 0 && w.plotBins < across ? (w.plotWidth / zoom) / w.plotBins : 1.0f;
    w.binscale = std::max(w.binscale, 1.0f);
    w.pixPerBin = w.plotBins > 0 ? static_cast<float>(w.plotWidth / (w.plotBins + 2.0) / w.binscale) : 0.0f;
    const double last = w.lastStartBin();
    w.startBin = axis.frozen() ? std::min(last, axis.startBin()) : last;
    return w;
}

}  // namespace ov::ui
