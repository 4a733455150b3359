#include "ui/common/plot/StaffPitchPlot.h"

#include <QLabel>
#include <QSignalSpy>

#include <functional>

#include "PlotFixture.h"
#include "ui/common/plot/RaceTrack.h"
#include "ui/common/plot/TimeAxis.h"

using namespace plots;
using ov::ui::StaffPitchPlot;

namespace {

constexpr double kStart = 1000.0;  // host time of the oldest peak
constexpr int kHistoryPeaks = 8192, kHistorySpp = 256, kLivePeaks = 2048, kLiveSpp = 768;

class StaffPitchPlotTest : public ::testing::Test {
protected:
    StaffPitchPlotTest() {
        fillHistory(kHistoryPeaks);
        plot.resize(1024, 400);
        plot.setPitchMode(StaffPitchPlot::PitchMode::Trace);
        plot.updateData();
    }
    void fillHistory(int held) {
        auto& d = *source.data;
        d.history = ring(kHistoryPeaks, held, kHistorySpp, kStart, [](int) { return 0.3f; });
        const double liveStart = kStart + held * d.history.secondsPerPeak() - kLivePeaks * kLiveSpp / 48000.0;
        d.live = ring(kLivePeaks, kLivePeaks, kLiveSpp, liveStart, [](int) { return 0.3f; });
    }
    double historySeconds() const { return source.data->history.held() * kHistorySpp / 48000.0; }
    double left() const { return plot.inset() + plot.window().leadIn(); }
    double right() const { return plot.inset() + plot.plotWidth(); }
    void drag(double fromX, double toX, double y, int steps, double secondsPerStep) {
        send(plot, QEvent::MouseButtonPress, {fromX, y}, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            clock.advance(secondsPerStep);
            send(plot, QEvent::MouseMove, {fromX + (toX - fromX) * i / steps, y}, Qt::LeftButton);
        }
    }
    void release(double x, double y) { send(plot, QEvent::MouseButtonRelease, {x, y}, Qt::LeftButton); }

