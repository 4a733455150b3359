// The preset editor as the program opens it, with the screens of the other pages that its rows lead to: the drone's
// key and its transposition scale, notes from an outside keyboard, and the side-by-side editor's overlay switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <fstream>
#include <sstream>

#include "ShellWindow.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "midi/MidiEngineBridge.h"
#include "midi/RTevent.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleManager.h"
#include "support/app/AppHarness.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/QuilButton.h"
#include "ui/exercises/DroneSequenceEditor.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/SetListEditor.h"
#include "ui/overlay/DocumentOverlay.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/OverlayHost.h"
#include "ui/shell/Pages.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

struct Shell : ShellWindow {
    Shell()
        : ShellWindow([](test::AppHarness& h) {
              h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);  // what outside notes are heard on
              // Two scales for the library: a drone's transposition picks one of them.
              std::filesystem::create_directories(h.dir / "resources" / "scales");
              std::ofstream(h.dir / "resources" / "scales" / "dorian.scl")
                  << "! dorian.scl\nDorian\n 7\n!\n 200.0\n 300.0\n 500.0\n 700.0\n 900.0\n 1000.0\n 2/1\n";
              std::ofstream(h.dir / "resources" / "scales" / "whole.scl")
                  << "! whole.scl\nWhole Tone\n 6\n!\n 200.0\n 400.0\n 600.0\n 800.0\n 1000.0\n 2/1\n";
          }) {}
    MetronomeGroupDocument& groups() { return app->groups(); }
    const MetroPreset& preset() { return config().getMetroGroup(0).getPreset(0); }

    /// A preset with a drone of D and F, its key D, in its own set list's first place, shown in its editor.
    FormScreen* openDronePreset(int transposeMode = 0) {
        MetroPreset p;
        p.name = "Drone";
        p.usedrone = true;
        p.drone.sequence.events.emplace(DroneNotePos{}, DroneNote{62.0f, 4.0f});
        p.drone.sequence.events.emplace(DroneNotePos{}, DroneNote{65.0f, 4.0f});
        QuilAudio::DroneKey d;
        d.key = 2;
        p.drone.sequence.keys[DroneNotePos{}] = d;
        p.drone.sequence.auto_trans_mode = transposeMode;
        groups().insertPreset(0, 0, p);
        groups().clearUndo();
        nav = new NavigationController(window->tabs()->makePresetEditor(0, 0));
        Presentation::fullScreen(nav, window.get(), false);
        settle();
        return dynamic_cast<FormScreen*>(nav->topController());
    }
    void clickRow(FormScreen* screen, const QString& name) {
        QWidget* row = screen->form()->rowNamed(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        ASSERT_TRUE(row->isEnabled()) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle();
    }
    std::string savedText(const char* name) {
        const auto file = h.dir / name;
        EXPECT_TRUE(config().saveConfig(file));
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    NavigationController* nav = nullptr;
};

void clickSegment(FormScreen* screen, const QString& row, int index, int of) {
    auto* control = screen->form()->rowNamed(row)->findChild<SegmentedControl*>();
    ASSERT_NE(control, nullptr) << row.toStdString();
    QTest::mouseClick(control, Qt::LeftButton, {},
                      QPoint(control->width() * (2 * index + 1) / (2 * of), control->height() / 2));
    QApplication::processEvents();
}

QAbstractButton* visibleButton(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

}  // namespace

// "Key / Temperament" opens the key screen on the drone's start: a key and a temperament chosen there are the
// preset's, each one step of the set lists' history, shown on the row; undoing both gives back the file as it was.
TEST(PresetEditorShell, TheKeyRowSetsTheDronesKeyAndTemperament) {
    Shell t;
    FormScreen* editor = t.openDronePreset();
    ASSERT_NE(editor, nullptr);
    const std::string before = t.savedText("before.xml");
    t.clickRow(editor, "Key / Temperament");
    auto* keys = dynamic_cast<ExerciseKeyOptions*>(t.nav->topController());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(t.app->exerciseEditing().target(), (ExerciseTarget{0, 0}));
    ASSERT_NE(keys->keyCell(), nullptr);
    EXPECT_EQ(keys->keyCell()->selectedNote(), 2);  // it opens on the key in force: D

    QTest::mouseClick(keys->keyCell()->button(7), Qt::LeftButton);  // G
    QApplication::processEvents();
    EXPECT_EQ(t.groups().history().undoName(), QString("Change Key"));
    clickSegment(keys, "Temperament", 1, 3);  // Equal
    EXPECT_EQ(t.groups().history().undoName(), QString("Change Temperament"));
    const auto& seq = t.preset().drone.sequence;
    ASSERT_EQ(seq.keys.size(), 1u);
    EXPECT_EQ(seq.keys.begin()->first, DroneNotePos{});
    EXPECT_EQ(seq.keys.begin()->second.key, 7);
    EXPECT_EQ(seq.keys.begin()->second.temp_over, 1);
    EXPECT_EQ(seq.events.size(), 2u) << "the notes stay";
    EXPECT_TRUE(t.config().getMetroGroup(0).modified);

    t.nav->pop(false);
    t.settle();
    QWidget* row = editor->form()->rowNamed("Key / Temperament");
    ASSERT_NE(row, nullptr);
    bool shown = false;
    for (auto* label : row->findChildren<QLabel*>())
        shown |= label->text() == "G / Equal";
    EXPECT_TRUE(shown);

    ASSERT_TRUE(t.groups().undo());
    ASSERT_TRUE(t.groups().undo());
    EXPECT_EQ(t.savedText("after.xml"), before);
}

// With transposition by scale steps the "Scale" row lists the library: the scale chosen becomes the drone's, with
// its steps, as one step; the tuner's own scale stays.
TEST(PresetEditorShell, TheScaleRowChoosesTheDronesTranspositionScale) {
    Shell t;
    const std::string appScale = t.config().scale_name;
    FormScreen* editor = t.openDronePreset(2);
    ASSERT_NE(editor, nullptr);
    const std::string before = t.savedText("before.xml");
    t.clickRow(editor, "Scale");
    auto* list = dynamic_cast<ListView*>(t.nav->topController());
    ASSERT_NE(list, nullptr);
    // The first scale of the list that is neither the drone's nor the tuner's.
    ListIndex pick{-1, -1};
    for (int s = 0; s < list->sectionCount() && pick.section < 0; ++s)
        for (int r = 0; r < list->rowCount(s); ++r) {
            const std::string name = list->row({s, r}).id.toString().toStdString();
            if (name != appScale && name != t.preset().drone.sequence.scale.name) {
                pick = {s, r};
                break;
            }
        }
    ASSERT_GE(pick.section, 0);
    const std::string chosen = list->row(pick).id.toString().toStdString();
    QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->rowRect(pick).center());
    t.settle();

    const QuilAudio::DroneScale& scale = t.preset().drone.sequence.scale;
    EXPECT_EQ(scale.name, chosen);
    const QuilAudio::ScaleInfo expected = t.app->scales().scaleForName(chosen);
    ASSERT_EQ(scale.cents.size(), expected.m_ascending.size());
    for (std::size_t k = 0; k < scale.cents.size(); ++k)
        EXPECT_DOUBLE_EQ(scale.cents[k], double(expected.m_ascending[k])) << k;
    EXPECT_EQ(t.config().scale_name.get(), appScale);
    EXPECT_EQ(t.groups().history().undoName(), QString("Drone Scale"));
    EXPECT_EQ(t.nav->topController(), editor) << "a choice closes the list";
    ASSERT_TRUE(t.groups().undo());
    EXPECT_EQ(t.savedText("after.xml"), before);
}

