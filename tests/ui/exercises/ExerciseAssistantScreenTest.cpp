#include "ui/ListRows.h"
#include "ui/SupportUi.h"

#include "app/ExerciseAssistant.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/QuilButton.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/exercises/assistant/ExerciseAssistantScreen.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <set>

using namespace ov;
using namespace ov::ui;

class ExerciseAssistantScreenTest : public UiTest {
protected:
    ExerciseAssistantScreenTest() {
        harness.addInstrument("Clarinet Full Range", "ClarinetSet");
        harness.launch();
        TunerAppDelegate& app = *harness.app;
        ExerciseAssistantServices s{app.exerciseAssistant(), config(), app.groups(), app.scales(), nullptr, {}, {}, {}};
        s.meters = &app.meterSubdivInfo();
        screen = new ExerciseAssistantScreen(std::move(s), &window);
        screen->resize(window.size());
        screen->show();
        QApplication::processEvents();
    }
    ~ExerciseAssistantScreenTest() override { delete screen; }
    OVConfig& config() { return harness.globals.config; }
    ExerciseAssistant& assistant() { return harness.app->exerciseAssistant(); }

    /// A press and release where `w` stands, delivered as the window delivers it: to whatever is shown there.
    void clickWhere(QWidget* w) {
        // Nothing that an earlier click opened stands in the way, and two clicks on one place never make a double
        // click.
        for (Presentation* p : Presentation::stackOf(&window))
            p->dismiss(false);
        QApplication::processEvents();
        QTest::mouseClick(screen, Qt::LeftButton, {}, {1, screen->height() - 1});
        const QPoint at = w->mapTo(&window, w->rect().center());
        QWidget* target = window.childAt(at);
        if (!target) return;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
        QApplication::processEvents();
    }

    /// Everything a control of either set can change.
    struct State {
        bool running, holding, loop, countIn, clicks, keyFollows, chord, automatic;
        int octaves;
        double tempo;
        bool operator==(const State&) const = default;
    };
    State state() {
        const auto& group = harness.app->groups().currentGroup();
        const auto& d = assistant().exercise();
        return {assistant().running(), assistant().holding(),       group.loop_presets,       group.do_countin,
                d.allow_met,           config().tone_transpose_key, config().auto_chord_mode, assistant().automatic(),
                d.autoScale.octaves,   config().tempo->bpm()};
    }

    test::AppHarness harness;
    ExerciseAssistantScreen* screen = nullptr;
};

