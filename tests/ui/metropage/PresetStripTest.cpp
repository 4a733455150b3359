#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/RemoteCommands.h"
#include "app/voices/ToneVoices.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePage.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/screens/CountInEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ov;
using namespace ov::ui;

namespace {

constexpr int kBlock = 480;  // 10 ms
constexpr double kFrame = 1.0 / 60.0;
constexpr double kOutputLatency = 0.1;
constexpr int kRate = test::AppHarness::kRate;

MetroPreset preset(const std::string& name, double bpm, int bars) {
    MetroPreset p(203, 104);
    p.name = name;
    p.usetempo = true;
    p.tempoMap.front().tempo = bpm;
    p.meterMap.front().barcount = bars;
    p.updateTotals();
    return p;
}

/// The real application on the fake device with the metronome tab in a window, its current set list replaced by
/// the presets a test gives.
class PresetStripTest : public ::testing::Test {
protected:
    PresetStripTest() {
        h.device.setLatencies(0.0, kOutputLatency);
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);  // the held drones' voice
        h.launch();
        window.resize(1024, 768);
        pages = new MetronomePages(metronomePageContext(*h.app), MetronomePage::Role::Tab, &window);
        pages->setGeometry(window.rect());
        window.show();
        pages->chooseVariant();
        page = pages->current();
        strip = page->presetStrip();
    }

    OVConfig& config() { return h.globals.config; }
    MetronomeGroupDocument& groups() { return h.app->groups(); }
    QuilAudio::Metronome& metronome() { return h.app->writableEngine().metronome(); }

    void useGroup(const std::vector<MetroPreset>& presets) {
        MetronomePresetGroup g;
        g.name = "Recital";
        for (const MetroPreset& p : presets)
            g.addPreset(p);
        const int at = groups().insertGroup(0, g);
        h.app->setCurrentMetronomeGroup(at);
        page->updateState();
    }

    void click(QWidget* w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    /// A vertical swipe from cell `from`, sliding sideways to cell `to`.
    void swipe(int from, int to) {
        const QPoint a = strip->cellRect(from).center();
        const QPoint b = strip->cellRect(to).center();
        QTest::mousePress(strip, Qt::LeftButton, {}, a);
        QTest::mouseMove(strip, a + QPoint(0, 10));
        QTest::mouseMove(strip, a + QPoint(0, 40));
        QTest::mouseMove(strip, QPoint(b.x(), a.y() + 40));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(b.x(), a.y() + 40));
    }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    MetronomePages* pages = nullptr;
    MetronomePage* page = nullptr;
    PresetStrip* strip = nullptr;
};

}  // namespace

TEST(PresetStripRules, SwipesSetThePlayedRange) {
    struct Case {
        bool autoAdvance;
        int start, end, r;
        SwipedRange expected;
    };
    const Case cases[] = {
        {false, 2, 5, 3, {3, 3, true}},   // auto-advance off: a new range of one
        {true, -1, -1, 3, {3, 3, true}},  // no range yet
        {true, 3, 3, 6, {3, 6, false}},   // one preset: widened to the swipe
        {true, 3, 6, 1, {1, 6, false}},   // before the range
        {true, 1, 6, 8, {1, 8, false}},   // after it
        {true, 1, 6, 4, {4, 4, true}},    // inside: narrowed, and it plays
        {true, -1, 4, 2, {2, 4, false}},  // only the end set
        {true, 4, -1, 7, {4, 7, false}},  // only the start set
    };
    for (const Case& c : cases)
        EXPECT_EQ(swipeRange(c.autoAdvance, c.start, c.end, c.r), c.expected) << c.start << " " << c.end << " " << c.r;
}

