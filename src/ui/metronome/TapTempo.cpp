/*
 * Turns tap times into an averaged tempo and sorts each counted tap by its distance from the
 * running tempo. tap() updates a tempo average and five deviation classes, all faded by the same
 * factor, so that ring() can compare their weights as shares of recent taps. The text helpers keep
 * no state.
 */
#include "ui/metronome/TapTempo.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

TapTempo::Result TapTempo::tap(double now, double current, const Options& options) {
    Result r;
    const double dt = now - m_lastTap;
    m_lastTap = now;
    // m_lastTap starts far in the past, so the very first tap also lands here and only marks the
    // time.
    if (dt >= kNewSeriesSeconds) {
        for (auto* c : {&m_tempo, &m_good, &m_outFast, &m_outSlow, &m_wayFast, &m_waySlow})
            c->reset();
        m_index = 0;
        return r;
    }
    if (dt < kBounceSeconds) return r;
    r.counted = true;
    // At least 1, since the modulo and the division below need a divisor above zero.
    const int window = std::max(1, options.window);
    m_index = (m_index + 1) % window;
    // With a window of 4, nothing fades until the weight reaches 4; from then on g is 0.75, which
    // cuts 4 to 3 before the new tap enters with weight 1.
    const float g = m_tempo.weight < float(window) ? 1.0f : 1.0f - 1.0f / float(window);
    for (auto* c : {&m_tempo, &m_good, &m_outFast, &m_outSlow, &m_wayFast, &m_waySlow})
        c->weight *= g;
    m_tempo.add(1.0f, float(60.0 / dt));
    // The averaged tempo is judged, not the single interval, so one uneven tap shifts the
    // deviation only in part.
    r.tapped = m_tempo.mean;
    r.deviation = r.tapped - float(current);
    const float size = std::abs(r.deviation);
    if (size <= kGoodBpm)
        m_good.add(1.0f, r.deviation);
    else if (r.deviation > 0)
        (size > kOutBpm ? m_wayFast : m_outFast).add(1.0f, size);
    else
        (size > kOutBpm ? m_waySlow : m_outSlow).add(1.0f, size);
    // With a window of 4 the index runs 1, 2, 3, 0, so every fourth counted tap applies.
    r.apply = options.updateEvery || m_index == 0;
    return r;
}

TapTempo::Ring TapTempo::ring() const {
    Ring ring;
    const double total =
        double(m_good.weight) + m_wayFast.weight + m_outFast.weight + m_waySlow.weight + m_outSlow.weight;
    // Before any counted tap the weights are zero, and the shares stay 0 instead of dividing by
    // it.
    if (total > 0) {
        ring.inTune = m_good.weight / total;
        ring.out = (double(m_outFast.weight) + m_outSlow.weight) / total;
        ring.farOut = (double(m_wayFast.weight) + m_waySlow.weight) / total;
    }
    ring.fastOffset = (double(m_wayFast.mean) + m_outFast.mean) * 0.5;
    ring.slowOffset = (double(m_waySlow.mean) + m_outSlow.mean) * 0.5;
    ring.fastCount = int(m_wayFast.weight + m_outFast.weight);
    ring.slowCount = int(m_waySlow.weight + m_outSlow.weight);
    return ring;
}

QString TapTempo::deviationText(float deviation) {
    const int whole = int(std::lround(deviation));
    if (whole == 0) return QStringLiteral("==");
    return QString::asprintf("%+d", whole);
}

QString TapTempo::percentText(float deviation, double current) {
    const float rel = current > 0 ? float(deviation / current) : 0.0f;
    if (std::abs(rel) < 0.0075f) return QString::asprintf("%%\n%+5.1f", double(rel) * 100.0);
    return QString::asprintf("%%\n%+d", int(std::lround(double(rel) * 100.0)));
}

}  // namespace ov::ui