TEST_F(ExerciseAssistantScreenTest, EveryControlOfTheSetNotShownRefusesClicksAndTabStops) {
    struct Mode {
        const char* name;
        bool automatic;
    };
    for (const Mode mode : {Mode{"automatic", true}, Mode{"manual", false}}) {
        SCOPED_TRACE(mode.name);
        assistant().setAutomatic(mode.automatic);
        QApplication::processEvents();
        const auto& hidden = mode.automatic ? screen->manualControls() : screen->automaticControls();
        const std::set<QWidget*> out(hidden.begin(), hidden.end());
        // While the sets cross-fade the outgoing one already takes nothing; then it is hidden.
        for (QWidget* w : hidden)
            EXPECT_FALSE(w->isVisible() && w->isEnabled()) << w->accessibleName().toStdString();
        advance(0.4);
        for (QWidget* w : hidden) {
            SCOPED_TRACE(w->accessibleName().toStdString());
            EXPECT_FALSE(w->isVisible());
            // The press goes to what is shown there, if anything, never to the hidden control.
            QWidget* target = window.childAt(w->mapTo(&window, w->rect().center()));
            EXPECT_TRUE(target != w && !w->isAncestorOf(target));
            int clicks = 0;
            QMetaObject::Connection counted;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                counted = QObject::connect(b, &QAbstractButton::clicked, [&clicks] { ++clicks; });
            clickWhere(w);
            EXPECT_EQ(clicks, 0);
            QObject::disconnect(counted);
        }
        if (!mode.automatic) {
            // In manual mode a press where START was starts nothing.
            const State before = state();
            clickWhere(screen->startButton());
            EXPECT_EQ(state(), before);
        }
        // Tabbing through the whole screen never lands on a control of the other set.
        screen->modeSwitch()->setFocus();
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_FALSE(out.count(focus)) << focus->accessibleName().toStdString();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    // Where START stands the click reaches it once it shows: the clicks above were delivered, and refused.
    assistant().setAutomatic(true);
    if (assistant().running()) assistant().toggleStart();
    QApplication::processEvents();
    clickWhere(screen->startButton());
    EXPECT_TRUE(assistant().running());
}

TEST_F(ExerciseAssistantScreenTest, TheOctaveLabelUsesTheRangeWordsAndHalfOnlyForZero) {
    const std::pair<int, const char*> cases[] = {{-12, "Tonic"}, {-1, "P4"}, {-2, "P5"}, {0, "½"}, {1, "1"}, {7, "7"}};
    for (const auto& [octaves, text] : cases)
        EXPECT_EQ(octaveRangeText(octaves), QString::fromUtf8(text)) << octaves;
}

TEST_F(ExerciseAssistantScreenTest, ArrowKeysStepTheHeldToneAndSpaceHoldsIt) {
    assistant().setAutomatic(false);
    config().tone_transpose_with_scale.set(false);
    config().tone_use_harm_series.set(false);
    assistant().chooseInterval(5);
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Space);
    ASSERT_TRUE(assistant().holding());
    const float before = harness.app->voices().noteForIndex(assistant().heldNotes().front().slot);
    QTest::keyClick(screen, Qt::Key_Up);
    EXPECT_EQ(harness.app->voices().noteForIndex(assistant().heldNotes().front().slot), before + 5.0f);
    EXPECT_TRUE(screen->upButton()->isEnabled());
    QTest::keyClick(screen, Qt::Key_Space);
    EXPECT_FALSE(assistant().holding());
    EXPECT_FALSE(screen->upButton()->isEnabled());
}

TEST_F(ExerciseAssistantScreenTest, OpeningANoteLengthSubListLeavesTheRunningExerciseAlone) {
    assistant().setAutomatic(true);
    assistant().toggleStart();
    ASSERT_TRUE(assistant().running());
    const auto& metronome = harness.app->engine().metronome();
    clickWhere(screen->rhythmButton());
    advance(0.5);
    ASSERT_NE(Presentation::top(&window), nullptr);
    auto* list = qobject_cast<ListView*>(Presentation::top(&window)->content());
    ASSERT_NE(list, nullptr);
    Presentation* listShown = Presentation::top(&window);
    for (const char* row : {"First Note", "Last Note", "Ending Rest"}) {
        SCOPED_TRACE(row);
        const std::uint32_t starts = metronome.startsRequested();
        const ListIndex at = listIndexOf(*list, QString::fromUtf8(row));
        ASSERT_GE(at.row, 0);
        list->tapRow(at);
        QApplication::processEvents();
        advance(0.5);
        EXPECT_EQ(metronome.startsRequested(), starts);
        EXPECT_TRUE(assistant().running());
        // Its own list is open over the note-length list, which stays.
        ASSERT_NE(Presentation::top(&window), listShown);
        ASSERT_NE(qobject_cast<DropdownMenu*>(Presentation::top(&window)->content()), nullptr);
        if (std::string(row) != "Ending Rest") {
            Presentation::top(&window)->dismiss(false);
            QApplication::processEvents();
        }
    }
    // A length chosen in the ending-rest list rebuilds and restarts, and the note-length list shows it.
    const std::uint32_t starts = metronome.startsRequested();
    auto* rest = qobject_cast<DropdownMenu*>(Presentation::top(&window)->content());
    ASSERT_NE(rest, nullptr);
    rest->choose(2);  // 2 beats
    QApplication::processEvents();
    EXPECT_EQ(assistant().exercise().autoScale.end_rest_beats, 2.0f);
    EXPECT_EQ(metronome.startsRequested(), starts + 1);
    EXPECT_EQ(list->row(listIndexOf(*list, "Ending Rest")).detail, QString("2"));
}