TEST(PresetStripRules, TempoTextShowsTheFirstTwoTempos) {
    auto entry = [](TempoStyle style, double tempo, double adj, TempoTransition t, double start = 0) {
        MetroTempoMapInfo e;
        e.tempo_style = style;
        e.tempo = tempo;
        e.tempo_adj = adj;
        e.transition = t;
        e.starting_tempo = start;
        return e;
    };
    using S = TempoStyle;
    using T = TempoTransition;
    struct Case {
        std::vector<MetroTempoMapInfo> map;
        QString text;
    };
    const Case cases[] = {
        {{entry(S::Absolute, 140, 0, T::Bars, 100)}, "100>140"},
        {{entry(S::Absolute, 120, 0, T::Jump), entry(S::Relative, 0, 10, T::Jump)}, "120>+10"},
        {{entry(S::Absolute, 120, 0, T::Jump), entry(S::Absolute, 140, 0, T::Jump),
          entry(S::Absolute, 160, 0, T::Jump)},
         "120>140>"},
        {{entry(S::Absolute, 0, 0, T::Jump), entry(S::Absolute, 96.5, 0, T::Jump)}, "96"},  // unset first, ties to even
        {{}, ""},  // an empty map (an imported file) reads nothing
    };
    for (const Case& c : cases) {
        MetroPreset p(203, 104);
        p.tempoMap = c.map;
        EXPECT_EQ(tempoSummary(p), c.text);
    }
}

TEST(PresetStripRules, AnOddNumberOfCellsFillsTheRow) {
    EXPECT_EQ(cellsAcross(375), 5);
    EXPECT_EQ(cellsAcross(768), 9);  // 8 across, made odd
    EXPECT_EQ(cellsAcross(40), 1);
}

TEST_F(PresetStripTest, TapsMakeCurrentAndSwipesSetTheRangeAndStartTheSequence) {
    useGroup({preset("A", 100, 1), preset("B", 110, 1), preset("C", 120, 1), preset("D", 130, 1), preset("E", 140, 1)});
    ASSERT_FALSE(h.globals.session.setList->active);
    click(strip, strip->cellRect(2).center());
    EXPECT_EQ(groups().currentGroup().current_preset, 2);
    EXPECT_EQ(config().tempo->bpm(), 120.0);
    EXPECT_EQ(strip->nameText(), "C");

    swipe(1, 1);
    EXPECT_TRUE(h.globals.session.setList->active);
    EXPECT_FALSE(h.globals.session.setList->single);
    EXPECT_EQ(groups().currentGroup().range_start, 1);
    EXPECT_EQ(groups().currentGroup().range_end, 1);
    EXPECT_EQ(groups().currentGroup().current_preset, 1);
    EXPECT_EQ(strip->nameText(), "B");
    // Sweeping across two cells outside the range widens it.
    swipe(3, 4);
    EXPECT_EQ(groups().currentGroup().range_start, 1);
    EXPECT_EQ(groups().currentGroup().range_end, 4);
    EXPECT_EQ(strip->groupText(), "Recital [#2-5]");
    // A tap outside the range clears it; inside it keeps it.
    click(strip, strip->cellRect(0).center());
    EXPECT_EQ(groups().currentGroup().range_start, -1);
    EXPECT_EQ(groups().currentGroup().current_preset, 0);

    // The switches write the group and the flags.
    const bool loop = groups().currentGroup().loop_presets;
    click(strip->loopButton());
    EXPECT_NE(groups().currentGroup().loop_presets, loop);
    click(strip->countInButton());
    EXPECT_TRUE(groups().currentGroup().do_countin);
    click(strip->autoAdvanceButton());
    EXPECT_FALSE(h.globals.session.setList->active);
    EXPECT_TRUE(strip->loopButton()->isHidden());

    // "Add New Preset" appends a copy of the current preset as the page plays it now.
    config().tempo.set(Tempo::clamped(133));
    ASSERT_EQ(strip->addPreset(), 5);
    const MetroPreset& added = groups().currentGroup().getPreset(5);
    EXPECT_EQ(added.name, "A");
    EXPECT_EQ(added.tempoMap.front().tempo, 133.0);
    EXPECT_EQ(added.meterMap.front().meter, config().metro_meter_code.get());
}

