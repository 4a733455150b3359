/*
 * Paints one picture twice on equal canvases, directly through a filtered painter transform and
 * through TurnedPictures, which draws from copies it keeps. The results are compared by ink total,
 * centre of the ink and share of differing pixels, so small rounding passes while a wrong pivot or
 * mirror shows. Other tests cover the transforms that are refused and the byte budget for the kept
 * copies.
 */
#include "ui/metronome/displays/TurnedPictures.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

using namespace ov::ui;

namespace {

/// A picture with a clear border: a filled, outlined shape and a bar, so that a wrong turn or place shows.
QImage makePicture(QSize size) {
    // For 200x120 the body spans (10, 48) to (190, 108) and the bar runs from (120, 12) to (180,
    // 42), on the upper right alone, which makes a missing mirror visible.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 3));
    p.setBrush(Qt::blue);
    p.drawRoundedRect(QRectF(10, size.height() * 0.4, size.width() - 20, size.height() * 0.5), 8, 8);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size.width() * 0.6, 12), QPointF(size.width() * 0.9, size.height() * 0.35));
    return image;
}

QImage blankCanvas() {
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

/// The alpha-weighted middle of what was drawn, and how much was drawn.
struct Ink {
    QPointF centre;
    double total = 0;
};
Ink ink(const QImage& image) {
    Ink k;
    double sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sx += a * x;
            sy += a * y;
            k.total += a;
        }
    // A blank image would divide zero by zero; it keeps centre (0, 0) and a total of exactly 0
    // instead.
    if (k.total > 0) k.centre = {sx / k.total, sy / k.total};
    return k;
}

/// The share of drawn pixels whose coverage differs by more than half between the two images.
double mismatch(const QImage& a, const QImage& b) {
    // Both images must have the same size, since b is read at a's coordinates. Pixels blank in
    // both are left out of the divisor, so empty background cannot dilute the share.
    int differ = 0, drawn = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int aa = qAlpha(a.pixel(x, y)), ab = qAlpha(b.pixel(x, y));
            if (aa || ab) ++drawn;
            // Alpha 255 against 130 differs by 125 and passes; 255 against 120 differs by 135 and
            // counts.
            if (std::abs(aa - ab) > 128) ++differ;
        }
    return drawn ? double(differ) / drawn : 0.0;
}

}  // namespace

TEST(TurnedPictures, ATurnDrawnFromTheKeptStepsLiesWhereTheTransformPutsIt) {
    const QImage picture = makePicture({200, 120});
    const QRectF r(100, 90, 200, 120);
    struct Case {
        double degrees;
        bool mirrored;
        QPointF pivot;
    };
    // None of these angles is a multiple of the 0.5 degree step, so each has to be drawn from a
    // nearby kept turn.
    const Case cases[] = {{7.3, false, {104, 208}},
                          {-11.8, false, {296, 208}},
                          {-4.1, true, {104, 208}},
                          {17.9, true, {200, 150}},
                          {0.2, false, {104, 208}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        QTransform t;
        if (c.mirrored)
            t = QTransform::fromTranslate(-r.center().x(), 0) * QTransform::fromScale(-1, 1) *
                QTransform::fromTranslate(r.center().x(), 0);
        // Qt applies the left factor first: the mirror, then the pivot moved to the origin, the
        // turn and the move back, so the turn leaves the pivot in place.
        t *= QTransform::fromTranslate(-c.pivot.x(), -c.pivot.y()) * QTransform().rotate(c.degrees) *
             QTransform::fromTranslate(c.pivot.x(), c.pivot.y());

        QImage direct = blankCanvas();
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(t);
            p.drawImage(r, picture);
        }
        QImage kept = blankCanvas();
        TurnedPictures turns;
        {
            QPainter p(&kept);
            p.setTransform(t);
            // The anchor is given in the picture's unmirrored placement. For a pivot at x = 104 it
            // is 2 * 200 - 104 = 296, which the mirror in t carries back to 104.
            const QPointF pictureAnchor = c.mirrored ? QPointF(2 * r.center().x() - c.pivot.x(), c.pivot.y()) : c.pivot;
            ASSERT_TRUE(turns.draw(p, picture, r, pictureAnchor, 1.0));
        }
        EXPECT_DOUBLE_EQ(turns.stepDegrees(), 0.5);
        const Ink a = ink(direct), b = ink(kept);
        EXPECT_NEAR(b.total, a.total, 0.02 * a.total);
        // A step of 0.5° moves a point 100 px from the pivot by less than half a pixel.
        EXPECT_NEAR(b.centre.x(), a.centre.x(), 1.0);
        EXPECT_NEAR(b.centre.y(), a.centre.y(), 1.0);
        EXPECT_LT(mismatch(direct, kept), 0.02);
    }
}

TEST(TurnedPictures, WhatIsMoreThanATurnIsLeftToTheCaller) {
    const QImage picture = makePicture({200, 120});
    const QRectF r(100, 90, 200, 120);
    const QTransform transforms[] = {
        QTransform::fromTranslate(3.5, 2),                         // only moved: placed as it is
        QTransform().rotate(5) * QTransform::fromScale(1.5, 1.5),  // turned and grown
        QTransform().rotate(40, Qt::YAxis),                        // in perspective
        QTransform().rotate(35),                                   // wider than any figure turns it
    };
    for (const QTransform& t : transforms) {
        QImage canvas = blankCanvas();
        // A fresh object for each transform, so that the zero bytes checked below belong to this
        // refusal alone.
        TurnedPictures turns;
        QPainter p(&canvas);
        p.setTransform(t);
        EXPECT_FALSE(turns.draw(p, picture, r, r.bottomLeft(), 1.0));
        // This painter is still in scope, so it is ended by hand before the canvas is read.
        p.end();
        EXPECT_EQ(ink(canvas).total, 0.0);
        EXPECT_EQ(turns.bytes(), 0u);
    }
}