// The metronome's rhythms are note lengths too, each row with its picture; with several in use, each chosen one is
// marked with its place in the turn. The list stays up through the choices.
TEST_F(ExerciseAssistantScreenTest, TheNoteLengthListOffersTheRhythmsAndTheirTurns) {
    assistant().setAutomatic(true);
    clickWhere(screen->rhythmButton());
    advance(0.5);
    auto* list = qobject_cast<ListView*>(Presentation::top(&window)->content());
    ASSERT_NE(list, nullptr);
    const ListIndex staccato = listIndexOf(*list, "Staccato (short)");
    ASSERT_GE(staccato.row, 0);
    EXPECT_FALSE(list->row(staccato).picture.isNull());
    list->tapRow(staccato);
    QApplication::processEvents();
    EXPECT_EQ(assistant().exercise().autoScale.note_length_id, 304);
    EXPECT_EQ(list->row(staccato).accessory, Accessory::Check);
    ASSERT_EQ(Presentation::top(&window)->content(), list);

    list->tapRow(listIndexOf(*list, "Use Multiple"));
    list->tapRow(listIndexOf(*list, "Eighth Notes"));
    QApplication::processEvents();
    EXPECT_EQ(assistant().exercise().autoScale.NoteLengthList, (std::vector<int>{304, 3}));
    EXPECT_EQ(list->row(staccato).detail, QString("1"));
    EXPECT_EQ(list->row(listIndexOf(*list, "Eighth Notes")).detail, QString("2"));
    EXPECT_EQ(screen->rhythmButton()->text(), QString("+"));
    // The rhythm's notes are what the exercise plays: each note of the scale sounds as the staccato's short note.
    const auto& events = assistant().exercise().sequence.events;
    ASSERT_FALSE(events.empty());
    EXPECT_LT(events.begin()->second.lengthBeats(1.0), 1.0);
}

TEST_F(ExerciseAssistantScreenTest, TheIntervalGridSetsTheStepOfTheHeldTone) {
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::Interval);
    assistant().toggleSustain();
    const float before = harness.app->voices().noteForIndex(assistant().heldNotes().front().slot);
    screen->updateState();
    clickWhere(screen->findChild<QuilButton*>(QStringLiteral("scaleButton")));
    advance(0.5);
    ASSERT_NE(Presentation::top(&window), nullptr);
    auto* grid = Presentation::top(&window)->content()->findChild<BeatToggleGrid*>();
    ASSERT_NE(grid, nullptr);
    // The middle row reads P4 TT P5 m6: its third pad is the fifth.
    BeatPad* fifth = grid->pad(6);
    ASSERT_NE(fifth, nullptr);
    QTest::mouseClick(fifth, Qt::LeftButton);
    EXPECT_EQ(config().tone_transpose_interval, 7);
    // The step buttons stay usable beside the open grid.
    const QPoint up = screen->upButton()->mapTo(&window, screen->upButton()->rect().center());
    QWidget* target = window.childAt(up);
    ASSERT_EQ(target, screen->upButton());
    QTest::mouseClick(target, Qt::LeftButton);
    ASSERT_NE(Presentation::top(&window), nullptr);
    EXPECT_EQ(harness.app->voices().noteForIndex(assistant().heldNotes().front().slot), before + 7.0f);
}

