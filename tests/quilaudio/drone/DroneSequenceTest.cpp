#include <gtest/gtest.h>

#include <vector>

#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/drone/DroneSequencer.h"

namespace QuilAudio {
namespace {

DroneNote note(float n, double len, bool fermata = false) {
    DroneNote d;
    d.note = n;
    d.lenBeat = len;
    d.fermata = fermata;
    return d;
}

// Three quarter notes in absolute mode: C, a chord of E and G, then A.
DroneSequence threeNotes() {
    DroneSequence s;
    s.pos_mode = 1;
    s.addEvent({0, 0.0}, note(60, 1), 4, false, false);
    s.addEvent({0, 1.0}, note(64, 1), 4, false, false);
    s.addEvent({0, 1.0}, note(67, 1), 4, false, false);
    s.addEvent({0, 2.0}, note(69, 1), 4, false, false);
    return s;
}

TEST(DroneSequence, LengthRangeAndLookup) {
    auto s = threeNotes();
    std::int32_t bars = -1;
    EXPECT_DOUBLE_EQ(s.getLength(4, &bars), 3.0);
    EXPECT_EQ(bars, 1);
    float lo = 0, hi = 0;
    s.getNoteRange(lo, hi);
    EXPECT_EQ(lo, 60.0f);
    EXPECT_EQ(hi, 69.0f);
    DroneNote found;
    EXPECT_EQ(s.findEventAt(4, &found, kDroneNotes, 1.5), (DroneNotePos{0, 1.0}));
    EXPECT_EQ(found.note, 64.0f);
    EXPECT_EQ(s.findEventAt(4, nullptr, kDroneFermatas, 1.5), (DroneNotePos{-1, -1.0}));
    DroneSequence empty;
    empty.getNoteRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_DOUBLE_EQ(empty.getLength(0, &bars), 0.0);  // a bar length of 0 is never divided by
}

// Deleting a selection marks rests first; deleting again removes them and closes the space.
TEST(DroneSequence, RemoveRangeMarksThenCloses) {
    auto s = threeNotes();
    EXPECT_FALSE(s.removeRange(4, false, true, true, false, kDroneNotes, 1.0, 2.0));
    EXPECT_EQ(s.events.count({0, 1.0}), 2u);
    EXPECT_TRUE(s.events.find({0, 1.0})->second.isRest());
    EXPECT_TRUE(s.removeRange(4, false, true, true, false, kDroneNotes, 1.0, 2.0));
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events.rbegin()->first, (DroneNotePos{0, 1.0}));
    EXPECT_EQ(s.events.rbegin()->second.note, 69.0f);
}

// Delete at the insertion point: removes the note that ends there, then closes the gap it left.
TEST(DroneSequence, RemoveEventAtRemovesThenClosesTheGap) {
    auto s = threeNotes();
    s.events.erase({0, 1.0});
    EXPECT_DOUBLE_EQ(s.removeEventAt(4, false, true, kDroneNotes, 1.0), 0.0);  // C ends at 1
    EXPECT_EQ(s.events.size(), 1u);
    EXPECT_DOUBLE_EQ(s.removeEventAt(4, false, true, kDroneNotes, 2.0), -2.0);  // nothing before: close 2 beats
    EXPECT_EQ(s.events.begin()->first, (DroneNotePos{0, 0.0}));
}

TEST(DroneSequence, FermatasSplitAndKeysAndModes) {
    DroneSequence s;
    s.addEvent({0, 0.0}, note(48, 1, true), 4, false, false);
    s.addEvent({1, 0.0}, note(50, 1, true), 4, false, false);
    EXPECT_DOUBLE_EQ(s.events.begin()->second.lenBeat, 4.0);  // shortened to end at the new fermata
    EXPECT_DOUBLE_EQ(s.events.rbegin()->second.lenBeat, 10000000.0);
    EXPECT_EQ(s.countFermatas(), 2);

    s.setKeyAt({0, 0.0}, 4, {2, true, false, 0});
    s.setKeyAt({1, 0.0}, 4, {2, true, false, 0});  // the same key is in force: nothing added
    EXPECT_EQ(s.keys.size(), 1u);
    DroneKey k;
    EXPECT_TRUE(s.getKeyAt({3, 1.0}, 4, k));
    EXPECT_EQ(k.key, 2);
    s.setPositionMode(1, 4);
    EXPECT_EQ(s.events.rbegin()->first, (DroneNotePos{0, 4.0}));
    s.setPositionMode(0, 3);
    EXPECT_EQ(s.events.rbegin()->first, (DroneNotePos{1, 1.0}));
}

struct RepeatCase {
    int mode, value, octlimit, countlimit, repeat;
    float expected;
};

TEST(DroneSequence, RepeatTransposition) {
    const RepeatCase cases[] = {
        {1, 5, 2, 0, 3, 15.0f},   {1, 5, 2, 0, 4, 0.0f},  // q = 24 / 5 = 4 repeats before wrapping
        {1, -5, 1, 0, 2, -10.0f}, {1, 0, 0, 0, 3, 0.0f},  // a step below 2 counts as 1; q 0 never divides
        {3, 1, 1, 0, 2, 2.0f},    {3, -1, 1, 3, 4, -7.0f}, {3, 1, 0, 0, 2, 14.0f},
        {2, 1, 1, 0, 2, 4.0f},    {2, 1, 1, 0, 7, 12.0f},  {0, 3, 1, 0, 5, 0.0f},
    };
    for (const auto& c : cases) {
        DroneSequence s;
        s.scale.cents = {0, 200, 400, 500, 700, 900, 1100, 1200};
        s.auto_trans_mode = c.mode;
        s.auto_trans_value = c.value;
        s.auto_trans_octlimit = c.octlimit;
        s.auto_trans_countlimit = c.countlimit;
        EXPECT_FLOAT_EQ(s.getRepeatTranspose(c.repeat), c.expected)
            << "mode " << c.mode << " value " << c.value << " repeat " << c.repeat;
    }
}

struct RecordingSink final : DroneNoteSink {
    struct On {
        float note;
        float velocity;
        int offset;
    };
    std::vector<On> ons;
    int offs = 0;
    int next = 0;
    int droneNoteOn(float n, float v, int offset) override {
        ons.push_back({n, v, offset});
        return next++;
    }
    void droneNoteOff(int, int) override { ++offs; }
};

// Two passes with a transposition of a fifth on the repeat; then the sequence ends.
TEST(DroneSequencer, PlaysRepeatsTransposedThenFinishes) {
    DroneSequence s;
    s.pos_mode = 1;
    s.addEvent({0, 0.0}, note(60, 2), 4, false, false);
    s.repeat_count = 2;
    s.auto_trans_mode = 3;
    s.auto_trans_value = 1;
    s.auto_trans_octlimit = 1;
    DroneSequencer seq;
    seq.setSequence(s);
    RecordingSink sink;
    for (int block = 0; block < 12; ++block)
        seq.render(block * 0.5, (block + 1) * 0.5, 4, 256, sink);
    ASSERT_EQ(sink.ons.size(), 2u);
    EXPECT_FLOAT_EQ(sink.ons[0].note, 60.0f);
    EXPECT_FLOAT_EQ(sink.ons[1].note, 67.0f);
    EXPECT_EQ(sink.offs, 2);
    EXPECT_TRUE(seq.state().finished);
}

}  // namespace
}  // namespace QuilAudio