    ov::ManualClock clock{5000.0};
    ov::OVConfig config;
    QuilAudio::QuilUtility names;
    FakeSource source;
    FakeTransport transport;
    ov::ui::TimeAxis axis;
    StaffPitchPlot plot{source, transport, axis, config, names, clock};
};

/// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The owner's timer ticks 20 times a second; a live plot paints only when a snapshot with new data came or its
// view changed, and a frozen one only when its view changed.
TEST_F(StaffPitchPlotTest, TheTimerRepaintsOnlyForNewDataOrAChangedView) {
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    plot.show();
    QApplication::processEvents();
    PaintCounter counter(&plot);
    auto tick = [&] {
        plot.updateData();
        QApplication::processEvents();
        const int n = counter.paints;
        counter.paints = 0;
        return n;
    };
    tick();
    struct Step {
        const char* what;
        std::function<void()> change;
        int paints;
    };
    const Step steps[] = {
        {"nothing new", [] {}, 0},
        {"a newer snapshot", [&] { ++source.data->revision; }, 1},
        {"nothing new again", [] {}, 0},
        {"a setting", [&] { plot.updateState(); }, 1},
        {"the steadiness", [&] { plot.setConsistency(0.5f); }, 1},
        {"frozen", [&] { plot.setFrozen(true); }, 1},
        {"frozen, a newer snapshot", [&] { ++source.data->revision; }, 0},
        {"frozen, scrolled", [&] { axis.setStartBin(axis.startBin() - 100); }, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(tick(), s.paints);
    }
}

TEST_F(StaffPitchPlotTest, DoubleClickFreezesAtTheLiveScaleAndADragScrollsTheHistory) {
    const double liveSpan = plot.transportTimeForX(right()) - plot.transportTimeForX(left());
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    ASSERT_TRUE(plot.frozen());
    EXPECT_TRUE(transport.frozen);
    EXPECT_TRUE(transport.historyMode);
    plot.updateData();
    // Frozen, the long history is shown over the span the live plot showed, its newest end at the right.
    EXPECT_NEAR(plot.transportTimeForX(right()) - plot.transportTimeForX(left()), liveSpan, 0.02 * liveSpan);
    EXPECT_NEAR(plot.transportTimeForX(right()), historySeconds(), 0.05);

    // 200 points to the right go back by 200 points of the live scale (768 samples a point at 48 kHz).
    const double before = plot.transportTimeForX(500);
    drag(500, 700, 200, 20, 0.5);
    release(700, 200);
    plot.updateData();
    EXPECT_NEAR(before - plot.transportTimeForX(500), 200 * 768 / 48000.0, 0.05);

    // Scrolling forward stops with the newest peak at the right edge, however far the drag goes.
    drag(800, 20, 200, 40, 0.5);
    release(20, 200);
    for (int i = 0; i < 5; ++i)
        plot.updateData();
    EXPECT_NEAR(plot.transportTimeForX(right()), historySeconds(), 0.05);

    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    EXPECT_FALSE(plot.frozen());
    EXPECT_FALSE(transport.frozen);
    EXPECT_FALSE(transport.historyMode);
}

TEST_F(StaffPitchPlotTest, AFlingCoastsAndSlowsByATenthEachTickAndAShortHistoryNeverScrollsBelowZero) {
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    plot.updateData();
    // 1000 points a second to the right.
    drag(300, 400, 200, 10, 0.01);
    plot.updateData();
    // The scroll, as the time at the window's start: the time under a point of the screen moves by whole device
    // pixels.
    const auto startTime = [&] { return axis.startBin() * plot.window().secsBin; };
    const double atRelease = startTime();
    release(400, 200);
    std::vector<double> steps;
    double last = atRelease;
    for (int i = 0; i < 4; ++i) {
        plot.updateData();
        const double now = startTime();
        steps.push_back(last - now);
        last = now;
    }
    ASSERT_GT(steps[0], 0.0);
    // The fling: 1000 points a second × 0.05 s, each point 768 samples, less a tenth at the first tick.
    EXPECT_NEAR(steps[0], 0.9 * 1000 * 0.05 * 768 / 48000.0, 0.1 * steps[0]);
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i] / steps[i - 1], 0.9, 0.02);
    for (int i = 0; i < 200; ++i)
        plot.updateData();
    EXPECT_EQ(axis.momentum(), 0.0f);

    // Two moves at one instant give no speed and no endless coast.
    drag(300, 310, 200, 2, 0.0);
    release(310, 200);
    plot.updateData();
    EXPECT_TRUE(std::isfinite(axis.startBin()));

    // A history shorter than the width starts after a blank lead-in and can't be scrolled before its start.
    fillHistory(500);
    plot.updateData();
    drag(300, 900, 200, 30, 0.02);
    release(900, 200);
    plot.updateData();
    EXPECT_GE(axis.startBin(), 0.0);
    EXPECT_NEAR(plot.transportTimeForX(left()), 0.0, 1e-9);
    EXPECT_GT(plot.window().leadIn(), 0.0);
}

