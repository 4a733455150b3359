#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include "base/XmlDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace ov;
using namespace ov::ui;

namespace {

/// Frames at which a click starts in the next `frames` frames of output.
std::vector<double> clickOnsets(test::AppHarness& h, std::int64_t frames) {
    const int channels = h.device.info().inputChannels;
    const int block = 256;
    const std::vector<float> silence(std::size_t(block * std::max(channels, 0)), 0.0f);
    std::vector<double> onsets;
    float previous = 0.0f;
    for (std::int64_t frame = 0; frame < frames; frame += block) {
        const auto out = h.device.step(block, std::span<const float>(silence));
        const int outChannels = int(out.size()) / block;
        for (int i = 0; i < block; ++i) {
            const float v = std::abs(out[std::size_t(i * outChannels)]);
            if (v > 1e-3f && previous <= 1e-3f) onsets.push_back(double(frame + i));
            previous = v;
        }
    }
    return onsets;
}

/// The gaps between successive onsets.
std::vector<double> gaps(const std::vector<double>& onsets) {
    std::vector<double> out;
    for (std::size_t k = 1; k < onsets.size(); ++k)
        out.push_back(onsets[k] - onsets[k - 1]);
    return out;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class PresetEditorTest : public UiTest {
protected:
    PresetEditorTest() {
        harness.launch();
        MetronomePresetGroup& other = config().insertMetroGroup(1);
        other.name = "Other";
        config().setCurrentMetroGroupIndex(0);
        harness.app->metronome().setCurrentMetronomeGroup(0);
        MetroPreset first;
        first.name = "Intro";
        first.usetempo = true;
        first.tempoMap.front().tempo = 120;
        for (int g : {0, 1})
            if (config().getMetroGroup(g).count() == 0) groups().insertPreset(g, 0, first);
        groups().clearUndo();
        harness.app->writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    }
    // The editors go before the application they edit.
    ~PresetEditorTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    PresetEditor* open(int group, int preset = 0) {
        auto* editor = new PresetEditor(metronomeContext(*harness.app), nullptr, group, preset, &window);
        editor->setGeometry(0, 0, 600, 900);
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    /// Types `text` into the number field of the row `label` and presses Return.
    void type(PresetEditor* editor, const QString& label, const QString& text) {
        QWidget* row = editor->form()->rowNamed(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        auto* field = row->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::filesystem::path saved(const char* name) {
        const auto file = harness.dir / name;
        EXPECT_TRUE(config().saveConfig(file));
        return file;
    }
    test::AppHarness harness;
};

TEST_F(PresetEditorTest, ATypedTempoIsStoredAndHeardAtOnce) {
    PresetEditor* editor = open(0);
    type(editor, "Tempo", "96");
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 96.0);
    EXPECT_TRUE(config().getMetroGroup(0).modified);
    EXPECT_EQ(groups().history().undoName(), QString("Tempo Change"));

    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const double beat = test::AppHarness::kRate * 60.0 / 96.0;
    const auto heard = gaps(clickOnsets(harness, std::int64_t(beat * 5)));
    ASSERT_GE(heard.size(), 3u);
    for (double g : heard)
        EXPECT_NEAR(g, beat, 1.0);
    harness.app->setMetronomeEnabled(false);
}

TEST_F(PresetEditorTest, EmptyOrGarbageChangesNothing) {
    PresetEditor* editor = open(0);
    type(editor, "Tempo", "");
    type(editor, "Tempo", "fast");
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 120.0);
    EXPECT_FALSE(groups().canUndo());
}

TEST_F(PresetEditorTest, EditingAnotherGroupLeavesThePlayingClicksExact) {
    for (int k = 0; k < 199; ++k)
        groups().insertPreset(1, k + 1, config().getMetroGroup(1).getPreset(0));
    ASSERT_EQ(config().getMetroGroup(1).count(), 200);
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const auto before = clickOnsets(harness, test::AppHarness::kRate * 2);
    ASSERT_GE(before.size(), 4u);
    PresetEditor* editor = open(1, 150);
    type(editor, "Tempo", "200");
    type(editor, "Bars", "7");
    EXPECT_DOUBLE_EQ(config().getMetroGroup(1).getPreset(150).tempoMap.front().tempo, 200.0);
    EXPECT_EQ(config().getMetroGroup(1).getPreset(150).meterMap.front().barcount, 7);
    const auto after = clickOnsets(harness, test::AppHarness::kRate * 2);
    // Two seconds at 120: the same clicks, shifted by the two seconds, to the sample.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k], before[k]) << k;
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 120.0);
    harness.app->setMetronomeEnabled(false);
}

TEST_F(PresetEditorTest, UndoOfEachEditRestoresTheFileByteForByte) {
    const std::string original = fileText(saved("before.xml"));
    PresetEditor* editor = open(0);
    type(editor, "Tempo", "77");
    type(editor, "Bars", "3");
    BeatToggleGrid* grid = editor->beatGrid();
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(2).center());
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).meterMap.front().accentmask64 & 4u, 4u);
    int steps = 0;
    while (groups().undo())
        ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(fileText(saved("after.xml")), original);
}

