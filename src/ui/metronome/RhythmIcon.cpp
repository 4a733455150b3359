/*
 * Draws rhythm pictures and wraps them as icons that are painted afresh at the size asked for. The
 * two icon functions put the glyphs, the colour and a ratio flag into an engine, which the QIcon
 * built around it then owns. When the icon is drawn, paint() picks the layout and hands a
 * rectangle to paintGlyphs, which turns the glyphs into the notes paintRhythm takes. pixmap() goes
 * through the same paint(), so both routes give the same picture.
 */
#include "ui/metronome/RhythmIcon.h"

#include "ui/controls/RhythmPicture.h"

#include <QIconEngine>
#include <QPainter>

#include <algorithm>

namespace ov::ui {

void paintGlyphs(QPainter& painter, const QRectF& rect, const std::vector<RhythmGlyph>& glyphs, const QColor& color) {
    QList<RhythmNote> notes;
    notes.reserve(qsizetype(glyphs.size()));
    for (const RhythmGlyph& g : glyphs)
        notes.append({g.denominator, g.dots, g.rest, g.beamGroup, g.tuplet});
    paintRhythm(painter, rect, notes, color);
}

namespace {
/// The width a single note or rest takes at a height (the rhythm routine spaces notes over the whole width).
double lonePictureWidth(double height) { return height * 0.34; }

class RhythmIconEngine final : public QIconEngine {
public:
    RhythmIconEngine(std::vector<RhythmGlyph> glyphs, QColor color, bool ratio)
        : m_glyphs(std::move(glyphs)), m_color(color), m_ratio(ratio) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_color;
        // The colour's own alpha is scaled, not replaced: an ink at 0.5 is drawn at 0.2 when
        // disabled.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_ratio) {
            // Two rhythms against each other, as a ratio: the picture, a colon, the picture again.
            const QRectF r(rect);
            // Two pictures and a gap of 0.6 w take 2.6 w, so the first limit keeps them inside the
            // icon's width. At 40 by 40, 40 / 2.6 is about 15.4 and the lone width is 13.6: w
            // becomes 13.6 and the whole about 35.4 wide.
            const double w = std::min(r.width() / 2.6, lonePictureWidth(r.height()));
            const double gap = w * 0.6;
            const double left = r.center().x() - w - gap / 2;
            paintGlyphs(*painter, QRectF(left, r.top(), w, r.height()), m_glyphs, c);
            paintGlyphs(*painter, QRectF(left + w + gap, r.top(), w, r.height()), m_glyphs, c);
            const double dot = std::max(1.5, r.height() * 0.06);
            painter->setPen(Qt::NoPen);
            painter->setBrush(c);
            for (double y : {0.45, 0.72})
                painter->drawEllipse(QPointF(left + w * 0.825 + gap * 0.5, r.top() + y * r.height()), dot, dot);
        } else {
            paintGlyphs(*painter, fitted(QRectF(rect)), m_glyphs, c);
        }
        painter->restore();
    }
    QIconEngine* clone() const override { return new RhythmIconEngine(m_glyphs, m_color, m_ratio); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap holds undefined pixels until it is filled; a transparent ground lets what
        // lies behind the icon show.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

private:
    /// A lone note stands in the middle of the icon rather than at its left edge.
    QRectF fitted(const QRectF& r) const {
        if (m_glyphs.size() != 1) return r;
        const double w = std::min(r.width(), lonePictureWidth(r.height()));
        return {r.center().x() - w / 2, r.top(), w, r.height()};
    }

    std::vector<RhythmGlyph> m_glyphs;
    QColor m_color;
    bool m_ratio = false;
};
}  // namespace

QIcon rhythmIcon(std::vector<RhythmGlyph> glyphs, const QColor& color) {
    if (glyphs.empty()) return {};
    return QIcon(new RhythmIconEngine(std::move(glyphs), color, false));
}

QIcon rhythmRatioIcon(std::vector<RhythmGlyph> glyphs, const QColor& color) {
    if (glyphs.empty()) return {};
    return QIcon(new RhythmIconEngine(std::move(glyphs), color, true));
}

}  // namespace ov::ui