// A note from an outside keyboard is heard while the preset editor shows, but leaves the drone alone; on the drone
// sequence that the editor opens it is played in as its written note (64 less the transposition of 2).
TEST(PresetEditorShell, OutsideNotesAreHeardAndPlayedIntoTheDroneSequenceOnly) {
    Shell t;
    t.config().transposenote.set(2);
    FormScreen* editor = t.openDronePreset();
    ASSERT_NE(editor, nullptr);
    QuilAudio::MidiEngineBridge& bridge = t.app->midi().bridge();
    const auto outside = [&](QuilAudio::RTeventType type) {
        QuilAudio::RTevent e;
        e.type = type;
        e.data1 = 64.0f;
        e.data2 = 0.8f;
        e.frameOffset = -1;
        bridge.dispatchToListeners(e);
        QApplication::processEvents();
    };
    const MetroPreset drone = t.preset();
    outside(QuilAudio::RTeventType::NoteOn);
    bool heard = false;
    for (int i = 0; i < ToneVoices::kSlots; ++i)
        heard |= t.app->voices().voiceIdForIndex(i) >= 0 && std::lround(t.app->voices().noteForIndex(i)) == 62;
    EXPECT_TRUE(heard);
    outside(QuilAudio::RTeventType::NoteOff);
    EXPECT_TRUE(t.preset().sameStoredValues(drone));
    EXPECT_FALSE(t.groups().canUndo());

    t.clickRow(editor, "Drone Sequence");
    auto* sequence = dynamic_cast<DroneSequenceEditor*>(t.nav->topController());
    ASSERT_NE(sequence, nullptr);
    sequence->noteView()->setAppendMode(true);
    outside(QuilAudio::RTeventType::NoteOn);
    outside(QuilAudio::RTeventType::NoteOff);
    const auto& events = t.preset().drone.sequence.events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FLOAT_EQ(std::prev(events.end())->second.note, 62.0f);
}

