// The tone generator's voice slots: placing, transposing, range checks, statistics phrases, detector
// suppression and sustain.

#include <gtest/gtest.h>

#include "VoiceFixture.h"
#include "app/EngineObjects.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/MixAdjusters.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {
namespace {

using QuilAudio::RTeventType;

// Calls the slot operations directly and judges them by slot contents, rendered pitch, captured
// MIDI events and the change counter. A slot keeps the requested note, while the transposition
// shows in the rendered pitch. Stopped notes collect in recentNotes until a later start, after a
// long enough gap, hands them on to groups as one phrase. Time is simulated: advance moves it for
// the slot tests, and the suppression test feeds audio through play. The last two tests launch the
// whole application and reach the voices and the mix settings through it.
TEST(ToneVoices, SlotIndexesOutsideTheTableAreRefused) {
    test::VoiceFixture f;
    for (const int index : {-1, -2, 32, 1000}) {
        SCOPED_TRACE(index);
        // An explicit -1 is refused like any other bad index, so it cannot be passed to ask for
        // the first free slot.
        EXPECT_EQ(f.voices->playNote(60.0f, index), -1);
        EXPECT_EQ(f.voices->voiceIdForIndex(index), -1);
        EXPECT_EQ(f.voices->noteForIndex(index), -1.0f);
        f.voices->stopNote(index, false);
        f.voices->changeNote(62.0f, index);
        f.voices->replayNote(index, 1.0f, false);
        // Negative indexes are replaced by 40 here, so this call sees starts past the table's end,
        // where there is nothing to stop and it returns false.
        EXPECT_FALSE(f.voices->stopAllNotesFromIndex(index < 0 ? 40 : index));
    }
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
    EXPECT_TRUE(f.midiOut.empty());
    EXPECT_EQ(f.changes, 0);
}

TEST(ToneVoices, ManualNotesTakeTheFirstFreeOfTwentyNineSlots) {
    test::VoiceFixture f;
    // Pitches repeat after twenty notes (i = 20 plays 50 again), so equal notes take separate
    // slots and do not restrike each other.
    for (int i = 0; i < ToneVoices::kManualSlots; ++i)
        ASSERT_EQ(f.voices->playNote(50.0f + float(i % 20)), i);
    EXPECT_EQ(f.voices->playNote(60.0f), -1);  // the automatic slots are not taken
    EXPECT_EQ(f.voices->voiceIdForIndex(ToneVoices::kFirstAutoSlot), ToneVoices::kFreeId);
    f.voices->stopNote(7, false);
    EXPECT_EQ(f.voices->playNote(61.0f), 7);
}

struct TransposeCase {
    NotationType notation;
    float key;
    int transpose;
    float sounds;  // for a requested 60
};

TEST(ToneVoices, PlayedNotesFollowTranspositionOrTheMoveableDoKey) {
    // Moveable do uses key mod 12, less 12 when that exceeds 6: key 6 stays +6, key 7 becomes -5.
    // The English rows keep key 65, whose offset would be 5, to show that it is ignored there: 60
    // + 2 = 62 and 60 - 11 = 49.
    const TransposeCase cases[] = {
        {NotationType::MoveableDo, 7.0f, 3, 55.0f},   // t = 7 - 12 = -5; the transposition is not used
        {NotationType::MoveableDo, 6.0f, 0, 66.0f},   // t = 6
        {NotationType::MoveableDo, 69.0f, 0, 57.0f},  // key A: 69 mod 12 = 9, t = -3
        {NotationType::English, 65.0f, 2, 62.0f},    {NotationType::English, 65.0f, -11, 49.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sounds);
        test::VoiceFixture f;
        f.h.globals.config.notation_type.set(c.notation);
        f.h.globals.config.key_note.set(c.key);
        f.h.globals.config.transposenote.set(c.transpose);
        const int slot = f.voices->playNote(60.0f);
        ASSERT_EQ(slot, 0);
        EXPECT_DOUBLE_EQ(f.rendered(slot), c.sounds);
        EXPECT_EQ(f.voices->noteForIndex(slot), 60.0f);         // the slot keeps the note as given
        EXPECT_EQ(f.countMidi(RTeventType::NoteOn, 60.0f), 1);  // and MIDI gets it untransposed
        EXPECT_FLOAT_EQ(f.voices->reverseTranspose(f.voices->forwardTranspose(60.0f)), 60.0f);
    }
}

TEST(ToneVoices, NotesOutsideTheInstrumentTakeNoVoiceButReleaseTheirMidiNote) {
    test::VoiceFixture f;
    f.setRange(40.0f, 80.0f);
    // The range is checked on the sounding pitch: 79.6 as requested lies within 40 to 80, but not
    // once transposed.
    f.h.globals.config.transposenote.set(1);
    EXPECT_EQ(f.voices->playNote(79.0f, 3), 3);  // sounds as 80, the top of the range
    EXPECT_EQ(f.changes, 1);

    EXPECT_EQ(f.voices->playNote(79.6f, 4), -1);  // 80.6 rounds to 81
    EXPECT_EQ(f.voices->voiceIdForIndex(4), ToneVoices::kOutOfRangeId);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.countMidi(RTeventType::NoteOn, 79.6f), 1);
    EXPECT_FALSE(f.voices->isPlayingNote(79.6f));
    EXPECT_EQ(f.voices->playNote(95.0f), 0);  // the first free slot is reported even for a silent note
    EXPECT_EQ(f.voices->voiceIdForIndex(0), ToneVoices::kOutOfRangeId);