TEST(TurnedPictures, ALargePictureTakesCoarserStepsAndItsTurnsKeepToTheBudget) {
    const QImage picture = makePicture({1600, 1000});
    const QRectF r(0, 0, 1600, 1000);
    TurnedPictures turns;
    // One 32-bit copy of 1600x1000 pixels takes 6.4 million bytes, against 96,000 for the 200x120
    // picture, so the budget has to be met with fewer, wider steps.
    ASSERT_TRUE(turns.prepare(picture, r, r.bottomLeft(), false, 0.0, -TurnedPictures::kMaxDegrees, 1000));
    EXPECT_GT(turns.stepDegrees(), 0.5);
    EXPECT_LE(turns.bytes(), TurnedPictures::kBudgetBytes * 11 / 10);
    // Drawing any angle in the prepared range makes no new turn.
    const std::size_t kept = turns.bytes();
    QImage canvas(1800, 1400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // Visits 14 angles from -17.9 to -1.0, staying on the prepared side of zero; an angle outside
    // the range could add a turn and change the byte count.
    for (double degrees = -17.9; degrees < 0; degrees += 1.3) {
        p.setTransform(QTransform::fromTranslate(0, -1000) * QTransform().rotate(degrees) *
                       QTransform::fromTranslate(100, 1300));
        ASSERT_TRUE(turns.draw(p, picture, r, r.bottomLeft(), 1.0));
    }
    EXPECT_EQ(turns.bytes(), kept);
}

TEST(TurnedPictures, APoseDrawnFromItsKeptCopyMatchesTheFilteredPictureAndIsMadeOnce) {
    const QImage picture = makePicture({200, 120});
    const QRectF r(100, 90, 200, 120);
    const QPointF c = r.center();
    // Turned, grown, slanted, mirrored and foreshortened as a figure's 3-D pose seen flat; each moved by a
    // fraction of a pixel, which the kept copy rounds away.
    const QTransform poses[] = {
        QTransform().rotate(-27) * QTransform::fromScale(1.1, 1.1),
        QTransform::fromScale(-1.05, 1.05) * QTransform().rotate(-27) * QTransform(1, 0, 0.2, 0.8, 0, 0),
        QTransform(0.9, 0.15, -0.1, 0.7, 0, 0),
        QTransform::fromScale(-1, 1),
    };
    for (const QTransform& pose : poses) {
        SCOPED_TRACE(pose.m11());
        const QTransform t =
            QTransform::fromTranslate(-c.x(), -c.y()) * pose * QTransform::fromTranslate(c.x() + 0.3, c.y() - 0.4);
        QImage direct = blankCanvas();
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(t);
            p.drawImage(r, picture);
        }
        TurnedPictures kept;
        QImage canvas = blankCanvas();
        std::size_t bytes = 0;
        // The centre of r moves from x = 200.3 to 200.5 over the frames while the pose stays the
        // same. A cache keyed on the whole transform would make a new copy each time and fail the
        // byte check.
        for (int frame = 0; frame < 3; ++frame) {
            // Starting blank each time keeps soft edges from building up and raising the ink
            // total.
            canvas = blankCanvas();
            QPainter p(&canvas);
            p.setTransform(t * QTransform::fromTranslate(frame * 0.1, 0));  // the pose's move alone changes
            ASSERT_TRUE(kept.drawPosed(p, picture, r));
            if (frame == 0) bytes = kept.bytes();
        }
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(kept.bytes(), bytes);
        const Ink a = ink(direct), b = ink(canvas);
        EXPECT_NEAR(b.total, a.total, 0.02 * a.total);
        EXPECT_NEAR(b.centre.x(), a.centre.x(), 1.0);
        EXPECT_NEAR(b.centre.y(), a.centre.y(), 1.0);
        EXPECT_LT(mismatch(direct, canvas), 0.02);
    }
}

TEST(TurnedPictures, APoseInPerspectiveOrPastTheBudgetIsLeftToTheCaller) {
    const QImage small = makePicture({200, 120});
    QImage canvas = blankCanvas();
    TurnedPictures kept;
    {
        QPainter p(&canvas);
        p.setTransform(QTransform().rotate(40, Qt::YAxis));
        EXPECT_FALSE(kept.drawPosed(p, small, QRectF(100, 90, 200, 120)));
    }
    EXPECT_EQ(ink(canvas).total, 0.0);
    EXPECT_EQ(kept.bytes(), 0u);

    // Poses of a picture that fill the budget: the one past it is refused, and those kept still draw.
    const QImage large = makePicture({1600, 1000});
    const QRectF r(0, 0, 1600, 1000);
    int made = 0;
    // Afterwards made is both the count of kept poses and the index of the refused one: were the
    // sixth call refused, made would be 5, with -10 to -9 degrees kept and -8.75 refused. The cap
    // ends the loop if no call is refused.
    for (; made < 1000; ++made)
        if (!kept.preparePosed(large, r, QTransform().rotate(-10 + made * 0.25))) break;
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 1000);
    EXPECT_LE(kept.bytes(), TurnedPictures::kBudgetBytes);
    // The oldest pose is still held, so filling the budget pushes no earlier copy out to make room
    // for it.
    EXPECT_TRUE(kept.hasPosed(large, r, QTransform().rotate(-10)));
    EXPECT_FALSE(kept.hasPosed(large, r, QTransform().rotate(-10 + made * 0.25)));
}
