/*
 * Keeps three wheel columns (semitones, octaves, instruments) in step with two stored values,
 * transposenote and transposeoctave. The free functions translate between wheel rows and stored
 * values, and the semitone column has two layouts depending on the notation type. showStored()
 * goes from the config to the wheels, while pick() goes from a wheel to the config and then moves
 * the other columns that depend on it. The instrument is not stored; it is a shortcut that sets
 * both values.
 */
#include "ui/tuner/TranspositionScreen.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Form.h"
#include "ui/kit/WheelPicker.h"
#include "ui/tuner/KeyTemperamentRows.h"

#include <QCoreApplication>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kMaxSemitones = 11;
constexpr int kMaxOctaves = 3;
constexpr int kShruti = 12;
constexpr int kPickerHeight = 5 * WheelPicker::kRowHeight + 16;
// The instrument names are the longest texts.
constexpr double kSemitoneShare = 0.28, kOctaveShare = 0.22, kInstrumentShare = 0.5;

// Each shift is split into semitones and octaves: Bass Clarinet has -2 and -1, together -2 - 12 =
// -14 semitones. The heading must stay first, because instrumentRowForSemitones() returns row 0
// when nothing matches, and the order decides which of several instruments with equal semitones is
// found.
constexpr TransposingInstrument kInstruments[] = {
    {QT_TRANSLATE_NOOP("Transposition", "[By Instrument]"), TransposingInstrument::kNone, TransposingInstrument::kNone},
    {QT_TRANSLATE_NOOP("Transposition", "Concert Instrs"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Piccolo"), 0, 1},
    {QT_TRANSLATE_NOOP("Transposition", "Flute"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Alto Flute (G)"), -5, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Bass Flute"), 0, -1},
    {QT_TRANSLATE_NOOP("Transposition", "Oboe"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "English Horn"), -7, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Bassoon"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Contrabassoon"), 0, -1},
    {QT_TRANSLATE_NOOP("Transposition", "E♭ Clarinet"), 3, 0},
    {QT_TRANSLATE_NOOP("Transposition", "B♭ Clarinet"), -2, 0},
    {QT_TRANSLATE_NOOP("Transposition", "A Clarinet"), -3, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Alto Clarinet"), -9, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Bass Clarinet"), -2, -1},
    {QT_TRANSLATE_NOOP("Transposition", "Contra-Alto Clarinet"), 3, -2},
    {QT_TRANSLATE_NOOP("Transposition", "Contrabass Clarinet"), -2, -2},
    {QT_TRANSLATE_NOOP("Transposition", "Soprano Sax"), -2, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Alto Sax"), -9, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Tenor Sax"), -2, -1},
    {QT_TRANSLATE_NOOP("Transposition", "Baritone Sax"), -9, -1},
    {QT_TRANSLATE_NOOP("Transposition", "B♭ Trumpet"), -2, 0},
    {QT_TRANSLATE_NOOP("Transposition", "French Horn"), -7, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Violin"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Viola"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "Cello"), 0, 0},
    {QT_TRANSLATE_NOOP("Transposition", "String Bass"), 0, -1},
    {QT_TRANSLATE_NOOP("Transposition", "Guitar"), 0, -1},
    {QT_TRANSLATE_NOOP("Transposition", "Glockenspiel"), 0, 2},
};
}  // namespace

std::span<const TransposingInstrument> transposingInstruments() { return kInstruments; }

bool usesShrutiRows(NotationType type) { return type == NotationType::Carnatic || type == NotationType::Hindustani; }

// The shruti layout has 12 rows, one for each pitch class from 0; the other has 23, from -11 to
// +11 with 0 in the middle at row 11.
QStringList semitoneRowTitles(NotationType type) {
    QStringList rows;
    if (usesShrutiRows(type)) {
        for (int pc = 0; pc < kShruti; ++pc)
            rows << QString::fromStdString(QuilAudio::QuilUtility::getShrutiName(pc));
        return rows;
    }
    for (int shift = -kMaxSemitones; shift <= kMaxSemitones; ++shift) {
        const QString name = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(shift, true));
        const QString sign = QStringLiteral("%1%2").arg(shift < 0 ? "-" : "+").arg(std::abs(shift));
        // A one-character name gets a space before the bracket, so it takes up as many characters
        // as a two-character one. No shift shows as (+0).
        rows << (name.size() == 1 ? QStringLiteral("%1 (%2)") : QStringLiteral("%1(%2)")).arg(name, sign);
    }
    return rows;
}

int semitoneRowFor(int transposenote, NotationType type) {
    if (usesShrutiRows(type)) return QuilAudio::pitchClass(transposenote);
    constexpr int kRows = 2 * kMaxSemitones + 1;
    // A shift of -2 gives row 9. The remainder of a negative number is negative in C++, so the row
    // count is added and the remainder taken again, which keeps the result between 0 and 22.
    return ((transposenote + kMaxSemitones) % kRows + kRows) % kRows;
}

