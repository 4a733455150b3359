// The marker over a waveform (the recordings editor's playhead, the staff plot's): its head by the style that
// wins, and which presses it takes.

#include "ui/common/plot/WaveformMarker.h"

#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

using ov::ui::WaveformMarker;

namespace {

// Renders the marker afresh on each call, so a style changed between two calls shows in the
// second. With DrawChildren as the only flag the widget's window background is left out, and a
// pixel the marker doesn't paint keeps alpha 0 from the transparent fill.
QColor pixel(WaveformMarker& m, int x, int y) {
    QImage image(m.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    m.render(&image, {}, {}, QWidget::DrawChildren);
    return image.pixelColor(x, y);
}

TEST(WaveformMarker, StartsAsAFilledGreenDiamondCentredOnItsTopHeightOverALineToTheBottom) {
    WaveformMarker m;
    m.resize(40, 100);
    EXPECT_EQ(m.markerColor, QColor(0, 255, 0));
    EXPECT_TRUE(m.filledStyle);
    // The path holds the head and the line together: its sides and top come from the diamond, its
    // bottom from the line.
    const QRectF head = m.shape().boundingRect();
    // 22 points across and high, centred on y 34, and the line down to the bottom.
    EXPECT_DOUBLE_EQ(head.left(), 20.0 - 11.0);
    EXPECT_DOUBLE_EQ(head.right(), 20.0 + 11.0);
    EXPECT_DOUBLE_EQ(head.top(), 34.0 - 11.0);
    EXPECT_DOUBLE_EQ(head.bottom(), 100.0);
    // Four points left of the middle is inside the diamond (9 to 31) but off the line at x 20, so
    // green here can come only from the fill. The same pixel goes clear once filledStyle is off.
    EXPECT_GT(pixel(m, 16, 34).greenF(), 0.9f) << "filled";
    EXPECT_GT(pixel(m, 20, 90).alphaF(), 0.3f) << "the line";
    EXPECT_EQ(pixel(m, 4, 90).alpha(), 0) << "clear around it";
    m.filledStyle = false;
    EXPECT_EQ(pixel(m, 16, 34).alpha(), 0) << "outlined only";
    EXPECT_GT(pixel(m, 20, 90).alphaF(), 0.3f) << "the line stays";
}

TEST(WaveformMarker, TheFirstStyleThatIsSetDrawsTheHead) {
    struct Case {
        const char* name;
        bool noHead, centre, diamond;
        QRectF bounds;  // of the path on a 13 × 100 view, topHeight 34, markHeight 22
    };
    // The rows set several flags at once so that the order of precedence is what gets tested. The
    // view's middle is x 6.5, so a 22-point diamond runs from -4.5 to 17.5, past both sides of the
    // view. The flag instead stands on topHeight: 34 - 22 = 12, and 88 points from there reach the
    // bottom at 100.
    const Case cases[] = {
        {"a bare line wins over everything", true, true, true, QRectF(6.5, 34, 0, 66)},
        {"the centre diamond wins over the top one, 4 points below the middle", false, true, true,
         QRectF(6.5 - 11, 34, 22, 66)},
        {"the top diamond", false, false, true, QRectF(6.5 - 11, 23, 22, 77)},
        {"else a flag as wide as the view", false, false, false, QRectF(0, 12, 13, 88)},
    };
    for (const Case& c : cases) {
        WaveformMarker m;
        m.resize(13, 100);
        m.noHeadStyle = c.noHead;
        m.centerStyle = c.centre;
        m.diamondStyle = c.diamond;
        EXPECT_EQ(m.shape().boundingRect(), c.bounds) << c.name;
    }
    WaveformMarker centred;
    centred.resize(13, 100);
    // The bounds can't tell the centre diamond's height, because the line from 34 to 100 already
    // spans it. This point does: half of 100 plus 4 is 54, and x -3.5 lies one point inside the
    // left corner at -4.5.
    centred.centerStyle = true;
    EXPECT_TRUE(centred.shape().contains(QPointF(6.5 - 10, 54))) << "the centre diamond's left corner at y 54";
}

TEST(WaveformMarker, OnlyTheHeadTakesPressesAndBelowItTheyPassThrough) {
    struct Case {
        const char* name;
        bool centre;
        int markHeight;
        double y;
        bool hit;
    };
    // On a 13 × 100 view with topHeight 34.
    const Case cases[] = {
        {"on the head", false, 22, 34, true},
        {"at the hit zone's end", false, 22, 45, true},
        {"ten points under the head", false, 22, 55, false},
        {"an odd height: the zone ends at topHeight + 10", false, 21, 44, true},
        {"while the diamond reaches 44.5", false, 21, 44.5, false},
        {"centre style: the band as tall as the view is wide, round the middle", true, 22, 43.5, true},
        {"its lower end", true, 22, 56.5, true},
        {"under it, though the diamond is drawn there", true, 22, 60, false},
        {"above it", true, 22, 43, false},
    };
    // Without the centre style the zone ends at topHeight plus half of markHeight in whole
    // numbers: 34 + 11 = 45 for 22, and 34 + 10 = 44 for 21. With it the zone is 50 ± 6.5, so 43.5
    // and 56.5 both still hit: the ends are inclusive.
    for (const Case& c : cases) {
        WaveformMarker m;
        m.resize(13, 100);
        m.centerStyle = c.centre;
        m.markHeight = c.markHeight;
        EXPECT_EQ(m.hits(QPointF(6, c.y)), c.hit) << c.name;
    }
    WaveformMarker m;
    m.resize(13, 100);
    // Height 34 hits in the table above, so only x can be the reason for the refusal.
    EXPECT_FALSE(m.hits(QPointF(20, 34))) << "beside the view";
}

}  // namespace
