#include "ui/metronome/displays/BeatPictureCache.h"

#include <QPainter>

#include "ui/metronome/displays/BeatDisplayPictures.h"

namespace ov::ui {

const QImage& BeatPictureCache::picture(Picture which, QSizeF size, double ratio) const {
    QImage& image = m_pictures[int(which)];
    const QSize pixels = (size * ratio).toSize();
    if (image.size() == pixels) return image;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.scale(ratio, ratio);
    const QRectF box(QPointF(0, 0), size);
    switch (which) {
        case Picture::SleepingFace:
            beatpictures::paintSleepingFace(ip, box);
            break;
        case Picture::ShoeBlue:
        case Picture::ShoePlain:
            beatpictures::paintShoe(ip, box, which == Picture::ShoeBlue);
            break;
        case Picture::Palm:
        case Picture::PalmLit:
            beatpictures::paintPalm(ip, box, which == Picture::PalmLit);
            break;
        case Picture::Back:
        case Picture::BackAsleep:
            beatpictures::paintHandBack(ip, box, which == Picture::BackAsleep);
            break;
        case Picture::Count:
            break;
    }
    return image;
}

void BeatPictureCache::draw(QPainter& p, Picture which, const QRectF& r, double ratio) const {
    if (r.width() < 1 || r.height() < 1) return;
    const QImage& image = picture(which, r.size(), ratio);
    // Placed at its own size it needs no filtering; turned or scaled it is filtered.
    const QTransform& t = p.worldTransform();
    const bool plain = t.type() <= QTransform::TxTranslate && ratio == 1.0;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !plain);
    // The picture's own edges are drawn into it; the image's rectangle is clear at its border, so it needs no
    // antialiasing of its own (which would cost more than the filtering).
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(r, image);
    p.restore();
}

}  // namespace ov::ui