TEST_F(PresetEditorTest, ContinuePreviousSectionIsSavedAndReadBack) {
    groups().insertPreset(0, 1, config().getMetroGroup(0).getPreset(0));
    PresetEditor* editor = open(0, 1);
    QWidget* row = editor->form()->rowNamed("Continue Previous Section");
    ASSERT_NE(row, nullptr);
    auto* toggle = row->findChild<QAbstractButton*>();
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(config().getMetroGroup(0).getPreset(1).linked);
    XmlNode parent("Presets");
    config().getMetroGroup(0).getPreset(1).writeXml(parent);
    config().getMetroGroup(0).getPreset(0).writeXml(parent);
    ASSERT_EQ(parent.children().size(), 2u);
    EXPECT_TRUE(MetroPreset::fromXml(parent.children().front()).linked);
    EXPECT_FALSE(MetroPreset::fromXml(parent.children().back()).linked);
    EXPECT_FALSE(parent.children().back().hasAttribute("linked"));  // absent when off: older files stay as they are
}

TEST_F(PresetEditorTest, ASwitchToAShorterMeterMapResetsTheEntry) {
    MetroPreset two = config().getMetroGroup(0).getPreset(0);
    two.meterMap.push_back(two.meterMap.front());
    two.meterMap.back().barcount = 5;
    two.updateTotals();
    groups().insertPreset(0, 1, two);
    PresetEditor* editor = open(0, 1);
    editor->setMeterEntry(1);
    EXPECT_EQ(editor->meterEntry(), 1);
    editor->showPreset(0, 0);
    EXPECT_EQ(editor->meterEntry(), 0);
    type(editor, "Bars", "6");
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).meterMap.front().barcount, 6);
    EXPECT_EQ(config().getMetroGroup(0).getPreset(1).meterMap.back().barcount, 5);
}

TEST_F(PresetEditorTest, TheBeatGridTakesTheHeightOfTheNewCount) {
    PresetEditor* editor = open(0);
    const int four = editor->beatGrid()->minimumHeight();
    groups().editPreset(0, 0, [](MetroPreset& p) { p.meterMap.front().meter = 211; });  // 12/4
    advance(0.1);
    QApplication::processEvents();
    ASSERT_EQ(editor->beatGrid()->items(), 12);
    EXPECT_GT(editor->beatGrid()->minimumHeight(), four);
}