    // Such a slot counts as free for the next note, and a stop sends its note-off.
    EXPECT_TRUE(f.voices->stopAllNotesFromIndex(4, false));
    EXPECT_EQ(f.countMidi(RTeventType::NoteOff, 79.6f), 1);
    EXPECT_EQ(f.voices->voiceIdForIndex(4), ToneVoices::kFreeId);
    // Slot 3 lies below the starting index 4, so its note 79 goes on sounding.
    EXPECT_TRUE(f.voices->isPlayingAnyNote());
}

TEST(ToneVoices, ReplayFoldsIntoTheRangeAndChangeGlides) {
    test::VoiceFixture f;
    f.setRange(48.0f, 72.0f);
    ASSERT_EQ(f.voices->playNote(70.0f, 2), 2);
    const int before = f.voices->voiceIdForIndex(2);
    f.voices->replayNote(2, 5.0f, false);  // 75 folds to 63, struck anew
    EXPECT_EQ(f.voices->noteForIndex(2), 63.0f);
    // A replay starts a new voice and so changes the id, whereas changeNote below keeps the id and
    // moves the pitch of the running voice.
    EXPECT_NE(f.voices->voiceIdForIndex(2), before);
    EXPECT_DOUBLE_EQ(f.rendered(2), 63.0);

    const int id = f.voices->voiceIdForIndex(2);
    f.voices->changeNote(64.5f, 2);
    EXPECT_EQ(f.voices->voiceIdForIndex(2), id);
    EXPECT_DOUBLE_EQ(f.rendered(2), 64.5);
    // Unlike a replay, a change is not folded by octaves: 80 does not become 68, the slot stays as
    // it was.
    f.voices->changeNote(80.0f, 2);  // outside: nothing
    EXPECT_DOUBLE_EQ(f.rendered(2), 64.5);

    // An interrupted slot is struck again by a replay of all.
    f.voices->stopAllNotes(true);
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
    // The slot still remembers 64.5 although nothing sounds, and an offset of 0 brings back that
    // same pitch.
    f.voices->replayAllNotes(0.0f, false);
    EXPECT_DOUBLE_EQ(f.rendered(2), 64.5);
}

