// The waveform view draws what a peak file holds, where the zoom and the scroll put it, and refuses what would
// draw nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>

#include <fstream>

#include "../SupportUi.h"
#include "media/WaveformPeakGenWrap.h"
#include "support/TempDir.h"
#include "ui/media/WaveformView.h"

using namespace ov;
using namespace ov::ui;
namespace fs = std::filesystem;

namespace {

/// An 8-bit peak file at 44100 Hz and 150 samples a point (294 points a second) holding `points`.
void writePeaks(const fs::path& path, const std::string& points) {
    std::string s = "RIFF";
    auto put = [&s](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(static_cast<std::uint32_t>(136 + points.size()));
    s += "WAVElevl";
    put(static_cast<std::uint32_t>(124 + points.size()));
    for (std::uint32_t v : {0u, 1u, 1u, 150u, 1u, static_cast<std::uint32_t>(points.size()), 0xFFFFFFFFu, 132u})
        put(v);
    s += std::string(28, '\0');
    put(44100);
    s += std::string(60, '\0');
    std::ofstream(path, std::ios::binary) << s << points;
}

constexpr double kPointsPerSecond = 44100.0 / 150.0;

}  // namespace

class WaveformViewTest : public UiTest {
protected:
    test::TempDir dir;
    WaveformPeakGenWrap peaks{1};
    WaveformView* view = nullptr;

    void SetUp() override {
        // Half level for 100 points, clipped for 10, silent for 90.
        writePeaks(dir / "take.wav.peak", std::string(100, static_cast<char>(128)) +
                                              std::string(10, static_cast<char>(255)) + std::string(90, '\0'));
        ASSERT_TRUE(peaks.loadCachedPeakFile(dir / "take.wav.peak", false));
        view = new WaveformView(&window);
        view->setGeometry(0, 0, 200, 100);
        view->show();
    }
    QImage picture() {
        QImage image(view->size(), QImage::Format_ARGB32);
        QPainter p(&image);
        view->render(&p);
        return image;
    }
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30 &&
               std::abs(a.blue() - b.blue()) < 30;
    }
};

TEST_F(WaveformViewTest, DrawsTheLevelsSymmetricallyWithClippedPointsInTheClippingColour) {
    const QColor wave(61, 138, 186), clip(204, 51, 51), back = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    view->setPeakSource(&peaks);
    view->setZoomFactor(kPointsPerSecond);  // a point a pixel
    view->updateFixedData(false);
    ASSERT_TRUE(view->envelope());
    EXPECT_EQ(view->envelope()->thinning, WaveformView::kExtraThinning) << "built at once: four points a group";
    EXPECT_NEAR(view->durationSeconds(), 200 / kPointsPerSecond, 1e-9);

    QImage image = picture();
    EXPECT_TRUE(near(image.pixelColor(50, 30), wave));   // inside the half level above the centre line
    EXPECT_TRUE(near(image.pixelColor(50, 70), wave));   // and its mirror below
    EXPECT_TRUE(near(image.pixelColor(50, 15), back));   // above the level
    EXPECT_TRUE(near(image.pixelColor(105, 5), clip));   // the clipped points
    EXPECT_TRUE(near(image.pixelColor(150, 30), back));  // silence

    // Scrolled on by 100 points, the clipped ones stand at the left.
    view->setStartOffsetTime(100 / kPointsPerSecond);
    image = picture();
    EXPECT_TRUE(near(image.pixelColor(5, 5), clip));
    EXPECT_TRUE(near(image.pixelColor(50, 30), back));
}

TEST_F(WaveformViewTest, AViewWithoutPeaksOrWithAZoomThatDrawsNothingBuildsNothing) {
    view->updateFixedData(false);
    view->updateFixedData(true);
    EXPECT_FALSE(view->envelope());
    EXPECT_FALSE(view->isBuilding());

    view->setPeakSource(&peaks);
    for (const double zoom : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        view->setZoomFactor(zoom);
        EXPECT_EQ(view->zoomFactor(), WaveformView::kDefaultZoom) << zoom;
    }
    view->updateFixedData(false);
    ASSERT_TRUE(view->envelope());
    picture();  // paints without dividing by anything
}

