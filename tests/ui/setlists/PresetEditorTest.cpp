/*
 * Edits presets through PresetEditor and the set list editor with simulated mouse and keys, then
 * checks what was stored in the config, what the undo history holds and when the engine's clicks
 * sound. An edit travels from a form row through the group document into the config, and the
 * engine plays the result; clickOnsets() renders a stretch of audio and returns the click
 * positions in frames, counted from the start of that stretch. The fixture makes group 0 the
 * playing group and keeps group 1 beside it for edits that must not be heard. Playback tests
 * switch the sequence on, then the metronome, render, and switch the metronome off again.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/voices/ToneVoices.h"
#include "model/DroneNoteEntry.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Stepper.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/SetListEditor.h"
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

/// The gaps between successive onsets.
std::vector<double> gaps(const std::vector<double>& onsets) {
    std::vector<double> out;
    // Starting at 1 gives one gap fewer than there are onsets, and none for an empty or
    // single-element list.
    for (std::size_t k = 1; k < onsets.size(); ++k)
        out.push_back(onsets[k] - onsets[k - 1]);
    return out;
}

std::string fileText(const std::filesystem::path& file) {
    // Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs.
    // A file that cannot be opened gives an empty string; the check that a file was written is in
    // saved().
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Fixture with two groups: 0 is current and played, 1 is named "Other". A group found empty gets
// one preset, "Intro", at 120 with its tempo in use, and the tests take their starting values from
// it.
class PresetEditorTest : public UiTest {
protected:
    PresetEditorTest() {
        harness.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);  // the drone keys' voice
        // The instrument is added before the launch; everything below goes through harness.app or
        // the config and comes after it.
        harness.launch();
        MetronomePresetGroup& other = config().insertMetroGroup(1);
        other.name = "Other";
        // The current group is set in the config and in the metronome controller, so that both
        // point at group 0 after the insertion of group 1.
        config().setCurrentMetroGroupIndex(0);
        harness.app->metronome().setCurrentMetronomeGroup(0);
        MetroPreset first;
        first.name = "Intro";
        first.usetempo = true;
        first.tempoMap.front().tempo = 120;
        for (int g : {0, 1})
            if (config().getMetroGroup(g).count() == 0) groups().insertPreset(g, 0, first);
        // The inserts above went through the document. Tests that count undo steps down to an
        // empty history would count them too if they stayed.
        groups().clearUndo();
        // The engine gets impulse clicks in place of its usual click sounds, which lets the tests
        // compare onsets to the frame.
        harness.app->writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    }
    // The editors go before the application they edit.
    ~PresetEditorTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    PresetEditor* open(int group, int preset = 0) {
        // The editor is a child of the window, so the fixture's destructor deletes it. A test may
        // open several; the earlier ones stay alive beside the new one.
        auto* editor = new PresetEditor(metronomeContext(*harness.app), nullptr, group, preset, &window);
        editor->setGeometry(0, 0, 600, 900);
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    /// Types `text` into the number field of the row `label` and presses Return.
    void type(PresetEditor* editor, const QString& label, const QString& text) {
        // The row is looked up by its label on each call, because an edit can rebuild the form and
        // leave an older field pointer dangling. The assertions leave only this helper, not the
        // calling test.
        QWidget* row = editor->form()->rowNamed(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        auto* field = row->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Selecting the old text first makes the typed characters replace it; otherwise they would
        // be inserted into the old number.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    std::filesystem::path saved(const char* name) {
        // The caller picks the name, so a state saved before the edits and one saved after them
        // can lie side by side in the harness directory.
        const auto file = harness.dir / name;
        EXPECT_TRUE(config().saveConfig(file));
        return file;
    }
    /// Opens the first preset of the first group, gives it `bars` bars and makes it a ramp from `from` to `to`, by
    /// mouse and keys; null when the mode row is missing.
    PresetEditor* openRamp(const QString& bars, const QString& from, const QString& to) {
        PresetEditor* editor = open(0);
        // The bar count comes first, then the mode, then the two tempos. Until a test changes its
        // length, the ramp covers four beats, one bar of 4/4.
        type(editor, "Bars", bars);
        auto* mode = editor->form()->rowNamed("Tempo Mode")->findChild<SegmentedControl*>();
        // ASSERT_ macros need a function returning void, so a missing control is reported with
        // EXPECT_ and handed back as null for the caller to check.
        EXPECT_NE(mode, nullptr);
        if (!mode) return nullptr;
        // Half the width falls in the middle one of three segments.
        QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(mode->width() / 2, mode->height() / 2));  // Ramp
        QApplication::processEvents();
        type(editor, "From", from);
        type(editor, "To", to);
        return editor;
    }
    /// Plays the current set list and checks each gap between its clicks against `expected` (frames), to a frame.
    void expectClickGaps(const std::vector<double>& expected) {
        const double rate = test::AppHarness::kRate;
        double length = 0;
        for (double gap : expected)
            length += gap;
        harness.app->setMetronomeSequenceActive(true);
        harness.app->setMetronomeEnabled(true);
        // n gaps need n + 1 clicks, and the last of them falls exactly at the summed length, so a
        // tenth of a second is added to catch it. The next click must lie beyond that margin or
        // the count below fails; the shortest gap in use, at 160 bpm, is 0.375 s.
        const auto heard = gaps(harness.clickOnsets(std::int64_t(length + rate * 0.1)));
        // Switched off before the assertion, which returns early when the counts differ and would
        // leave the metronome running.
        harness.app->setMetronomeEnabled(false);
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t k = 0; k < heard.size(); ++k)
            EXPECT_NEAR(heard[k], expected[k], 1.0) << "beat " << k;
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
    // Frames per beat: at 48000 frames a second, 48000 * 60 / 96 = 30000. Five such beats hold
    // about five clicks and so four gaps; the check below asks for three, leaving room at the
    // edge.
    const double beat = test::AppHarness::kRate * 60.0 / 96.0;
    const auto heard = gaps(harness.clickOnsets(std::int64_t(beat * 5)));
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
    // A Return that stored the old tempo again would pass the check above but leave a step in the
    // history, so both are checked.
    EXPECT_FALSE(groups().canUndo());
}

TEST_F(PresetEditorTest, EditingAnotherGroupLeavesThePlayingClicksExact) {
    // One preset is there already, so 199 copies make 200, which gives the editor a long group to
    // work in while the other one plays.
    for (int k = 0; k < 199; ++k)
        groups().insertPreset(1, k + 1, config().getMetroGroup(1).getPreset(0));
    ASSERT_EQ(config().getMetroGroup(1).count(), 200);
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    // Two seconds at 120 are exactly four beats. Because the stretch is a whole number of beats
    // and onsets count from the start of their own stretch, the second rendering must give the
    // same numbers as the first.
    const auto before = harness.clickOnsets(test::AppHarness::kRate * 2);
    ASSERT_GE(before.size(), 4u);
    // The edits fall between the two renderings while the metronome stays on, so a restart or a
    // shifted beat would show in the second list.
    PresetEditor* editor = open(1, 150);
    type(editor, "Tempo", "200");
    type(editor, "Bars", "7");
    EXPECT_DOUBLE_EQ(config().getMetroGroup(1).getPreset(150).tempoMap.front().tempo, 200.0);
    EXPECT_EQ(config().getMetroGroup(1).getPreset(150).meterMap.front().barcount, 7);
    const auto after = harness.clickOnsets(test::AppHarness::kRate * 2);
    // Two seconds at 120: the same clicks, shifted by the two seconds, to the sample.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k], before[k]) << k;
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 120.0);
    harness.app->setMetronomeEnabled(false);
}

TEST_F(PresetEditorTest, UndoOfEachEditRestoresTheFileByteForByte) {
    // Saved before the first edit; the file written after the last undo has to equal it byte for
    // byte.
    const std::string original = fileText(saved("before.xml"));
    PresetEditor* editor = open(0);
    type(editor, "Tempo", "77");
    type(editor, "Bars", "3");
    BeatToggleGrid* grid = editor->beatGrid();
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(2).center());
    // Bit k of the mask stands for beat k counted from zero, so the third beat is bit 2, value 4.
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).meterMap.front().accentmask64 & 4u, 4u);
    int steps = 0;
    // undo() returns false once the history is empty, so the loop both takes everything back and
    // counts it: one step for the tempo, one for the bars, one for the accent.
    while (groups().undo())
        ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(fileText(saved("after.xml")), original);
}

TEST_F(PresetEditorTest, ContinuePreviousSectionIsSavedAndReadBack) {
    // A copy goes in at index 1, so that the section edited here has one before it to continue.
    groups().insertPreset(0, 1, config().getMetroGroup(0).getPreset(0));
    PresetEditor* editor = open(0, 1);
    QWidget* row = editor->form()->rowNamed("Continue Previous Section");
    ASSERT_NE(row, nullptr);
    auto* toggle = row->findChild<QAbstractButton*>();
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(config().getMetroGroup(0).getPreset(1).linked);
    XmlNode parent("Presets");
    // The switched preset is written first and the untouched one second, so the front child is the
    // linked one and the back child is the plain one.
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
    // The totals are brought up to date by hand here, because the map was changed on a loose copy
    // before the insert.
    two.updateTotals();
    groups().insertPreset(0, 1, two);
    PresetEditor* editor = open(0, 1);
    editor->setMeterEntry(1);
    EXPECT_EQ(editor->meterEntry(), 1);
    // The editor stands on entry 1, but the preset it switches to has a map of one entry. Keeping
    // the old index would point past the end of that map.
    editor->showPreset(0, 0);
    EXPECT_EQ(editor->meterEntry(), 0);
    // Typing after the switch shows which entry the form writes to: the 6 must land in the first
    // preset and the 5 of the other must survive.
    type(editor, "Bars", "6");
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).meterMap.front().barcount, 6);
    EXPECT_EQ(config().getMetroGroup(0).getPreset(1).meterMap.back().barcount, 5);
}

TEST_F(PresetEditorTest, TheBeatGridTakesTheHeightOfTheNewCount) {
    PresetEditor* editor = open(0);
    const int four = editor->beatGrid()->minimumHeight();
    groups().editPreset(0, 0, [](MetroPreset& p) { p.meterMap.front().meter = 211; });  // 12/4
    // The change came through the document and not from the editor, so time is moved on and events
    // are processed to let the editor catch up before its grid is read.
    advance(0.1);
    QApplication::processEvents();
    ASSERT_EQ(editor->beatGrid()->items(), 12);
    EXPECT_GT(editor->beatGrid()->minimumHeight(), four);
}

namespace {
/// The button of `editor` whose accessible name is `name` (the form rebuilds its rows after an edit).
QAbstractButton* buttonNamed(PresetEditor* editor, const QString& name) {
    // Hidden buttons are passed over, so one the editor no longer shows counts as missing. The
    // pointer is good until the next rebuild; fetch it again after an edit.
    for (auto* b : editor->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}
}  // namespace

TEST_F(PresetEditorTest, TappedTempoIsRecordedAndPlayed) {
    PresetEditor* editor = open(0);
    QAbstractButton* pad = buttonNamed(editor, "Record Tempo by Tapping");
    ASSERT_NE(pad, nullptr);
    // The taps are timed by the harness clock, not by real time, so their spacing is exact however
    // slowly the test runs.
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
    // Eight taps cover two bars of 4/4. As their tempo is steady, they leave a single entry in the
    // map: 60 / 0.6 = 100.
    ASSERT_EQ(p.tempoMap.size(), 1u);
    EXPECT_NEAR(p.tempoMap.front().tempo, 100.0, 1e-9);
    EXPECT_EQ(groups().history().undoName(), QString("Tempo Recording"));

    QTest::mouseClick(buttonNamed(editor, "Stop recording"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(editor->isRecordingTaps());
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const double beat = test::AppHarness::kRate * 60.0 / 100.0;
    const auto heard = gaps(harness.clickOnsets(std::int64_t(beat * 5)));
    ASSERT_GE(heard.size(), 3u);
    for (double g : heard)
        EXPECT_NEAR(g, beat, 1.0);
    harness.app->setMetronomeEnabled(false);
    // The whole recording is one step.
    EXPECT_TRUE(groups().undo());
    // A single undo must lead past all eight taps to the tempo from before the recording.
    EXPECT_DOUBLE_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo, 120.0);
}

TEST_F(PresetEditorTest, TempoAndMeterChangesAreAddedWalkedAndRemoved) {
    // Eight bars of 4/4 give the 32 beats that the positions below are worked out from.
    // recalculate() follows the new bar count, and the history is emptied so that counting starts
    // with the first edit made in the editor.
    groups().editPreset(0, 0, [](MetroPreset& p) {
        p.meterMap.front().barcount = 8;
        p.recalculate();
    });
    groups().clearUndo();
    PresetEditor* editor = open(0);
    QTest::mouseClick(buttonNamed(editor, "Add a tempo change halfway to the next one"), Qt::LeftButton);
    QApplication::processEvents();
    // Later edits are read through this reference, which works as long as they change the preset
    // in place and no preset is inserted into the group. After the undo loop the preset is looked
    // up afresh.
    const MetroPreset& p = config().getMetroGroup(0).getPreset(0);
    ASSERT_EQ(p.tempoMap.size(), 2u);
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, 16);  // halfway through 32 beats
    EXPECT_EQ(editor->tempoEntry(), 1);
    type(editor, "New Tempo", "150");
    EXPECT_DOUBLE_EQ(p.tempoMap[1].tempo, 150.0);
    type(editor, "At Bar", "3");
    // Beats count from zero, so the two bars before bar 3 put its first beat at 2 * 4 = 8.
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, 8);  // beat 1 of bar 3
    QTest::mouseClick(buttonNamed(editor, "Previous tempo change"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(editor->tempoEntry(), 0);
    // The first entry is where the preset starts and no change from an earlier tempo, so its form
    // has no such row.
    EXPECT_EQ(editor->form()->rowNamed("New Tempo"), nullptr);

    // What plays: two bars at 120, then 150.
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    // Eight beats at 120 take 4 s, and the remaining 2 s hold beats 0.4 s apart. Gaps 0 to 7 are
    // therefore 0.5 s and those from 8 on are 0.4 s; index 9 lies well inside the second part.
    const auto heard = gaps(harness.clickOnsets(std::int64_t(test::AppHarness::kRate * 6)));
    ASSERT_GE(heard.size(), 10u);
    EXPECT_NEAR(heard[0], test::AppHarness::kRate * 0.5, 1.0);
    EXPECT_NEAR(heard[9], test::AppHarness::kRate * 0.4, 1.0);
    harness.app->setMetronomeEnabled(false);

    QTest::mouseClick(buttonNamed(editor, "Add a meter change after this one (one bar)"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(p.meterMap.size(), 2u);
    EXPECT_EQ(p.meterMap[1].barcount, 1);
    EXPECT_EQ(editor->meterEntry(), 1);
    // Looks for a visible label with exactly this text, so a label left hidden by an earlier form
    // does not count.
    const auto shown = [&](const QString& text) {
        for (auto* label : editor->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    };
    EXPECT_TRUE(shown("Meter 2 of 2 · bar 9"));  // one bar is no range
    QTest::mouseClick(buttonNamed(editor, "Remove this meter change"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(p.meterMap.size(), 1u);
    EXPECT_EQ(editor->meterEntry(), 0);
    EXPECT_TRUE(shown("Meter 1 of 1 · bars 1–8"));

    QTest::mouseClick(buttonNamed(editor, "Remove this tempo change — hold to remove all but the first"),
                      Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(p.tempoMap.size(), 1u);  // the first entry was current: it is the one removed
    int steps = 0;
    while (groups().undo())
        ++steps;
    // Six edits: tempo change added, its tempo typed, its bar typed, meter change added, meter
    // change removed, tempo change removed. Walking to the previous entry is not a step.
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).tempoMap.size(), 1u);
}

TEST_F(PresetEditorTest, EachKindOfRowIsStoredAndHeard) {
    const double beat = test::AppHarness::kRate * 0.5;  // 120 bpm
    // The gaps between the clicks of the first `beats` beats played from the start.
    auto play = [&](double beats) {
        // Each call starts the sequence from its first beat and stops it before returning, so one
        // check does not carry a position over to the next.
        harness.app->setMetronomeSequenceActive(true);
        harness.app->setMetronomeEnabled(true);
        const auto heard = harness.clickOnsets(std::int64_t(beat * beats));
        harness.app->setMetronomeEnabled(false);
        QApplication::processEvents();
        return gaps(heard);
    };
    const MetroPreset& p = config().getMetroGroup(0).getPreset(0);
    PresetEditor* editor = open(0);

    // Beat pad, by mouse: on → accented → off; the second beat of each bar is then silent.
    for (int k = 0; k < 2; ++k) {
        // The grid is fetched again on each pass, since the click before may have rebuilt it.
        BeatToggleGrid* grid = editor->beatGrid();
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());
        QApplication::processEvents();
    }
    EXPECT_EQ(p.meterMap.front().beatmask64 & 2u, 0u);
    // With the second beat off, clicks fall at beats 0, 2, 3 and 4, the last being the first beat
    // of the next bar; their gaps are two beats, one and one. Half a beat more is rendered so that
    // the click at 4 is caught.
    EXPECT_EQ(play(4.5), (std::vector<double>{2 * beat, beat, beat}));
    for (int k = 0; k < 1; ++k) {
        // A third click closes the cycle from off back to on, which the later playing checks rely
        // on.
        BeatToggleGrid* grid = editor->beatGrid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());
        QApplication::processEvents();
    }
    EXPECT_NE(p.meterMap.front().beatmask64 & 2u, 0u);

    // Stepper, by keys, and number entry: a change to 240 bpm at the second beat.
    QTest::mouseClick(buttonNamed(editor, "Add a tempo change halfway to the next one"), Qt::LeftButton);
    QApplication::processEvents();
    type(editor, "New Tempo", "240");
    auto* stepper = editor->form()->rowNamed("At Beat")->findChild<Stepper*>();
    ASSERT_NE(stepper, nullptr);
    stepper->setFocus();
    // Halfway through a bar of four beats is beat 2, so one press of Down moves the change to beat
    // 1.
    QTest::keyClick(stepper, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(p.tempoMap.size(), 2u);
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, 1);
    EXPECT_DOUBLE_EQ(p.tempoMap[1].tempo, 240.0);
    // Times in beats of 120: clicks at 0, 1, 1.5 and 2, then at 2.5 the bar starts over at 120 and
    // its next click would come at 3.5. A length of 3.2 takes in the fifth click and leaves out
    // the sixth, which gives four gaps.
    EXPECT_EQ(play(3.2), (std::vector<double>{beat, beat / 2, beat / 2, beat / 2}));
    QTest::mouseClick(buttonNamed(editor, "Remove this tempo change — hold to remove all but the first"),
                      Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(p.tempoMap.size(), 1u);

    // Switch, by keys: stored (and saved with the preset).
    auto* toggle = editor->form()->rowNamed("Bar Silencing")->findChild<QAbstractButton*>();
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(p.bar_silence_enabled);
    // Off again, so that every bar of the ramp below is heard (what it silences is heard in its own test).
    toggle = editor->form()->rowNamed("Bar Silencing")->findChild<QAbstractButton*>();
    // The button was looked up again on the line before, because switching it on may have rebuilt
    // the row it stands in.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(p.bar_silence_enabled);

    // Segment, by mouse: a ramp over the first bar of four, from 60 to 120.
    type(editor, "Bars", "4");
    auto* mode = editor->form()->rowNamed("Tempo Mode")->findChild<SegmentedControl*>();
    ASSERT_NE(mode, nullptr);
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(mode->width() / 2, mode->height() / 2));  // of three
    QApplication::processEvents();
    EXPECT_EQ(p.tempoMap.front().transition, TempoTransition::Beats);
    EXPECT_EQ(p.tempoMap.front().transition_len, 4);
    type(editor, "From", "60");
    EXPECT_DOUBLE_EQ(p.tempoMap.front().starting_tempo, 60.0);
    // Ten beats of 120 are 5 s. The four ramp beats at 60, 75, 90 and 105 take about 3.04 s, which
    // leaves room for gaps at the full 120 at the end of the list.
    const auto ramp = play(10);
    ASSERT_GE(ramp.size(), 5u);
    EXPECT_NEAR(ramp.front(), 2 * beat, 1.0);  // the first beat at 60
    EXPECT_LT(ramp[1], ramp.front());
    EXPECT_NEAR(ramp.back(), beat, 1.0);

    // Slider, by keys: once the level has glided down, the beats are not heard.
    auto* slider = editor->form()->rowNamed("Beat Volume")->findChild<Slider*>();
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QApplication::processEvents();
    EXPECT_EQ(p.beat_volume, 0.0f);
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    // This stretch holds the first click and the glide of the level; its result is dropped, and
    // the next three beats must be silent.
    harness.clickOnsets(std::int64_t(beat / 2));
    EXPECT_TRUE(harness.clickOnsets(std::int64_t(beat * 3)).empty());
    harness.app->setMetronomeEnabled(false);
    QApplication::processEvents();
    // Fetched again after the edit. The key is sent to the slider directly, and End must bring
    // back exactly the full volume.
    slider = editor->form()->rowNamed("Beat Volume")->findChild<Slider*>();
    QTest::keyClick(slider, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(p.beat_volume, 1.0f);
}

TEST_F(PresetEditorTest, DroneNotesAreEnteredOnTheKeyboard) {
    PresetEditor* editor = open(0);
    QTest::mouseClick(editor->form()->rowNamed("Use Drone")->findChild<QAbstractButton*>(), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(buttonNamed(editor, "Drone Notes"), Qt::LeftButton);
    QApplication::processEvents();
    PianoKeyboard* keys = editor->droneKeyboard(PresetDrone::Main);
    ASSERT_NE(keys, nullptr);
    // The keyboard is scrolled to start at note 60, so that the notes clicked below, 60 to 72, are
    // on view.
    keys->setNoteStart(60);
    QApplication::processEvents();
    auto at = [&](int note) {
        // Key rectangles are indexed from the keyboard's lowest note, so the note number is turned
        // into an offset first. The point is ten pixels above the key's bottom edge.
        const QRectF r = keys->keyRect(note - keys->minNote());
        return QPointF(r.center().x(), r.bottom() - 10).toPoint();
    };
    // Each click is a key pressed and let go of: in add mode each adds its note.
    auto click = [&](int note) {
        PianoKeyboard* k = editor->droneKeyboard(PresetDrone::Main);
        ASSERT_NE(k, nullptr);
        // at() captures this pointer by reference, so it has to refer to the current keyboard
        // before the click position is worked out.
        keys = k;
        QTest::mouseClick(k, Qt::LeftButton, {}, at(note));
        QApplication::processEvents();
    };
    QTest::mouseClick(buttonNamed(editor, "Add or remove single notes"), Qt::LeftButton);
    QApplication::processEvents();
    // A key is heard while it is held.
    keys = editor->droneKeyboard(PresetDrone::Main);
    // Press and release are sent apart, so that the voice can be checked while the key is down and
    // again after it is let go.
    QTest::mousePress(keys, Qt::LeftButton, {}, at(72));
    EXPECT_TRUE(harness.app->voices().isPlayingNote(72.0f));
    QTest::mouseRelease(keys, Qt::LeftButton, {}, at(72));
    QApplication::processEvents();
    EXPECT_FALSE(harness.app->voices().isPlayingNote(72.0f));
    // The press above has already added 72. In this mode a click on a note that is there removes
    // it, so the drone is empty before the chord goes in.
    click(72);  // taken away again
    for (int note : {60, 64, 67})
        click(note);
    const MetroPreset& p = config().getMetroGroup(0).getPreset(0);
    EXPECT_EQ(droneNotes(p, PresetDrone::Main), (std::vector<int>{60, 64, 67}));
    // What the engine is given to play: the preset's item with the drone of the three notes.
    QuilAudio::MetronomeSequenceItem item;
    // Reads the item from the engine itself, so the check covers the way from the stored drone to
    // what is played and not just the preset.
    ASSERT_TRUE(harness.app->engine().metronome().getSequenceItem(0, item));
    EXPECT_TRUE(item.mDroneActive);
    std::vector<int> played;
    for (const auto& [pos, n] : item.mDrone.events)
        played.push_back(int(std::lround(n.note)));
    EXPECT_EQ(played, (std::vector<int>{60, 64, 67}));
    ASSERT_FALSE(p.drone.sequence.keys.empty());
    // The remainder by 12 leaves the octave out: for 60, 64 and 67 any C passes as the root.
    EXPECT_EQ(p.drone.sequence.keys.begin()->second.key % 12, 0);  // C
    EXPECT_EQ(groups().history().undoName(), QString("Drone Notes"));
    QTest::mouseClick(buttonNamed(editor, "Add or remove single notes"), Qt::LeftButton);
    QApplication::processEvents();
    click(62);  // without add mode a new chord replaces the drone
    EXPECT_EQ(droneNotes(p, PresetDrone::Main), (std::vector<int>{62}));
    EXPECT_EQ(p.drone.sequence.keys.begin()->second.key, 62);
    EXPECT_NE(buttonNamed(editor, "Drone Notes")->text().indexOf('D'), -1);
    // One undo takes back the replacement as a whole: the three old notes return together.
    EXPECT_TRUE(groups().undo());
    EXPECT_EQ(droneNotes(config().getMetroGroup(0).getPreset(0), PresetDrone::Main), (std::vector<int>{60, 64, 67}));
}

TEST_F(PresetEditorTest, ANameTypedIsKeptByItsPresetWhenTheEditorSwitches) {
    // The second preset is a copy and so is named "Intro" as well, which makes a name written to
    // the wrong preset show up.
    groups().insertPreset(0, 1, config().getMetroGroup(0).getPreset(0));
    PresetEditor* editor = open(0, 0);
    auto* field = editor->form()->rowNamed("Name")->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    // No Return is pressed: the text is still pending in the field when the editor switches. It
    // has to be stored in the preset it was typed for, before the form shows the other one.
    QTest::keyClicks(field, "Warm-up");
    editor->showPreset(0, 1);
    QApplication::processEvents();
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).name, "Warm-up");
    EXPECT_EQ(config().getMetroGroup(0).getPreset(1).name, "Intro");
    EXPECT_TRUE(config().getMetroGroup(0).modified);
}

TEST_F(PresetEditorTest, AMeterOfAnotherFamilyTakesItsDefaultSubdivision) {
    const MeterSubdivInfo& meters = metronomeContext(*harness.app).meters;
    const int sixteenth = meters.subdivCodesForMeter(505).back();
    // A precondition for the last check: if the old subdivision were already 400, finding 400
    // afterwards would prove nothing.
    ASSERT_NE(sixteenth, 400);
    groups().editPreset(0, 0, [sixteenth](MetroPreset& p) {
        p.meterMap.front().meter = Meter::fromCode(505).value();  // 5/16
        p.meterMap.front().subdiv = Subdivision::fromCode(sixteenth).value();
    });
    PresetEditor* editor = open(0);
    QTest::mouseClick(editor->form()->rowNamed("Meter")->findChild<QAbstractButton*>(), Qt::LeftButton);
    QApplication::processEvents();
    // Closed menus may still be children of the window, so the visible one is taken.
    DropdownMenu* menu = nullptr;
    for (DropdownMenu* m : window.findChildren<DropdownMenu*>())
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    // The menu takes a position, not a meter code, so the code is first looked up in the table.
    menu->choose(meters.meterIndexForCode(301));  // 6/8
    QApplication::processEvents();
    const MetroMeterMapInfo& m = config().getMetroGroup(0).getPreset(0).meterMap.front();
    EXPECT_EQ(m.meter.code(), 301);
    EXPECT_EQ(m.subdiv.code(), 400);
    // The menu shows it as the meter's eighths, one click a beat.
    EXPECT_EQ(editor->form()->rowNamed("Subdivision")->findChild<QAbstractButton*>()->text(), QString("Eighths"));
}

// Needs no app, window or engine: both functions turn plain values into text.
TEST(PresetEditorTexts, TitleAndToolbarTempo) {
    struct Named {
        const char* name;
        const char* title;
    };
    for (const Named& c :
         {Named{"Warm-up", "3. Warm-up"}, Named{"Etude 12", "Etude 12"}, Named{"", "3. Unnamed Preset"}}) {
        MetroPreset p;
        p.name = c.name;
        p.section_number = 3;
        EXPECT_EQ(presetEditorTitle(p), QString(c.title)) << c.name;
    }
    // Inside this test the name means this struct and hides the library's Tempo, which another
    // test uses to set the working tempo.
    struct Tempo {
        double tempo, ratio;
        const char* text;
    };
    // The ratio is shown as a signed percentage with the resulting tempo below: 100 * 1.1 = 110
    // and 120 * 0.95 = 114. A ratio of 1 gives the plain tempo, with decimals where it has them.
    for (const Tempo& c : {Tempo{100, 1.1, "100+10%\n= 110"}, Tempo{120, 0.95, "120-5%\n= 114"},
                           Tempo{100, 1.0, "100 bpm"}, Tempo{92.5, 1.0, "92.5 bpm"}})
        EXPECT_EQ(toolbarTempoText(c.tempo, c.ratio), QString(c.text)) << c.tempo << " " << c.ratio;
}

TEST_F(PresetEditorTest, TheToolbarAddsStartsAndFollowsThePlayingPreset) {
    // Built without a parent and handed to the navigation controller, which shows its toolbar;
    // deleting the controller at the end closes the editor too.
    auto* editor = new PresetEditor(metronomeContext(*harness.app), nullptr, 0, 0);
    auto* nav = new NavigationController(editor, &window);
    nav->setGeometry(0, 0, 600, 900);
    nav->show();
    QApplication::processEvents();
    // Searches the controller and not the editor, because the toolbar buttons are found there. It
    // returns null for an item that is missing or hidden.
    auto item = [&](const QString& name) -> QAbstractButton* {
        for (auto* b : nav->findChildren<QAbstractButton*>())
            if (b->accessibleName() == name && b->isVisible()) return b;
        return nullptr;
    };
    // On the last preset of the playing set list the rightmost item adds a copy without its name.
    ASSERT_NE(item("Add a preset after this one"), nullptr);
    EXPECT_FALSE(item("Previous preset")->isEnabled());
    QTest::mouseClick(item("Add a preset after this one"), Qt::LeftButton);
    QApplication::processEvents();
    const MetronomePresetGroup& g = config().getMetroGroup(0);
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(g.getPreset(1).name, "");
    EXPECT_DOUBLE_EQ(g.getPreset(1).tempoMap.front().tempo, 120.0);
    EXPECT_EQ(editor->presetIndex(), 1);
    EXPECT_EQ(g.current_preset, 1);
    EXPECT_EQ(editor->title(), QString("2. Unnamed Preset"));

    // A preset with a tempo change plays through its own sequence item, alone, from the editor's start.
    groups().editPreset(0, 1, [](MetroPreset& p) {
        p.tempoMap.front().tempo = 150;
        p.meterMap.front().barcount = 4;
        p.recalculate();
    });
    // Adds an entry after the first one of preset 1, so that the preset has a tempo change when it
    // is started.
    groups().insertTempoEntry(0, 1, 0);
    QTest::mouseClick(item("Start"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(harness.app->metronome().isMetronomeSequenceActive());
    EXPECT_TRUE(harness.app->metronome().isMetronomeSequenceSingle());
    // At 150 a beat takes 0.4 s, so 1.3 s hold clicks at 0, 0.4, 0.8 and 1.2. The first preset's
    // 120 would give 0.5 s instead.
    const auto heard = gaps(harness.clickOnsets(std::int64_t(test::AppHarness::kRate * 1.3)));
    ASSERT_GE(heard.size(), 2u);
    EXPECT_NEAR(heard.front(), test::AppHarness::kRate * 0.4, 1.0);  // 150 bpm, not the first preset's 120
    // The toolbar follows the playing state with time, so time moves on before its items are read.
    advance(0.1);
    EXPECT_NE(item("Stop"), nullptr);
    EXPECT_TRUE(item("Play this preset next")->isChecked());
    QTest::mouseClick(item("Stop"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(harness.app->metronome().isMetronomeRunning());

    // Auto-advance: the single-preset face turns it off; the plain face turns it on, for every preset.
    QTest::mouseClick(item("Playing this preset only"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(harness.app->metronome().isMetronomeSequenceActive());
    QTest::mouseClick(item("Play the presets in turn"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(harness.app->metronome().isMetronomeSequenceActive());
    EXPECT_FALSE(harness.app->metronome().isMetronomeSequenceSingle());

    // Another group's last preset has a next item, which does nothing.
    editor->showPreset(1, 0);
    QApplication::processEvents();
    ASSERT_NE(item("Next preset"), nullptr);
    EXPECT_FALSE(item("Next preset")->isEnabled());
    EXPECT_EQ(item("Add a preset after this one"), nullptr);

    // Closing the editor ends the playing of one preset alone.
    harness.app->metronome().setMetronomeSequenceActive(true, true);
    // A deleted widget leaves its parent's list of children, so the fixture's destructor does not
    // meet it again.
    delete nav;
    EXPECT_TRUE(harness.app->metronome().isMetronomeSequenceActive());
    EXPECT_FALSE(harness.app->metronome().isMetronomeSequenceSingle());
}

TEST_F(PresetEditorTest, TheDroneTransposesByTheRowsChosen) {
    PresetEditor* editor = open(0);
    QTest::mouseClick(editor->form()->rowNamed("Use Drone")->findChild<QAbstractButton*>(), Qt::LeftButton);
    QApplication::processEvents();
    auto segment = [&](const QString& row, int index, int of) {
        auto* control = editor->form()->rowNamed(row)->findChild<SegmentedControl*>();
        ASSERT_NE(control, nullptr) << row.toStdString();
        // Aims at the middle of segment `index` out of `of` equal ones: (2 * index + 1) / (2 * of)
        // of the width. Index 2 of 3 gives 5/6, index 0 of 2 gives 1/4.
        QTest::mouseClick(control, Qt::LeftButton, {},
                          QPoint(control->width() * (2 * index + 1) / (2 * of), control->height() / 2));
        QApplication::processEvents();
    };
    const DroneSequencePreset& d = config().getMetroGroup(0).getPreset(0).drone;
    EXPECT_NE(editor->form()->rowNamed("Ignore Transposition"), nullptr);
    segment("Transpose", 2, 3);  // each bar
    EXPECT_EQ(d.sequence.auto_trans_mode, 1);
    EXPECT_TRUE(d.auto_trans_every_bar);
    EXPECT_EQ(editor->form()->rowNamed("Ignore Transposition"), nullptr);
    auto* interval = editor->form()->rowNamed("Interval")->findChild<Stepper*>();
    ASSERT_NE(interval, nullptr);
    interval->setFocus();
    // The loop uses one Stepper pointer for all seven presses and events are processed after it; a
    // form rebuilt in between could leave the pointer dangling.
    for (int k = 0; k < 7; ++k)
        QTest::keyClick(interval, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(d.sequence.auto_trans_value, 7);
    segment("Transposition", 2, 3);  // by fifths: a direction in place of the interval
    EXPECT_EQ(d.sequence.auto_trans_mode, 3);
    ASSERT_EQ(editor->form()->rowNamed("Interval"), nullptr);
    // The same field that held the interval of 7 now holds a direction, and the first of the two
    // segments stores -1.
    segment("Direction", 0, 2);
    EXPECT_EQ(d.sequence.auto_trans_value, -1);
    auto* root = editor->form()->rowNamed("Transpose Root Key")->findChild<QAbstractButton*>();
    ASSERT_TRUE(root->isChecked());
    QTest::mouseClick(root, Qt::LeftButton);
    QApplication::processEvents();
    // The row and the field are opposites: switching "Transpose Root Key" off sets the lock on the
    // key.
    EXPECT_TRUE(d.sequence.auto_trans_lock_key);
    segment("Transpose", 0, 3);
    EXPECT_EQ(d.sequence.auto_trans_mode, 0);
    EXPECT_TRUE(config().getMetroGroup(0).modified);
}

TEST_F(PresetEditorTest, UndoOfEveryKindOfEditRestoresTheFileByteForByte) {
    const std::string original = fileText(saved("before.xml"));
    PresetEditor* editor = open(0);
    auto press = [&](QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    };
    press(editor->form()->rowNamed("Use Drone")->findChild<QAbstractButton*>());
    press(buttonNamed(editor, "Drone Notes"));
    PianoKeyboard* keys = editor->droneKeyboard(PresetDrone::Main);
    ASSERT_NE(keys, nullptr);
    // Index 12 is the key an octave above the lowest one, whichever note the keyboard starts at.
    const QRectF key = keys->keyRect(12);
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPointF(key.center().x(), key.bottom() - 10).toPoint());
    QApplication::processEvents();
    ASSERT_EQ(droneNotes(config().getMetroGroup(0).getPreset(0), PresetDrone::Main).size(), 1u);
    auto* transpose = editor->form()->rowNamed("Transpose")->findChild<SegmentedControl*>();
    QTest::mouseClick(transpose, Qt::LeftButton, {}, QPoint(transpose->width() / 2, transpose->height() / 2));
    QApplication::processEvents();
    press(buttonNamed(editor, "Add a meter change after this one (one bar)"));
    press(buttonNamed(editor, "Add a tempo change halfway to the next one"));
    type(editor, "New Tempo", "90");
    press(editor->form()->rowNamed("Continue Previous Section")->findChild<QAbstractButton*>());
    for (const char* layer : {"Meter Polyrhythm", "Subdivision Polyrhythm"}) {
        press(editor->form()->rowNamed(layer)->findChild<QAbstractButton*>());
        // The step takes its name from the row, and checking it inside the loop ties each press to
        // its own step.
        EXPECT_EQ(groups().history().undoName(), QString("%1 Change").arg(layer));
    }
    type(editor, "Name", "Coda");
    auto* volume = editor->form()->rowNamed("Beat Volume")->findChild<Slider*>();
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Home);
    QApplication::processEvents();
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).name, "Coda");
    int steps = 0;
    while (groups().undo())
        ++steps;
    // Use Drone, the note, Transpose, the meter change, the tempo change, its tempo, Continue
    // Previous Section, the two polyrhythms, the name and the volume make eleven. Opening the
    // drone keyboard adds none.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(fileText(saved("after.xml")), original);
}

// The side-by-side editor on a set list of 200 presets, edited every way while another group plays on through the
// engine: every click of the playing group lands on its sample, a beat of 120 a minute after the one before, from
// the first to the last, whatever is typed, tapped, added, pasted, moved, deleted, undone or redone meanwhile.
TEST_F(PresetEditorTest, EditingA200PresetSetListLeavesAnotherGroupsClicksOnTheirSamples) {
    // A copy renamed for each insert: index 0 keeps the name "Intro" and index k becomes "Song k".
    MetroPreset song = config().getMetroGroup(1).getPreset(0);
    for (int k = 1; k < 200; ++k) {
        song.name = "Song " + std::to_string(k);
        groups().insertPreset(1, k, song);
    }
    ASSERT_EQ(config().getMetroGroup(1).count(), 200);
    // The playing group: one preset of two bars of 4/4 at 120, looped, so that the item boundary is crossed too.
    groups().editPreset(0, 0, [](MetroPreset& p) { p.meterMap.front().barcount = 2; });
    groups().editGroup(0, GroupEditKind::Options, [](MetronomePresetGroup& g) { g.loop_presets = true; });
    groups().clearUndo();
    // A copy by value, taken before playing starts, to show at the end that the playing preset's
    // stored values did not change.
    const MetroPreset heard = config().getMetroGroup(0).getPreset(0);
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);

    auto* split = new SetListSplitEditor(metronomeContext(*harness.app), nullptr, 1);
    auto* nav = new NavigationController(split, &window);
    nav->setGeometry(0, 0, 1024, 768);
    nav->show();
    QApplication::processEvents();
    SetListEditor* setList = split->setList();
    PresetEditor* editor = split->preset();
    ListView* list = setList->presets();
    ASSERT_NE(list, nullptr);
    // Selects a preset by a click on its row in the list; the split editor's form then works on
    // that preset, so the typing steps below depend on the row clicked before them.
    const auto row = [&](int index) {
        QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->rowRect({0, index}).center());
        QApplication::processEvents();
    };
    const auto toolbar = [&](const QString& name) {
        // Some items are known by their accessible name and others by their text, so either may
        // match. A missing item is reported as a failure, or the step would pass without doing
        // anything.
        for (auto* b : nav->findChildren<QAbstractButton*>())
            if ((b->accessibleName() == name || b->text() == name) && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << name.toStdString();
    };
    // The order matters. Row 150 is selected, moved down to 151 and named there, then copied and
    // pasted, for 201 presets; an added one makes 202. Row 3 is deleted and brought back by the
    // first undo, and the second undo and the redo cancel out. Row 199 gets its tempo last, when
    // no later step can move it.
    const std::vector<std::function<void()>> edits{
        [&] { type(editor, "Tempo", "200"); },
        [&] { type(editor, "Bars", "7"); },
        [&] {
            BeatToggleGrid* grid = editor->beatGrid();
            ASSERT_NE(grid, nullptr);
            QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());
        },
        [&] { row(150); },
        [&] { QTest::keyClick(list->canvas(), Qt::Key_Down, Qt::AltModifier); },
        [&] { type(editor, "Name", "Moved"); },
        [&] { setList->copySelected(); },
        [&] { setList->pasteAfterSelection(); },
        [&] { toolbar("Accent"); },
        [&] { toolbar("\u266A=\u266A"); },
        [&] { setList->addPreset(); },
        [&] { row(3); },
        [&] { QTest::keyClick(list->canvas(), Qt::Key_Delete); },
        [&] { groups().undo(); },
        [&] { groups().undo(); },
        [&] { groups().redo(); },
        [&] { row(199); },
        [&] { type(editor, "Tempo", "41"); },
    };

    // About half a second a step (whole blocks of the harness), the editors' timers and the saving running as
    // they do on screen.
    const std::int64_t step = 256 * 100;
    const double seconds = double(step) / test::AppHarness::kRate;
    std::vector<double> onsets;
    // Onsets count from the start of their own rendering, so `at` is added to put them all on one
    // time line. Afterwards the window's time and the scheduler move on by the same length.
    const auto play = [&](std::int64_t at) {
        for (double o : harness.clickOnsets(step))
            onsets.push_back(double(at) + o);
        advance(seconds);
        harness.scheduler.advance(seconds);
        QApplication::processEvents();
    };
    std::int64_t at = 0;
    play(at);
    for (const auto& edit : edits) {
        edit();
        QApplication::processEvents();
        // The position is moved on before the call, so each rendering joins the one before without
        // a gap or an overlap.
        play(at += step);
    }
    play(at += step);

    // 24000 frames a beat, the loop's seams included; the first click where the run began.
    const double beat = test::AppHarness::kRate * 60.0 / 120.0;
    // The two plays around the loop and one for each edit hold at least a click apiece. The bound
    // guards against a loop below that passes because it has little to compare.
    ASSERT_GE(onsets.size(), edits.size() + 1);
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k], onsets.front() + double(k) * beat) << k;
    EXPECT_EQ(groups().currentGroupIndex(), 0);
    EXPECT_TRUE(config().getMetroGroup(0).getPreset(0).sameStoredValues(heard));
    EXPECT_TRUE(config().getMetroGroup(0).accent_allowed);
    // The accent was switched off for the edited group alone, so the playing group and the
    // engine's own setting must still allow it.
    EXPECT_TRUE(harness.app->writableEngine().metronome().settings().accentAllowed);
    const MetronomePresetGroup& edited = config().getMetroGroup(1);
    EXPECT_FALSE(edited.accent_allowed);
    EXPECT_EQ(edited.count(), 202);  // one pasted, one added; the deletion undone
    EXPECT_DOUBLE_EQ(edited.getPreset(0).tempoMap.front().tempo, 200.0);
    EXPECT_EQ(edited.getPreset(0).meterMap.front().barcount, 7);
    EXPECT_EQ(edited.getPreset(151).name, "Moved");
    EXPECT_DOUBLE_EQ(edited.getPreset(199).tempoMap.front().tempo, 41.0);
    harness.app->setMetronomeEnabled(false);
}

// Menu, by keys: "Eighths" chosen in the subdivision menu is stored and heard, two clicks a beat.
TEST_F(PresetEditorTest, AMenuChoiceIsStoredAndHeard) {
    PresetEditor* editor = open(0);
    QTest::mouseClick(editor->form()->rowNamed("Subdivision")->findChild<QAbstractButton*>(), Qt::LeftButton);
    QApplication::processEvents();
    DropdownMenu* menu = nullptr;
    for (DropdownMenu* m : window.findChildren<DropdownMenu*>())
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    // Walks down until the wanted entry is highlighted. The bound by count() ends the loop when
    // there is no such entry, and the assertion after it reports that.
    for (int k = 0; k < menu->count() && menu->itemText(menu->highlighted()) != "Eighths"; ++k)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->itemText(menu->highlighted()), "Eighths");
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    const MetroMeterMapInfo& m = config().getMetroGroup(0).getPreset(0).meterMap.front();
    EXPECT_NE(m.subdiv.code(), Subdivision::kBeats.code());
    EXPECT_EQ(groups().history().undoName(), QString("Subdivision Change"));

    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const double beat = test::AppHarness::kRate * 0.5;  // 120 bpm
    // Two clicks a beat fall at 0, 0.5, 1, 1.5 and 2 beats, and the next would be at 2.5. A length
    // of 2.2 beats thus gives five clicks and exactly four gaps.
    const auto heard = gaps(harness.clickOnsets(std::int64_t(beat * 2.2)));
    harness.app->setMetronomeEnabled(false);
    ASSERT_EQ(heard.size(), 4u);
    for (double g : heard)
        EXPECT_NEAR(g, beat / 2, 1.0);
}

// Switch, by keys: bar silencing on (one bar heard, one silent) leaves the second bar of 4/4 without a click.
TEST_F(PresetEditorTest, ASwitchedOnBarSilencingIsHeard) {
    // Several bars are needed for one to be silent between two that are heard; the fixture's
    // preset is made four bars long.
    groups().editPreset(0, 0, [](MetroPreset& p) { p.meterMap.front().barcount = 4; });
    PresetEditor* editor = open(0);
    auto* toggle = editor->form()->rowNamed("Bar Silencing")->findChild<QAbstractButton*>();
    ASSERT_NE(toggle, nullptr);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(config().getMetroGroup(0).getPreset(0).bar_silence_enabled);

    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    const double beat = test::AppHarness::kRate * 0.5;  // 120 bpm
    // Beats 0 to 11 fall in this stretch and beat 12 lies outside it. Four of the twelve are
    // silent, which leaves eight.
    const auto heard = harness.clickOnsets(std::int64_t(beat * 11.5));
    harness.app->setMetronomeEnabled(false);
    // Beats 1–4 and 9–12 of the first three bars; 5–8 are silent.
    ASSERT_EQ(heard.size(), 8u);
    // The fourth click is at beat 3 and the fifth at beat 8, five beats apart. The loop below
    // leaves out k = 4 for that reason.
    EXPECT_NEAR(heard[4] - heard[3], 5 * beat, 1.0);
    for (std::size_t k : {1u, 2u, 3u, 5u, 6u, 7u})
        EXPECT_NEAR(heard[k] - heard[k - 1], beat, 1.0) << k;
}

// "Use Tempo" switched on in a preset with no tempo of its own gives it the tempo it has been playing at: the
// working tempo, or that of the presets before it in the set list. A preset with a tempo keeps it.
TEST_F(PresetEditorTest, UseTempoSwitchedOnTakesTheTempoInForce) {
    // No preset comes before index 0 of the group, so this working tempo is what the first switch
    // must pick up.
    config().tempo.set(Tempo(87));
    MetroPreset bare;
    bare.name = "Bare";
    groups().insertPreset(1, 0, bare);   // "Other": Bare, Intro (120)
    // An index beyond the end puts the preset last, so it becomes index 2.
    groups().insertPreset(1, 99, bare);  // … Bare again, after Intro
    const auto useTempo = [&](int preset) {
        PresetEditor* editor = open(1, preset);
        QTest::mouseClick(editor->form()->rowNamed("Use Tempo")->findChild<QAbstractButton*>(), Qt::LeftButton);
        QApplication::processEvents();
        return editor;
    };
    const auto tempoOf = [&](int preset) { return config().getMetroGroup(1).getPreset(preset).tempoMap.front().tempo; };

    PresetEditor* editor = useTempo(0);
    EXPECT_TRUE(config().getMetroGroup(1).getPreset(0).usetempo);
    EXPECT_DOUBLE_EQ(tempoOf(0), 87.0);
    auto* field = editor->form()->rowNamed("Tempo")->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "87");
    EXPECT_EQ(groups().history().undoName(), QString("Use Tempo Change"));
    groups().undo();
    EXPECT_FALSE(config().getMetroGroup(1).getPreset(0).usetempo);
    // The preset had 0 stored before the switch. The undo must bring that back together with the
    // flag, or a borrowed tempo would be left behind.
    EXPECT_DOUBLE_EQ(tempoOf(0), 0.0);  // one step: the tempo goes with the switch

    useTempo(2);
    // The nearest tempo before index 2 is the 120 of "Intro". The working tempo of 87 would mean
    // that the presets in front were passed over.
    EXPECT_DOUBLE_EQ(tempoOf(2), 120.0);  // where Intro left it
}

// A ramp over bars, chosen by mouse and keys, is stored as a count of bars and heard over them: from 80 the clicks
// come closer beat by beat and beat at 160 from the fifth bar on.
TEST_F(PresetEditorTest, ARampOverBarsIsHeardOverItsBars) {
    PresetEditor* editor = openRamp("6", "80", "160");
    ASSERT_NE(editor, nullptr);
    auto* unit = editor->form()->rowNamed("Transition In")->findChild<SegmentedControl*>();
    ASSERT_NE(unit, nullptr);
    // Three quarters of the width is the middle of the second of two segments.
    QTest::mouseClick(unit, Qt::LeftButton, {}, QPoint(unit->width() * 3 / 4, unit->height() / 2));  // Bars
    QApplication::processEvents();
    auto* stepper = editor->form()->rowNamed("Transition Bars")->findChild<Stepper*>();
    ASSERT_NE(stepper, nullptr);
    stepper->setFocus();
    for (int k = 0; k < 3; ++k) {
        // The stepper is looked up for each press, as the event processing at the end of a pass
        // may replace the row. The ramp's four beats count as one bar, so three presses lead to
        // four.
        QTest::keyClick(editor->form()->rowNamed("Transition Bars")->findChild<Stepper*>(), Qt::Key_Up);
        QApplication::processEvents();
    }
    const MetroTempoMapInfo& t = config().getMetroGroup(0).getPreset(0).tempoMap.front();
    EXPECT_EQ(t.transition, TempoTransition::Bars);
    EXPECT_EQ(t.transition_len, 4);
    // Four bars are sixteen beats, numbered from 0, so the last one is 15.
    EXPECT_EQ(t.transition_end_beat, 15);
    EXPECT_EQ(groups().history().undoName(), QString("Transition Bars Change"));

    const double rate = test::AppHarness::kRate;
    std::vector<double> expected;
    // 24 beats have 23 gaps between them. Each gap takes the tempo at its start: 80 at k = 0, or
    // 36000 frames, 120 at k = 8, or 24000, and 160 from k = 16 on, or 18000. min() holds the
    // tempo there after the ramp.
    for (int k = 0; k < 23; ++k)
        expected.push_back(rate * 60.0 / (80.0 + 80.0 * std::min(k, 16) / 16.0));
    expectClickGaps(expected);
}

// "At End", switched on by a click, puts the ramp on the last bar of two: the first bar beats at 60, the second
// comes closer beat by beat on its way to 120.
TEST_F(PresetEditorTest, ARampAtTheEndIsHeardOnTheLastBeats) {
    PresetEditor* editor = openRamp("2", "60", "120");
    ASSERT_NE(editor, nullptr);
    auto* atEnd = editor->form()->rowNamed("At End")->findChild<QAbstractButton*>();
    ASSERT_NE(atEnd, nullptr);
    QTest::mouseClick(atEnd, Qt::LeftButton);
    QApplication::processEvents();
    const MetroTempoMapInfo& t = config().getMetroGroup(0).getPreset(0).tempoMap.front();
    EXPECT_EQ(t.transition_anchor, TransitionAnchor::End);
    // Two bars are eight beats, so a ramp of four placed at the end starts at 8 - 4 = 4 and has 7
    // as its last beat.
    EXPECT_EQ(t.transition_start, 4);
    EXPECT_EQ(t.transition_end_beat, 7);

    const double rate = test::AppHarness::kRate;
    std::vector<double> expected;
    // Eight beats have seven gaps. The first five are 48000 frames, since beat 4 still begins at
    // 60; the next two follow at 75 and 90, which is 38400 and 32000 frames. The last beat begins
    // at 105, so 120 itself is not among the gaps.
    for (int k = 0; k < 7; ++k)
        expected.push_back(rate * 60.0 / (k < 4 ? 60.0 : 60.0 + 60.0 * (k - 4) / 4.0));
    expectClickGaps(expected);
}