// "Options…" opens the exercise's options on the assistant's own exercise (the drones, the transposition on every
// repeat and, for a scale, the start degree; nothing that transposes notes at once): each change is built into the
// exercise and restarts it while it plays, the drones level excepted, which it takes as it plays.
TEST_F(ExerciseAssistantScreenTest, OptionsEditTheAssistantsExerciseAndEachChangeRebuildsIt) {
    config().key_note.set(62.0f);
    assistant().setAutomatic(true);
    assistant().setMode(ExerciseMode::Scale);
    assistant().toggleStart();
    ASSERT_TRUE(assistant().running());
    const auto& metronome = harness.app->engine().metronome();
    clickWhere(screen->optionsButton());
    advance(0.5);
    const auto shown = [this] {
        Presentation* top = Presentation::top(&window);
        return top ? top->content()->findChild<ExerciseTransposeOptions*>() : nullptr;
    };
    auto* options = shown();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->title(), QString("Exercise Options"));
    EXPECT_EQ(options->findChild<KeyEditCell*>(), nullptr);
    EXPECT_NE(options->form()->rowNamed("Remain in Key - Shift Start Degree Every Repeat"), nullptr);
    const auto flip = [&](const char* row) {
        QWidget* r = options->form()->rowNamed(QString::fromUtf8(row));
        ASSERT_NE(r, nullptr) << row;
        QTest::mouseClick(r->findChild<Switch*>(), Qt::LeftButton);
        QApplication::processEvents();
    };

    std::uint32_t starts = metronome.startsRequested();
    flip("Use Drones");
    flip("Root Down an Octave");
    // The built exercise holds D2 under all of it, and starts again with it.
    const DroneSequencePreset& d = assistant().exercise();
    int drones = 0;
    for (const auto& [pos, n] : d.sequence.events)
        if (n.fermata) {
            ++drones;
            EXPECT_EQ(n.note, 50.0f);
            EXPECT_DOUBLE_EQ(n.lengthBeats(1.0), d.sequence.getLength(1.0));
        }
    EXPECT_EQ(drones, 1);
    EXPECT_EQ(metronome.startsRequested(), starts + 2);
    EXPECT_TRUE(screen->optionsButton()->isSelected());

    starts = metronome.startsRequested();
    flip("Transpose Every Repeat");
    EXPECT_EQ(d.sequence.auto_trans_mode, 1);
    EXPECT_EQ(metronome.startsRequested(), starts + 1);

    // The level reaches the drones as the exercise plays.
    starts = metronome.startsRequested();
    ASSERT_TRUE(assistant().editing().setDroneLevel(-6.0f));
    EXPECT_EQ(d.drone_main_level, -6.0f);
    EXPECT_EQ(metronome.startsRequested(), starts);
    EXPECT_TRUE(assistant().running());

    // An interval exercise has no start degree to shift.
    for (Presentation* p : Presentation::stackOf(&window))
        p->dismiss(false);
    QApplication::processEvents();
    assistant().setMode(ExerciseMode::Interval);
    clickWhere(screen->optionsButton());
    advance(0.5);
    options = shown();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->form()->rowNamed("Remain in Key - Shift Start Degree Every Repeat"), nullptr);
    EXPECT_NE(options->form()->rowNamed("Use Drones"), nullptr);
}

// The first time the assistant shows, its scale label tells of the long press on the scale button a second later,
// for two seconds; the press itself opens the interval grid in Interval mode.
TEST_F(ExerciseAssistantScreenTest, TheScaleButtonsLongPressIsToldOfOnceAndOpensTheGrid) {
    assistant().setMode(ExerciseMode::Scale);
    QApplication::processEvents();
    QLabel* label = screen->scaleLabel();
    const QString scale = label->text();
    advance(0.9);
    EXPECT_EQ(label->text(), scale);
    advance(0.2);
    EXPECT_EQ(label->text(), QString("Long-press to change"));
    advance(2.0);
    EXPECT_EQ(label->text(), scale);

    assistant().setMode(ExerciseMode::Interval);
    auto* button = screen->findChild<QuilButton*>(QStringLiteral("scaleButton"));
    QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
    advance(0.5);
    ASSERT_NE(Presentation::top(&window), nullptr);
    EXPECT_NE(Presentation::top(&window)->content()->findChild<BeatToggleGrid*>(), nullptr);
}

