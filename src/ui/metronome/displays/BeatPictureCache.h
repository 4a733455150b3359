#pragma once

#include <QImage>
#include <QSizeF>

class QPainter;
class QRectF;

namespace ov::ui {

/// The beat display's pictures, drawn from their vectors once for each size and kept, so that a frame only places
/// them.
class BeatPictureCache {
public:
    enum class Picture { SleepingFace, ShoeBlue, ShoePlain, Palm, PalmLit, Back, BackAsleep, Count };

    /// The picture drawn upright into an image of `size` at device pixels (made again when the size changes).
    const QImage& picture(Picture which, QSizeF size, double ratio) const;
    /// The picture placed in `r`, filtered only where the painter turns or scales it.
    void draw(QPainter& p, Picture which, const QRectF& r, double ratio) const;

private:
    mutable QImage m_pictures[int(Picture::Count)];
};

}  // namespace ov::ui
