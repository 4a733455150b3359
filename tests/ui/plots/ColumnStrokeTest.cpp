#include "ui/common/plot/ColumnStroke.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

/// Rows of column x that the stroke painted (any red at all), as [first, last]; {-1, -1} if none.
std::pair<int, int> paintedRows(const QImage& image, int x) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (qRed(image.pixel(x, y)) == 0) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

TEST(ColumnStroke, EachColumnSpansTheTraceWithinItWidenedByHalfTheWidth) {
    QImage image(40, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ov::ui::ColumnStroke stroke;
    {
        QPainter p(&image);
        // A flat stretch at y 20, then a rise of 60 rows within one column, then flat again at y 80.
        const QPointF points[] = {{2, 20}, {10, 20}, {11, 80}, {30, 80}};
        stroke.draw(p, points, std::size(points), 4.0, Qt::red);
    }
    struct Case {
        int x;
        std::pair<int, int> rows;
    };
    const Case cases[] = {
        {5, {18, 21}},                   // flat: 4 rows about y 20
        {10, {18, 81}},                  // the rise: from its top less 2 to its bottom plus 2
        {20, {78, 81}}, {35, {-1, -1}},  // beyond the end
        {0, {-1, -1}},                   // before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(paintedRows(image, c.x), c.rows);
    }
    // A half-covered end pixel is shaded, not filled.
    QImage half(4, 10, QImage::Format_RGB32);
    half.fill(Qt::black);
    {
        QPainter p(&half);
        const QPointF points[] = {{0, 5.0}, {4, 5.0}};
        stroke.draw(p, points, std::size(points), 3.0, Qt::red);  // rows 3.5 to 6.5
    }
    EXPECT_EQ(qRed(half.pixel(1, 4)), 255);
    EXPECT_NEAR(qRed(half.pixel(1, 3)), 128, 20);
    EXPECT_NEAR(qRed(half.pixel(1, 6)), 128, 20);
    EXPECT_EQ(qRed(half.pixel(1, 2)), 0);
}

// An envelope that rises, holds and falls: each column is filled from the upper curve to the lower one, whole
// rows in full and the end pixels by their share, however the columns' rows are gathered into rectangles.
TEST(ColumnStroke, FillsEachColumnBetweenTheCurves) {
    QImage image(60, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ov::ui::ColumnStroke stroke;
    {
        QPainter p(&image);
        const QPointF upper[] = {{0, 50}, {20, 10}, {40, 10}, {50, 40}, {60, 40}};
        const QPointF lower[] = {{0, 50}, {20, 90}, {40, 90}, {50, 60}, {60, 60}};
        stroke.fill(p, upper, lower, std::size(upper), Qt::red);
    }
    struct Case {
        int x;
        std::pair<int, int> rows;
    };
    const Case cases[] = {
        {10, {28, 71}},  // on the rise: 30 to 70 at x 10, 28 to 72 at x 11 (the column's highest and lowest)
        {30, {10, 89}},  // the plateau, rows 10 to 90
        {45, {25, 74}},  // halfway down the fall: 25 to 75 at its left edge
        {49, {37, 62}},  // the fall's last column: 37 to 63
        {55, {40, 59}},  // flat again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(paintedRows(image, c.x), c.rows);
    }
    for (int y = 11; y < 89; ++y)
        ASSERT_EQ(qRed(image.pixel(30, y)), 255) << y;
}

// Dashes leave gaps along the trace, a dash and a gap each period, and shift with the pattern's offset.
TEST(ColumnStroke, DashesRepeatAlongTheTrace) {
    auto lit = [](double offset) {
        QImage image(40, 10, QImage::Format_RGB32);
        image.fill(Qt::black);
        ov::ui::ColumnStroke stroke;
        {
            QPainter p(&image);
            const QPointF points[] = {{0, 5}, {40, 5}};
            stroke.drawDashed(p, points, std::size(points), 1.0, Qt::red, 2.0, 6.0, offset);  // period 8
        }
        std::vector<bool> on;
        for (int x = 0; x < 40; ++x)
            on.push_back(qRed(image.pixel(x, 5)) > 64);
        return on;
    };
    const std::vector<bool> at0 = lit(0.0), at4 = lit(4.0);
    for (int x = 0; x < 40; ++x) {
        SCOPED_TRACE(x);
        // Dashes of 2 from every multiple of 8; what the caps add shades the next column only faintly.
        EXPECT_EQ(at0[std::size_t(x)], x % 8 < 2);
        EXPECT_EQ(at4[std::size_t(x)], (x + 4) % 8 < 2);
    }
}

/// A widget that strokes one flat trace across its middle.
class FlatTrace final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPointF points[] = {{5, 20}, {55, 20}};
        m_stroke.draw(p, points, std::size(points), 4.0, Qt::red);
    }

private:
    ov::ui::ColumnStroke m_stroke;
};

// A plot is a child of the window, so its painter's device transform holds its offset there, and on a dense
// screen the pixel ratio too: the trace must still land where the plot draws it, not that far off again.
TEST(ColumnStroke, LandsInPlaceInAWidgetAwayFromTheWindowsCornerAndOnADenseScreen) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setStyleSheet(QStringLiteral("background: black"));
        window.resize(120, 140);
        auto* plot = new FlatTrace(&window);
        plot->setGeometry(30, 50, 60, 40);
        QImage image(QSize(120, 140) * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            window.render(&p);
        }
        const QImage logical = image.scaled(120, 140);
        // Rows 18 to 21 of the plot, from column 5 to 55 of it.
        EXPECT_EQ(paintedRows(logical, 30 + 30), std::make_pair(50 + 18, 50 + 21));
        EXPECT_EQ(paintedRows(logical, 30 + 2), std::make_pair(-1, -1));
    }
}

// A batch sets the painter up once for many draws: through a painter that is scaled and moved (a widget on a dense
// screen) each kind of draw lands on the very pixels it takes alone, in order, and the painter is as it was after.
TEST(ColumnStroke, DrawsInABatchExactlyAsAlone) {
    const QPointF trace[] = {{2, 20}, {10, 24}, {11, 60}, {30, 58}};
    const QPointF lower[] = {{2, 30}, {10, 34}, {11, 70}, {30, 68}};
    auto paint = [&](bool batched) {
        QImage image(80, 160, QImage::Format_RGB32);
        image.fill(Qt::black);
        ov::ui::ColumnStroke stroke;
        QPainter p(&image);
        p.translate(7.5, 3.25);
        p.scale(2, 2);
        const QTransform before = p.transform();
        if (batched) stroke.beginBatch(p);
        stroke.draw(p, trace, std::size(trace), 3.0, Qt::red);
        stroke.fill(p, trace, lower, std::size(trace), QColor(0, 255, 0, 128));
        stroke.drawDashed(p, lower, std::size(lower), 1.5, Qt::blue, 2.0, 3.0, 0.5);
        if (batched) stroke.endBatch(p);
        EXPECT_EQ(p.transform(), before);
        p.end();
        return image;
    };
    const QImage alone = paint(false), batched = paint(true);
    QImage black(alone.size(), alone.format());
    black.fill(Qt::black);
    EXPECT_NE(alone, black);
    EXPECT_EQ(alone, batched);
}

}  // namespace
