#include "ui/kit/Paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A tall rectangle filled in bands lands on exactly the pixels of one fill, whatever the painter's transform:
// fractional edges, antialiased or not, translucent, on a dense screen's scale, and turned (one fill then).
TEST(PaintInBands, FillsExactlyTheRectangleOfOneFill) {
    struct Case {
        const char* name;
        QTransform transform;
        bool antialiased;
    };
    const Case cases[] = {
        {"plain", QTransform(), false},
        {"moved by fractions", QTransform::fromTranslate(3.3, 7.6), true},
        {"scaled twice, aliased", QTransform::fromScale(2, 2) * QTransform::fromTranslate(1, 0.5), false},
        {"scaled twice, antialiased", QTransform::fromScale(2, 2), true},
        {"turned", QTransform().rotate(-10), true},
    };
    const QRectF rect(10.25, 4.6, 31.5, 290.3);
    const QColor colour(20, 200, 90, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto paint = [&](bool banded) {
            QImage image(120, 700, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 40, 40));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, c.antialiased);
            p.setTransform(c.transform);
            if (banded)
                ov::ui::paint::fillRectInBands(p, rect, colour);
            else
                p.fillRect(rect, colour);
            p.end();
            return image;
        };
        const QImage whole = paint(false), banded = paint(true);
        EXPECT_EQ(whole, banded);
        QImage ground(whole.size(), whole.format());
        ground.fill(QColor(40, 40, 40));
        EXPECT_NE(whole, ground);
    }
}

// A tall picture laid on in bands gives the pixels of one draw: at whole and fractional places, half opaque, and
// on a dense screen (a picture of twice the pixels, drawn through a painter scaled twice).
TEST(PaintInBands, LaysAPictureOnExactlyAsOneDraw) {
    for (const double ratio : {1.0, 2.0}) {
        QImage picture(QSize(50, 230) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(200, 60, 20, 180));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(2, 3, 45, 220));
        }
        for (const QPointF at : {QPointF(7, 11), QPointF(7.5, 11.25)}) {
            SCOPED_TRACE(testing::Message() << ratio << " at " << at.x() << "," << at.y());
            auto paint = [&](bool banded) {
                QImage image(QSize(80, 260) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(30, 30, 60));
                QPainter p(&image);
                p.setOpacity(0.6);
                if (banded)
                    ov::ui::paint::drawImageInBands(p, at, picture);
                else
                    p.drawImage(at, picture);
                p.end();
                return image;
            };
            const QImage whole = paint(false);
            EXPECT_EQ(whole, paint(true));
            EXPECT_NE(whole.pixelColor(QPoint(30, 120) * ratio), QColor(30, 30, 60));
        }
    }
}

}  // namespace
