#pragma once

#include "model/ConfigEnums.h"
#include "ui/kit/FormScreen.h"

#include <span>

namespace ov {
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Form;
class WheelPicker;

/// A transposing instrument: the shift of its written notes in semitones and octaves. The heading row of the
/// list sets nothing (`isHeading`).
struct TransposingInstrument {
    const char* name;
    int semitones;
    int octaves;
    bool isHeading() const { return semitones == kNone; }
    static constexpr int kNone = 1000;
};
std::span<const TransposingInstrument> transposingInstruments();

/// The semitone column: 23 rows for −11 … +11, or 12 shruti rows (one a pitch class) in the Indian conventions.
bool usesShrutiRows(NotationType type);
QStringList semitoneRowTitles(NotationType type);
int semitoneRowFor(int transposenote, NotationType type);
/// The transposition a semitone row stores. A shruti row stores the smaller shift to its pitch class
/// (−5 … +6), so the same row always gives the same shift.
int transposeForSemitoneRow(int row, NotationType type);
QStringList octaveRowTitles();
int octaveRowFor(int transposeoctave);
/// The first instrument with that semitone shift (octaves aside), or the heading row.
int instrumentRowForSemitones(int semitones);

/// "Transposition": the shift of note names in semitones and octaves, set directly or by a transposing
/// instrument, with the reference A and the link to the note names.
class TranspositionScreen : public FormScreen {
    Q_OBJECT
public:
    explicit TranspositionScreen(OVConfig& config, QWidget* parent = nullptr);
    WheelPicker* picker() const { return m_picker; }
    /// As settling a column of the picker does.
    void pick(int column, int row);

    enum Column { SemitoneColumn = 0, OctaveColumn = 1, InstrumentColumn = 2 };

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void build(Form& form) override;
    void showStored();
    OVConfig& m_config;
    WheelPicker* m_picker = nullptr;
};

}  // namespace ov::ui
