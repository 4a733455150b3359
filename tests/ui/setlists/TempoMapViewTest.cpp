#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/TempoMapView.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace ov;
using namespace ov::ui;

namespace {
MetroTempoMapInfo jump(int beat, double tempo) {
    MetroTempoMapInfo t;
    t.tempo = tempo;
    t.transition_start = t.transition_end_beat = beat;
    return t;
}
MetroTempoMapInfo step(int beat, double change) {
    MetroTempoMapInfo t = jump(beat, 0);
    t.tempo_style = TempoStyle::Relative;
    t.tempo_adj = change;
    return t;
}
}  // namespace

// Group 1, preset 1: four bars of 4/4 (16 beats) with the tempo map each test gives; group 0 stays as it is.
class TempoMapViewTest : public UiTest {
protected:
    TempoMapViewTest() {
        harness.launch();
        config().insertMetroGroup(1).name = "Gig";
        for (int k = 0; k < 2; ++k) {
            MetroPreset p;
            p.name = k == 0 ? "Intro" : "Ballad";
            p.usetempo = true;
            p.meterMap.front().barcount = 4;
            p.tempoMap = {jump(0, 120)};
            p.recalculate();
            config().getMetroGroup(1).addPreset(p);
        }
        config().setCurrentMetroGroupIndex(1);
        harness.app->metronome().setCurrentMetronomeGroup(1);
        groups().clearUndo();
        harness.app->writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    }
    ~TempoMapViewTest() override { delete view; }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    MetroPreset& shown() { return config().getMetroGroup(1).getPreset(1); }
    TempoMapView* open(std::vector<MetroTempoMapInfo> map, QSize size = {644, 124}) {
        shown().tempoMap = std::move(map);
        shown().recalculate();
        delete view;
        view = new TempoMapView(groups());
        view->setPreset(1, 1);
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return view;
    }
    QPointF at(double beat, double bpm) const {
        return {view->xForBeat(beat) + view->pixelsPerBeat() / 2, view->yForTempo(bpm)};
    }
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, view->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      {});
        QApplication::sendEvent(view, &e);
    }
    /// A long press at `from`, then moves of `(dx, dy)` each, then the release.
    void holdAndDrag(QPointF from, int moves, QPointF by) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QTest::qWait(300);
        QPointF p = from;
        for (int k = 0; k < moves; ++k) {
            p += by;
            mouse(QEvent::MouseMove, p, Qt::LeftButton);
        }
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
        QApplication::processEvents();
    }
    void tap(QPointF p) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    test::AppHarness harness;
    TempoMapView* view = nullptr;
};

TEST_F(TempoMapViewTest, TheRangeFitsTheMap) {
    struct Case {
        std::vector<MetroTempoMapInfo> map;
        double min, max;
    };
    // One entry: the whole range. Absolute tempos 100 and 140: 10 around them. Steps +30 and -20 after 100: the
    // tempos 100..130 give 90..140 around 115, widened upwards to fit the +30 step.
    for (const Case& c : std::vector<Case>{{{jump(0, 120)}, 10, 300},
                                           {{jump(0, 100), jump(8, 140)}, 90, 150},
                                           {{jump(0, 100), step(4, 30), step(8, -20)}, 90, 145}}) {
        open(c.map);
        EXPECT_DOUBLE_EQ(view->minBpm(), c.min);
        EXPECT_DOUBLE_EQ(view->maxBpm(), c.max);
    }
}

TEST_F(TempoMapViewTest, ATapSelectsTheNearestEntryAndTellsIt) {
    open({jump(0, 120), jump(8, 90)});
    QSignalSpy selected(view, &TempoMapView::selectionChanged);
    tap(at(9, 100));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().front().toInt(), 1);
    EXPECT_EQ(view->infoText(), "90 bpm @ beat 9 (3|1)");
    tap(at(2, 100));
    EXPECT_EQ(view->selectedEntry(), 0);
    // Read-only, a tap still selects.
    view->setEditable(false);
    tap(at(12, 100));
    EXPECT_EQ(view->selectedEntry(), 1);
    shown().tempoMap[1] = step(8, 20);
    EXPECT_EQ(view->infoText(), "+20 bpm @ beat 9 (3|1)");
}