// The partials list names each partial by its number (the first as the pedal), with the note it sounds from the start
// key, and stays up after a choice, so that a play order is chosen in a row; a partial chosen twice is in it twice.
TEST_F(ExerciseAssistantScreenTest, ThePartialsListNamesThePartialsAndBuildsThePlayOrder) {
    assistant().setAutomatic(true);
    assistant().setMode(ExerciseMode::HarmonicSeries);
    config().transposenote.set(0);
    assistant().editSettings(
        [](AutoScaleSettings& s) {
            s.HarmonicSeriesStartKeys = {48};  // C3
            s.HarmonicSeriesList.clear();
        },
        false);
    const auto menu = [this] {
        Presentation* top = Presentation::top(&window);
        return top ? qobject_cast<DropdownMenu*>(top->content()) : nullptr;
    };
    const auto rowOf = [](DropdownMenu* m, const QString& start) {
        for (int i = 0; i < m->count(); ++i)
            if (m->itemText(i).startsWith(start)) return i;
        return -1;
    };
    clickWhere(screen->findChild<QuilButton*>(QStringLiteral("scaleButton")));
    advance(0.5);
    ASSERT_NE(menu(), nullptr);
    for (const char* row : {"1st Partial (Pedal) (C3)", "2nd Partial (C4)", "3rd Partial (G4)", "8th Partial (C6)"})
        EXPECT_GE(rowOf(menu(), QString::fromUtf8(row)), 0) << row;
    EXPECT_LT(rowOf(menu(), "9th Partial"), 0);  // the high partials only when asked for
    EXPECT_GE(rowOf(menu(), "Select Partials Above"), 0);
    for (int i = 0; i < 2; ++i) {
        menu()->choose(rowOf(menu(), "3rd Partial"));
        QApplication::processEvents();
        advance(0.5);
        ASSERT_NE(menu(), nullptr);
    }
    EXPECT_EQ(assistant().exercise().autoScale.HarmonicSeriesList, (std::vector<int>{2, 2}));
    EXPECT_EQ(menu()->itemText(rowOf(menu(), "3rd Partial")), QString("3rd Partial (G4)  #1,2"));
    EXPECT_GE(rowOf(menu(), QString::fromUtf8("3 (G4) → 3 (G4)")), 0);
}

// The pattern list stays up, so that a pattern and its options are set in a row; the button reads them all.
TEST_F(ExerciseAssistantScreenTest, ThePatternListSetsAPatternAndItsOptionsInARow) {
    assistant().setAutomatic(true);
    assistant().setMode(ExerciseMode::Scale);
    QuilButton* pattern = nullptr;
    for (QuilButton* b : screen->findChildren<QuilButton*>())
        if (b->accessibleName() == "Note pattern") pattern = b;
    ASSERT_NE(pattern, nullptr);
    clickWhere(pattern);
    advance(0.5);
    auto* list = qobject_cast<ListView*>(Presentation::top(&window)->content());
    ASSERT_NE(list, nullptr);
    for (const char* row : {"Down", "Intervals Return to Root", "Galamian Turn"}) {
        list->tapRow(listIndexOf(*list, QString::fromUtf8(row)));
        QApplication::processEvents();
        ASSERT_EQ(Presentation::top(&window)->content(), list) << row;
    }
    const AutoScaleSettings& s = assistant().exercise().autoScale;
    EXPECT_EQ(s.pattern_id, 1);
    EXPECT_TRUE(s.return_to_root);
    EXPECT_TRUE(s.galamian_turnaround);
    EXPECT_FALSE(s.double_len_tonic);
    EXPECT_EQ(list->row(listIndexOf(*list, "Down")).accessory, Accessory::Check);
    EXPECT_EQ(pattern->text(), QString("Down RR Gal"));
}
