/*
 * Paints up to three coloured arcs end to end, one for each share in the ring last given to
 * setRing.
 */
#include "ui/metronome/TapRing.h"

#include "ui/kit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace ov::ui {

TapRing::TapRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TapRing::setRing(const TapTempo::Ring& r) {
    m_ring = r;
    update();
}

void TapRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 6 pixels taken off leave room for the 5 pixel pen, half of which falls outside the arc's
    // rectangle.
    const double side = std::min(width(), height()) - 6;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This
    // starts at the top, and negative spans run clockwise: a share of 0.25 gives −1440.
    double start = 90 * 16;
    const std::pair<double, QColor> parts[] = {
        {m_ring.inTune, colors::kInTune}, {m_ring.out, colors::kNearlyInTune}, {m_ring.farOut, colors::kOutOfTune}};
    for (const auto& [share, colour] : parts) {
        const double span = -share * 360 * 16;
        p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(r, int(start), int(span));
        start += span;
    }
}

}  // namespace ov::ui
