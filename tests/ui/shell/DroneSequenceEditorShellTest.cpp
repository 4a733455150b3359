// The drone-sequence editor as the program opens it: from a set-list preset's drone row, editing that preset's
// exercise, with the way to the exercise groups loading into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ShellWindow.h"
#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/exercises/DroneSequenceEditor.h"
#include "ui/exercises/ExerciseGroupScreen.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/PlaySurface.h"
#include "ui/sounds/SoundsPage.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

using Shell = ShellWindow;

DroneSequencePreset exercise(const char* name, float note) {
    DroneSequencePreset e;
    e.name = name;
    e.sequence.pos_mode = 1;
    e.sequence.events.emplace(DroneNotePos{0, 0.0}, DroneNote{note, 1.0});
    return e;
}

}  // namespace

// The preset editor's drone row opens the editor on that preset's exercise in its own meter: a note played in is
// the preset's, one step of the set lists' history, and the stand-alone exercise stays as it was; an exercise loaded
// through the editor's groups button lands in the preset too.
TEST(DroneSequenceEditorShell, APresetsDroneRowEditsThatPresetsExercise) {
    Shell t;
    OVConfig& c = t.config();
    c.droneGroups.clear();
    c.insertDroneGroup(0) = DroneSequencePresetGroup{};
    c.getDroneGroup(0).name = "Scales";
    c.getDroneGroup(0).addPreset(exercise("Low D", 50.0f));
    c.setCurrentDroneGroupIndex(0);
    c.droneSequencePreset = exercise("Own", 70.0f);
    MetroPreset waltz(Meter(202), Subdivision(104));  // 3/4
    waltz.name = "Waltz";
    waltz.usedrone = true;
    t.app->groups().insertPreset(0, 0, waltz);

    ViewController* presetEditor = t.window->tabs()->makePresetEditor(0, 0);
    ASSERT_NE(presetEditor, nullptr);
    auto* nav = new NavigationController(presetEditor);
    Presentation::fullScreen(nav, t.window.get(), false);
    t.settle();
    auto* form = dynamic_cast<FormScreen*>(presetEditor);
    ASSERT_NE(form, nullptr);
    QWidget* row = form->form()->rowNamed("Drone Sequence");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    t.settle();
    auto* editor = dynamic_cast<DroneSequenceEditor*>(nav->topController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(t.app->exerciseEditing().target(), (ExerciseTarget{0, 0}));
    EXPECT_DOUBLE_EQ(editor->noteView()->beatsPerBar(), 3.0);
    EXPECT_FALSE(editor->loopButton()->isVisible());

    editor->noteView()->setNoteType(0);  // a whole note, which counted in bars is one bar: three beats of 3/4
    editor->noteView()->setAppendMode(true);
    editor->noteView()->notePerformedOn(62.0f);
    editor->noteView()->notePerformedOff(62.0f);
    const auto& drone = c.getMetroGroup(0).getPreset(0).drone.sequence;
    ASSERT_EQ(drone.events.size(), 1u);
    EXPECT_EQ(drone.events.begin()->second.note, 62.0f);
    EXPECT_DOUBLE_EQ(drone.events.begin()->second.lengthBeats(3.0), 3.0);
    EXPECT_EQ(c.droneSequencePreset.name, "Own");
    EXPECT_EQ(c.droneSequencePreset.sequence.events.begin()->second.note, 70.0f);
    EXPECT_EQ(t.app->groups().history().undoText(), QStringLiteral("Undo Insert Note(s)"));

    ASSERT_TRUE(editor->groupsButton()->isEnabled());
    QTest::mouseClick(editor->groupsButton(), Qt::LeftButton);
    t.settle();
    ExerciseGroupScreen* group = t.window->findChild<ExerciseGroupScreen*>();
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group->exercises()->canvas(), Qt::LeftButton, {}, group->exercises()->rowRect({0, 0}).center());
    t.settle();
    const auto& loaded = c.getMetroGroup(0).getPreset(0).drone;
    EXPECT_EQ(loaded.name, "Low D");
    EXPECT_EQ(loaded.sequence.events.begin()->second.note, 50.0f);
    EXPECT_EQ(c.droneSequencePreset.name, "Own");
    EXPECT_EQ(t.app->groups().history().undoText(), QStringLiteral("Undo Load Exercise"));
}

