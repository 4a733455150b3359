/*
 * Draws engraved systems and page texts with a QPainter, for any number of painter units an inch.
 * paintScorePage() draws the systems whose systemBand() meets the exposed area and then the texts,
 * while paintScoreSystem() can also be used alone to draw one system into a picture. Placements on
 * the page are in inches and the items of a system in staff spaces, and the transforms built here
 * join the two. Each public drawing function saves and restores the painter.
 */
#include "ui/score/ScorePainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/score/NotationFont.h"

namespace ov::ui {

using score::EngravedItem;

namespace {

/// Text is shaped at this pixel size and scaled to its points.
constexpr int kTextShapePixels = 100;

// Each case replaces the painter's whole transform and sets the pen or brush it uses, so nothing
// carries over from the item before.
void paintItem(QPainter& p, const QTransform& system, const EngravedItem& it, const NotationFont& font,
               double staffPoints) {
    switch (it.kind) {
        case EngravedItem::Kind::Glyph: {
            QTransform t = system;
            t.translate(it.x1, it.y1);
            t.scale(it.scale, it.scale);
            p.setTransform(t);
            // A reduced glyph takes the optical size that fits its final height: at scale 0.7 on a
            // 20-point staff that is the 14-point one.
            p.fillPath(font.path(it.glyph, staffPoints * it.scale), Qt::black);
            break;
        }
        case EngravedItem::Kind::Line: {
            p.setTransform(system);
            p.setPen(QPen(Qt::black, it.thickness, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2));
            break;
        }
        case EngravedItem::Kind::Beam: {
            p.setTransform(system);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const double h = it.thickness / 2;
            // The thickness is measured vertically, so the ends stay upright whatever the slope;
            // 0.5 gives 0.25 above and below the line.
            const QPointF pts[4] = {{it.x1, it.y1 - h}, {it.x2, it.y2 - h}, {it.x2, it.y2 + h}, {it.x1, it.y1 + h}};
            p.drawPolygon(pts, 4);
            break;
        }
        case EngravedItem::Kind::Curve: {
            p.setTransform(system);
            // A crescent: the outer curve out, the inner one back, thinner towards the ends.
            const double chordY1 = it.y1 + (it.y2 - it.y1) / 4;
            // With y down, a control point below the chord means that the curve bulges downwards;
            // the inner curve must then be shifted up, towards the chord.
            const double side = it.cy1 >= chordY1 ? 1.0 : -1.0;
            // At the middle of a cubic the two control points weigh 3/8 each, so shifting both by
            // 4/3 of the thickness moves it by exactly the thickness: 0.3 needs 0.4.
            const double in = side * 4.0 / 3.0 * it.thickness;
            QPainterPath path(QPointF(it.x1, it.y1));
            path.cubicTo(QPointF(it.cx1, it.cy1), QPointF(it.cx2, it.cy2), QPointF(it.x2, it.y2));
            path.cubicTo(QPointF(it.cx2, it.cy2 - in), QPointF(it.cx1, it.cy1 - in), QPointF(it.x1, it.y1));
            // Both curves meet in a point at the ends, and the outline gives those ends their
            // width.
            p.setPen(QPen(Qt::black, score::engraving::kTieEnd, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::black);
            p.drawPath(path);
            break;
        }
    }
}

void paintText(QPainter& p, const QTransform& page, const score::EngravedText& t, double unitsPerInch) {
    QFont f(NotationFont::textFamily());
    f.setPixelSize(kTextShapePixels);
    f.setBold(t.bold);
    // Unhinted, so that the shapes scale with the page alone and look alike on screen and on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    // An 18-point text gives 0.0025 inches a shaped pixel, so a limit of 6 inches allows 2400
    // pixels before the text is elided.
    const double unitsPerShape = t.points / 72.0 / kTextShapePixels;  // inches per shaped pixel
    const QFontMetricsF fm(f);
    const QString text = fm.elidedText(QString::fromStdString(t.text), Qt::ElideRight, t.maxWidth / unitsPerShape);
    QTransform tr = page;
    tr.scale(unitsPerInch, unitsPerInch);
    tr.translate(t.centreX, t.baseline);
    tr.scale(unitsPerShape, unitsPerShape);
    p.setTransform(tr);
    // Drawn as text, not as outlines: in a PDF the title and the credit can be searched, copied and read aloud.
    p.setFont(f);
    p.setPen(QColor(t.grey, t.grey, t.grey));
    // The width is that of the elided text, so a shortened title is centred too.
    p.drawText(QPointF(-fm.horizontalAdvance(text) / 2, 0), text);
}

}  // namespace

// The area a system covers, in inches, with two spaces spare on each side. At a space of 0.1, a
// system 30 wide placed at 1 spans 0.8 to 4.2. MusicScoreView sizes its pictures by it, so ink
// outside the band is cut off there.
QRectF systemBand(const score::EngravedScore& score, const score::PlacedSystem& placed) {
    const auto& sys = score.systems[std::size_t(placed.system)];
    const double h = score.space;
    return QRectF(placed.x - 2 * h, placed.y + sys.top * h, (sys.width + 4) * h, (sys.bottom - sys.top) * h);
}

void paintScoreSystem(QPainter& p, const score::EngravedScore& score, const score::PlacedSystem& placed,
                      const NotationFont& font, double unitsPerInch, double staffPoints) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Built on the caller's transform, so an offset set before the call holds. At 100 units an
    // inch and a space of 0.1, an item at 10 in a system placed at 1 lands at 200.
    QTransform t = p.transform();
    t.scale(unitsPerInch, unitsPerInch);
    t.translate(placed.x, placed.y);
    t.scale(score.space, score.space);
    for (const auto& it : score.systems[std::size_t(placed.system)].items)
        paintItem(p, t, it, font, staffPoints);
    p.restore();
}

void paintPageTexts(QPainter& p, const score::EngravedPage& page, double unitsPerInch) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Taken before the loop, because paintText() leaves its own transform on the painter.
    const QTransform base = p.transform();
    for (const auto& text : page.texts)
        paintText(p, base, text, unitsPerInch);
    p.restore();
}

void paintScorePage(QPainter& p, const score::EngravedScore& score, int pageIndex, const NotationFont& font,
                    double unitsPerInch, const QRectF& exposed, double staffPoints) {
    // A page number out of range draws nothing. The exposed area is compared with bands in inches,
    // so it has to be given in inches as well.
    if (pageIndex < 0 || std::size_t(pageIndex) >= score.pages.size()) return;
    const auto& page = score.pages[std::size_t(pageIndex)];
    for (const auto& placed : page.systems)
        if (systemBand(score, placed).intersects(exposed))
            paintScoreSystem(p, score, placed, font, unitsPerInch, staffPoints);
    paintPageTexts(p, page, unitsPerInch);
}

}  // namespace ov::ui
