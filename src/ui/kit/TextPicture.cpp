#include "ui/kit/TextPicture.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ov::ui {

namespace {
/// How far, in line heights, a glyph may reach past the box of its advances (italics, wide accents).
constexpr double kOverreach = 0.15;
}  // namespace

void TextPicture::draw(QPainter& p, const QRectF& rect, int flags, const QString& text, const QFont& font,
                       const QColor& colour) {
    if (text.isEmpty()) return;
    const QTransform t = p.deviceTransform();
    const double scale = t.m11();
    if (t.type() > QTransform::TxScale || t.m22() != scale || !(scale > 0)) {
        p.save();
        p.setFont(font);
        p.setPen(colour);
        p.drawText(rect, flags, text);
        p.restore();
        return;
    }
    const Key key{rect.size(), scale, flags, text, font, colour};
    if (!m_valid || !(key == m_key)) {
        // Just the room the glyphs take, and some for those that reach past their advance.
        const QRectF layout(QPointF(0, 0), rect.size());
        const QFontMetricsF metrics(font);
        const double pad = 2 + kOverreach * metrics.height();
        const QRectF room = metrics.boundingRect(layout, flags, text).adjusted(-pad, -pad, pad, pad);
        const QRect pixels = QRectF(room.topLeft() * scale, room.size() * scale).toAlignedRect();
        m_image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        QPainter q(&m_image);
        q.setRenderHints(p.renderHints());
        q.setTransform(QTransform(scale, 0, 0, scale, -pixels.left(), -pixels.top()));
        q.setFont(font);
        q.setPen(colour);
        q.drawText(layout, flags, text);
        q.end();
        m_topLeft = pixels.topLeft();
        m_key = key;
        m_valid = true;
        ++m_renders;
    }
    const QPointF corner = t.map(rect.topLeft());
    const QPointF at(std::round(corner.x()) + m_topLeft.x(), std::round(corner.y()) + m_topLeft.y());
    p.save();
    p.setWorldTransform(QTransform());
    // What is left is the device's own offset and scale: the picture goes on whole device pixels, one to one.
    const QTransform base = p.deviceTransform();
    m_image.setDevicePixelRatio(base.m11() > 0 ? base.m11() : 1.0);
    p.drawImage(base.inverted().map(at), m_image);
    p.restore();
}

}  // namespace ov::ui
