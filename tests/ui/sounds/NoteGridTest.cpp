/*
 * Checks the note grid in two halves: the plain arithmetic of its layout, then a live surface
 * driven by synthetic touches and keys. In the live half a note number goes through the layout to
 * an item, from there to the centre of its cell, and the event sent there should come out as a
 * sounding slot of the note input and a voice of the app. The tests look at both ends of that
 * path, and at what is left after a release, a lost focus or a hidden surface.
 */
#include "ui/AppParts.h"
#include "ui/common/NoteInput.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/NoteGridLayout.h"
#include "ui/sounds/NoteGridSurface.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleInfo.h"
#include "support/app/AppHarness.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

// The first note is the low end rounded down to a C, and the top left is first + (rows - 1) *
// columns: 12 + 8 * 12 = 108 with twelve columns, 12 + 17 * 6 = 114 with six. For 40 to 88 the
// rows start at 36 and five of them reach 95.
TEST(NoteGridLayout, RowsOfTheRangeWithTheHighestOnTop) {
    const struct {
        double width;
        float lo, hi;
        int transpose;
        int columns, rows, first, topLeft;
    } rows[] = {
        {700, 12, 120, 0, 12, 9, 12, 108}, {590, 12, 120, 0, 6, 18, 12, 114},
        {700, 40, 88, 2, 12, 5, 36, 84},   {700, 60, 60, 0, 12, 1, 60, 60},  // one row at the least
        {700, 70, 50, 0, 12, 1, 60, 60},                                     // an inverted range too
    };
    for (const auto& r : rows) {
        const auto g = NoteGridLayout::make(r.width, 400, r.lo, r.hi, r.transpose);
        EXPECT_EQ(g.columns, r.columns) << r.width;
        EXPECT_EQ(g.rows, r.rows) << r.lo << ".." << r.hi;
        EXPECT_EQ(g.first, r.first);
        EXPECT_EQ(g.noteOf(0), r.topLeft);
        EXPECT_EQ(int(g.notes.size()), r.columns * r.rows);
    }
    // Nine rows from 12 end at 119, so the range's upper end 120 has no cell and gives -1. An item
    // beyond the grid reads as note 60 instead of failing.
    const auto full = NoteGridLayout::make(700, 400, 12, 120, 0);
    EXPECT_EQ(full.noteOf(11), 119);
    EXPECT_EQ(full.itemOf(120), -1);
    EXPECT_EQ(full.noteOf(999), 60);
    EXPECT_GE(full.rowHeight, NoteGridLayout::kMinRowHeight);
}

// An offset goes to the nearest multiple of the row height: 84 lies closer to 60, while 90,
// exactly halfway, goes on to 120.
TEST(NoteGridLayout, ScrollsEndOnRows) {
    EXPECT_DOUBLE_EQ(snapToRow(1.4 * 60, 60), 60);
    EXPECT_DOUBLE_EQ(snapToRow(1.5 * 60, 60), 120);
}

// A note counts by its distance from the key within the octave. Note 1 in key 2 is -1, which must
// wrap to 11, the major seventh. A scale without notes marks nothing, not even its root.
TEST(NoteGridLayout, ScaleMarks) {
    const auto major = QuilAudio::ScaleInfo::fromSemitones("Major", {0, 2, 4, 5, 7, 9, 11});
    EXPECT_TRUE(inScale(major, 0, 62));
    EXPECT_FALSE(inScale(major, 0, 61));
    EXPECT_FALSE(inScale(major, 0, 66));
    EXPECT_TRUE(inScale(major, 2, 1));  // C sharp below the root of D major
    QuilAudio::ScaleInfo none;
    EXPECT_FALSE(inScale(none, 0, 60));
}

class NoteGridOnApp : public ::testing::Test {
protected:
    // The instrument has to be there before the launch, and the surface needs its size before the
    // grid is set up for it. The window owns the surface.
    NoteGridOnApp() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        h.globals.config.auto_root_detect.set(false);
        input = appNoteInput(*h.app, ToneVoices::kManualSlots);
        window.resize(1024, 768);
        surface = new NoteGridSurface(*input, &window);
        surface->setGeometry(0, 0, 800, 600);
        window.show();
        surface->setupGrid();
        device = QTest::createTouchDevice();
    }
    // The point is in the grid's own coordinates, so events must go to the grid and not to the
    // surface. The note must have a cell.
    QPoint itemPoint(int note) {
        const int item = surface->layout().itemOf(note);
        return surface->grid().itemRect(item).center();
    }
    int soundingCount() {
        int n = 0;
        // What the input holds as sounding: a note let go of at once still dies away for a moment.
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            n += input->sounding(i);
        return n;
    }
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    std::unique_ptr<NoteInput> input;
    NoteGridSurface* surface = nullptr;
    QPointingDevice* device = nullptr;
};

