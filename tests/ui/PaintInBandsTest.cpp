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

}  // namespace