TEST_F(StaffPitchPlotTest, CtrlWheelScalesTheWaveUprightAndZoomsTimeSidewaysOnlyWhileFrozen) {
    ctrlWheel(plot, {500, 200}, {0, 3 * 120});
    EXPECT_FLOAT_EQ(plot.waveformYscale(), 1.75f);
    ctrlWheel(plot, {500, 200}, {0, 40 * 120});
    EXPECT_FLOAT_EQ(plot.waveformYscale(), 6.0f);
    ctrlWheel(plot, {500, 200}, {0, -80 * 120});
    EXPECT_FLOAT_EQ(plot.waveformYscale(), 1.0f);

    const double liveSpan = plot.transportTimeForX(right()) - plot.transportTimeForX(left());
    ctrlWheel(plot, {500, 200}, {5 * 120, 0});
    plot.updateData();
    EXPECT_DOUBLE_EQ(plot.transportTimeForX(right()) - plot.transportTimeForX(left()), liveSpan);

    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    plot.updateData();
    drag(500, 700, 200, 10, 0.1);
    release(700, 200);
    plot.updateData();
    // Zooming in keeps the time under the pointer, and stops at 4 points a plotted point.
    const double under = plot.transportTimeForX(500);
    ctrlWheel(plot, {500, 200}, {120, 0});
    EXPECT_NEAR(plot.transportTimeForX(500), under, 0.03);
    ctrlWheel(plot, {500, 200}, {100 * 120, 0});
    EXPECT_FLOAT_EQ(axis.zoom(), 4.0f);
    // Fully out, the whole history fits the width.
    ctrlWheel(plot, {500, 200}, {-200 * 120, 0});
    plot.updateData();
    EXPECT_NEAR(plot.transportTimeForX(left()), 0.0, 0.05);
    EXPECT_NEAR(plot.transportTimeForX(right()), historySeconds(), 0.05 * historySeconds());

    // With nothing held, a zoom changes nothing.
    source.data->history = ring(kHistoryPeaks, 0, kHistorySpp, 0, [](int) { return 0.0f; });
    plot.updateData();
    const float zoom = axis.zoom();
    ctrlWheel(plot, {500, 200}, {-3 * 120, 0});
    EXPECT_EQ(axis.zoom(), zoom);
}

