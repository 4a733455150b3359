#pragma once

#include "model/ConfigEnums.h"

#include <QString>

namespace QuilAudio {
struct TunerState;
struct NoteHistoryEntry;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {
class OVConfig;
struct SessionState;
}  // namespace ov

namespace ov::ui {

/// The settings that decide how a detected pitch is read: the instrument family and its in-tune range, the
/// reference, the key, the temperament and the naming. Plain values, so that the reading is a pure function.
struct NoteReadingSettings {
    InstrumentFamily family = InstrumentFamily::Wind;
    SkillLevel skill = SkillLevel::Medium;
    /// The skill whose consistency time scales the consistency (the family's own unless a page reads another
    /// family's statistic, as the string tuner does).
    SkillLevel consistencySkill = SkillLevel::Medium;
    double referenceHz = 440.0;  ///< the stored reference times the temperament's reference factor
    NotationType notation = NotationType::English;
    float keyNote = 60.0f;
    bool keyMinor = false;
    int transpose = 0;  ///< semitones the instrument sounds below its written note
    bool customTemperament = false;
    /// A note is steady only when the family's statistic has settled strictly (the tuner page), or loosely.
    bool strictSteady = true;
    bool tenths = false;  ///< cents are shown to a tenth, else in whole cents
};

/// The reading settings the configuration asks for, on the effective reference (the session's reference-lock
/// factor on the stored reference).
NoteReadingSettings noteReadingSettings(const OVConfig& config, const SessionState& session);

/// The in-tune limits of a family at a skill level, in cents.
struct TuneLimits {
    double inTune = 0;     ///< below this offset a note is in tune
    double smile = 0;      ///< below this it is well in tune (the smile)
    double fullRange = 0;  ///< the offset at full deflection of the displays
    double consistencySeconds = 0;
};
TuneLimits tuneLimits(InstrumentFamily family, SkillLevel skill);

/// In tune means strictly closer than the family's limit at its skill level.
bool isInTune(double cents, InstrumentFamily family, SkillLevel skill);

/// How many semitones the names are moved by: in moveable-do naming the key (folded to −5..6), else the
/// transposition.
int displayTranspose(const NoteReadingSettings& settings);
/// The same, of the stored settings.
int displayTranspose(const OVConfig& config);

/// The interval between the last two notes the detector heard.
struct IntervalReading {
    bool valid = false;  ///< both notes are known (note values above 0)
    float from = 0, to = 0;
    double semitones = 0;  ///< to − from
    double cents = 0;      ///< deviation from the nominal (tempered) interval
    bool up = false;       ///< the interval rises (false for a unison, which goes neither way)
    bool unison = false;   ///< the same note again (a unison, to the nearest semitone)
    bool inTune = false;
    QString text;       ///< "+P5", "-m3", ...; a unison is "P1", with no direction
    QString centsText;  ///< "%+4d ¢"
};
/// `previous` and `latest` may be null when they can't be read (treated as notes of value 0).
IntervalReading readInterval(const QuilAudio::NoteHistoryEntry* previous, const QuilAudio::NoteHistoryEntry* latest,
                             const NoteReadingSettings& settings, const QuilAudio::QuilUtility* temperament);

/// What the note read-outs show of one detector state.
struct NoteReading {
    bool hasNote = false;
    bool steady = false;
    bool tenths = false;    ///< the cents texts show tenths (the setting the reading was made with)
    bool sounding = false;  ///< a note and partials in the latest frame; the read-out is live, else dimmed
    int note = 0;           ///< the named note (after the display transposition)
    QString name;           ///< without accidental
    QString accidental;     ///< "♯", "♭" or ""
    int octave = 0;
    double cents = 0;  ///< offset from the (tempered) nearest note, by the family's statistic
    double hz = 0;     ///< frequency of the slow statistic
    bool hasEqualCents = false;
    double equalCents = 0;  ///< offset from equal temperament, with another temperament in use
    bool inTune = false;
    bool withinSmile = false;
    bool beyondRange = false;
    double onsetCents = 0;
    double consistency = 0;  ///< 0..1
    double timbreConsistency = 0;
    double stableNote = 0;    ///< the slow statistic less the display transposition
    double wheelDegrees = 0;  ///< pointer of the tone wheel: 30° a semitone, 12 o'clock = pitch class 0
};

/// Reads one detector state. `temperament` may be null (equal temperament).
NoteReading readNote(const QuilAudio::TunerState& state, const NoteReadingSettings& settings,
                     const QuilAudio::QuilUtility* temperament);

/// The detector's input level at full scale.
inline constexpr float kLevelFullScale = 32768.0f;

/// What the displays get as the level of `detectorLevel`: a share of full scale, 0 to 1, or, when measuring on the
/// logarithmic waveform scale, that scale's position (`waveform_log_factor` dB a decade above −100 dB).
float displayMagnitude(float detectorLevel, const OVConfig& config);

/// Texts of the read-outs; numbers never depend on the locale.
QString centsText(double cents, bool tenths);          ///< "%+5.1f" or "%+4d"
QString equalCentsText(double cents, bool tenths);     ///< the same and the "¢ET" unit
QString frequencyText(double hz);                      ///< "%5.1f Hz"
QString levelText(float level, bool measurementMode);  ///< decibels above −100 (−102 when measuring)
QString octaveText(int note);                          ///< note / 12 − 1
/// Duration of a tuning group in whole seconds, "%2d sec".
QString groupSecondsText(double seconds);

}  // namespace ov::ui
