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

}  // namespace
