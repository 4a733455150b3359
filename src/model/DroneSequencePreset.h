#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigEnums.h"
#include "model/StableList.h"
#include "model/Tempo.h"
#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/theory/ScaleInfo.h"

namespace ov {

class XmlNode;

/// The settings of an exercise that its builders read (stored in the exercise's `AutoScale` element).
struct AutoScaleSettings {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/AutoScale.inc"
#undef OV_FIELD
    /// The scale named by `scale_name`, kept with the exercise so that it plays the same without the library.
    QuilAudio::ScaleInfo scale;
    std::vector<std::int32_t> HarmonicSeriesList;       ///< partial indexes
    std::vector<std::int32_t> HarmonicSeriesStartKeys;  ///< start notes
    std::vector<std::int32_t> NoteLengthList;           ///< note-length codes, one per note of the pattern

    friend bool operator==(const AutoScaleSettings&, const AutoScaleSettings&) = default;
};

/// One note or rest of a note-length pattern, in beats.
struct PatternNote {
    double beats = 1.0;
    bool rest = false;
    friend bool operator==(const PatternNote&, const PatternNote&) = default;
};

/// One exercise: a drone-sequence timeline with its drones and builder settings. A value type; main thread.
struct DroneSequencePreset {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/DroneSequencePreset.inc"
#undef OV_FIELD
    std::vector<std::int32_t> DroneIntervalList;  ///< drone intervals in semitones from the root
    AutoScaleSettings autoScale;
    QuilAudio::DroneSequence sequence;

    // Run-time, not stored.
    bool modified = false;
    bool generated_from_settings = false;
    double length_beats = 0.0;  ///< the owning preset's total beats (MetroPreset::updateTotals)
    std::set<std::int32_t> marked_bars;

    /// The name, or "Exercise" when it is empty.
    std::string displayName() const;

    /// The notes of a note-length code: 0..6 one note of 4, 2, 1, 1/2, 1/3, 1/4 or 1/6 beats; a subdivision code
    /// its rhythm on a quarter-note beat (a note lasts until the next note or rest); nothing for another code.
    static std::vector<PatternNote> noteLengthPattern(int code);

    /// The exercise builders: each rewrites the embedded sequence's notes, rests, drones, key changes and scale
    /// from the exercise's settings (its automatic transposition is kept) and touches nothing else. `loop` is the
    /// set list's loop switch, `longest` the longest note code (see ExerciseBuilder.h), whose note is one unit.
    /// Building twice gives the same sequence.
    void buildScaleExercise(bool loop, int longest);
    void buildIntervalExercise(bool loop, int longest);
    void buildHarmonicSeriesExercise(bool loop, int longest);

    /// Writes the exercise as a document with the root "DroneSequencePreset" (the exported-exercise format).
    /// False for an empty path or a failed write.
    bool saveToFile(const std::filesystem::path& path) const;
    /// Reads a document with the root "DroneSequencePreset"; false, with the exercise unchanged, otherwise.
    bool loadFromFile(const std::filesystem::path& path);
    bool loadFromText(std::string_view xml);
    std::string toText() const;

    /// The exercise as the child element `elementName` of `parent`, and back. Reading starts from a default
    /// exercise; values that can't be accepted are mended (see docs/file-formats.md).
    void writeXml(XmlNode& parent, const char* elementName = "DroneSequencePreset") const;
    static DroneSequencePreset fromXml(const XmlNode& node);

    /// Compares what is stored (run-time members are ignored).
    bool sameStoredValues(const DroneSequencePreset& other) const;
};

/// A group of exercises. Exercises keep their addresses while others are added or removed.
struct DroneSequencePresetGroup {
    std::string name;
    std::string _id, _collid, _ownerid, _ownername;
    std::int64_t _timestamp = 0;
    StableList<DroneSequencePreset> presets;
    /// Stands in for an index outside the list; a default exercise.
    DroneSequencePreset fallback;

    // Run-time, not stored.
    int current_index = -1;  ///< −1: no exercise of the group is current

    int count() const { return presets.count(); }
    /// The exercise at the index, or the fallback exercise for one outside the list.
    DroneSequencePreset& getPreset(int index);
    const DroneSequencePreset& getPreset(int index) const;
    void addPreset(const DroneSequencePreset& preset) { presets.append(preset); }
    void appendPresets(const DroneSequencePresetGroup& other);
    /// Inserts a copy before the index when it lies inside the list, else appends; returns where it stands.
    int insertPreset(int index, const DroneSequencePreset& preset);
    bool removePreset(int index);

    /// The exported-group format, root "DroneSequencePresetGroup". False for an empty path or a failed write.
    bool saveToFile(const std::filesystem::path& path) const;
    /// False, with the group unchanged, unless the file holds that root.
    bool loadFromFile(const std::filesystem::path& path);
    bool loadFromText(std::string_view xml);
    std::string toText() const;

    void writeXml(XmlNode& parent, const char* elementName = "DroneSequencePresetGroup") const;
    static DroneSequencePresetGroup fromXml(const XmlNode& node);
    bool sameStoredValues(const DroneSequencePresetGroup& other) const;
};

/// The note of partial `index` (0 = the fundamental) of the harmonic series on `baseNote`: the base note plus the
/// partial's distance in semitones; the base note itself for an index outside 0..15.
float harmonicPartialOffset(int index, float baseNote);

}  // namespace ov
