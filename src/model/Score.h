#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::score {

/// Time inside a score: 24 divisions a quarter note, 96 a 4/4 measure.
using Divisions = std::int32_t;
inline constexpr Divisions kDivisionsPerQuarter = 24;
inline constexpr Divisions kMeasureDivisions = 96;
/// The most measures a score is written out with, its passes together (some 400 pages): an exercise that reaches
/// further is refused rather than engraved for minutes into gigabytes.
inline constexpr int kMaxMeasures = 10000;

enum class ClefKind : std::int32_t { Treble = 1, Bass = 2, Alto = 3, Tenor = 4 };  // G2, F4, C3, C4
enum class NoteType { Whole, Half, Quarter, Eighth, Sixteenth, ThirtySecond };
enum class BeamMark { None, Begin, Continue, End };
enum class TupletMark { None, Start, Stop, StartStop };  // StartStop: a tuplet of one written piece
enum class Barline { Regular, LightLight, LightHeavy };

/// A written pitch: step 0 C … 6 B, alter in semitones (−2..2), octave 4 for the octave of middle C.
struct Pitch {
    int step = 0;
    int alter = 0;
    int octave = 4;
    /// Diatonic number: 7 × octave + step.
    int diatonic() const { return 7 * octave + step; }
    friend bool operator==(const Pitch&, const Pitch&) = default;
};

/// One note or rest of a measure, as the score file writes it. Beam and tuplet numbers are those of the file (the
/// beam number counts the groups of a measure from 1, the tuplet number is 101, 102, … within a measure); the
/// engraver reads the marks, not the numbers.
struct ScoreNote {
    std::optional<Pitch> pitch;  ///< none: a rest
    Divisions onset = 0;         ///< from the measure start
    Divisions duration = 0;      ///< the true length
    Divisions backup = 0;        ///< written before the note: how far the time goes back (overlapping events)
    NoteType type = NoteType::Quarter;
    bool dotted = false;
    bool chord = false;  ///< same onset as the note before
    bool tieStart = false;
    bool tieStop = false;
    bool cautionary = false;  ///< the file marks its accidental (every altered note with "show all accidentals")
    int tupletActual = 0;     ///< 0: no tuplet; 3 or 6
    int tupletNormal = 0;     ///< 2 or 4
    TupletMark tuplet = TupletMark::None;
    int tupletNumber = 0;
    BeamMark beam = BeamMark::None;
    int beamNumber = 0;
    bool slurStart = false;
    bool slurStop = false;
    /// Where it sounds: quarters from the start of the exercise as it plays (repetition × its length + the onset
    /// within the repetition), so that a followed position finds it even where the print and the play differ.
    double playOnset = 0.0;

    bool isRest() const { return !pitch.has_value(); }
    friend bool operator==(const ScoreNote&, const ScoreNote&) = default;
};

struct KeySignature {
    int fifths = 0;             ///< sharps positive, flats negative
    std::optional<int> cancel;  ///< the fifths in force before, when the key changes here
    friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

struct ScoreMeasure {
    int number = 1;
    int repetition = 0;             ///< which pass of the exercise it belongs to (0 = the first)
    bool startsRepetition = false;  ///< its attributes open a pass (divisions, key, staves)
    std::optional<KeySignature> key;
    bool timeSignature = false;  ///< 4/4 written here
    std::optional<ClefKind> clef;
    std::vector<ScoreNote> notes;  ///< file order
    Barline right = Barline::Regular;
    friend bool operator==(const ScoreMeasure&, const ScoreMeasure&) = default;
};

/// An exercise as written music: one part on one staff in 4/4. A plain value (no Qt), built on any thread.
struct Score {
    std::string title;  ///< the part name
    std::vector<ScoreMeasure> measures;
    double repetitionQuarters = 0.0;  ///< how long one pass plays, in quarters
    bool tooLong = false;             ///< the exercise needs more than kMaxMeasures: no measures were made

    bool hasNotes() const {
        for (const auto& m : measures)
            if (!m.notes.empty()) return true;
        return false;
    }
    friend bool operator==(const Score&, const Score&) = default;
};

}  // namespace ov::score