TEST_F(StaffPitchPlotTest, FrozenPressesSeekAtTheTopAndTakeTheNearerLoopEdgeInTheFooter) {
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    plot.updateData();
    plot.repaint();
    transport.length = historySeconds();
    transport.ls = plot.transportTimeForX(400);
    transport.le = plot.transportTimeForX(600);

    // The top third seeks and drags the playhead.
    send(plot, QEvent::MouseButtonPress, {300, 50}, Qt::LeftButton);
    ASSERT_FALSE(transport.located.empty());
    EXPECT_DOUBLE_EQ(transport.located.back(), plot.transportTimeForX(300));
    send(plot, QEvent::MouseMove, {350, 50}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(transport.located.back(), plot.transportTimeForX(350));
    EXPECT_TRUE(plot.isDragging());
    release(350, 50);

    const double footer = 390;
    struct Case {
        double x;
        bool start;
    };
    // Left of a quarter always the start, right of three quarters always the end, between them the nearer.
    for (const Case c : {Case{0.2 * 1024, true}, Case{0.8 * 1024, false}, Case{450, true}, Case{560, false}}) {
        transport.ls = plot.transportTimeForX(400);
        transport.le = plot.transportTimeForX(600);
        const double t = plot.transportTimeForX(c.x);
        send(plot, QEvent::MouseButtonPress, {c.x, footer}, Qt::LeftButton);
        if (c.start) {
            EXPECT_DOUBLE_EQ(transport.ls, t) << c.x;
        } else {
            EXPECT_DOUBLE_EQ(transport.le, t) << c.x;
        }
        release(c.x, footer);
    }

    // The start dragged past the end becomes the end, and the old end the start.
    transport.ls = plot.transportTimeForX(400);
    transport.le = plot.transportTimeForX(600);
    const double oldEnd = transport.le;
    drag(400, 700, footer, 10, 0.05);
    EXPECT_DOUBLE_EQ(transport.ls, oldEnd);
    EXPECT_DOUBLE_EQ(transport.le, plot.transportTimeForX(700));
    release(700, footer);
}

TEST_F(StaffPitchPlotTest, ARecordingOpensOnItsLoopOrItsWholeLengthAndNeverUnfreezesByDoubleClick) {
    auto& f = source.data->file;
    f.peakCount = 10 * 44100 / 256;
    f.samplesPerPeak = 256;
    f.sampleRate = 44100;
    transport.recording = true;
    transport.peaksFresh = true;
    transport.file = "take.wav";
    transport.length = 10;
    transport.loopOn = true;
    transport.ls = 2;
    transport.le = 4;
    plot.updateState();
    plot.updateData();
    EXPECT_TRUE(plot.frozen());
    EXPECT_TRUE(transport.frozen);
    EXPECT_NEAR(plot.transportTimeForX(left()), 2.0, 0.05);
    EXPECT_NEAR(plot.transportTimeForX(right()), 4.05, 0.05);
    EXPECT_LE(plot.plotBins(), 256);
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    EXPECT_TRUE(plot.frozen());

    // Another take, of no length: no zoom can be made of it, and nothing breaks.
    transport.file = "empty.wav";
    transport.length = 0;
    transport.loopOn = false;
    f.peakCount = 0;
    plot.updateState();
    plot.updateData();
    EXPECT_TRUE(std::isfinite(axis.zoom()));
    EXPECT_TRUE(std::isfinite(plot.transportTimeForX(right())));

    // No recording shown: the plot is live again.
    transport.recording = false;
    transport.frozen = false;
    plot.updateState();
    EXPECT_FALSE(plot.frozen());
}

TEST_F(StaffPitchPlotTest, ASungVibratoDrawsAWaveOfItsRateOnTheTrace) {
    // A sung A4 with a vibrato of 5.5 Hz and 25 cents either way, steady.
    auto& d = *source.data;
    const double from = d.live.times.front(), to = d.live.times.back() + d.live.secondsPerPeak();
    d.pitch = track(from - 1, to, 0.01, [](double t) { return 69.0f + 0.25f * float(std::sin(2 * M_PI * 5.5 * t)); });
    d.tuner.slowNoteStats.weight = 10;
    d.tuner.slowNoteStats.mean = 69;
    plot.updateData();
    QImage image(plot.size(), QImage::Format_ARGB32);
    plot.render(&image);
    // Trace pixels: saturated, unlike the grey grid, the blue waveform and the dark ground.
    auto trace = [](QColor c) {
        return c.saturationF() > 0.4f && c.valueF() > 0.3f && !(c.blueF() > c.redF() + 0.2f && c.blueF() > c.greenF());
    };
    const QRect area(int(left()) + 2, 60, int(plot.plotWidth()) - 4, 280);
    const std::vector<int> rows = topmostInColumns(image, area, trace);
    int drawn = 0, crossings = 0, side = 0, lo = 1000, hi = -1;
    for (int y : rows) {
        if (y < 0) continue;
        ++drawn;
        lo = std::min(lo, y), hi = std::max(hi, y);
        const int s = y < 200 - 3 ? 1 : y > 200 + 3 ? -1 : 0;
        if (s != 0 && side != 0 && s != side) ++crossings;
        if (s != 0) side = s;
    }
    EXPECT_GT(drawn, int(0.9 * rows.size()));
    // ±25 cents of a band of ±30 cents: the wave spans most of the band's height (0.3 × 400 points).
    EXPECT_GT(hi - lo, 0.6 * 120);
    // Two crossings a period over the seconds shown.
    const double seconds = plot.transportTimeForX(right()) - plot.transportTimeForX(left());
    EXPECT_NEAR(crossings, 2 * 5.5 * seconds, 0.15 * 2 * 5.5 * seconds);
}

TEST_F(StaffPitchPlotTest, ARightClickOnTheNoteColumnIsReportedAndLetGo) {
    QSignalSpy pressed(&plot, &StaffPitchPlot::noteColumnPressed), released(&plot, &StaffPitchPlot::noteColumnReleased);
    send(plot, QEvent::MouseButtonPress, {1024 - plot.rightInset() - 20, 200}, Qt::RightButton);
    EXPECT_EQ(pressed.count(), 0);
    send(plot, QEvent::MouseButtonPress, {1024 - plot.rightInset() / 2, 200}, Qt::RightButton);
    EXPECT_EQ(pressed.count(), 1);
    send(plot, QEvent::MouseButtonRelease, {1024 - plot.rightInset() / 2, 200}, Qt::RightButton);
    EXPECT_EQ(released.count(), 1);

    QSignalSpy expanded(&plot, &StaffPitchPlot::expandedChanged);
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(plot.expanded());
    EXPECT_FALSE(plot.frozen());
    EXPECT_EQ(expanded.count(), 1);
}

}  // namespace

