#include "ui/SupportUi.h"

#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/voices/MidiNoteInput.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"
#include "ui/exercises/DroneSequenceView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

using namespace ov;
using namespace ov::ui;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

namespace {

DroneNote note(float n, double beats) {
    DroneNote d;
    d.note = n;
    d.lenBeat = beats;
    return d;
}

/// The notes of a sequence as (absolute start, note, length) in beats, in order.
struct Placed {
    double start;
    float note;
    double length;
    friend bool operator==(const Placed&, const Placed&) = default;
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{" << p.start << ", " << p.note << ", " << p.length << "}";
}
std::vector<Placed> placed(const DroneSequence& s, double beatsPerBar = 4.0, bool fermatas = false) {
    std::vector<Placed> out;
    for (const auto& [pos, n] : s.events)
        if (n.fermata == fermatas) out.push_back({pos.absoluteBeat(beatsPerBar), n.note, n.lengthBeats(beatsPerBar)});
    return out;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class DroneSequenceViewTest : public UiTest {
protected:
    DroneSequenceViewTest() {
        harness.launch();
        config().droneSequencePreset = DroneSequencePreset{};
        view = new DroneSequenceView(editing(), &window);
        view->setSources(DroneSequenceView::sourcesOf(config(), harness.app->engine(), harness.app->mainTuner(),
                                                      harness.app->drones(), editing()));
        view->setGeometry(0, 0, 900, 200);
        view->show();
        QApplication::processEvents();
    }
    ~DroneSequenceViewTest() override { delete view; }
    OVConfig& config() { return harness.globals.config; }
    ExerciseEditing& editing() { return harness.app->exerciseEditing(); }
    const DroneSequence& sequence() { return editing().exercise().sequence; }
    /// Writes `notes` (start beat, note, length) as the stand-alone exercise, counted in bars of four.
    void write(std::initializer_list<Placed> notes, bool absolute = false) {
        DroneSequencePreset e;
        e.sequence.pos_mode = absolute ? 1 : 0;
        for (const Placed& p : notes)
            e.sequence.events.emplace(e.sequence.positionFor(p.start, 4.0), note(p.note, p.length));
        config().droneSequencePreset = e;
        editing().history().clear();
        view->updateState();
    }
    void click(double beat, double y = 100) {
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(std::lround(beat * view->pixelsPerBeat())), int(y)));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(view, k, m); }
    void play(std::initializer_list<float> chord) {
        for (float n : chord)
            view->notePerformedOn(n);
        for (float n : chord)
            view->notePerformedOff(n);
    }

    test::AppHarness harness;
    DroneSequenceView* view = nullptr;
};

// A click near a note's edge places the insertion point there, a click in its middle selects it and takes its
// length as the note type, a click on an empty place selects one note type on the grid.
TEST_F(DroneSequenceViewTest, ClicksPlaceThePointOnEdgesAndSelectNotesOrGridSlots) {
    write({{0, 60, 1}, {1, 62, 2}, {3, 64, 1}});
    click(1.1);
    EXPECT_TRUE(view->insertMode());
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 1.0);
    EXPECT_LT(view->selectionStart(), 0.0);
    click(2.0);
    EXPECT_FALSE(view->insertMode());
    EXPECT_DOUBLE_EQ(view->selectionStart(), 1.0);
    EXPECT_DOUBLE_EQ(view->selectionEnd(), 3.0);
    EXPECT_EQ(view->noteType(), 2);  // the half note
    EXPECT_EQ(harness.globals.session.exerciseCursor->selectionStart, (DroneNotePos{0, 1.0}));
    EXPECT_EQ(harness.globals.session.exerciseCursor->selectionEnd, (DroneNotePos{0, 3.0}));
    // In bar mode a whole note selects a slot of a whole bar, not of nothing.
    view->setNoteType(0);
    click(6.5);
    EXPECT_DOUBLE_EQ(view->selectionStart(), 8.0);
    EXPECT_DOUBLE_EQ(view->selectionEnd() - view->selectionStart(), 4.0);
}