TEST(ToneVoices, NotesFormPhrasesSeparatedByFiveSeconds) {
    test::VoiceFixture f;
    const double firstStart = f.h.wallClock.secondsSince1970();
    f.voices->playNote(60.0f, 0);
    f.advance(1.0);
    f.voices->stopNote(0, false);
    f.voices->playNote(62.0f, 0);
    f.advance(0.05);  // too short to count in the group, but it ends the phrase's last note
    f.voices->stopNote(0, false);
    // The gap runs from the short note's stop at 1.05 s to the next start at 5.95 s.
    f.advance(4.9);
    f.voices->playNote(64.0f, 0);  // 4.9 s: the same phrase
    f.advance(0.5);
    f.voices->stopNote(0, false);
    // Stopping a note never closes the phrase here; the next start does, once the gap is long
    // enough.
    EXPECT_TRUE(f.groups.empty());
    // The 0.05 s note is still listed; it is dropped when the group is built, which leaves two.
    ASSERT_EQ(f.voices->recentNotes().size(), 3u);

    f.advance(5.1);
    f.voices->playNote(65.0f, 0);  // more than 5 s after the last stop and start: the phrase is handed on
    ASSERT_EQ(f.groups.size(), 1u);
    const ToneGenGroupStats& g = f.groups[0];
    ASSERT_EQ(g.notes.size(), 2u);
    EXPECT_EQ(g.notes[0].note, 60);
    EXPECT_FLOAT_EQ(g.notes[0].duration, 1.0f);
    EXPECT_EQ(g.notes[1].note, 64);
    EXPECT_DOUBLE_EQ(g.notes[0].timestamp, firstStart);
    // 1.0 + 0.05 + 4.9 = 5.95 s after the first start, on the wall clock; the last note's 0.5 s
    // then makes the duration 6.45.
    EXPECT_NEAR(g.notes[1].timestamp, firstStart + 5.95, 1e-3);
    EXPECT_NEAR(g.duration, 6.45f, 1e-3);  // from the first start to the end of the last note
    EXPECT_EQ(g.mode, int(ToneGenSource::Played));
    // Note 65 is sounding but not listed, since a note is recorded when it stops.
    EXPECT_TRUE(f.voices->recentNotes().empty());
}

TEST(ToneVoices, GroupBuilderKeepsNotesOfAtLeastNinetyMilliseconds) {
    const std::vector<ToneGenNoteStats> notes = {
        {60, 0.5f, 1000.0, 1}, {61, 0.089f, 1001.0, 1}, {62, 0.09f, 1002.0, 1}, {63, 2.0f, 999.0, 1}};
    const ToneGenGroupStats g = buildToneGenGroup(notes, 5.0, 2);
    ASSERT_EQ(g.notes.size(), 3u);
    EXPECT_EQ(g.notes[2].note, 63);
    // Notes keep their input order, so 63 comes last though it starts first. The duration
    // therefore needs the earliest start and the latest end: the kept notes end at 1000.5, 1002.09
    // and 1001, giving 1002.09 - 999 = 3.09.
    EXPECT_NEAR(g.duration, 1002.09 - 999.0, 1e-4);
    EXPECT_EQ(g.mode, 2);
    EXPECT_FLOAT_EQ(g.gapThreshold, 5.0f);
    EXPECT_DOUBLE_EQ(g.aRefHz, 440.0);

    // When no note is long enough there is no start or end to measure, and the group comes back
    // empty with duration 0.
    const ToneGenGroupStats none = buildToneGenGroup({{60, 0.01f, 5.0, 1}}, 5.0, 0);
    EXPECT_TRUE(none.notes.empty());
    EXPECT_EQ(none.duration, 0.0f);
}