TEST(RaceTrack, TheTrackStaysInViewWithThePresentNearestAndMapsBack) {
    for (const QSizeF size : {QSizeF(1024, 400), QSizeF(374, 500), QSizeF(800, 200)}) {
        SCOPED_TRACE(size.width());
        const QTransform t = ov::ui::raceTrackTransform(size, false);
        const QRectF plotRect(QPointF(0, 0), size);
        EXPECT_TRUE(plotRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.map(QPolygonF(plotRect)).boundingRect()));
        // Across the track: the newest end (the plot's right) is drawn wider than the oldest.
        auto across = [&](double x) { return QLineF(t.map(QPointF(x, 0)), t.map(QPointF(x, size.height()))).length(); };
        EXPECT_GT(across(size.width() - 20), 1.2 * across(20));
        bool invertible = false;
        const QPointF p(0.6 * size.width(), 0.2 * size.height());
        const QPointF back = t.inverted(&invertible).map(t.map(p));
        ASSERT_TRUE(invertible);
        EXPECT_NEAR(back.x(), p.x(), 1e-6);
        EXPECT_NEAR(back.y(), p.y(), 1e-6);
    }
}

TEST_F(StaffPitchPlotTest, OnTheRaceTrackAPressSeeksTheTimeDrawnUnderIt) {
    send(plot, QEvent::MouseButtonDblClick, {500, 200}, Qt::LeftButton);
    plot.setRaceTrackMode(true);
    plot.updateData();
    plot.repaint();
    const double expected = plot.transportTimeForX(600);
    const QPointF seen = ov::ui::raceTrackTransform(plot.size(), false).map(QPointF(600, 50));
    send(plot, QEvent::MouseButtonPress, seen, Qt::LeftButton);
    ASSERT_FALSE(transport.located.empty());
    EXPECT_NEAR(transport.located.back(), expected, 1e-6);
    release(seen.x(), seen.y());
}

namespace {

// The hints say what the mouse does; at every height they stand clear of the labels under the notes and of the
// waveform: where they stand, the plot drawn without them shows only its ground.
TEST_F(StaffPitchPlotTest, TheHintsStandClearOfTheNoteLabelsAtEveryHeight) {
    auto& d = *source.data;
    const double from = d.live.times.front(), to = d.live.times.back() + d.live.secondsPerPeak();
    // A4 a little sharp, then B4: two notes, each labelled with its name and its cents.
    d.pitch = track(from - 1, to, 0.01, [&](double t) { return t < (from + to) / 2 ? 69.08f : 71.0f; });
    for (const QSize size : {QSize(844, 146), QSize(1024, 250), QSize(1024, 400)}) {
        plot.resize(size);
        plot.setHintsVisible(false);
        plot.updateData();
        QImage image(plot.size(), QImage::Format_ARGB32);
        plot.render(&image);
        const QColor ground = image.pixelColor(int(left()) + 4, 2 + int(plot.inset()));
        plot.setHintsVisible(true);
        const QList<QLabel*> hints = plot.findChildren<QLabel*>();
        ASSERT_EQ(hints.size(), 2);
        for (const QLabel* hint : hints) {
            ASSERT_TRUE(hint->isVisibleTo(&plot));
            const QRect r = hint->geometry().intersected(image.rect());
            int marked = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.valueF() - ground.valueF()) > 0.15f || c.saturationF() > 0.3f) ++marked;
                }
            EXPECT_EQ(marked, 0) << size.width() << "x" << size.height() << " " << hint->text().toStdString();
        }
    }
}