namespace {
/// The button of `editor` whose accessible name is `name` (the form rebuilds its rows after an edit).
QAbstractButton* buttonNamed(PresetEditor* editor, const QString& name) {
    for (auto* b : editor->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}
}  // namespace

TEST_F(PresetEditorTest, TappedTempoIsRecordedAndPlayed) {
    PresetEditor* editor = open(0);
    QAbstractButton* pad = buttonNamed(editor, "Record Tempo by Tapping");
    ASSERT_NE(pad, nullptr);
    harness.clock.set(100.0);
    QTest::mouseClick(pad, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(editor->isRecordingTaps());
    // Eight taps 0.6 s apart in 4/4: the fourth writes 100 bpm, taken from the taps alone (not the old 120).
    for (int k = 0; k < 8; ++k) {
        harness.clock.advance(0.6);
        QAbstractButton* tap = buttonNamed(editor, "Tap");
        ASSERT_NE(tap, nullptr) << k;
        QTest::mouseClick(tap, Qt::LeftButton);
        QApplication::processEvents();
    }
    const MetroPreset& p = config().getMetroGroup(0).getPreset(0);
    ASSERT_EQ(p.tempoMap.size(), 1u);
    EXPECT_NEAR(p.tempoMap.front().tempo, 100.0, 1e-9);
    EXPECT_EQ(groups().history().undoName(), QString("Tempo Recording"));

    QTest::mouseClick(buttonNamed(editor, "Stop recording"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(editor->isRecordingTaps());
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const double beat = test::AppHarness::kRate * 60.0 / 100.0;
    const auto heard = gaps(clickOnsets(harness, std::int64_t(beat * 5)));
    ASSERT_GE(heard.size(), 3u);
    for (double g : heard)
        EXPECT_NEAR(g, beat, 1.0);
    harness.app->setMetronomeEnabled(false);
    // The whole recording is one step.
    EXPECT_TRUE(groups().undo());
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 120.0);
}

TEST_F(PresetEditorTest, TempoAndMeterChangesAreAddedWalkedAndRemoved) {
    groups().editPreset(0, 0, [](MetroPreset& p) {
        p.meterMap.front().barcount = 8;
        p.recalculate();
    });
    groups().clearUndo();
    PresetEditor* editor = open(0);
    QTest::mouseClick(buttonNamed(editor, "Add a tempo change halfway to the next one"), Qt::LeftButton);
    QApplication::processEvents();
    const MetroPreset& p = config().getMetroGroup(0).getPreset(0);
    ASSERT_EQ(p.tempoMap.size(), 2u);
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, 16);  // halfway through 32 beats
    EXPECT_EQ(editor->tempoEntry(), 1);
    type(editor, "New Tempo", "150");
    EXPECT_DOUBLE_EQ(p.tempoMap[1].tempo, 150.0);
    type(editor, "At Bar", "3");
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, 8);  // beat 1 of bar 3
    QTest::mouseClick(buttonNamed(editor, "Previous tempo change"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(editor->tempoEntry(), 0);
    EXPECT_EQ(editor->form()->rowNamed("New Tempo"), nullptr);

    // What plays: two bars at 120, then 150.
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const auto heard = gaps(clickOnsets(harness, std::int64_t(test::AppHarness::kRate * 6)));
    ASSERT_GE(heard.size(), 10u);
    EXPECT_NEAR(heard[0], test::AppHarness::kRate * 0.5, 1.0);
    EXPECT_NEAR(heard[9], test::AppHarness::kRate * 0.4, 1.0);
    harness.app->setMetronomeEnabled(false);

    QTest::mouseClick(buttonNamed(editor, "Add a meter change after this one (one bar)"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(p.meterMap.size(), 2u);
    EXPECT_EQ(p.meterMap[1].barcount, 1);
    EXPECT_EQ(editor->meterEntry(), 1);
    bool shown = false;
    for (auto* label : editor->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == QString("Meter 2 of 2 · bars 9–9"));
    EXPECT_TRUE(shown);
    QTest::mouseClick(buttonNamed(editor, "Remove this meter change"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(p.meterMap.size(), 1u);
    EXPECT_EQ(editor->meterEntry(), 0);

    QTest::mouseClick(buttonNamed(editor, "Remove this tempo change — hold to remove all but the first"),
                      Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(p.tempoMap.size(), 1u);  // the first entry was current: it is the one removed
    int steps = 0;
    while (groups().undo())
        ++steps;
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.size(), 1u);
}

TEST_F(PresetEditorTest, AMeterOfAnotherFamilyTakesItsDefaultSubdivision) {
    const MeterSubdivInfo& meters = metronomeContext(*harness.app).meters;
    const int sixteenth = meters.subdivCodesForMeter(505).back();
    ASSERT_NE(sixteenth, 400);
    groups().editPreset(0, 0, [sixteenth](MetroPreset& p) {
        p.meterMap.front().meter = Meter::fromCode(505).value();  // 5/16
        p.meterMap.front().subdiv = Subdivision::fromCode(sixteenth).value();
    });
    PresetEditor* editor = open(0);
    QTest::mouseClick(editor->form()->rowNamed("Meter")->findChild<QAbstractButton*>(), Qt::LeftButton);
    QApplication::processEvents();
    DropdownMenu* menu = nullptr;
    for (DropdownMenu* m : window.findChildren<DropdownMenu*>())
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    menu->choose(meters.meterIndexForCode(301));  // 6/8
    QApplication::processEvents();
    const MetroMeterMapInfo& m = config().getMetroGroup(0).getPreset(0).meterMap.front();
    EXPECT_EQ(m.meter.code(), 301);
    EXPECT_EQ(m.subdiv.code(), 400);
}
