#include "midi/ClockTickSmoother.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

ClockTickSmoother::Line ClockTickSmoother::fit() const {
    // Times relative to the first tick, so that host seconds in the hundred thousands lose no precision.
    const double origin = stampAt(0);
    const int n = m_count;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double y = stampAt(i) - origin;
        sx += i, sy += y, sxx += double(i) * i, sxy += i * y;
    }
    const double d = n * sxx - sx * sx;
    Line line;
    line.step = d > 0.0 ? (n * sxy - sx * sy) / d : 0.0;
    line.at0 = origin + (sy - line.step * sx) / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = stampAt(i) - (line.at0 + line.step * i);
        sum += r * r;
    }
    line.scatter = n > 2 ? std::sqrt(sum / (n - 2)) : 0.0;
    return line;
}

void ClockTickSmoother::keepLast(int n) {
    n = std::min(n, m_count);
    m_first = (m_first + m_count - n) % kWindow;
    m_count = n;
}

double ClockTickSmoother::smooth(double stamp) {
    bool missed = false;
    if (m_count >= 3) {
        const Line line = fit();
        const double miss = stamp - (line.at0 + line.step * m_count);
        missed = std::fabs(miss) > std::max(kMinMiss, 3.0 * line.scatter);
    }
    m_misses = missed ? m_misses + 1 : 0;
    // The second miss in a row: the clock has a new tempo (or came back after a gap), and the line starts
    // again from the tick before this one.
    if (m_misses >= 2) {
        keepLast(1);
        m_misses = 0;
    }
    m_interval = m_count > 0 ? stamp - stampAt(m_count - 1) : 0.0;
    if (m_count == kWindow) keepLast(kWindow - 1);
    m_stamps[(m_first + m_count) % kWindow] = stamp;
    ++m_count;
    // A tick off the line may be the first of a new tempo: it keeps its own stamp until the next one tells.
    if (missed || m_count < 3) return stamp;
    const Line line = fit();
    m_interval = line.step;
    return line.at0 + line.step * (m_count - 1);
}

}  // namespace QuilAudio