TEST_F(PresetStripTest, HeldDronesPlayFermatasAndStopWhenAnotherGroupBecomesCurrent) {
    MetroPreset held = preset("Held", 100, 1);
    held.usedrone = true;
    held.drone_volume = 1.0f;
    QuilAudio::DroneNote a;
    a.note = 57.0f;
    a.fermata = true;  // a sustained note: a drone of fermatas alone
    QuilAudio::DroneNote e = a;
    e.note = 64.0f;
    held.drone.sequence.events.insert({{0, 0.0}, a});
    held.drone.sequence.events.insert({{0, 0.0}, e});
    useGroup({held, preset("Plain", 100, 1)});
    strip->setDroneHoldMode(true);
    strip->tapPreset(0);
    EXPECT_EQ(strip->heldDronePreset(), 0);
    EXPECT_EQ(strip->heldDroneVoices().size(), 2u);
    EXPECT_TRUE(h.app->voices().isPlayingNote(57.0f));
    // A second tap silences.
    strip->tapPreset(0);
    EXPECT_FALSE(h.app->voices().isPlayingAnyNote());
    strip->tapPreset(0);
    ASSERT_TRUE(h.app->voices().isPlayingNote(64.0f));
    // Another set list made current (from the remote control, the menu, anywhere) stops the old drones, and a tap
    // on the new group's first cell plays its own drone rather than silencing.
    useGroup({held});
    EXPECT_FALSE(h.app->voices().isPlayingAnyNote());
    EXPECT_EQ(strip->heldDronePreset(), -1);
    strip->tapPreset(0);
    EXPECT_TRUE(h.app->voices().isPlayingNote(57.0f));
}

// A set list made current where no group is edited (the groups list, the remote control) shows in the strip at
// once, stopped as the program stands after launch: its name, its count-in switch and its current preset's name.
TEST_F(PresetStripTest, AnotherSetListMadeCurrentShowsItsNameAndSwitchesAtOnce) {
    MetronomePresetGroup quiet;
    quiet.name = "Warm-up";
    quiet.addPreset(preset("Slow", 60, 1));
    MetronomePresetGroup counted;
    counted.name = "Concert";
    counted.do_countin = true;
    counted.addPreset(preset("Opening", 150, 2));
    const int first = groups().insertGroup(0, quiet);
    const int second = groups().insertGroup(first + 1, counted);
    h.app->setCurrentMetronomeGroup(first);
    page->updateState();
    const auto shown = [this] {
        QStringList texts;
        for (const FitLabel* label : strip->findChildren<FitLabel*>())
            texts << label->text();
        return texts;
    };
    ASSERT_TRUE(shown().contains(QStringLiteral("Warm-up")));
    EXPECT_FALSE(strip->countInButton()->isSelected());

    h.app->setCurrentMetronomeGroup(second);
    EXPECT_TRUE(shown().contains(QStringLiteral("Concert"))) << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("Opening"))) << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(strip->countInButton()->isSelected());
}

