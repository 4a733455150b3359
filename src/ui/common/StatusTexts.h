#pragma once

#include "model/ConfigEnums.h"

#include <QColor>
#include <QString>

namespace ov::ui {

/// The words of the pages' status buttons and labels, as plain functions of the settings.

/// A label's text and whether it warns (a setting away from its usual value).
struct StatusText {
    QString text;
    bool warning = false;
};

/// The colours of the status labels.
inline const QColor kStatusNormalColor = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
inline const QColor kStatusWarningColor = QColor::fromRgbF(1.0f, 0.6f, 0.3f);

/// "Wind", "Strings", "Voice".
QString familyName(InstrumentFamily family);
/// "Med", "Fine", "Ultra", "Wide".
QString skillShortName(SkillLevel skill);
/// "Medium", "Fine", "Ultra-Fine", "Wide".
QString skillLongName(SkillLevel skill);

/// The mode button: "Wind · Med" on the button, "Wind - Medium" for the screen reader.
struct ModeTitle {
    QString title;
    QString accessibleValue;
};
ModeTitle modeTitle(InstrumentFamily family, SkillLevel skill);

/// The metronome button: the tempo the metronome plays, "%.4g bpm" ("180 bpm", "72.5 bpm").
QString tempoTitle(double requestedTempo, double tempoScale);

/// "A = 440.0Hz"; a reference that doesn't round to 440 warns.
StatusText referenceText(double referenceHz);
/// The reference and key button of the tuner and analysis pages, one form on both: "A = 440 · C", "A = 442.5 · E♭"
/// (the reference to a tenth of a hertz, without a trailing ".0").
QString referenceKeyTitle(double referenceHz, const QString& key);
/// "Transpose: B♭" or, in the Indian conventions, "Shruti: …"; any transposition warns.
StatusText transposeText(int transpose, NotationType notation);
/// The key's pitch class as the instrument reads it, with sharps or flats.
QString keyText(float keyNote, int transpose, bool sharpNames);
/// "<temperament> Temp" with another temperament, else "Equal Temp" (which never warns).
StatusText temperamentText(bool custom, const QString& temperamentName);
/// The temperament button's screen-reader value: "<short name> Temp" or "Equal Temp".
QString temperamentAccessibleValue(bool custom, const QString& shortName);

/// The practice time of the day under the top buttons: "◷ " and the time.
QString practiceTimeText(double seconds);
/// The days in a row practised: "3 d".
QString streakText(int days);
/// The tip the metronome button gives on its first tap, about the pull-down panel.
QString metronomePanelTip();
/// The tip the temperament button gives on its first tap: what a tap and a hold do with `tapSwitches`
/// (`tap_switch_temperament`), and how the key is set on the page's pitch wheel (`onWheel`) or on its note.
QString temperamentTip(bool tapSwitches, bool onWheel);

/// "Recording From Mic [0:12]" and its video and internal-sound forms.
QString recordingText(bool video, bool internalSounds, double seconds);
/// "Playing: History" or "Playing: <file name without folder and extension>".
QString playingText(bool history, const QString& loadedFile);

/// The short names of the guide intervals, −12 to +12 semitones ("-8ve" … "U" … "+8ve").
const QStringList& shortIntervalChoices();
/// The short name of an interval, rounded to a whole semitone and kept within an octave either way.
QString shortIntervalName(double semitones);

}  // namespace ov::ui
