// Transposition: the column titles, instruments and shifts moving each other, the 12-row shruti column, and the
// reference A that refuses what isn't a frequency.

#include "ScreenFixture.h"

#include "app/TunerAppDelegate.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/kit/NumberField.h"

#include <QWheelEvent>
#include "ui/kit/WheelPicker.h"
#include "ui/tuner/KeyTemperamentRows.h"
#include "ui/tuner/TranspositionScreen.h"

namespace ov::test {
namespace {

using ui::TranspositionScreen;

// Checks the row arithmetic of the transposition wheels by itself, then the screen that uses it.
// Instrument, semitone and octave columns show one stored pair, transposenote and transposeoctave,
// so a pick in one column must move the others. Notations with twelve shruti rows fold the shifts
// modulo 12, where the others have a row for every shift from -11 to +11. The last test types into
// the reference field and follows the value to both tuners.
int instrumentRow(const char* name) {
    const auto list = ui::transposingInstruments();
    for (size_t i = 0; i < list.size(); ++i)
        if (QString::fromUtf8(list[i].name) == QString::fromUtf8(name)) return int(i);
    return -1;
}

TEST(TranspositionRules, SemitoneAndOctaveTitles) {
    const QStringList rows = ui::semitoneRowTitles(NotationType::English);
    // One row for each shift from -11 to +11, so the row is the shift plus 11: B♭ at -2 is row 9.
    ASSERT_EQ(rows.size(), 23);
    EXPECT_EQ(rows[11], "C (+0)");
    EXPECT_EQ(rows[0], QString::fromUtf8("D♭(-11)"));
    EXPECT_EQ(rows[9], QString::fromUtf8("B♭(-2)"));
    EXPECT_EQ(rows[12], QString::fromUtf8("D♭(+1)"));
    EXPECT_EQ(rows[22], "B (+11)");
    const QStringList octaves = ui::octaveRowTitles();
    // Octave rows run from -3 to +3, row 3 being no shift, with a blank title. A stored -5 lies
    // outside and lands on the end row.
    EXPECT_EQ(octaves[ui::octaveRowFor(-5)], "-3 8ve");
    EXPECT_EQ(octaves[3], " ");
    EXPECT_EQ(octaves[6], "+3 8ve");
}

TEST(TranspositionRules, ShrutiRowsMapModuloTwelve) {
    EXPECT_EQ(ui::semitoneRowTitles(NotationType::Carnatic).size(), 12);
    // Every stored shift opens on its pitch class, and every row stores a shift in range that reads back there.
    for (int t = -11; t <= 11; ++t)
        EXPECT_EQ(ui::semitoneRowFor(t, NotationType::Hindustani), ((t % 12) + 12) % 12) << t;
    for (int row = 0; row < 12; ++row) {
        // Row 11 could stand for -1 or for +11; either passes here, as long as it is in range and
        // leads back to the same row.
        const int t = ui::transposeForSemitoneRow(row, NotationType::Carnatic);
        EXPECT_GE(t, -11);
        EXPECT_LE(t, 11);
        EXPECT_EQ(ui::semitoneRowFor(t, NotationType::Carnatic), row);
    }
}

TEST_F(ScreenFixture, InstrumentsAndShiftsMoveEachOther) {
    auto* s = open(new TranspositionScreen(h.globals.config));
    ui::WheelPicker* p = s->picker();
    // The wheel is turned and the pick reported separately, as selectRow is followed here by an
    // explicit pick.
    p->selectRow(TranspositionScreen::InstrumentColumn, instrumentRow("B♭ Trumpet"));
    s->pick(TranspositionScreen::InstrumentColumn, instrumentRow("B♭ Trumpet"));
    EXPECT_EQ(config.transposenote, -2);
    EXPECT_EQ(config.transposeoctave, 0);
    settle();
    EXPECT_EQ(p->selectedRow(TranspositionScreen::SemitoneColumn), 9);

    s->pick(TranspositionScreen::SemitoneColumn, 9);
    settle();
    // Trumpet and clarinet share the shift -2, so a pick of the shift alone can't tell them apart
    // and settles on the clarinet, even with the trumpet chosen before.
    EXPECT_EQ(p->selectedRow(TranspositionScreen::InstrumentColumn), instrumentRow("B♭ Clarinet"));
    s->pick(TranspositionScreen::SemitoneColumn, 12);  // +1: no instrument
    settle();
    EXPECT_EQ(p->selectedRow(TranspositionScreen::InstrumentColumn), 0);
    EXPECT_EQ(config.transposenote, 1);

    // Two semitones and an octave down, kept as two settings rather than as one shift of -14.
    s->pick(TranspositionScreen::InstrumentColumn, instrumentRow("Bass Clarinet"));
    EXPECT_EQ(config.transposenote, -2);
    EXPECT_EQ(config.transposeoctave, -1);
    s->pick(TranspositionScreen::InstrumentColumn, 0);  // the heading sets nothing
    EXPECT_EQ(config.transposeoctave, -1);
}

TEST_F(ScreenFixture, TheWheelTurnedByKeyboardSetsTheShift) {
    config.transposenote.set(0);
    auto* s = open(new TranspositionScreen(h.globals.config));
    s->picker()->setFocus();
    // No column has been clicked, so the key acts on the semitone column: one row up from 11 is
    // row 10, a shift of -1.
    QTest::keyClick(s->picker(), Qt::Key_Up);
    settle();
    EXPECT_EQ(config.transposenote, -1);
}

TEST_F(ScreenFixture, TheInstrumentColumnTakesHalfThePickersWidth) {
    auto* s = open(new TranspositionScreen(h.globals.config));
    ui::WheelPicker* p = s->picker();
    p->setFocus();  // the screen scrolls under the wheel; the focused picker takes it
    // At three fifths of the width: the instrument column, where equal shares would put the octave column.
    const QPointF at(p->width() * 0.6, p->height() / 2.0);
    // A wheel delta of -120 is one notch towards the user, which moves the column under the
    // pointer from row 0 to row 1.
    QWheelEvent notch(at, p->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p, &notch);
    settle();
    EXPECT_EQ(p->selectedRow(TranspositionScreen::InstrumentColumn), 1);
    // Row 3 is no octave shift: the notch must not have reached this column.
    EXPECT_EQ(p->selectedRow(TranspositionScreen::OctaveColumn), 3);
}

TEST_F(ScreenFixture, ShrutiColumnOpensAndStoresModuloTwelve) {
    config.notation_type.set(NotationType::Hindustani);
    config.transposenote.set(-1);
    auto* s = open(new TranspositionScreen(h.globals.config));
    EXPECT_EQ(s->picker()->rowCount(TranspositionScreen::SemitoneColumn), 12);
    EXPECT_EQ(s->picker()->selectedRow(TranspositionScreen::SemitoneColumn), 11);
    s->pick(TranspositionScreen::InstrumentColumn, instrumentRow("Alto Sax"));  // −9
    settle();
    // -9 + 12 = 3.
    EXPECT_EQ(s->picker()->selectedRow(TranspositionScreen::SemitoneColumn), 3);
    s->pick(TranspositionScreen::SemitoneColumn, 11);
    // Row 11 is stored as -1, not as +11.
    EXPECT_EQ(config.transposenote, -1);
}

TEST_F(ScreenFixture, TheReferenceRefusesWhatIsNoFrequency) {
    config.reference_freq.set(441.0);
    auto* s = open(new TranspositionScreen(h.globals.config));
    auto* field = in<ui::NumberField>(row(s->form(), ui::referenceRowLabel()));
    // Zero, a negative number and plain text: the setting stays at 441 and the field goes back to
    // showing it.
    for (const char* bad : {"0", "-3", "abc"}) {
        typeAndEnter(field, bad);
        EXPECT_DOUBLE_EQ(config.reference_freq, 441.0) << bad;
        EXPECT_DOUBLE_EQ(field->value(), 441.0) << bad;
    }
    typeAndEnter(field, "442");
    EXPECT_DOUBLE_EQ(config.reference_freq, 442.0);
    EXPECT_DOUBLE_EQ(h.app->mainTuner().m_referenceFrequency.load(), 442.0);
    EXPECT_DOUBLE_EQ(h.app->secondTuner().m_referenceFrequency.load(), 442.0);
}

}  // namespace
}  // namespace ov::test
