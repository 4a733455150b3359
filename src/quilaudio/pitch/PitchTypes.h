#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quilaudio/pitch/RunCumulantor.h"

namespace QuilAudio {

/// Harmonic partials the detector measures per frame.
inline constexpr int kMaxPartials = 16;

/// The detector's range (Hz) unless set otherwise: C1 to a little above C8.
inline constexpr double kDefaultLowestPitch = 32.703;
inline constexpr double kDefaultHighestPitch = 4400.0;

/// One harmonic partial of an analysed frame.
struct Partial {
    int harmonic = 0;        ///< 1 = fundamental
    double frequency = 0.0;  ///< Hz
    float power = 0.0f;      ///< peak power, same scale as the spectrum
};

/// One detected note, as kept in the note history.
struct NoteHistoryEntry {
    float startNote = 0.0f;    ///< note number measured over the note's onset
    float note = 0.0f;         ///< latest mean note number, updated while the note sounds
    float startTimbre = 0.0f;  ///< mean timbre over the onset
    float timbre = 0.0f;       ///< latest timbre
    float peakLevel = 0.0f;    ///< highest input level during the note (detector level units)
    double startSample = 0.0;  ///< position of the note's start in analysed input samples; unique per note
};

/// One step of a pitch track.
struct PitchTrackEntry {
    float pitch = 0.0f;    ///< note number, 0 = no pitch
    float timbre = -1.0f;  ///< negative when none is known
    float level = 0.0f;    ///< input level of the step
    float reserved = 0.0f;
    double time = 0.0;  ///< seconds at the end of the step's frame (track time base)
};

/// One note of a finished tuning group.
struct TuneNoteStats {
    std::int32_t note = 0;        ///< rounded note number
    float meanOffset = 0.0f;      ///< cents from the target note
    float meanAbsOffset = 0.0f;   ///< cents
    float duration = 0.0f;        ///< seconds
    float stdDevOffset = 0.0f;    ///< cents
    double firstTimestamp = 0.0;  ///< seconds since 1970
    float inTuneRatio = 0.0f;
    float outTuneRatio = 0.0f;
    float farOutTuneRatio = 0.0f;
    std::int32_t count = 1;
    std::int32_t sharpCount = 0;  ///< filled by the statistics store
    std::int32_t flatCount = 0;
    float sharpOffset = 0.0f;
    float flatOffset = 0.0f;
};

/// The record of one finished tuning group.
struct TuneGroupStats {
    double timestamp = 0.0;       ///< start, seconds since 1970
    float duration = 0.0f;        ///< seconds from the first to the last pitch
    float activeDuration = 0.0f;  ///< seconds with pitch
    float inTuneRatio = 0.0f;
    float outTuneRatio = 0.0f;
    float farOutTuneRatio = 0.0f;
    std::int32_t mode = 0;
    std::int32_t range = 0;
    float gapThreshold = 1.5f;  ///< seconds without pitch that closed the group
    std::string temperament;
    std::int32_t rootKey = 0;
    std::int32_t transpose = 0;
    std::int32_t outputType = 0;
    std::vector<TuneNoteStats> notes;
};

/// Receives finished tuning groups. Called on the detector's analysis thread (or, unthreaded, on the thread
/// that feeds it); everything the record needs is in it.
class PitchStatsHandler {
public:
    virtual ~PitchStatsHandler() = default;
    /// The handler may change or move from the record; the detector discards it afterwards.
    virtual void handleTuneGroup(TuneGroupStats& group) = 0;
};

/// What the application knows about the tuning context and the detector can't: copied into every group.
struct TuneGroupContext {
    std::int32_t mode = 0;
    std::int32_t range = 0;
    std::int32_t rootKey = 0;
    std::int32_t transpose = 0;
    std::int32_t outputType = 0;
    char temperament[64] = {};  ///< name, cut to fit; empty for equal temperament
};

}  // namespace QuilAudio
