#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Snapshot.h"
#include "quilaudio/theory/PitchTemperament.h"
#include "quilaudio/theory/StringTuning.h"

namespace QuilAudio {

/// Note-naming conventions (the stored `notation_type`). Codes 3, 9 and 12 are not used.
enum NotationType : int {
    kNotationEnglish = 0,
    kNotationEnglishSharp = 1,
    kNotationEnglishFlat = 2,
    kNotationFixedDoSharp = 4,
    kNotationFixedDoFlat = 5,
    kNotationMoveableDo = 6,
    kNotationMoveableDoAsc = 7,
    kNotationMoveableDoDesc = 8,
    kNotationFrenchSharp = 10,
    kNotationFrenchFlat = 11,
    kNotationNorthernIs = 13,
    kNotationNorthernEs = 14,
    kNotationCarnatic = 15,
    kNotationHindustani = 16,
    kNotationJapanese1 = 17,
    kNotationJapanese1Sharp = 18,
    kNotationJapanese1Flat = 19,
    kNotationJapanese2 = 20,
    kNotationJapanese2Sharp = 21,
    kNotationJapanese2Flat = 22,
    kNotationChinese = 23,
};

/// Accidental overrides of the naming calls: the convention's own spelling, the flat forms, the sharp forms.
/// In the English conventions the flat forms spell the twelve classes as in the flattest keys (E as F-flat, B as
/// C-flat) and the sharp forms as in the sharpest (C as B-sharp, F as E-sharp); callers that want plain names
/// for the white keys pass 0 for them.
enum AccidentalOverride : int { kOverrideNone = 0, kOverrideFlat = 1, kOverrideSharp = 2 };

/// The note-, interval- and tuning-naming helper, and the temperament catalogue.
///
/// Naming is process-wide: the convention set by setNotationType() applies to every later call, from any thread.
/// Texts are the English keys of the localisation table; the interface translates them where it shows them.
///
/// The temperament catalogue (factory and user temperaments, the current selection) belongs to the main thread;
/// applyTemperament() reads a snapshot of the current temperament and may be called from any thread, the
/// detector's analysis thread included.
class QuilUtility {
public:
    QuilUtility();

    // ---- Note naming (static; any thread) ----

    /// No check of the value: an unknown convention names notes in English.
    static void setNotationType(int type);
    static int getNotationType();
    /// "English", "English (♯)", ... ; "" for 3, 9, 12 and codes outside 0..23.
    static std::string getNotationNameForType(int type);
    /// kOverrideSharp for the conventions marked (♯), kOverrideFlat for those marked (♭), else kOverrideNone.
    static int getNotationAccidentalOverride();

    /// Name with octave (note / 12 - 1, so 60 is in octave 4), "%s%d", or "%s-%d" in the Indian conventions.
    /// An enharmonic spelling across the octave line is numbered by its letter: 60 spelt with sharps is "B♯3".
    /// `withNatural` appends "♮" to names without an accidental.
    static std::string getNoteName(int note, int accidentalOverride = kOverrideNone, bool withNatural = false);
    static std::string getNoteNameWithNotation(int note, int notationType);
    /// Pitch-class name (note folded into 0..11) in the current convention; without the accidental the name is
    /// cut before its first "♯" or "♭".
    static std::string getNoteNameOnly(int note, bool withAccidental, int accidentalOverride = kOverrideNone);
    static std::string getNoteNameOnlyWithNotation(int note, bool withAccidental, int accidentalOverride,
                                                   int notationType);
    /// The English name whatever the convention: override 1 flats, 2 sharps, else C, D♭, D, E♭, E, F, F♯, G, A♭,
    /// A, B♭, B.
    static std::string getNoteNameOnlyCommon(int note, bool withAccidental, int accidentalOverride = kOverrideNone);
    /// The "♯" or "♭" of the note's name in the current convention, or "".
    static std::string getAccidental(int note);
    /// The shruti (drone pitch) name of a pitch class: the harmonium names in the Hindustani convention, the
    /// kattai numbers in every other.
    static std::string getShrutiName(int pitchClass);

    // ---- Intervals (static; any thread) ----

    /// "U", "m2", ..., "M7", "8ve" for |semitones| 0..12, else the absolute number.
    static std::string getShortAbsoluteIntervalNameForInterval(int semitones);
    /// "U", "m2 (½)", "M2 (1)", ..., "M7 (5½)", "8ve" for |semitones| 0..12, else the absolute number.
    static std::string getLongAbsoluteIntervalNameForInterval(int semitones);
    /// "+½", "+1", ... "+5½", "+8ve" and their negatives for 1..12 semitones either way, "%+d" beyond, "" for 0.
    static std::string getStepIntervalNameForInterval(int semitones);