// Typed letters append notes of the note type in append mode; the arrow keys move the point to note edges;
// Backspace in insert mode removes the note before the point, a second press closes the gap it left.
TEST_F(DroneSequenceViewTest, KeysEnterMoveAndDeleteNotes) {
    write({});
    view->setFocus();
    view->setAppendMode(true);
    key(Qt::Key_C);
    key(Qt::Key_E);
    key(Qt::Key_G);
    key(Qt::Key_7);  // an eighth from now on
    key(Qt::Key_C);  // the C nearest to the G before it
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {1, 64, 1}, {2, 67, 1}, {3, 72, 0.5}}));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_TRUE(view->insertMode());
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 2.0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {2, 67, 1}, {3, 72, 0.5}}));
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 2.0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {1, 67, 1}, {2, 72, 0.5}}));
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 1.0);
}

// Deleting a selection makes rests of its notes; deleting again removes them and closes the space, leaving the
// point where the selection began.
TEST_F(DroneSequenceViewTest, DeletingASelectionMakesRestsThenClosesTheSpace) {
    write({{0, 60, 1}, {1, 62, 1}, {2, 64, 1}, {3, 65, 1}});
    click(1.5);
    QTest::mouseMove(view);
    key(Qt::Key_Delete);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {1, -1, 1}, {2, 64, 1}, {3, 65, 1}}));
    EXPECT_EQ(editing().history().undoName(), QString("Delete Note(s)"));
    key(Qt::Key_Delete);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {1, 64, 1}, {2, 65, 1}}));
    EXPECT_TRUE(view->insertMode());
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 1.0);
}

// A chord played in append mode is one position and one undo step, and a major triad sets its key; a note played
// into a selection replaces the next note, taking its length, and the point wraps round the selection.
TEST_F(DroneSequenceViewTest, ChordsSetTheKeyAndNotesReplaceASelectionOneByOne) {
    write({});
    config().key_note_sharp.set(false);
    view->setAppendMode(true);
    play({60});
    EXPECT_EQ(sequence().keys.at(DroneNotePos{}), (QuilAudio::DroneKey{60, false, false, 0}));
    play({65, 69, 72});  // F major
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}, {1, 65, 1}, {1, 69, 1}, {1, 72, 1}}));
    EXPECT_EQ(sequence().keys.at(DroneNotePos{0, 1.0}).key, 65);
    editing().history().undo();
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 1}}));
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 1.0);

    write({{0, 60, 1}, {1, 62, 0.5}, {1.5, 64, 1.5}, {3, 65, 1}});
    view->setNoteType(3);
    click(0.5);
    QTest::mouseMove(view);
    view->selectAll();
    for (float n : {48.0f, 50.0f, 52.0f, 53.0f})
        play({n});
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 48, 1}, {1, 50, 0.5}, {1.5, 52, 1.5}, {3, 53, 1}}));
    EXPECT_DOUBLE_EQ(view->insertionBeat(), 0.0);
}

// A finger held on a selection's end, then moved, drags the end (snapping to the note under it); a swipe alone does
// not edit. Ctrl + wheel zooms.
TEST_F(DroneSequenceViewTest, AHeldFingerDragsTheSelectionAndTheWheelZooms) {
    write({{0, 60, 1}, {1, 62, 1}, {2, 64, 2}, {4, 65, 1}});
    click(0.5);
    ASSERT_DOUBLE_EQ(view->selectionEnd(), 1.0);
    QPointingDevice* device = QTest::createTouchDevice();
    const double ppb = view->pixelsPerBeat();
    QTest::touchEvent(view, device).press(1, QPoint(int(0.95 * ppb), 100));
    advance(0.4);
    QTest::touchEvent(view, device).move(1, QPoint(int(2.3 * ppb), 100));
    QTest::touchEvent(view, device).release(1, QPoint(int(2.3 * ppb), 100));
    EXPECT_DOUBLE_EQ(view->selectionStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->selectionEnd(), 4.0);  // the end of the half note at beat 2
    QTest::touchEvent(view, device).press(2, QPoint(int(2.5 * ppb), 100));
    QTest::touchEvent(view, device).move(2, QPoint(int(0.5 * ppb), 100));
    QTest::touchEvent(view, device).release(2, QPoint(int(0.5 * ppb), 100));
    EXPECT_DOUBLE_EQ(view->selectionEnd(), 4.0);
    const QPoint at(int(2 * ppb), 100);
    QWheelEvent wheel(at, view->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_GT(view->pixelsPerBeat(), ppb);
}

// A drag that nears the right edge of the scroll area around the view scrolls it, a point or more every 0.05 s,
// and goes on editing under the pointer until the content's end.
TEST_F(DroneSequenceViewTest, ADragNearTheEdgeScrollsAndKeepsEditing) {
    std::initializer_list<Placed> notes = {{0, 60, 1}};
    write(notes);
    DroneSequencePreset e = config().droneSequencePreset;
    for (int i = 1; i < 40; ++i)
        e.sequence.events.emplace(e.sequence.positionFor(i, 4.0), note(float(60 + i % 12), 1));
    config().droneSequencePreset = e;
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 400, 200);
    area->setWidgetResizable(true);
    view->setParent(nullptr);
    area->setWidget(view);
    area->show();
    view->updateState();
    QApplication::processEvents();
    click(0.5);
    const double ppb = view->pixelsPerBeat();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(int(0.9 * ppb), 100));
    QTest::mouseMove(view, QPoint(385, 100));
    const double endBefore = view->selectionEnd();
    QTest::qWait(400);
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    EXPECT_GT(view->selectionEnd(), endBefore);
    QTest::qWait(3000);
    EXPECT_EQ(area->horizontalScrollBar()->value(), area->horizontalScrollBar()->maximum());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(385 + area->horizontalScrollBar()->value(), 100));
    EXPECT_DOUBLE_EQ(view->selectionEnd(), 41.0);  // through the last note, and the empty beat after it
}