TEST_F(WaveformViewTest, ABackgroundBuildReplacesTheCoarseEnvelopeOfARequestMadeMeanwhile) {
    view->setPeakSource(&peaks);
    view->setZoomFactor(kPointsPerSecond / 3.0);  // three points a pixel
    QSignalSpy installed(view, &WaveformView::envelopeInstalled);
    view->updateFixedData(true);
    EXPECT_TRUE(view->isBuilding());
    view->updateFixedData(true);  // while it builds: a coarse one at once
    ASSERT_TRUE(view->envelope());
    EXPECT_EQ(view->envelope()->thinning, 3 * WaveformView::kExtraThinning);
    ASSERT_TRUE(installed.wait(5000) || installed.count() >= 2);
    while (view->isBuilding())
        QApplication::processEvents();
    EXPECT_EQ(view->envelope()->thinning, 3);
    EXPECT_EQ(view->envelope()->levels.size(), 66u) << "whole groups only";

    // A build for peaks that were replaced meanwhile is never shown for the new ones.
    view->updateFixedData(true);
    view->setPeakSource(nullptr);
    while (view->isBuilding())
        QApplication::processEvents();
    EXPECT_FALSE(view->envelope());
}

// A fixed start leaves out what lies before it; a fixed span bounds a build in the background, and a build at
// once runs from the start to the end.
TEST_F(WaveformViewTest, TheEnvelopeStartsAtTheFixedStartAndABuildInTheBackgroundCoversTheSpan) {
    view->setPeakSource(&peaks);
    view->setZoomFactor(kPointsPerSecond);  // a point a pixel
    view->setFixedStartTime(0.25);          // point 73.5
    view->setFixedTimeSpan(0.05);           // up to point 88.2
    view->updateFixedData(true);
    while (view->isBuilding())
        QApplication::processEvents();
    ASSERT_TRUE(view->envelope());
    EXPECT_EQ(view->envelope()->firstPoint, 73);
    EXPECT_EQ(view->envelope()->pointCount(), 88 - 73);
    const QColor back = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    QImage image = picture();
    EXPECT_TRUE(near(image.pixelColor(50, 40), back)) << "before the start: nothing";
    EXPECT_FALSE(near(image.pixelColor(80, 40), back));
    EXPECT_TRUE(near(image.pixelColor(105, 5), back)) << "the clipped points lie after the span";

    view->updateFixedData(false);
    ASSERT_TRUE(view->envelope());
    EXPECT_EQ(view->envelope()->thinning, WaveformView::kExtraThinning);
    EXPECT_EQ(view->envelope()->firstPoint, 72);  // the group boundary before the start
    EXPECT_EQ(view->envelope()->pointCount(), 200 - 72);
}

TEST_F(WaveformViewTest, TheWheelScrollsNoFurtherThanTheLastPageAndLeavesATakeThatFits) {
    view->setPeakSource(&peaks);
    const double length = 200 / kPointsPerSecond;
    auto wheel = [this](int clicks) {
        QWheelEvent e(QPointF(100, 50), view->mapToGlobal(QPointF(100, 50)), {}, QPoint(0, -120 * clicks), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    };
    view->fitWholeRecording();
    wheel(5);
    EXPECT_DOUBLE_EQ(view->startOffsetTime(), 0.0) << "the whole take fits: nothing to scroll";
    view->setZoomFactor(400.0);  // half a second across 200 points
    for (int i = 0; i < 40; ++i)
        wheel(1);
    EXPECT_NEAR(view->startOffsetTime(), length - 200 / 400.0, 1e-9) << "the take's end at the right edge";
    wheel(-100);
    EXPECT_DOUBLE_EQ(view->startOffsetTime(), 0.0);
}
