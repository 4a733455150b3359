#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QuilAudio {

/// A position on a drone-sequence timeline. In bar mode (`pos_mode` 0) a bar and a beat within it; in absolute
/// mode (`pos_mode` 1) the bar is 0 and the beat counts from the start. Ordered by bar, then beat.
struct DroneNotePos {
    std::int32_t bar = 0;
    double beat = 0.0;

    /// The beat counted from the start of the sequence.
    double absoluteBeat(double beatsPerBar) const noexcept { return beat + bar * beatsPerBar; }

    friend bool operator==(const DroneNotePos&, const DroneNotePos&) = default;
    friend std::partial_ordering operator<=>(const DroneNotePos&, const DroneNotePos&) = default;
};

/// One note or fermata of a sequence. Several events at one position form a chord.
struct DroneNote {
    float note = -1.0f;         ///< MIDI note number; below 0 for a rest
    double lenBeat = 1.0;       ///< length: beats ...
    std::int32_t lenBar = 0;    ///< ... plus whole bars
    float velocity = -1.0f;     ///< start velocity 0..1, −1 when unset (the dynamics marks then decide)
    float midVelocity = -1.0f;  ///< velocity at the middle of the note, −1 when unset
    float endVelocity = -1.0f;  ///< velocity at the end of the note, −1 when unset
    bool muted = false;
    bool fermata = false;  ///< a sustained note held across the events under it

    /// Length in beats for a given bar length.
    double lengthBeats(double beatsPerBar) const noexcept { return lenBeat + beatsPerBar * lenBar; }
    bool isRest() const noexcept { return note < 0.0f; }

    friend bool operator==(const DroneNote&, const DroneNote&) = default;
};

/// What a key change does to the custom temperament.
enum class TemperamentOverride : std::int32_t { None = 0, EqualTemperament = 1, CustomTemperament = 2 };

/// A key change (stored as `key`, `sharp`, `minor`, `temp_over`).
struct DroneKey {
    std::int32_t key = 0;  ///< pitch class, C = 0 (not reduced to 0..11 by the key editor)
    bool sharp = false;    ///< spell with sharps
    bool minor = false;
    std::int32_t temp_over = 0;  ///< a TemperamentOverride code

    TemperamentOverride temperamentOverride() const noexcept {
        return temp_over == 1   ? TemperamentOverride::EqualTemperament
               : temp_over == 2 ? TemperamentOverride::CustomTemperament
                                : TemperamentOverride::None;
    }
    friend bool operator==(const DroneKey&, const DroneKey&) = default;
};

/// A dynamics mark: the level moves from `value` to `endvalue` over `duration` beats, then holds.
struct DroneDynamics {
    double value = 1.0;
    double endvalue = 1.0;
    double duration = 0.0;
    friend bool operator==(const DroneDynamics&, const DroneDynamics&) = default;
};

/// The scale that transposition by scale steps walks through: its name and its degrees in cents
/// above the root, ascending, the last entry being the octave (normally 1200).
struct DroneScale {
    std::string name;
    std::vector<double> cents;
    friend bool operator==(const DroneScale&, const DroneScale&) = default;
};

/// Which events an edit operation works on.
enum DroneEventKind : int { kDroneNotes = 1, kDroneFermatas = 2, kDroneAllEvents = 3 };

/// Position modes of a sequence (stored as `pos_mode`).
enum class DronePositionMode : std::int32_t { Bars = 0, Absolute = 1 };

/// The timeline of an exercise: notes, fermatas, key changes and dynamics, with how it repeats and transposes.
/// A plain value: edited on the main thread, copied into the sequencer for playback.
class DroneSequence {
public:
    using EventMap = std::multimap<DroneNotePos, DroneNote>;