// The keys of an outside MIDI keyboard are played in while the view is shown, a held pair as one chord.
TEST_F(DroneSequenceViewTest, AMidiKeyboardPlaysNotesIn) {
    write({});
    view->followMidi(harness.app->midiInput());
    view->setAppendMode(true);
    MidiNoteInput& keys = harness.app->midiInput();
    keys.startNote(62);
    keys.stopNote(62);
    keys.startNote(65);
    keys.startNote(69);
    keys.stopNote(65);
    keys.stopNote(69);
    view->hide();
    keys.startNote(71);
    keys.stopNote(71);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 62, 1}, {1, 65, 1}, {1, 69, 1}}));
}

// Converting a selection to another length keeps its chord together and moves the notes after it.
TEST_F(DroneSequenceViewTest, ConvertingLengthsMovesLaterNotesAndKeepsChords) {
    write({{0, 60, 1}, {0, 64, 1}, {1, 62, 1}, {2, 65, 1}});
    // The chord selected, then its end dragged onto the next note.
    click(0.5);
    ASSERT_DOUBLE_EQ(view->selectionEnd(), 1.0);
    const double ppb = view->pixelsPerBeat();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(int(0.9 * ppb), 100));
    QTest::mouseMove(view, QPoint(int(1.2 * ppb), 100));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(int(1.2 * ppb), 100));
    ASSERT_DOUBLE_EQ(view->selectionStart(), 0.0);
    ASSERT_DOUBLE_EQ(view->selectionEnd(), 2.0);
    key(Qt::Key_3);  // half notes
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 2}, {0, 64, 2}, {2, 62, 2}, {4, 65, 1}}));
    EXPECT_DOUBLE_EQ(view->selectionEnd(), 4.0);
    // In bars of four a whole note is a bar, stored as one bar and no beats.
    key(Qt::Key_1);
    EXPECT_EQ(placed(sequence()), (std::vector<Placed>{{0, 60, 4}, {0, 64, 4}, {4, 62, 4}, {8, 65, 1}}));
    const auto first = sequence().events.begin()->second;
    EXPECT_EQ(first.lenBar, 1);
    EXPECT_DOUBLE_EQ(first.lenBeat, 0.0);
}

// Undo of every kind of edit puts the exercise file back byte for byte; redo names the step it redid.
TEST_F(DroneSequenceViewTest, UndoOfEveryEditRestoresTheFileByteForByte) {
    const auto file = harness.dir / "exercise.xml";
    auto saved = [&] {
        EXPECT_TRUE(config().saveDronePresets(file));
        return fileText(file);
    };
    write({{0, 60, 1}, {1, 62, 1}, {2, 64, 2}, {4, 65, 1}});
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"Insert Note(s)", [&] { view->setAppendMode(true), play({67}); }},
        {"Insert Note(s)",
         [&] {
             click(2.0), click(1.05), play({55, 59, 62});
         }},
        {"Replace Note(s)", [&] { click(1.5), QTest::mouseMove(view), play({70}); }},
        {"Delete Note(s)", [&] { click(2.5), key(Qt::Key_Delete); }},
        {"Delete Note", [&] { click(1.05), key(Qt::Key_Backspace); }},
        {"Delete Last Note", [&] { view->setAppendMode(true), view->clearSelected(); }},
        {"Convert Note Length(s)", [&] { click(1.5), QTest::mouseMove(view), key(Qt::Key_7); }},
        {"Insert Note(s)", [&] { view->setAppendMode(true), view->addRest(); }},
        {"Change Dynamics", [&] { click(0.5), view->setDynamics(0.5); }},
        {"Clear All", [&] { view->clearAll(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const std::string before = saved();
        const DroneSequence was = sequence();
        s.act();
        ASSERT_FALSE(sequence() == was);
        EXPECT_EQ(editing().history().undoName(), QString(s.name));
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(saved(), before);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editing().history().undoName(), QString(s.name));
        EXPECT_FALSE(sequence() == was);
    }
}