// The clefs are kept as a picture between frames: a plot that has drawn one clef at one size and is then given
// another clef and size draws exactly what a new plot drawn first in that state draws.
TEST_F(StaffPitchPlotTest, TheClefsFollowAChangeOfClefAndSize) {
    auto picture = [](StaffPitchPlot& p) {
        p.updateState();
        p.updateData();
        QImage image(p.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        p.render(&image);
        return image;
    };
    plot.setPitchMode(StaffPitchPlot::PitchMode::Staff);
    config.clef_mode.set(ov::StaffClef::Grand);
    const QImage grand = picture(plot);
    config.clef_mode.set(ov::StaffClef::Bass);
    plot.resize(800, 600);
    const QImage changed = picture(plot);
    ov::ui::TimeAxis otherAxis;
    StaffPitchPlot fresh{source, transport, otherAxis, config, names, clock};
    fresh.setPitchMode(StaffPitchPlot::PitchMode::Staff);
    fresh.resize(800, 600);
    EXPECT_EQ(changed, picture(fresh));
    // And back: the grand staff's two clefs again.
    config.clef_mode.set(ov::StaffClef::Grand);
    plot.resize(1024, 400);
    EXPECT_EQ(picture(plot), grand);
}

// The words of the sharp and flat legend stand beside its colours: no line or band runs through a word. Where the
// colours are, nothing grey (the words' ink) shows; just left of them, the words do.
TEST_F(StaffPitchPlotTest, TheLegendsWordsStandClearOfItsColours) {
    for (const auto mode : {StaffPitchPlot::PitchMode::Trace, StaffPitchPlot::PitchMode::Staff}) {
        for (const QSize size : {QSize(1024, 768), QSize(390, 500), QSize(844, 250)}) {
            SCOPED_TRACE(testing::Message() << int(mode) << " " << size.width() << "x" << size.height());
            plot.setPitchMode(mode);
            plot.resize(size);
            plot.updateData();
            QImage image(plot.size(), QImage::Format_ARGB32);
            plot.render(&image);
            const int right = int(plot.width() - plot.inset()), left = right - 48, top = int(plot.inset());
            auto ink = [](QColor c) { return c.saturationF() < 0.15f && c.valueF() > 0.45f; };
            int inKey = 0, beside = 0;
            for (int y = top - 2; y < top + 34; ++y) {
                for (int x = left; x < right; ++x)
                    inKey += ink(image.pixelColor(x, y));
                for (int x = left - 40; x < left; ++x)
                    beside += ink(image.pixelColor(x, y));
            }
            EXPECT_EQ(inKey, 0);
            EXPECT_GT(beside, 40);
        }
    }
}

}  // namespace

// The recordings editor's plot has no strips of its own and may be short (a landscape phone). Its cents labels
// stand whole inside it at every height, never run into each other, and a pair of them is always left.
TEST_F(StaffPitchPlotTest, TheCentsLabelsStandWholeAndApartOnAShortPlot) {
    plot.setHintsVisible(false);
    plot.setNoHeader(true);
    plot.setNoFooter(true);
    plot.setInset(0);
    auto ink = [](QColor c) { return c.saturationF() < 0.15f && c.valueF() > 0.45f; };
    for (const int height : {56, 64, 80, 130, 400}) {
        SCOPED_TRACE(height);
        plot.resize(600, height);
        plot.updateData();
        QImage image(plot.size(), QImage::Format_ARGB32);
        plot.render(&image);
        // The rows that hold the labels' ink, right of the grid's lines and ticks.
        std::vector<bool> inked(std::size_t(height), false);
        for (int y = 0; y < height; ++y)
            for (int x = int(plot.width() - plot.rightInset()) + 7; x < plot.width(); ++x)
                if (ink(image.pixelColor(x, y))) inked[std::size_t(y)] = true;
        EXPECT_FALSE(inked.front());
        EXPECT_FALSE(inked.back());
        int above = 0, below = 0, run = 0, longest = 0;
        for (int y = 0; y < height; ++y) {
            run = inked[std::size_t(y)] ? run + 1 : 0;
            longest = std::max(longest, run);
            if (inked[std::size_t(y)]) (y < height / 2 ? above : below) += 1;
        }
        EXPECT_GT(above, 4);
        EXPECT_GT(below, 4);
        // One label's figures are about 9 rows tall: a taller band is two labels run together.
        EXPECT_LE(longest, 11);
    }
}

