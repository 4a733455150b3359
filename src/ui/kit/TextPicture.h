#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace ov::ui {

/// One piece of text drawn into a picture once and copied on later paints while it holds, wherever it goes. The
/// raster engine caches glyphs only up to 64 pixels and fills larger ones from their outlines on every paint,
/// which makes large text one of the dearest things on a page that repaints several times a second. The text is
/// laid out as QPainter::drawText does, with its rectangle moved onto whole device pixels (by less than one);
/// under a painter that turns or stretches it is drawn directly. Main thread only.
class TextPicture {
public:
    /// As `p.drawText(rect, flags, text)` in `font` and `colour`, under the painter's opacity.
    void draw(QPainter& p, const QRectF& rect, int flags, const QString& text, const QFont& font, const QColor& colour);
    /// How often the picture was drawn afresh (for tests).
    int renders() const { return m_renders; }

private:
    struct Key {
        QSizeF size;       ///< of the layout rectangle
        double scale = 1;  ///< device pixels per unit
        int flags = 0;
        QString text;
        QFont font;
        QColor colour;
        bool operator==(const Key&) const = default;
    };
    Key m_key;
    QImage m_image;
    QPoint m_topLeft;  ///< of the picture, in device pixels from the rectangle's corner
    bool m_valid = false;
    int m_renders = 0;
};

}  // namespace ov::ui
