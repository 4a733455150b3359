#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quilaudio/pitch/PitchTypes.h"

namespace ov {

struct OVSettings;

/// Where the sound went while a group was played, as stored in the `output_type` columns.
enum class OutputType : std::int32_t { Other = 1, Headphones = 2, Bluetooth = 3 };

/// One note played through the tone generator.
struct ToneGenNote {
    std::int32_t note = 0;   ///< note number
    float duration = 0.0f;   ///< seconds
    double timestamp = 0.0;  ///< start, seconds since 1970
};

/// Which note list a tone-generator group came from.
enum class ToneGenSource : std::int32_t { Played = 0, External = 1, Automatic = 2 };

/// One group of notes played through the tone generator: a `tonegengroup_history` row and its notes.
struct ToneGenGroupStats {
    double timestamp = 0.0;  ///< earliest note, seconds since 1970; set by the store
    float duration = 0.0f;   ///< seconds from the earliest start to the latest end
    float gapThreshold = 1.5f;
    std::string instrument;      ///< set by the store
    std::string temperament;     ///< set by the store
    std::int32_t rootKey = 0;    ///< set by the store
    std::int32_t transpose = 0;  ///< set by the store
    double aRefHz = 440.0;
    std::int32_t mode = 0;        ///< a ToneGenSource
    std::int32_t outputType = 0;  ///< set by the store
    std::vector<ToneGenNote> notes;
};

/// One metronome run: a `met_history` row.
struct MetroRunStats {
    double timestamp = 0.0;  ///< start, seconds since 1970
    float duration = 0.0f;   ///< seconds
    double tempo = 0.0;      ///< beats per minute
    std::string meter;       ///< the meter's display text
    std::int32_t meterCode = 0;
    std::int32_t subdivCode = 0;
    bool autoAdvance = false;  ///< the run played a preset sequence
};

/// One practice session: a `sessions` row. A negative id inserts a new row; otherwise that row is updated.
struct SessionStatsInfo {
    double timestamp = 0.0;  ///< start, seconds since 1970
    double duration = 0.0;   ///< seconds
    double tunerPageDuration = 0.0;
    double soundPageDuration = 0.0;
    double analysisPageDuration = 0.0;
    double metroPageDuration = 0.0;
    std::int32_t recentPage = 0;
    std::int64_t id = -1;
};

/// One recording: a `recording_stats` row.
struct RecordingStats {
    double timestamp = 0.0;  ///< start, seconds since 1970
    double duration = 0.0;   ///< seconds
    std::int32_t mode = 0;   ///< 0 microphone, 1 instrument, 2 video
    /// The same take again, longer: its row (by start and mode) is updated, or made when it is not there.
    bool update = false;
};

/// Tuning groups over a time range. The carrier group holds summed durations and averaged ratios.
struct TuneGroupSummary {
    QuilAudio::TuneGroupStats group;
    std::int32_t count = 0;
    std::vector<std::int32_t> modes, ranges, outputTypes;  ///< distinct values
    double firstTime = 0.0;                                ///< earliest start; 0 when nothing matched
    double lastTime = 0.0;                                 ///< latest start + 1; 1 when nothing matched
};

/// Notes of the tuning groups over a time range, one entry a note number. Each entry averages the offsets, standard
/// deviations and ratios, sums the durations and fills the count, sharp and flat members.
struct NoteSummaryList {
    std::map<std::int32_t, QuilAudio::TuneNoteStats> byNote;
    std::vector<QuilAudio::TuneNoteStats> notes;  ///< ascending note number
    double firstTime = 0.0;
    double lastTime = 0.0;
};

/// Tone-generator groups over a time range. The carrier group holds the summed duration.
struct ToneGenSummary {
    ToneGenGroupStats group;
    std::int32_t count = 0;
    std::vector<std::string> instruments, temperaments;
    std::vector<std::int32_t> rootKeys, transposes, modes;
    std::vector<double> aRefs;
    std::vector<std::int32_t> outputTypes;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

/// Metronome runs that started in a time range.
struct MetStatsAggrResults {
    double totalDuration = 0.0;
    double averageDuration = 0.0;
    double averageTempo = 0.0;
    std::int32_t runCount = 0;
    /// Run time over the time of the sessions that contain the runs; -1 when no session contains one.
    double sessionShare = 0.0;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

/// Sessions that started in a time range. The carrier holds the summed duration and page durations.
struct SessionStatsAggrResults {
    SessionStatsInfo session;
    std::int32_t count = 0;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

/// Recordings that started in a time range.
struct RecStatsAggrResults {
    double totalDuration = 0.0;
    double averageDuration = 0.0;
    std::int32_t count = 0;
    double firstTime = 0.0;
    double lastTime = 0.0;
};

/// A timed practice event: a `timed_events` row. The store never reads or fills `tuneSummary`.
struct TimedEventInfo {
    std::int64_t id = -1;  ///< -1 for an event not yet stored
    double startTime = 0.0;
    double endTime = 0.0;
    std::string name;
    std::string description;
    double targetDuration = 0.0;  ///< seconds; 0 = open-ended
    std::string eventType;        ///< "manual" for events the application logs
    std::int32_t templateGroupId = -1;
    std::int32_t templateItemId = -1;
    TuneGroupSummary tuneSummary;
};

/// A run of consecutive practice days.
struct StreakInfo {
    double start = 0.0;  ///< seconds since 1970
    double end = 0.0;
    std::int32_t dayCount = 0;
};

/// What the store copies into every tuning and tone-generator group: the tuning set-up and outputs at the time.
/// The main thread publishes it whenever one of them changes; the analysis thread only reads the snapshot.
struct StatsContext {
    std::int32_t dampMode = 0;
    std::int32_t range = 0;  ///< skill range of the damp mode
    std::int32_t rootKey = 0;
    std::int32_t transpose = 0;
    OutputType outputType = OutputType::Other;
    char temperament[128] = "Equal";  ///< cut to fit at a character boundary
    char instrument[128] = {};        ///< the loaded patch's name, cut to fit
};

/// The tuning settings and outputs that a StatsContext is made from.
struct StatsContextSource {
    std::int32_t dampMode = 0;
    std::int32_t skillMode = 0;        ///< range for damp mode 0
    std::int32_t skillModeVoice = 0;   ///< range for damp mode 2
    std::int32_t skillModeString = 0;  ///< range for every other damp mode
    double keyNote = 0.0;
    std::int32_t transposeNote = 0;
    bool useCustomTemperament = false;
    std::string customTemperament;  ///< the current temperament's name; empty when there is none
    bool bluetoothOutput = false;
    bool headphones = false;
    std::string instrument;
};

/// The tuning settings of the configuration; the caller adds the temperament's name, the outputs and the patch.
StatsContextSource statsContextSource(const OVSettings& settings);

/// The context that stamps groups: the range of the damp mode, the key truncated toward zero, "Equal" unless a
/// custom temperament is in use, and the output (Bluetooth before headphones before anything else).
StatsContext makeStatsContext(const StatsContextSource& source);

}  // namespace ov