int transposeForSemitoneRow(int row, NotationType type) {
    if (usesShrutiRows(type)) {
        const int pc = QuilAudio::pitchClass(row);
        // The upper pitch classes become downward shifts, so the stored value runs from -5 to 6:
        // row 6 stays 6, row 7 becomes -5 and row 11 becomes -1.
        return pc > 6 ? pc - kShruti : pc;
    }
    return std::clamp(row, 0, 2 * kMaxSemitones) - kMaxSemitones;
}

QStringList octaveRowTitles() {
    QStringList rows;
    for (int o = -kMaxOctaves; o <= kMaxOctaves; ++o)
        rows << (o == 0 ? QStringLiteral(" ")
                        : QCoreApplication::translate("Transposition", "%1 8ve")
                              .arg(QStringLiteral("%1%2").arg(o < 0 ? "-" : "+").arg(std::abs(o))));
    return rows;
}

// A stored value beyond three octaves shows as the nearest end: -1 gives row 2, and 5 is clamped
// to 3 and gives row 6.
int octaveRowFor(int transposeoctave) { return std::clamp(transposeoctave, -kMaxOctaves, kMaxOctaves) + kMaxOctaves; }

// Looks at semitones alone and takes the first match: 0 finds Concert Instrs, -7 finds English
// Horn rather than French Horn, and 5 finds nothing and gives the heading.
int instrumentRowForSemitones(int semitones) {
    for (size_t i = 0; i < std::size(kInstruments); ++i)
        if (!kInstruments[i].isHeading() && kInstruments[i].semitones == semitones) return int(i);
    return 0;
}

TranspositionScreen::TranspositionScreen(OVConfig& config, QWidget* parent) : FormScreen(parent), m_config(config) {
    setTitle(tr("Transposition"));
    setContentSizeOnLoad(QSize(440, kPickerHeight + 220));
}

void TranspositionScreen::viewDidLoad() {
    m_picker = new WheelPicker;
    m_picker->setAccessibleName(tr("Transposition"));
    m_picker->setMinimumHeight(kPickerHeight);
    QStringList instruments;
    for (const TransposingInstrument& i : kInstruments)
        instruments << QCoreApplication::translate("Transposition", i.name);
    // The order of the columns must match the column constants used in pick() and showStored().
    m_picker->setColumns({semitoneRowTitles(m_config.notation_type), octaveRowTitles(), instruments});
    m_picker->setColumnWeights({kSemitoneShare, kOctaveShare, kInstrumentShare});
    connect(m_picker, &WheelPicker::picked, this, &TranspositionScreen::pick);

    // The picker is made before this call because build() puts it into the form.
    FormScreen::viewDidLoad();
}

// Built once: the picker lives in the first section for the life of the screen.
void TranspositionScreen::build(Form& form) {
    form.section().widget(m_picker);
    FormSection& s = form.section();
    addReferenceRow(s, m_config);
    addNoteNamesRow(s, m_config, *this);
}

void TranspositionScreen::viewWillAppear() {
    if (!m_picker) return;
    // The note names may have changed while the note-naming screen was on top.
    m_picker->setColumn(SemitoneColumn, semitoneRowTitles(m_config.notation_type));
    FormScreen::viewWillAppear();
    // The rows are selected again after the titles, since the layout may have changed: a shift of
    // -2 is row 9 of 23 but row 10 of the 12 shruti rows.
    showStored();
}

// The instrument column is left alone, as the two values do not identify one: Flute and Oboe are
// both 0 and 0.
void TranspositionScreen::showStored() {
    m_picker->selectRow(SemitoneColumn, semitoneRowFor(m_config.transposenote, m_config.notation_type));
    m_picker->selectRow(OctaveColumn, octaveRowFor(m_config.transposeoctave));
}

void TranspositionScreen::pick(int column, int row) {
    const NotationType type = m_config.notation_type;
    if (column == SemitoneColumn) {
        m_config.transposenote.set(transposeForSemitoneRow(row, type));
        // The instrument follows the semitones; picking an octave leaves it where it is.
        m_picker->selectRow(InstrumentColumn, instrumentRowForSemitones(m_config.transposenote), true);
    } else if (column == OctaveColumn) {
        m_config.transposeoctave.set(std::clamp(row, 0, 2 * kMaxOctaves) - kMaxOctaves);
    } else if (column == InstrumentColumn && row >= 0 && row < int(std::size(kInstruments))) {
        const TransposingInstrument& i = kInstruments[size_t(row)];
        // The heading is no instrument, so picking it changes neither the config nor the other
        // columns.
        if (i.isHeading()) return;
        // Baritone Sax stores -9 and -1, and in the 23-row layout the wheels move to semitone row
        // 2 and octave row 2.
        m_config.transposenote.set(i.semitones);
        m_config.transposeoctave.set(i.octaves);
        m_picker->selectRow(SemitoneColumn, semitoneRowFor(i.semitones, type), true);
        m_picker->selectRow(OctaveColumn, octaveRowFor(i.octaves), true);
    }
}

}  // namespace ov::ui