// Five presets played in turn with a count-in: each sounds for its bars at its own tempo, in order, exact to the
// sample at the output; the strip's current cell changes within a frame of the first click of its preset heard;
// the remote control's next-preset key moves on.
TEST_F(PresetStripTest, AFiveSetListPlaysInOrderAndTheStripFollowsWhatIsHeard) {
    auto clicks = std::make_shared<QuilAudio::ClickSampleSet>();
    clicks->name = "test";
    for (auto* s :
         {&clicks->sounds[QuilAudio::ClickSampleSet::Beat], &clicks->sounds[QuilAudio::ClickSampleSet::Accent]})
        s->frames.assign(240, 0.5f);
    const double tempos[] = {120, 150, 100, 160, 96};
    const int bars[] = {2, 1, 2, 1, 1};
    std::vector<MetroPreset> presets;
    for (int i = 0; i < 5; ++i)
        presets.push_back(preset(std::string(1, char('A' + i)), tempos[i], bars[i]));
    useGroup(presets);
    groups().editGroup(groups().currentGroupIndex(), GroupEditKind::Options,
                       [](MetronomePresetGroup& g) { g.loop_presets = false; });
    ASSERT_TRUE(metronome().loadClickSampleSet(clicks, 0));
    click(strip->autoAdvanceButton());
    ASSERT_TRUE(h.globals.session.setList->active);
    click(strip->countInButton());
    ASSERT_TRUE(groups().currentGroup().do_countin);
    click(strip, strip->cellRect(0).center());
    click(page->startButton());
    ASSERT_TRUE(metronome().isRunning());
    const double started = h.clock.now();

    constexpr float kThreshold = 1e-3f;
    std::vector<long> heard;  // frames since the start, at the listener
    std::vector<std::pair<double, int>> shown;
    std::map<int, QString> tempoShown;  // the tempo field's text as the strip first shows each preset
    long frame = 0;
    bool wasLoud = false;
    const double total = 8 * 0.5 + 4 * 0.4 + 8 * 0.6 + 4 * 0.375 + 4 * 0.625 + 4 * 0.5 + 1.0;
    for (double t = 0; t < total; t += double(kBlock) / kRate) {
        const std::vector<float> out = h.device.step(kBlock);
        const int channels = int(out.size()) / kBlock;
        for (int f = 0; f < kBlock; ++f, ++frame) {
            const bool loud = std::abs(out[std::size_t(f * channels)]) > kThreshold;
            if (loud && !wasLoud) heard.push_back(frame + std::lround(kOutputLatency * kRate));
            wasLoud = loud;
        }
        const double dt = double(kBlock) / kRate;
        h.clock.advance(dt);
        h.scheduler.advance(dt);
        for (double s : {h.clock.now() - dt / 2, h.clock.now()}) {
            page->updateBeatDisplay(s);
            shown.push_back({s - started, strip->shownPreset()});
            tempoShown.try_emplace(strip->shownPreset(), page->tempoField()->text());
        }
    }
    // The page's tempo is the one of the preset heard, by the time the strip shows it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tempoShown[i], QString::number(tempos[i])) << "preset " << i;
    // What each preset should sound: its beats, each one beat of its own tempo long (all whole frames here).
    std::vector<long> gaps;
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4 * bars[i]; ++b)
            gaps.push_back(std::lround(60.0 / tempos[i] * kRate));
    gaps.pop_back();  // the last beat is followed by nothing
    const std::size_t beats = gaps.size() + 1;
    ASSERT_GE(heard.size(), beats);
    const std::size_t first = heard.size() - beats;  // the clicks before are the count-in's
    EXPECT_GE(first, 4u) << "a one-bar count-in at the first preset's tempo comes first";
    for (std::size_t k = 0; k + 1 < beats; ++k)
        EXPECT_EQ(heard[first + k + 1] - heard[first + k], gaps[k]) << k;
    EXPECT_GE(heard[first] - heard.front(), 4 * 24000 - 1);

    // The strip moved to each preset within a frame of its first click heard.
    std::size_t onset = first;
    for (int i = 1; i < 5; ++i) {
        onset += std::size_t(4 * bars[i - 1]);
        const double heardAt = double(heard[onset]) / kRate;
        double changedAt = -1;
        for (const auto& [t, index] : shown)
            if (index == i) {
                changedAt = t;
                break;
            }
        EXPECT_NEAR(changedAt, heardAt, kFrame + 0.006) << i;
    }
    EXPECT_FALSE(metronome().isRunning()) << "the sequence ends after its last preset";

    // Playing again, the remote control's next-preset key moves on to the next preset.
    click(strip, strip->cellRect(1).center());
    click(page->startButton());
    for (int i = 0; i < 50; ++i) {
        h.device.step(kBlock);
        h.clock.advance(double(kBlock) / kRate);
        h.scheduler.advance(double(kBlock) / kRate);
    }
    h.app->remoteCommands().execute(12);  // the stored number of "next preset"
    for (int i = 0; i < 400; ++i) {
        h.device.step(kBlock);
        h.clock.advance(double(kBlock) / kRate);
        h.scheduler.advance(double(kBlock) / kRate);
        page->updateBeatDisplay(h.clock.now());
    }
    EXPECT_EQ(strip->shownPreset(), 2);
    EXPECT_EQ(strip->nameText(), "C");
}