// Dragging the second of three entries past the third removes the third when let go; the selection stays on the
// dragged entry, the preset shown (not the first of the first group) is written as one step, and what plays
// follows: 120 bpm for the first ten beats, 90 from the eleventh.
TEST_F(TempoMapViewTest, ADragWritesTheShownPresetAndTheNextPlayFollowsIt) {
    open({jump(0, 120), jump(4, 90), jump(8, 80)});
    const MetroPreset untouched = config().getMetroGroup(0).getPreset(0);
    QSignalSpy committed(view, &TempoMapView::committed);
    tap(at(4, 90));
    ASSERT_EQ(view->selectedEntry(), 1);
    // 40 px a beat: each 10 px move counts twice, half a beat; twelve make six beats.
    ASSERT_DOUBLE_EQ(view->pixelsPerBeat(), 40.0);
    holdAndDrag(at(4, 90), 12, {10, 0});
    ASSERT_EQ(shown().tempoMap.size(), 2u);
    EXPECT_EQ(shown().tempoMap[1].transition_end_beat, 10);
    EXPECT_DOUBLE_EQ(shown().tempoMap[1].tempo, 90);
    EXPECT_EQ(view->selectedEntry(), 1);
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(committed.front().front().toInt(), 1);
    EXPECT_EQ(groups().history().undoName(), QString("Tempo Map Change"));
    EXPECT_TRUE(config().getMetroGroup(0).getPreset(0).sameStoredValues(untouched));

    harness.app->setMetronomeSequenceActive(true);
    harness.app->metronome().setMetronomeSequenceIndex(1);
    harness.app->metronome().loadMetronomePresetWithIndex(1);
    harness.app->setMetronomeEnabled(true);
    const double fast = test::AppHarness::kRate * 60.0 / 120.0, slow = test::AppHarness::kRate * 60.0 / 90.0;
    const auto onsets = harness.clickOnsets(std::int64_t(fast * 10 + slow * 4));
    ASSERT_GE(onsets.size(), 13u);
    for (std::size_t k = 1; k < 13; ++k)
        EXPECT_NEAR(onsets[k] - onsets[k - 1], k <= 10 ? fast : slow, 1.0) << k;
    harness.app->setMetronomeEnabled(false);
}

// A ramp's end dragged later: the ramp keeps its start and lasts to its new end, and the next play slows over that
// whole length (by 40/9 bpm a beat from the sixth beat on, reaching 80 on the fourteenth).
TEST_F(TempoMapViewTest, ADraggedRampIsHeardOverItsNewLength) {
    MetroTempoMapInfo ramp = jump(8, 80);
    ramp.transition = TempoTransition::Beats;
    ramp.transition_start = 4;
    open({jump(0, 120), ramp});
    tap(at(8, 80));
    ASSERT_EQ(view->selectedEntry(), 1);
    holdAndDrag(at(8, 80), 8, {10, 0});  // four beats later
    ASSERT_EQ(shown().tempoMap.size(), 2u);
    EXPECT_EQ(shown().tempoMap[1].transition_start, 4);
    EXPECT_EQ(shown().tempoMap[1].transition_end_beat, 12);
    EXPECT_EQ(shown().tempoMap[1].transition_len, 9);

    harness.app->setMetronomeSequenceActive(true);
    harness.app->metronome().setMetronomeSequenceIndex(1);
    harness.app->metronome().loadMetronomePresetWithIndex(1);
    harness.app->setMetronomeEnabled(true);
    const auto onsets = harness.clickOnsets(test::AppHarness::kRate * 12);
    ASSERT_GE(onsets.size(), 16u);
    for (int k = 0; k + 1 < 16; ++k) {
        const double bpm = 120.0 - 40.0 * std::clamp(k - 4, 0, 9) / 9.0;
        EXPECT_NEAR(onsets[std::size_t(k) + 1] - onsets[std::size_t(k)], test::AppHarness::kRate * 60.0 / bpm, 1.0)
            << k;
    }
    harness.app->setMetronomeEnabled(false);
}

