#include "ui/metronome/RhythmIcon.h"

#include "ui/controls/RhythmPicture.h"

#include <QIconEngine>
#include <QPainter>

namespace ov::ui {

void paintGlyphs(QPainter& painter, const QRectF& rect, const std::vector<RhythmGlyph>& glyphs, const QColor& color) {
    QList<RhythmNote> notes;
    notes.reserve(qsizetype(glyphs.size()));
    for (const RhythmGlyph& g : glyphs)
        notes.append({g.denominator, g.dots, g.rest, g.beamGroup, g.tuplet});
    paintRhythm(painter, rect, notes, color);
}

namespace {
class RhythmIconEngine final : public QIconEngine {
public:
    RhythmIconEngine(std::vector<RhythmGlyph> glyphs, QColor color) : m_glyphs(std::move(glyphs)), m_color(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_color;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintGlyphs(*painter, QRectF(rect), m_glyphs, c);
        painter->restore();
    }
    QIconEngine* clone() const override { return new RhythmIconEngine(m_glyphs, m_color); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

private:
    std::vector<RhythmGlyph> m_glyphs;
    QColor m_color;
};
}  // namespace

QIcon rhythmIcon(std::vector<RhythmGlyph> glyphs, const QColor& color) {
    if (glyphs.empty()) return {};
    return QIcon(new RhythmIconEngine(std::move(glyphs), color));
}

}  // namespace ov::ui