    /// Writes the colour of a timbre into rgb[0..2] (rgb[3], alpha, untouched): min(timbre / limit, 1) blends
    /// from a clear blue (pure tone) to a warm orange (rich in partials); a negative timbre gives grey 0.4; a
    /// timbre of 0 (or a limit that is not above 0) leaves the colour as it is.
    static void getColorForTimbre(float timbre, double* rgb, float limit);

    // ---- Temperaments ----

    /// Names of the factory and the user temperaments, in catalogue order. Main thread.
    std::vector<std::string> getTemperaments() const;
    std::vector<std::string> getUserTemperaments() const;
    /// The temperament of that name, or null. Valid until the catalogue changes. Main thread.
    const PitchTemperament* getUserTemperament(std::string_view name) const;
    const PitchTemperament* getDefaultTemperament(std::string_view name) const;
    const std::vector<PitchTemperament>& userTemperaments() const { return m_user; }

    /// Makes the temperament of that name current, user temperaments searched first. False and nothing changed
    /// when no temperament has that name. Main thread.
    bool setTemperament(std::string_view name);
    /// Full and short name of the current temperament; "" when none is current. Main thread.
    std::string getTemperament() const;
    std::string getTemperamentShortName() const;
    /// The current temperament's fixed anchor pitch class, or -1 when it follows the key or none is current.
    int getTemperamentDefaultAnchor() const;

    /// The note moved to the current temperament: round(note) + the interval for (round(note) - round(root))
    /// folded into 0..11; `note` unchanged when no temperament is current. Any thread.
    float applyTemperament(float note, float root) const;

    /// Adds a user temperament that follows the key, replacing one of the same name in place. Offsets in
    /// semitones; missing entries are 0 and entries past twelve are ignored. Main thread.
    void addUserTemperament(std::string name, std::string shortname, const std::vector<float>& intervals);
    /// Removes the first user temperament of that name; false when there is none. The selection is not changed
    /// (it keeps naming a temperament that may no longer exist until the next setTemperament()). Main thread.
    bool removeUserTemperament(std::string_view name);
    /// Removes the user temperaments at those positions, the highest first; positions out of range are skipped.
    void removeUserTemperaments(std::vector<int> positions);

    /// Reads user temperaments from a property list or a JSON document {"temperaments": [{"name", "shortname",
    /// "intervals": [12 numbers]}]}. Without `append` they replace the user list, with it they are added and a
    /// name already taken gets " (2)", " (3)", ... A file that can't be read or that holds anything malformed is
    /// refused whole: false, `error` says why, and the catalogue is unchanged. Main thread.
    bool loadUserTemperaments(const std::filesystem::path& path, bool append, std::string* error = nullptr);
    /// The reading half of loadUserTemperaments(), for text already read: false, with `error`, for anything
    /// malformed, and `read` unchanged. Any thread.
    static bool parseUserTemperaments(std::string_view text, std::vector<PitchTemperament>& read,
                                      std::string* error = nullptr);
    /// The adding half: the temperaments replace the user list, or with `append` join it under free names.
    /// Main thread.
    void addUserTemperaments(std::vector<PitchTemperament> read, bool append);
    /// Writes the user temperaments as an XML property list of the same form, atomically. Main thread.
    bool storeUserTemperaments(const std::filesystem::path& path, std::string* error = nullptr) const;
    /// Writes the user temperaments at those positions (out of range skipped) as pretty-printed JSON of the
    /// same form, atomically. False when no position was valid or writing failed. Main thread.
    bool exportUserTemperaments(const std::vector<int>& positions, const std::filesystem::path& path,
                                std::string* error = nullptr) const;

    // ---- String tunings (the factory catalogue; any thread) ----

    static std::vector<std::string> getStringTuningGroups();
    static std::vector<std::string> getStringTuningCategories();
    static int getNumItemsInStringTuningGroup(int group);
    /// Null when either index is out of range.
    static const StringTuning* getStringTuningByGroup(int group, int item);

private:
    struct Current {
        bool active = false;
        int anchor = -1;
        float intervals[12] = {};
    };

    const PitchTemperament* findCurrent() const;
    void publishCurrent();

    std::vector<PitchTemperament> m_user;
    // The selection by name and kind, so that edits of the user list don't move it to another temperament.
    std::string m_currentName;
    bool m_currentIsUser = false;
    bool m_hasCurrent = false;
    PitchTemperament m_current;
    ov::Snapshot<Current> m_published;
};

/// "+" or "-" by the direction of the rounded distance (halves to even), then the name of its size modulo 12:
/// "P1", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7". Any thread.
std::string intervalText(float from, float to);

/// The root of a major or minor triad or a seventh chord (dominant, major, minor, half-diminished) in any
/// inversion, from three or four held notes (pitch classes may repeat: C E G C is a triad). The root is placed at
/// or below the lowest note. False for every other set. Any thread.
bool detectChordRoot(const std::vector<int>& notes, int& root);

}  // namespace QuilAudio