// Bars count in the preset's own meter: a preset in 3/4 edited from its drone row puts a whole note at a bar of 3.
TEST_F(DroneSequenceViewTest, ASetListPresetCountsInItsOwnMeter) {
    MetroPreset preset;
    preset.name = "Waltz";
    preset.meterMap.front().meter = 202;  // 3/4
    harness.app->groups().insertPreset(0, 0, preset);
    editing().setTarget({0, 0});
    view->updateState();
    EXPECT_DOUBLE_EQ(view->beatsPerBar(), 3.0);
    view->setNoteType(0);
    view->setAppendMode(true);
    play({60});
    play({62});
    const auto& s = sequence();
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(std::next(s.events.begin())->first, (DroneNotePos{1, 0.0}));
    EXPECT_EQ(view->barCount(), 2);
}

// The quantizers of live notes: the lengths and starts a musician's timing gives at slow and fast tempos.
TEST(DroneSequenceQuantizers, LengthsAndStartsSnapToTheGridsOfTheTempo) {
    struct Length {
        double held, expected;
    };
    for (const Length c : {Length{0.8, 1.0}, {1.2, 1.0}, {1.4, 1.5}, {0.3, 0.25}, {0.05, 0.25}, {2.6, 3.0}})
        EXPECT_DOUBLE_EQ(DroneSequenceView::smartQuantizeLength(c.held), c.expected) << c.held;
    struct Start {
        double at, tempo, expected;
    };
    for (const Start c : {Start{8.3, 90, 8.25}, {8.3, 150, 8.5}, {8.2, 150, 8.0}, {8.3, 240, 8.25}, {8.6, 100, 8.5}})
        EXPECT_DOUBLE_EQ(DroneSequenceView::smartQuantizePosition(c.at, 0.25, c.tempo, true), c.expected)
            << c.at << " at " << c.tempo;
}

// A sung A3 recorded live from the tuner at 100 bpm lands as A3 on the grid, where the singing began.
TEST_F(DroneSequenceViewTest, ASungNoteRecordedLiveLandsOnTheGrid) {
    write({});
    config().damp_mode.set(InstrumentFamily::Voice);
    harness.app->metronome().setTempo(100.0);
    harness.app->metronome().setMetronomeEnabled(true);
    view->setLiveRecMode(true, true);
    const double beat = 60.0 / 100.0;
    // Silence for a beat, then A3 sung for four beats, then silence again.
    harness.sing(220.0, beat, 5 * beat, 7 * beat, [&] { view->updateDuringLiveRec(); });
    const auto notes = placed(sequence());
    ASSERT_EQ(notes.size(), 1u) << testing::PrintToString(notes);
    EXPECT_EQ(notes[0].note, 57.0f);
    EXPECT_DOUBLE_EQ(notes[0].start, 0.0);  // the first live note starts at the insertion point
    EXPECT_DOUBLE_EQ(notes[0].length, 4.0);
}

// The farthest note a file may hold, at the largest zoom: the strip is as wide as a widget may be, never of a
// width that overflows into a negative one.
TEST_F(DroneSequenceViewTest, AStripLongerThanAWidgetMayBeKeepsTheWidestWidth) {
    write({{0, 60, 1}, {1.4e7, 62, 5e6}});
    for (const double zoom : {1.0, 1e6}) {  // the zoom stops at its largest
        view->setPixelsPerBeat(zoom);
        EXPECT_EQ(view->sizeHint().width(), QWIDGETSIZE_MAX) << zoom;
    }
}
