#include <gtest/gtest.h>

#include <vector>

#include "model/ExerciseEdits.h"
#include "model/MetroPreset.h"

namespace ov {
namespace {

using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

DroneSequence notes(const std::vector<float>& pitches, int key) {
    DroneSequence s;
    s.pos_mode = 1;
    for (std::size_t i = 0; i < pitches.size(); ++i)
        s.events.emplace(DroneNotePos{0, double(i)}, DroneNote{pitches[i], 1.0});
    s.keys[{0, 0.0}] = DroneKey{key, false, false, 0};
    return s;
}

std::vector<float> pitchesOf(const DroneSequence& s) {
    std::vector<float> out;
    for (const auto& [pos, n] : s.events)
        out.push_back(n.note);
    return out;
}

TEST(ExerciseEdits, BeatsPerBarComeFromTheExercisesOwnMeter) {
    MetroPreset sixEight(Meter(301), Subdivision(104));
    EXPECT_EQ(exerciseBeatsPerBar(&sixEight, 202), 6.0);
    EXPECT_EQ(exerciseBeatsPerBar(nullptr, 202), 3.0);
    EXPECT_EQ(sequenceBeatsPerBar(0), 4.0);  // a code without beats never divides by 0
    EXPECT_EQ(sequenceBeatsPerBar(-5), 4.0);
}

TEST(ExerciseEdits, TheSelectionOrTheWholeSequence) {
    DroneSequence s = notes({60, 62, 64, 65, 67}, 0);
    const auto span = [&](DroneNotePos a, DroneNotePos b) {
        const BeatSpan r = editSpan(s, a, b, 3.0);
        return std::pair{r.start, r.end};
    };
    EXPECT_EQ(span({0, 1.0}, {1, 0.5}), (std::pair{1.0, 3.5}));
    EXPECT_EQ(span({0, 1.0}, {0, 1.0}), (std::pair{0.0, 5.0}));  // start = end: no selection
    EXPECT_EQ(span({-1, -1.0}, {0, 2.0}), (std::pair{0.0, 5.0}));
    s.fixed_length = 8.0;
    EXPECT_EQ(span({-1, -1.0}, {-1, -1.0}), (std::pair{0.0, 8.0}));
}

TEST(ExerciseEdits, ToAKeyCountsKeysAsPitchClasses) {
    struct Case {
        int storedKey, note;
        float transposeNote;
        int semitones;
    };
    const Case cases[] = {
        {0, 2, 0.0f, 2},     // C to D
        {60, 2, 0.0f, 2},    // a key stored as the note C4 is still C: not five octaves down
        {11, 0, 0.0f, -11},  // B to C goes down, as the key's own number says
        {-3, 9, 0.0f, 0},    // A stored below 0
        {0, 0, -2.0f, -2},   // written C for a B flat instrument sounds B flat
    };
    for (const Case& c : cases) {
        const DroneSequence s = notes({60, 62}, c.storedKey);
        EXPECT_EQ(semitonesToKey(s, editSpan(s, {-1, -1}, {-1, -1}, 4.0), c.note, c.transposeNote, 4.0), c.semitones)
            << c.storedKey << " to " << c.note;
    }
}

TEST(ExerciseEdits, TransposedNotesStayInTheMidiRangeAndKeysFollowUnlessLocked) {
    DroneSequence s = notes({5, 60, 126}, 60);
    s.events.emplace(DroneNotePos{0, 3.0}, DroneNote{-1.0f, 1.0});  // a rest stays a rest
    transposeNotes(s, {0.0, 4.0}, -7, 4.0);
    EXPECT_EQ(pitchesOf(s), (std::vector<float>{10, 53, 119, -1}));
    EXPECT_EQ(s.keys.begin()->second.key, 5);
    transposeNotes(s, {0.0, 4.0}, 9, 4.0);
    EXPECT_EQ(pitchesOf(s), (std::vector<float>{19, 62, 116, -1}));  // 128 is one octave down
    s.auto_trans_lock_key = true;
    transposeNotes(s, {1.0, 2.0}, 2, 4.0);
    EXPECT_EQ(pitchesOf(s), (std::vector<float>{19, 64, 116, -1}));
    EXPECT_EQ(s.keys.begin()->second.key, 2);
}

}  // namespace
}  // namespace ov
