#pragma once

#include <cstdint>
#include <string>

#include "model/Score.h"
#include "quilaudio/drone/DroneSequence.h"

namespace QuilAudio {
class ScaleManager;
}

namespace ov {

struct DroneSequencePreset;
struct OVSettings;

/// How an exercise is written as a score, filled by the caller for each conversion.
struct MusicXMLConversionOptions {
    std::int32_t barLength = 1;       ///< beats per bar that turn a (bar, beat) position into beats
    bool writeTimeSignature = true;   ///< 4/4 in the first measure
    float durationScale = 1.0f;       ///< factor on every position and length
    std::int32_t repeats = 1;         ///< passes written one after another
    std::string title;                ///< the part name
    bool showAllAccidentals = false;  ///< every altered note gets a cautionary accidental
    std::int32_t clefType = 0;        ///< 0 automatic (by the mean of the range), 1 treble, 2 bass, 3 alto, 4 tenor
    bool slurAll = false;             ///< slur the runs of notes
    std::int32_t transposition = 0;   ///< semitones; written pitch = sounding pitch − transposition

    /// The options both score screens use: the settings' accidentals, clef, slurs and transposition (with
    /// "Moveable Do Solfège" the key centre is written as C).
    static MusicXMLConversionOptions fromSettings(const OVSettings& settings, float durationScale, int repeats,
                                                  std::string title);
};

/// What an engraving works on: a copy of the exercise's sequence, prepared on the main thread (a scale by steps gets
/// its scale from the library) so that the engraving thread reads nothing that the main thread may rebuild.
struct ScoreSource {
    QuilAudio::DroneSequence sequence;
    std::int32_t rootKey = 0;

    /// Main thread: copies the exercise; with transposition by scale steps and no steps, the scale named (or
    /// "Major") comes from `scales` when one is given.
    static ScoreSource fromExercise(const DroneSequencePreset& exercise, const QuilAudio::ScaleManager* scales);
};

/// Turns an exercise into written music: 4/4 with 24 divisions a quarter, one part on one staff, the passes one after
/// another as the automatic transposition moves them, with measures, keys, clefs, note values, ties, beams, tuplets
/// and slurs worked out here. Any thread; no state.
///
/// Every note is cut at every bar line it crosses, the pieces tied (a middle piece both ways); a length that no
/// single note value writes becomes tied values; the time between events is filled with rests, and so is the rest
/// of the last bar of each pass.
class MusicXMLConversion {
public:
    virtual ~MusicXMLConversion() = default;

    static score::Score convertToScore(const ScoreSource& source, const MusicXMLConversionOptions& options);
    /// The score as a MusicXML 2.0 partwise document (UTF-8).
    static std::string convertDroneSequence(const ScoreSource& source, const MusicXMLConversionOptions& options);

    /// The key signature of a key (0 = C, taken mod 12; a negative remainder gives 0) as a count of fifths.
    static int fifthsForKey(int key, bool minor);
    /// How black keys are spelled in a key: +1 sharps, −1 flats, 0 sharps in C major and A minor. Follows the
    /// sign of the key signature.
    static int spellingDirection(int fifths);

    struct Spelling {
        int pitchClass = 0;  ///< of the white key written: 0, 2, 4, 5, 7, 9 or 11
        int alter = 0;       ///< −1, 0 or +1
        friend bool operator==(const Spelling&, const Spelling&) = default;
    };
    /// The written white key and alteration of a sounding pitch in a key (E♯ in F♯ major, C♭ in G♭ major …).
    static Spelling spellPitch(int pitch, int key, int direction, bool minor);
};

}  // namespace ov