// Play in the editor plays the stand-alone exercise itself with the metronome: the sequencer moves through it and the
// editor shows the beat that plays.
TEST(DroneSequenceEditorShell, PlayPlaysTheStandAloneExercise) {
    Shell t;
    OVConfig& c = t.config();
    c.metro_meter_code.set(Meter(203));  // 4/4
    DroneSequencePreset e = exercise("Own", 60.0f);
    for (int i = 1; i < 8; ++i)
        e.sequence.events.emplace(DroneNotePos{0, double(i)}, DroneNote{float(60 + i), 1.0});
    c.droneSequencePreset = e;
    t.app->drones().setDroneSequencerFromCurrent(false);
    t.app->writableEngine().metronome().setTempo(120.0);
    auto* editor = dynamic_cast<DroneSequenceEditor*>(t.window->tabs()->makeDroneSequenceEditor(ExerciseTarget{}));
    ASSERT_NE(editor, nullptr);
    Presentation::fullScreen(new NavigationController(editor), t.window.get(), false);
    t.settle();
    QTest::mouseClick(editor->playButton(), Qt::LeftButton);
    ASSERT_TRUE(t.app->isMetronomeEnabled());
    t.h.play(0, 1.3, 0.0f);  // past the second beat's end at 120 a minute
    t.h.clock.advance(1.3);
    QTest::qWait(80);  // the view reads what plays on its own timer
    EXPECT_EQ(editor->noteView()->currentBeat(), 2);
    editor->updateTransportState();
    EXPECT_EQ(editor->positionText(), QStringLiteral("3"));
    QTest::mouseClick(editor->playButton(), Qt::LeftButton);
    EXPECT_FALSE(t.app->isMetronomeEnabled());
}

// Opened from the sounds page's button as a user opens it, the editor takes the keyboard: after a click on its
// append button, typed letters are the exercise's notes.
TEST(DroneSequenceEditorShell, OpenedFromTheSoundsPageItTakesTheTypedNotes) {
    Shell t;
    t.config().metro_meter_code.set(Meter(203));  // 4/4
    t.config().droneSequencePreset = DroneSequencePreset{};
    t.window->activateWindow();
    t.window->tabs()->showPage(MainPage::Sounds);
    t.settle();
    Button* open = nullptr;
    for (Button* b : t.window->findChildren<Button*>())
        if (b->accessibleName() == "Drone sequence editor" && b->isVisible()) open = b;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    t.settle();
    t.settle();
    DroneSequenceEditor* editor = nullptr;
    for (DroneSequenceEditor* e : t.window->findChildren<DroneSequenceEditor*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->appendButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->noteView()->appendMode());
    for (Qt::Key key : {Qt::Key_C, Qt::Key_D, Qt::Key_E}) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    std::vector<float> notes;
    for (const auto& [pos, n] : t.config().droneSequencePreset.sequence.events)
        notes.push_back(n.note);
    EXPECT_EQ(notes, (std::vector<float>{60.0f, 62.0f, 64.0f}))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

}  // namespace ov::ui

namespace ov::ui {

// Notes are entered by playing: the sounds page's editor leaves the surface beside it, in sight and playable, at
// every window size, and a key played there goes into the exercise while the editor stays open.
TEST(DroneSequenceEditorShell, TheSoundsPagesEditorLeavesTheSurfacePlayableAtEverySize) {
    Shell t;
    QTest::mouseClick(t.window->tabs()->tabButton(MainTabBarController::SoundsTab), Qt::LeftButton);
    t.settle();
    // The tab may have been in front already, and its button then opens the menu of surfaces.
    while (Presentation* open = Presentation::top(t.window.get()))
        open->dismiss(false);
    t.settle();
    auto* page = t.window->findChild<SoundsPage*>();
    ASSERT_NE(page, nullptr);
    page->setPlayType(TonePlayType::Keyboard);
    for (const QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        t.window->resize(size);
        t.settle();
        Button* edit = nullptr;
        for (Button* b : page->findChildren<Button*>())
            if (b->accessibleName() == QStringLiteral("Drone sequence editor") && b->isVisible()) edit = b;
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        t.settle();
        Presentation* shown = Presentation::top(t.window.get());
        ASSERT_NE(shown, nullptr);
        auto* editor = shown->findChild<DroneSequenceEditor*>();
        ASSERT_NE(editor, nullptr);

        PlaySurface* surface = page->surface();
        const QRect playing(surface->mapTo(t.window.get(), QPoint()), surface->size());
        const QRect card(shown->frame()->mapTo(t.window.get(), QPoint()), shown->frame()->size());
        EXPECT_FALSE(playing.intersects(card));
        EXPECT_GE(std::min(playing.width(), playing.height()), 2 * 44);  // keys a finger can hit

        editor->noteView()->setAppendMode(true);
        const std::size_t before = t.config().droneSequencePreset.sequence.events.size();
        // A white key's lower part, pressed where the window shows it, as a finger would.
        const QPoint at = surface->mapTo(t.window.get(), surface->rect().center() + QPoint(0, surface->height() / 4));
        QWidget* key = t.window->childAt(at);
        ASSERT_TRUE(key == surface || surface->isAncestorOf(key));
        const QPoint local = key->mapFrom(t.window.get(), at);
        QTest::mousePress(key, Qt::LeftButton, {}, local);
        QTest::mouseRelease(key, Qt::LeftButton, {}, local, 100);
        t.settle();
        EXPECT_EQ(Presentation::top(t.window.get()), shown);
        EXPECT_EQ(t.config().droneSequencePreset.sequence.events.size(), before + 1);

        shown->dismiss(false);
        t.settle();
    }
}

}  // namespace ov::ui