    // Stored with the exercise.
    EventMap events;
    std::map<DroneNotePos, DroneKey> keys;
    std::map<DroneNotePos, DroneDynamics> dynamics;
    DroneScale scale;
    std::int32_t pos_mode = 0;  ///< a DronePositionMode code
    bool repeat_forever = false;
    std::int32_t repeat_count = 1;
    std::int32_t auto_trans_mode = 0;   ///< 0 off, 1 fixed interval, 2 scale steps, 3 circle of fifths
    std::int32_t auto_trans_value = 0;  ///< mode 1: semitones; modes 2 and 3: direction (sign)
    std::int32_t auto_trans_octlimit = 1;
    std::int32_t auto_trans_countlimit = 0;
    std::int32_t auto_trans_repeat = 1;
    bool auto_trans_lock_key = false;
    bool auto_trans_ignore_fermata = false;

    // Not stored.
    double fixed_length = 0.0;  ///< length in beats; 0 = the length follows the notes

    bool isAbsolute() const noexcept { return pos_mode == 1; }

    /// The position of the first event of a masked kind whose span contains `beat` (absolute beats), with the
    /// event copied to `out`; (−1, −1.0) when there is none.
    DroneNotePos findEventAt(double beatsPerBar, DroneNote* out, int kindMask, double beat) const;
    /// The position just after the last note event (fermatas skipped); (0, 0) without notes.
    DroneNotePos getNotesEnd(double beatsPerBar) const;
    /// Length in beats from the last note event (fermatas skipped), and the bar count through `bars`.
    double getLength(double beatsPerBar, std::int32_t* bars = nullptr) const;
    /// Lowest and highest note among events with a note of 0 or more; (1000, −1) when every event is a
    /// rest; (0, 0) for an empty sequence.
    void getNoteRange(float& low, float& high) const;
    int countFermatas() const;

    void addEvent(const DroneNotePos& pos, const DroneNote& note, double beatsPerBar, bool shift, bool skipDuplicates);
    /// Removes the last event of a masked kind; its length in beats, 0 when nothing was removed.
    double removeLastEvent(double beatsPerBar, int kindMask);
    /// Removes the event ending at or containing `beat`, or closes the gap before it (returns the gap negated).
    double removeEventAt(double beatsPerBar, bool alwaysShift, bool closeGaps, int kindMask, double beat);
    /// Removes or marks as rests the events in [start, end); true when later events moved.
    bool removeRange(double beatsPerBar, bool shift, bool markRests, bool shiftIfClear, bool keep, int kindMask,
                     double start, double end);
    void setPositionMode(std::int32_t mode, double beatsPerBar);

    bool getKeyAt(const DroneNotePos& pos, double beatsPerBar, DroneKey& key) const;
    void setKeyAt(const DroneNotePos& pos, double beatsPerBar, const DroneKey& key);
    bool getDynamicsAt(const DroneNotePos& pos, double beatsPerBar, DroneDynamics& dyn) const;
    void setDynamicsAt(const DroneNotePos& pos, double beatsPerBar, const DroneDynamics& dyn);
    /// Moves the notes that start in [start, end) by `semitones` (a note that would leave 0..127 is kept in it by
    /// octaves), and with `moveKeys` the key changes there too.
    void transposeRange(double beatsPerBar, bool moveKeys, double start, double end, int semitones);
    /// Semitones by which repeat `repeat` (0 = the first pass) is transposed.
    float getRepeatTranspose(int repeat) const;
    /// The passes after which getRepeatTranspose comes round to the first pass's transposition (1 without
    /// automatic transposition): how many times an exercise plays before it has visited every key.
    int repeatCycle() const;

    /// A position in this sequence's mode for an absolute beat.
    DroneNotePos positionFor(double absoluteBeat, double beatsPerBar) const;

    friend bool operator==(const DroneSequence&, const DroneSequence&) = default;

private:
    int fixedStepCycle() const;
    std::vector<double> scaleSteps() const;
    int scaleStepCycle(int degrees) const;
};

}  // namespace QuilAudio