// The side-by-side editor's overlay switch stands where the settings show it on the pages, turns the document
// overlay on and off, shows whether it is on, and gives way to the edit buttons in edit mode.
TEST(PresetEditorShell, TheSideBySideEditorSwitchesTheDocumentOverlay) {
    Shell t;
    t.config().doc_overlay_button_shown.set(false);
    t.config().doc_overlay_enabled.set(false);
    auto* split = dynamic_cast<SetListSplitEditor*>(t.window->tabs()->makeSetListEditor(0));
    ASSERT_NE(split, nullptr);
    auto* nav = new NavigationController(split);
    Presentation::fullScreen(nav, t.window.get(), false);
    t.settle();
    EXPECT_EQ(visibleButton(nav, "Document overlay"), nullptr);

    t.config().doc_overlay_button_shown.set(true);
    t.settle();
    QAbstractButton* overlay = visibleButton(nav, "Document overlay");
    ASSERT_NE(overlay, nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(t.config().doc_overlay_enabled);
    overlay = visibleButton(nav, "Document overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isChecked());
    // It comes up over the editor: its strip is what a click there reaches.
    DocumentOverlay* document = t.window->tabs()->findChild<OverlayHost*>()->overlay();
    ASSERT_NE(document, nullptr);
    QWidget* strip = document->strip();
    QWidget* top = t.window->childAt(strip->mapTo(t.window.get(), QPoint(strip->width() - 20, 20)));
    EXPECT_TRUE(top == strip || strip->isAncestorOf(top)) << (top ? top->metaObject()->className() : "none");
    QTest::mouseClick(overlay, Qt::LeftButton);
    t.settle();
    EXPECT_FALSE(t.config().doc_overlay_enabled);

    QAbstractButton* edit = nullptr;
    for (auto* b : nav->findChildren<QAbstractButton*>())
        if (b->text() == "Edit" && b->isVisible()) edit = b;
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    t.settle();
    EXPECT_EQ(visibleButton(nav, "Document overlay"), nullptr);
}

// An overlay that already shows when the side-by-side editor opens lies over the editor as well, as it does when
// it is switched on there.
TEST(PresetEditorShell, AnOverlayAlreadyShownLiesOverTheSideBySideEditor) {
    Shell t;
    t.config().doc_overlay_enabled.set(true);
    t.settle();
    DocumentOverlay* document = t.window->tabs()->findChild<OverlayHost*>()->overlay();
    ASSERT_NE(document, nullptr);
    auto* split = dynamic_cast<SetListSplitEditor*>(t.window->tabs()->makeSetListEditor(0));
    ASSERT_NE(split, nullptr);
    auto* nav = new NavigationController(split);
    Presentation::fullScreen(nav, t.window.get(), false);
    t.settle();
    QWidget* strip = document->strip();
    QWidget* top = t.window->childAt(strip->mapTo(t.window.get(), QPoint(strip->width() - 20, 20)));
    EXPECT_TRUE(top == strip || strip->isAncestorOf(top)) << (top ? top->metaObject()->className() : "none");

    // Switched off, it leaves the editor to the clicks.
    t.config().doc_overlay_enabled.set(false);
    t.settle();
    top = t.window->childAt(strip->mapTo(t.window.get(), QPoint(strip->width() - 20, 20)));
    EXPECT_TRUE(nav->isAncestorOf(top)) << (top ? top->metaObject()->className() : "none");
}

}  // namespace ov::ui