TEST_F(NoteGridOnApp, AFingerPlaysItsNoteAndHoldsTheScrollingMeanwhile) {
    // The temporary touch sequence sends its event when it is destroyed at the end of the
    // statement, so the note is already due on the next line.
    QTest::touchEvent(&surface->grid(), device).press(1, itemPoint(64));
    EXPECT_TRUE(h.app->voices().isPlayingNote(64));
    EXPECT_FALSE(surface->scrollEnabled());
    EXPECT_TRUE(surface->grid().pad(surface->layout().itemOf(64))->active);
    QTest::touchEvent(&surface->grid(), device).release(1, itemPoint(64));
    EXPECT_EQ(soundingCount(), 0);
    EXPECT_TRUE(surface->scrollEnabled());
    EXPECT_FALSE(surface->grid().pad(surface->layout().itemOf(64))->active);
}

// Held from the keyboard, the chosen cell sounds until the key is let go, or the grid loses the focus.
TEST_F(NoteGridOnApp, ASpaceHeldOnTheGridPlaysItsCellUntilLetGo) {
    BeatToggleGrid& grid = surface->grid();
    // A widget has the focus only in the active window, and the keys below rely on it.
    QApplication::setActiveWindow(&window);
    grid.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid.hasFocus());
    // The key position starts wherever the grid puts it, so the walk goes on until it stands on
    // 64; that note must have a cell or the loop does not end.
    while (grid.keyPad() != surface->layout().itemOf(64))
        QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyPress(&grid, Qt::Key_Space);
    EXPECT_TRUE(h.app->voices().isPlayingNote(64));
    QTest::keyRelease(&grid, Qt::Key_Space);
    EXPECT_EQ(soundingCount(), 0);
    QTest::keyPress(&grid, Qt::Key_Space);
    EXPECT_EQ(soundingCount(), 1);
    grid.clearFocus();
    EXPECT_EQ(soundingCount(), 0);
    // Walked past the view's end, the grid scrolls the chosen cell into sight.
    surface->setGeometry(0, 0, 800, 240);
    // With a grid no taller than its view nothing would need to scroll, and the walk below would
    // prove nothing.
    ASSERT_GT(grid.height(), surface->height());
    grid.setFocus(Qt::TabFocusReason);
    for (int i = 0; i < grid.items(); ++i) {
        QTest::keyClick(&grid, Qt::Key_Right);
        const QRect cell(grid.pad(grid.keyPad())->mapTo(surface, QPoint()), grid.pad(grid.keyPad())->size());
        ASSERT_TRUE(surface->rect().contains(cell.center())) << "cell " << grid.keyPad();
    }
}

TEST_F(NoteGridOnApp, ThreeFingersAndAHiddenGridLeaveNothingSounding) {
    QTest::touchEvent(&surface->grid(), device).press(1, itemPoint(60));
    // Fingers already down are listed as stationary, or the event would not carry them as still
    // touching.
    QTest::touchEvent(&surface->grid(), device).stationary(1).press(2, itemPoint(64));
    QTest::touchEvent(&surface->grid(), device).stationary(1).stationary(2).press(3, itemPoint(67));
    EXPECT_EQ(soundingCount(), 3);
    // No release follows here: hiding alone has to silence the three notes and also clear the
    // finger from each slot's record.
    surface->hide();
    EXPECT_EQ(soundingCount(), 0);
    for (int i = 0; i < input->slotCount(); ++i)
        EXPECT_EQ(input->record(i).finger, kNoFinger);
}

TEST_F(NoteGridOnApp, TheInstrumentRangeAndTheScaleAreMarked) {
    h.globals.config.key_note.set(0);
    surface->setScale(QuilAudio::ScaleInfo::fromSemitones("Major", {0, 2, 4, 5, 7, 9, 11}));
    auto* c = surface->grid().pad(surface->layout().itemOf(60));
    auto* cSharp = surface->grid().pad(surface->layout().itemOf(61));
    EXPECT_TRUE(c->selected);
    EXPECT_TRUE(c->accented);
    EXPECT_FALSE(cSharp->selected);
    EXPECT_FALSE(cSharp->accented);
}