TEST_F(TempoMapViewTest, ADragIsHeldWithinThePresetAndTheRange) {
    open({jump(0, 120), jump(8, 90)});
    tap(at(8, 90));
    // Far past the end and the top: the last beat, 300 bpm.
    holdAndDrag(at(8, 90), 40, {20, -20});
    EXPECT_EQ(shown().tempoMap[1].transition_end_beat, 15);
    EXPECT_DOUBLE_EQ(shown().tempoMap[1].tempo, 300);
    // Esc lets go of a drag unwritten.
    open({jump(0, 120), jump(8, 90)});
    tap(at(8, 90));
    QSignalSpy committed(view, &TempoMapView::committed);
    mouse(QEvent::MouseButtonPress, at(8, 90), Qt::LeftButton);
    QTest::qWait(300);
    mouse(QEvent::MouseMove, at(12, 90), Qt::LeftButton);
    ASSERT_TRUE(view->dragging());
    QTest::keyClick(view, Qt::Key_Escape);
    mouse(QEvent::MouseButtonRelease, at(12, 90), Qt::NoButton);
    EXPECT_EQ(shown().tempoMap[1].transition_end_beat, 8);
    EXPECT_TRUE(committed.isEmpty());
    // Slow movements move less than the finger: 1 px steps count half in time, and 1 px up counts half a pixel.
    open({jump(0, 120), jump(8, 90)});
    tap(at(8, 90));
    const double perBpm = view->pixelsPerBpm();
    holdAndDrag(at(8, 90), 8, {0, -1});
    EXPECT_DOUBLE_EQ(shown().tempoMap[1].tempo, 90 + std::round(8 * 0.5 / perBpm));
}

TEST_F(TempoMapViewTest, ADoubleClickAddsOrRecreatesAnEntry) {
    open({jump(0, 120), jump(8, 90)});
    QSignalSpy committed(view, &TempoMapView::committed);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(12, 140).toPoint());
    ASSERT_EQ(shown().tempoMap.size(), 3u);
    EXPECT_EQ(shown().tempoMap[2].transition_end_beat, 12);
    EXPECT_NEAR(shown().tempoMap[2].tempo, 140, 1);
    EXPECT_EQ(view->selectedEntry(), 2);
    EXPECT_EQ(committed.size(), 1);
    // On the beat where an entry ends, it is made again at the new tempo.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(8, 100).toPoint());
    ASSERT_EQ(shown().tempoMap.size(), 3u);
    EXPECT_EQ(shown().tempoMap[1].transition_end_beat, 8);
    EXPECT_NEAR(shown().tempoMap[1].tempo, 100, 1);
}

TEST_F(TempoMapViewTest, ControlWheelZoomsAboutThePointer) {
    open({jump(0, 120)});
    const QPointF pointer(400, 60);
    const double beatUnder = view->firstVisibleBeat() + (pointer.x() - 2) / view->pixelsPerBeat();
    QWheelEvent in(pointer, view->mapToGlobal(pointer), {}, {0, 480}, Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &in);
    EXPECT_GT(view->zoom(), 1.0);
    EXPECT_NEAR(view->firstVisibleBeat() + (pointer.x() - 2) / view->pixelsPerBeat(), beatUnder, 1e-9);
    for (int k = 0; k < 10; ++k)
        QApplication::sendEvent(view, &in);
    EXPECT_DOUBLE_EQ(view->zoom(), 4.0);  // 16 beats: four across at most
    // Four beats: no zoom at all.
    shown().meterMap.front().barcount = 1;
    shown().recalculate();
    view->setPreset(1, 0);
    view->setPreset(1, 1);
    QApplication::sendEvent(view, &in);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
}

// Maps read from outside may be anything: an empty map, a preset of no beats, a selection past the end.
TEST_F(TempoMapViewTest, AnyMapIsDrawnAndEditedSafely) {
    open({});
    shown().total_beats = 0;
    view->setSelectedEntry(5);
    EXPECT_EQ(view->selectedEntry(), -1);
    EXPECT_EQ(view->infoText(), "");
    view->repaint();
    tap({100, 60});
    holdAndDrag({100, 60}, 5, {10, 10});
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(shown().tempoMap.empty());
    EXPECT_FALSE(groups().canUndo());
}

