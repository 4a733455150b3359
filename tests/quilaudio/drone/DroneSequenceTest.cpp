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
        {1, 5, 2, 0, 3, 15.0f},  {1, 5, 2, 0, 4, 0.0f},   // q = 24 / 5 = 4 repeats before wrapping
        {1, -5, 1, 0, 1, -5.0f}, {1, -5, 1, 0, 2, 0.0f},  // a step down wraps as a step up does
        {1, 1, 1, 0, 11, 11.0f}, {1, 0, 0, 0, 3, 0.0f},   // a step below 2 counts as 1; q 0 never divides
        {3, 1, 1, 0, 2, 2.0f},   {3, -1, 1, 3, 4, -7.0f}, {3, 1, 0, 0, 2, 14.0f},
        {2, 1, 1, 0, 2, 4.0f},   {2, 1, 1, 0, 7, 12.0f},  {0, 3, 1, 0, 5, 0.0f},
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

// The passes an exercise plays before its transposition comes round: what the metronome and the score repeat.
TEST(DroneSequence, RepeatCycleFollowsTheTransposition) {
    struct Case {
        int mode, value, octaves, countLimit;
        bool scale;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, true, 1},    // no transposition
        {3, 1, 1, 0, true, 12},   // round the circle of fifths
        {3, 1, 2, 0, true, 24},   // ... over two octaves
        {2, 1, 1, 0, true, 8},    // the major scale's seven steps and the octave
        {2, 1, 1, 0, false, 7},   // no scale yet: a diatonic scale's steps
        {1, 2, 1, 0, true, 6},    // tones within the octave
        {1, 5, 1, 0, true, 2},    // fourths: 0, 5, then round again
        {1, -5, 2, 0, true, 4},   // fourths down within two octaves
        {1, 0, 2, 0, true, 1},    // a fixed interval of nothing
        {3, 1, 1, 3, true, 3},    // the count limit cuts it short
        {3, 1, 1, 12, true, 12},  // ... only when below the count
        {2, -1, 2, 5, true, 5},
    };
    for (const Case& c : cases) {
        DroneSequence d;
        if (c.scale) d.scale.cents = {0, 200, 400, 500, 700, 900, 1100, 1200};
        d.auto_trans_mode = c.mode;
        d.auto_trans_value = c.value;
        d.auto_trans_octlimit = c.octaves;
        d.auto_trans_countlimit = c.countLimit;
        EXPECT_EQ(d.repeatCycle(), c.expected) << c.mode << " " << c.value << " " << c.countLimit;
        // After the cycle the transposition is the first pass's again.
        EXPECT_FLOAT_EQ(d.getRepeatTranspose(d.repeatCycle()), d.getRepeatTranspose(0)) << c.mode << " " << c.value;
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

namespace QuilAudio {
namespace {

struct Event {
    bool on;
    float note;
    float velocity;
    int voice;
};

struct LoggingSink final : DroneNoteSink {
    std::vector<Event> log;
    int next = 0;
    int droneNoteOn(float n, float v, int) override {
        log.push_back({true, n, v, next});
        return next++;
    }
    void droneNoteOff(int voice, int) override { log.push_back({false, 0.0f, 0.0f, voice}); }
};

void playBeats(DroneSequencer& seq, double from, double to, LoggingSink& sink, double loop = 0.0,
               const DroneSequence* item = nullptr) {
    for (double b = from; b < to - 1e-9; b += 0.25) {
        if (item)
            seq.renderSequence(*item, b, b + 0.25, 4, 64, sink, loop);
        else
            seq.render(b, b + 0.25, 4, 64, sink);
    }
}

// A held fermata under two notes; a rest and a muted note stay silent; the dynamics mark glides the velocity; the
// key change with the custom temperament tunes the notes above the key; everything ends with the pass.
TEST(DroneSequencer, FermataDynamicsKeyAndTemperament) {
    DroneSequence s;
    s.pos_mode = 1;
    s.repeat_count = 1;
    s.addEvent({0, 0.0}, DroneNote{50.0f, 1.0, 0, -1, -1, -1, false, true}, 4, false, false);  // fermata
    s.addEvent({0, 0.0}, DroneNote{62.0f, 1.0}, 4, false, false);
    s.addEvent({0, 1.0}, DroneNote{-1.0f, 1.0}, 4, false, false);                              // rest
    s.addEvent({0, 2.0}, DroneNote{64.0f, 1.0, 0, -1, -1, -1, true, false}, 4, false, false);  // muted
    s.addEvent({0, 3.0}, DroneNote{66.0f, 1.0}, 4, false, false);
    s.setDynamicsAt({0, 0.0}, 4, {0.2, 1.0, 4.0});
    s.setKeyAt({0, 0.0}, 4, {2, true, false, 2});  // D, custom temperament on
    std::array<double, 12> cents{};
    cents[4] = -14.0;  // the major third above the key, pure
    DroneSequencer seq;
    seq.setSequence(s);
    seq.setCustomTemperament(false, cents);
    LoggingSink sink;
    playBeats(seq, 0.0, 6.0, sink);

    std::vector<Event> ons;
    int offs = 0;
    for (const auto& e : sink.log)
        e.on ? ons.push_back(e) : void(++offs);
    ASSERT_EQ(ons.size(), 3u);  // fermata 50, note 62, note 66
    EXPECT_FLOAT_EQ(ons[0].note, 50.0f);
    EXPECT_FLOAT_EQ(ons[1].note, 62.0f);
    EXPECT_FLOAT_EQ(ons[0].velocity, 0.2f);
    EXPECT_NEAR(ons[2].note, 66.0f - 0.14f, 1e-5);  // F# is the third above D
    EXPECT_NEAR(ons[2].velocity, 0.2f + 0.8f * 0.75f, 1e-6);
    EXPECT_EQ(offs, 3);  // the fermata too, at the end of the sequence
    const auto st = seq.state();
    EXPECT_EQ(st.key, 2);
    EXPECT_TRUE(st.temperament);
    EXPECT_TRUE(st.finished);
}

// An item's drone that repeats every bar, transposed by the sequencer, and silent while not audible.
TEST(DroneSequencer, ItemDroneLoopsEveryBarAndFollowsAudibility) {
    DroneSequence s;
    s.pos_mode = 1;
    s.repeat_forever = true;
    s.addEvent({0, 0.0}, DroneNote{57.0f, 8.0}, 4, false, false);
    DroneSequencer seq;
    seq.setTranspose(-2);
    LoggingSink sink;
    playBeats(seq, 0.0, 12.0, sink, 4.0, &s);
    int ons = 0;
    for (const auto& e : sink.log)
        if (e.on) {
            ++ons;
            EXPECT_FLOAT_EQ(e.note, 55.0f);
        }
    EXPECT_EQ(ons, 3);  // one a bar, each ended by the next pass
    seq.setAudible(false);
    sink.log.clear();
    playBeats(seq, 12.0, 20.0, sink, 4.0, &s);
    for (const auto& e : sink.log)
        EXPECT_FALSE(e.on);
}

}  // namespace
}  // namespace QuilAudio

namespace QuilAudio {
namespace {

struct CountingSink final : DroneNoteSink {
    std::vector<float> notes;
    int droneNoteOn(float n, float, int) override {
        notes.push_back(n);
        return int(notes.size()) - 1;
    }
    void droneNoteOff(int, int) override {}
};

// Spans from a caller that extrapolates the beat overlap or leave gaps: each note still starts exactly once.
TEST(DroneSequencer, OverlapsAndGapsBetweenSpansPlayEachNoteOnce) {
    DroneSequence s;
    s.pos_mode = 1;
    s.repeat_forever = true;
    for (int b = 0; b < 4; ++b)
        s.addEvent({0, double(b)}, DroneNote{60.0f + b, 1.0}, 4, false, false);
    DroneSequencer seq;
    seq.setSequence(s);
    CountingSink sink;
    const double spans[][2] = {{-0.01, 0.5}, {0.5, 1.002}, {0.999, 1.5}, {1.6, 2.99}, {3.01, 3.5}, {3.5, 4.2}};
    for (const auto& sp : spans)
        seq.render(sp[0], sp[1], 4, 128, sink);
    EXPECT_EQ(sink.notes, (std::vector<float>{60, 61, 62, 63, 60}));
}

}  // namespace
}  // namespace QuilAudio

namespace QuilAudio {
namespace {

struct TimedSink final : DroneNoteSink {
    struct Change {
        bool on;
        float note;
        float velocity;
        int voice;
    };
    std::vector<Change> log;
    std::vector<float> voiceNote;
    int droneNoteOn(float n, float v, int) override {
        voiceNote.push_back(n);
        log.push_back({true, n, v, int(voiceNote.size()) - 1});
        return int(voiceNote.size()) - 1;
    }
    void droneNoteOff(int voice, int) override { log.push_back({false, voiceNote[std::size_t(voice)], 0.0f, voice}); }
};

// An edit while the sequence plays is heard from where it plays: the held drone and the notes that sound as they
// were go on untouched, a note that changed under the beat sounds in its new form at once, later notes as edited;
// new settings (the level) start the drone again at its new velocity. Only a jump starts the run again.
TEST(DroneSequencer, ASequenceChangedAsItPlaysGoesOnWhereItIs) {
    DroneSequence s;
    s.pos_mode = 1;
    s.repeat_forever = true;
    s.addEvent({0, 0.0}, DroneNote{48.0f, 8.0, 0, -1, -1, -1, false, true}, 4, false, false);  // the drone
    s.addEvent({0, 0.0}, DroneNote{60.0f, 2.0}, 4, false, false);
    s.addEvent({0, 2.0}, DroneNote{62.0f, 2.0}, 4, false, false);
    s.addEvent({0, 4.0}, DroneNote{64.0f, 4.0}, 4, false, false);
    DroneSequencer seq;
    seq.setSequence(s);
    TimedSink sink;
    for (double b = 0.0; b < 1.0; b += 0.25)
        seq.render(b, b + 0.25, 4, 64, sink);

    DroneSequence edited = s;
    for (auto& [pos, n] : edited.events) {
        if (n.note == 60.0f) n.note = 61.0f;  // under the beat: heard at once
        if (n.note == 64.0f) n.note = 65.0f;
    }
    seq.setSequence(edited);
    const std::size_t before = sink.log.size();
    for (double b = 1.0; b < 6.0; b += 0.25)
        seq.render(b, b + 0.25, 4, 64, sink);
    using C = TimedSink::Change;
    std::vector<std::pair<bool, float>> after;
    for (std::size_t i = before; i < sink.log.size(); ++i)
        after.emplace_back(sink.log[i].on, sink.log[i].note);
    const std::vector<std::pair<bool, float>> expected = {
        {false, 60.0f}, {true, 61.0f},   // at beat 1, the drone untouched
        {false, 61.0f}, {true, 62.0f},   // beat 2
        {false, 62.0f}, {true, 65.0f}};  // beat 4, as edited
    EXPECT_EQ(after, expected);
    EXPECT_EQ(seq.state().pass, 0);

    seq.setLevel(0.5f);
    sink.log.clear();
    seq.render(6.0, 6.25, 4, 64, sink);
    std::vector<C> drone;
    for (const C& c : sink.log)
        if (c.note == 48.0f) drone.push_back(c);
    ASSERT_EQ(drone.size(), 2u);
    EXPECT_FALSE(drone[0].on);
    EXPECT_TRUE(drone[1].on);
    EXPECT_FLOAT_EQ(drone[1].velocity, 0.5f);

    // A jump back to the start is a run of its own: everything stops and the start plays again.
    seq.setSequence(s);
    sink.log.clear();
    seq.render(0.0, 0.25, 4, 64, sink);
    int ons = 0, offs = 0;
    for (const C& c : sink.log)
        c.on ? ++ons : ++offs;
    EXPECT_EQ(offs, 2);  // the drone and 65
    EXPECT_EQ(ons, 2);   // the drone and 60
}

}  // namespace
}  // namespace QuilAudio