// The gestures that open editors: a double click on a cell its preset's editor (a held drone stopped first), a
// right click on the menu button the set list's editor and on the count-in switch its options.
TEST_F(PresetStripTest, ADoubleClickAndRightClicksOpenTheEditors) {
    MetroPreset held = preset("Held", 100, 1);
    held.usedrone = true;
    held.drone_volume = 1.0f;
    QuilAudio::DroneNote a;
    a.note = 57.0f;
    a.fermata = true;
    held.drone.sequence.events.insert({{0, 0.0}, a});
    useGroup({preset("A", 100, 1), held, preset("C", 100, 1)});
    std::vector<int> edited;
    int groupEdits = 0;
    strip->onEditPreset = [&edited](int i) { edited.push_back(i); };
    strip->onEditGroup = [&groupEdits] { ++groupEdits; };
    strip->setDroneHoldMode(true);
    strip->tapPreset(1);
    ASSERT_TRUE(h.app->voices().isPlayingNote(57.0f));
    QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->cellRect(1).center());
    EXPECT_EQ(edited, std::vector<int>{1});
    EXPECT_FALSE(h.app->voices().isPlayingAnyNote());
    // Between the cells nothing opens.
    QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->cellRect(0).topLeft() - QPoint(3, 0));
    EXPECT_EQ(edited.size(), 1u);

    const auto rightClick = [](QWidget* w) {
        const QPoint at = w->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at), {});
        QApplication::sendEvent(w, &e);
    };
    rightClick(strip->menuButton());
    EXPECT_EQ(groupEdits, 1);
    rightClick(strip->countInButton());
    Presentation* top = Presentation::top(&window);
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top->findChild<CountInEditor*>(), nullptr);
}

// A swipe on the menu button, or Page Up and Page Down, makes the set list before or after current, never past the
// first or the last; a swipe is no press, so the menu stays closed.
TEST_F(PresetStripTest, TheMenuButtonSwipesAndPageKeysStepThroughTheSetLists) {
    useGroup({preset("A", 100, 1)});
    const int first = groups().currentGroupIndex();
    ASSERT_EQ(first, 0);
    ASSERT_GE(groups().groupCount(), 2);
    const auto swipe = [this](int dy) {
        QWidget* m = strip->menuButton();
        const QPoint at = m->rect().center();
        QTest::mousePress(m, Qt::LeftButton, {}, at);
        QTest::mouseMove(m, at + QPoint(0, dy / 2));
        QTest::mouseMove(m, at + QPoint(0, dy));
        QTest::mouseRelease(m, Qt::LeftButton, {}, at + QPoint(0, dy));
    };
    swipe(-40);
    EXPECT_EQ(groups().currentGroupIndex(), 0);
    swipe(40);
    EXPECT_EQ(groups().currentGroupIndex(), 1);
    EXPECT_EQ(strip->findChild<DropdownMenu*>(), nullptr);
    QTest::keyClick(strip, Qt::Key_PageUp);
    EXPECT_EQ(groups().currentGroupIndex(), 0);
    QTest::keyClick(strip, Qt::Key_PageUp);
    EXPECT_EQ(groups().currentGroupIndex(), 0);
    const int last = groups().groupCount() - 1;
    for (int k = 0; k <= last; ++k)
        QTest::keyClick(strip, Qt::Key_PageDown);
    EXPECT_EQ(groups().currentGroupIndex(), last);
}