// A preset of thousands of meter sections (a file may hold them) is drawn with each beat's cell as its section
// has it, in a moment: looking every beat's section up from the start took seconds a frame, and the editor stood
// still.
TEST_F(TempoMapViewTest, AMapOfThousandsOfMeterSectionsIsDrawnAtOnce) {
    shown().meterMap.assign(5000, shown().meterMap.front());
    for (auto& m : shown().meterMap)
        m.barcount = 1;
    open({jump(0, 120)});
    QElapsedTimer clock;
    clock.start();
    view->repaint();
    EXPECT_LT(clock.elapsed(), 2000);
}

// In the preset editor the map shows the editor's own preset, keeps its selection across the rebuild that a
// commit brings, and marks the beat heard while that preset plays.
TEST_F(TempoMapViewTest, TheEditorsMapShowsItsPresetAndTheBeatHeard) {
    shown().tempoMap = {jump(0, 120), jump(8, 90)};
    shown().recalculate();
    auto* editor = new PresetEditor(metronomeContext(*harness.app), nullptr, 1, 1, &window);
    editor->setGeometry(0, 0, 600, 1400);
    editor->show();
    QApplication::processEvents();
    const auto mapOf = [editor] { return editor->findChild<TempoMapView*>(); };
    ASSERT_NE(mapOf(), nullptr);
    EXPECT_EQ(mapOf()->groupIndex(), 1);
    EXPECT_EQ(mapOf()->presetIndex(), 1);
    view = mapOf();
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(12, 140).toPoint());
    QApplication::processEvents();
    ASSERT_EQ(shown().tempoMap.size(), 3u);
    EXPECT_EQ(mapOf()->selectedEntry(), 2);
    view = nullptr;

    EXPECT_EQ(mapOf()->currentBeat(), -1);
    harness.app->setMetronomeSequenceActive(true);
    harness.app->metronome().setMetronomeSequenceIndex(1);
    harness.app->metronome().loadMetronomePresetWithIndex(1);
    harness.app->setMetronomeEnabled(true);
    // 2.25 s at 120 bpm: the fifth beat is heard.
    for (int k = 0; k < 225; ++k) {
        harness.device.step(480);
        harness.clock.advance(0.01);
        harness.scheduler.advance(0.01);
        clock.advance(0.01);
    }
    EXPECT_EQ(mapOf()->currentBeat(), 4);
    harness.app->setMetronomeEnabled(false);
    advance(0.1);
    EXPECT_EQ(mapOf()->currentBeat(), -1);
    delete editor;
}

// Two fingers side by side zoom about their middle; one above the other they don't, even when they later move
// apart sideways.
TEST_F(TempoMapViewTest, APinchZoomsOnlySideways) {
    open({jump(0, 120)});
    QPointingDevice* screen = QTest::createTouchDevice();
    // The fingers start at `a` and `b` and move by each of `moves` in turn, apart by the second of the pair.
    const auto pinch = [&](QPoint a, QPoint b, std::vector<std::pair<QPoint, QPoint>> moves) {
        QTest::touchEvent(view, screen).press(0, a).press(1, b);
        for (const auto& [da, db] : moves) {
            a += da;
            b += db;
            QTest::touchEvent(view, screen).move(0, a).move(1, b);
        }
        QTest::touchEvent(view, screen).release(0, a).release(1, b);
    };
    pinch({200, 40}, {200, 90}, {{{0, -10}, {0, 10}}, {{-60, 0}, {60, 0}}});
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    const double middle = 300;
    const double beatUnder = view->firstVisibleBeat() + (middle - 2) / view->pixelsPerBeat();
    pinch({250, 60}, {350, 60}, {{{-50, 0}, {50, 0}}});
    EXPECT_NEAR(view->zoom(), 2.0, 1e-9);
    EXPECT_NEAR(view->firstVisibleBeat() + (middle - 2) / view->pixelsPerBeat(), beatUnder, 1e-9);
}