TEST(ToneVoices, SpeakerNotesSuppressTheTunerUntilOneSecondAfterTheLast) {
    test::VoiceFixture f;
    QuilAudio::AudioTuner& tuner = f.h.app->writableObjects().mainTuner();
    f.setRange(40.0f, 80.0f);
    // Silent input still has to run through the detector, so that its state is current before the
    // check.
    f.h.play(0.0, 0.2, 0.0f);
    ASSERT_FALSE(tuner.isSuppressed());
    f.voices->playNote(60.0f, 0);
    f.voices->playNote(90.0f, 1);  // out of range: holds no voice and no suppression
    f.h.play(0.0, 0.2, 0.0f);
    EXPECT_TRUE(tuner.isSuppressed());
    f.voices->stopNote(0, false);
    f.h.play(0.0, 0.7, 0.0f);
    EXPECT_TRUE(tuner.isSuppressed());
    f.h.play(0.0, 0.6, 0.0f);
    // 0.7 + 0.6 = 1.3 s have passed since the stop. Slot 1 was never stopped, yet its silent note
    // does not prolong the suppression.
    EXPECT_FALSE(tuner.isSuppressed());
}

TEST(ToneVoices, SustainStrikesNonLoopingNotesAgainAfterThreeSeconds) {
    test::VoiceFixture f;
    f.voices->setSustained(true);
    f.voices->playNote(60.0f, 0);
    const double start = f.voices->startTimeForIndex(0);
    f.advance(2.9);
    EXPECT_DOUBLE_EQ(f.voices->startTimeForIndex(0), start);
    // The age is checked on a periodic tick, so the new start falls somewhere between 3.0 and 3.5
    // s, not exactly at 3.
    f.advance(0.5);  // the tick after the note turned 3 s old
    EXPECT_GT(f.voices->startTimeForIndex(0), start + 3.0);
    EXPECT_LT(f.voices->startTimeForIndex(0), start + 3.5);

    f.voices->setSustained(false);
    const double again = f.voices->startTimeForIndex(0);
    // Ten seconds would be enough for several restarts if the sustain were still on.
    f.advance(10.0);
    EXPECT_DOUBLE_EQ(f.voices->startTimeForIndex(0), again);
}

TEST(ToneVoices, TheApplicationOwnsTheVoices) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(app.voices().playNote(69.0f), 0);
    EXPECT_TRUE(app.voices().isPlayingNote(69.0f));
    app.voices().stopAllNotes();
    EXPECT_FALSE(app.voices().isPlayingAnyNote());
}

TEST(MixAdjusters, PolyMixFollowsItsModeAndSettingsAreStoredWithinLimits) {
    // Only Blend uses the stored mix; the other two modes pin the target to 0 or 1 whatever the
    // 0.3 says.
    EXPECT_FLOAT_EQ(polyMixTarget(PolyMixMode::Blend, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(polyMixTarget(PolyMixMode::MainOnly, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(polyMixTarget(PolyMixMode::PolyOnly, 0.3f), 1.0f);

    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    MixAdjusters& mix = app.mixAdjusters();
    // Values are clamped before they are stored, so the config itself stays within limits: 1.7
    // becomes 1, -0.2 becomes 0, and a playback level of 30 becomes 12.
    mix.adjustPolyBeatMix(1.7f);
    EXPECT_FLOAT_EQ(h.globals.config.polybeat_mix, 1.0f);
    mix.adjustPolySubdivMix(-0.2f);
    EXPECT_FLOAT_EQ(h.globals.config.polysubdiv_mix, 0.0f);
    mix.adjustPlaybackVolume(30.0f);
    EXPECT_FLOAT_EQ(h.globals.config.fileplayback_level, 12.0f);

    h.globals.config.pitch_stats_fastreset.set(0.4f);
    h.globals.config.pitch_stats_slowreset.set(2.5f);
    // Choosing a mode copies that mode's gap time into the detector; the two times differ so that
    // a mix-up would show.
    mix.setPitchStatsResetMode(PitchStatsReset::Fast);
    EXPECT_FLOAT_EQ(app.mainTuner().m_groupGapTime.load(), 0.4f);
    mix.setPitchStatsResetMode(PitchStatsReset::Slow);
    EXPECT_FLOAT_EQ(app.mainTuner().m_groupGapTime.load(), 2.5f);
    EXPECT_EQ(h.globals.config.pitch_stats_reset_mode, PitchStatsReset::Slow);
}

}  // namespace
}  // namespace ov