// The names under the notes and their cents stand whole inside the plot's border on a low plot, where the rows
// under the box would run past it, for long notes and for notes a few pixels apart (a long take seen whole).
TEST_F(StaffPitchPlotTest, NoteLabelsStandWholeInsideThePlot) {
    auto& d = *source.data;
    const double from = d.live.times.front(), to = d.live.times.back() + d.live.secondsPerPeak();
    plot.setHintsVisible(false);
    // The labels' ink: their grey text on the dark ground.
    auto ink = [](QColor c) { return c.saturationF() < 0.15f && c.valueF() > 0.3f && c.valueF() < 0.5f; };
    struct Case {
        const char* what;
        double noteSeconds;
    };
    for (const Case c : {Case{"two long notes", (to - from) / 2}, Case{"notes a few pixels apart", 0.02}}) {
        d.pitch = track(from - 1, to, 0.005, [&](double t) {
            return int(std::floor((t - from) / c.noteSeconds)) % 2 == 0 ? 69.08f : 71.0f;
        });
        for (const QSize size : {QSize(844, 146), QSize(1024, 250)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            plot.resize(size);
            plot.updateData();
            QImage image(plot.size(), QImage::Format_ARGB32);
            plot.render(&image);
            // Ink in the last rows inside the border is a label cut by it.
            const int edge = plot.height() - int(plot.inset()) - 1;
            int atEdge = 0, labelInk = 0;
            for (int y = int(plot.height() / 2); y < plot.height(); ++y)
                for (int x = int(left()); x < int(right()); ++x)
                    if (ink(image.pixelColor(x, y))) (y >= edge ? atEdge : labelInk) += 1;
            EXPECT_GT(labelInk, 0) << "the notes are named";
            EXPECT_EQ(atEdge, 0);
        }
    }
}

// A hint that its room would cut (a narrow plot, the legend beside it) is left out rather than shown in part.
TEST_F(StaffPitchPlotTest, AHintThatWouldBeCutOffIsLeftOut) {
    const auto hint = [&](const QString& text) -> QLabel* {
        for (QLabel* label : plot.findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    };
    QLabel* freeze = hint(QStringLiteral("Double-Click to Freeze"));
    QLabel* expand = hint(QStringLiteral("Ctrl+Double-Click to Expand"));
    ASSERT_TRUE(freeze && expand);
    const auto resize = [&](QSize size) {
        plot.resize(size);
        QImage image(size, QImage::Format_ARGB32);
        plot.render(&image);  // delivers the resize, as showing it would
    };
    for (const QSize size : {QSize(1024, 400), QSize(1024, 250)}) {
        resize(size);
        EXPECT_TRUE(freeze->isVisibleTo(&plot) && expand->isVisibleTo(&plot)) << size.width() << "x" << size.height();
    }
    resize({300, 250});
    EXPECT_TRUE(freeze->isVisibleTo(&plot));
    EXPECT_FALSE(expand->isVisibleTo(&plot)) << "it would show as \"lick to Expand\"";
    resize({1024, 250});
    EXPECT_TRUE(expand->isVisibleTo(&plot));
}
