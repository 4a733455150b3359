// MIDI keyboard input: notes and pedal on the voice slots, the three pedal modes and key changes from the
// keyboard.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../media/QtApp.h"
#include "VoiceFixture.h"
#include "app/voices/MidiNoteInput.h"

namespace ov {
namespace {

using QuilAudio::RTeventType;

// Drives MidiNoteInput on a table of ToneVoices slots with a hand-advanced clock, and reads the
// result back from the slots, the captured MIDI events and two counters. The fixture turns double
// tap and root detection off, so a test that wants a key change enables just the trigger it
// checks. Most tests call startNote, stopNote and setSustain directly and see the effect at once.
// The last goes through listener(), whose events take effect when processEvents runs the main
// thread's queue.
struct MidiFixture : test::WithApplication, test::VoiceFixture {
    int keyChanges = 0;
    int viewUpdates = 0;
    MidiNoteInput input{h.globals.config, *voices, h.clock, [this] { ++keyChanges; }};

    MidiFixture() {
        h.globals.config.double_tap_key_change.set(false);
        h.globals.config.auto_root_detect.set(false);
        // Connected without a context object, the lambda runs inside the emitting call, so
        // viewUpdates can be read straight after startNote.
        QObject::connect(&input, &MidiNoteInput::viewStatesChanged, [this] { ++viewUpdates; });
    }
    int sounding() const {
        // A freed slot has a negative id, so each slot with a voice adds 1; manual and automatic
        // slots both count.
        int n = 0;
        for (int i = 0; i < ToneVoices::kSlots; ++i)
            n += voices->voiceIdForIndex(i) >= 0;
        return n;
    }
};

TEST(MidiNoteInput, NoteOffReleasesNotesOutsideTheInstrumentToo) {
    MidiFixture f;
    f.setRange(40.0f, 80.0f);
    f.input.startNote(90.0f);
    EXPECT_EQ(f.countMidi(RTeventType::NoteOn, 90.0f), 1);
    EXPECT_EQ(f.voices->voiceIdForIndex(0), ToneVoices::kOutOfRangeId);
    // The stop has to find the slot marked kOutOfRangeId, or the device that got the note-on for
    // 90 would never get its note-off.
    f.input.stopNote(90.0f);
    EXPECT_EQ(f.countMidi(RTeventType::NoteOff, 90.0f), 1);
    EXPECT_EQ(f.voices->voiceIdForIndex(0), ToneVoices::kFreeId);

    // Held by the damper, it is released with the pedal.
    f.h.globals.config.midi_sustain_mode.set(MidiSustainMode::Ignore);
    f.input.setSustain(1.0f);
    f.input.startNote(91.0f);
    f.input.stopNote(91.0f);
    // The key is up but the pedal is down, so the note-off is still owed; it goes out once, when
    // the pedal lifts.
    EXPECT_EQ(f.countMidi(RTeventType::NoteOff, 91.0f), 0);
    f.input.setSustain(0.0f);
    EXPECT_EQ(f.countMidi(RTeventType::NoteOff, 91.0f), 1);
}

TEST(MidiNoteInput, ReceivedNotesSoundAtTheirPitchUnlessTransposed) {
    // Transposition is 2. With the switch off the slot must hold 58 for a received 60 to sound as
    // 60; with it on the received note is transposed like any other and sounds as 62.
    for (const auto& [transposeInput, sounds] : {std::pair{false, 60.0}, std::pair{true, 62.0}}) {
        SCOPED_TRACE(transposeInput);
        MidiFixture f;
        f.h.globals.config.transposenote.set(2);
        f.h.globals.config.transpose_midi_input.set(transposeInput);
        f.input.startNote(60.0f);
        EXPECT_DOUBLE_EQ(f.rendered(0), sounds);
        EXPECT_EQ(f.viewUpdates, 1);
        f.input.stopNote(60.0f);
        EXPECT_EQ(f.sounding(), 0);
    }
}

TEST(MidiNoteInput, DamperHoldsReleasedKeysUntilThePedalLifts) {
    MidiFixture f;
    f.h.globals.config.midi_sustain_mode.set(MidiSustainMode::Ignore);
    f.input.setSustain(0.8f);
    EXPECT_TRUE(f.input.isDamperDown());
    f.input.startNote(60.0f);
    f.input.startNote(64.0f);
    f.input.stopNote(60.0f);
    EXPECT_EQ(f.sounding(), 2);
    const int before = f.changes;
    f.input.setSustain(0.2f);
    EXPECT_EQ(f.sounding(), 1);  // the key still held keeps sounding
    // Key 60 took slot 0 and key 64 slot 1; releasing the first does not move the second.
    EXPECT_EQ(f.voices->noteForIndex(1), 64.0f);
    EXPECT_EQ(f.changes, before + 1);
    EXPECT_FALSE(f.voices->isSustained());
}

TEST(MidiNoteInput, TogglePedalModes) {
    {
        SCOPED_TRACE("mode 1: a sounding key pressed again is silenced");
        MidiFixture f;
        f.h.globals.config.midi_sustain_mode.set(MidiSustainMode::Toggle);
        f.input.setSustain(1.0f);
        EXPECT_TRUE(f.voices->isSustained());
        f.input.startNote(60.0f);
        f.input.stopNote(60.0f);
        EXPECT_EQ(f.sounding(), 1);
        // Key 60 is up but sustained, so this press counts as a silencing one and strikes nothing.
        f.input.startNote(60.0f);
        EXPECT_EQ(f.sounding(), 0);
        f.input.setSustain(0.0f);  // releasing the pedal does nothing
        EXPECT_TRUE(f.voices->isSustained());
        f.input.setSustain(1.0f);
        EXPECT_FALSE(f.voices->isSustained());
    }
    {
        SCOPED_TRACE("mode 0: after all keys were released the next key clears the sustained notes");
        MidiFixture f;
        f.input.setSustain(1.0f);
        f.input.startNote(60.0f);
        f.input.startNote(64.0f);
        f.input.stopNote(64.0f);
        f.input.startNote(67.0f);  // 60 is still held: everything keeps sounding
        // Key 64 is already up and sounds through the sustain, hence three notes with two keys
        // down.
        EXPECT_EQ(f.sounding(), 3);
        f.input.stopNote(60.0f);
        f.input.stopNote(67.0f);
        // With no key held, the three sustained notes are stopped before 62 is placed, which is
        // why it lands in slot 0.
        f.input.startNote(62.0f);
        EXPECT_EQ(f.sounding(), 1);
        EXPECT_EQ(f.voices->noteForIndex(0), 62.0f);
    }
}

TEST(MidiNoteInput, PressingASoundingKeyStrikesItAgain) {
    MidiFixture f;
    f.input.startNote(60.0f);
    f.input.startNote(64.0f);
    const int first = f.voices->voiceIdForIndex(0);
    f.input.startNote(60.0f);
    // The second press reuses slot 0 with a new voice id; a third sounding slot would mean that
    // the old voice was left running.
    EXPECT_EQ(f.sounding(), 2);
    EXPECT_EQ(f.voices->noteForIndex(0), 60.0f);
    EXPECT_NE(f.voices->voiceIdForIndex(0), first);
}

TEST(MidiNoteInput, DoubleTapMakesTheKeyThePitchClass) {
    for (const auto& [gap, changes] : {std::pair{0.3, true}, std::pair{0.35, false}}) {
        SCOPED_TRACE(gap);
        MidiFixture f;
        f.h.globals.config.double_tap_key_change.set(true);
        f.h.globals.config.transposenote.set(3);
        f.h.globals.config.key_note.set(0.0f);
        f.h.clock.set(0.0);        // so that the gap is exact
        f.input.startNote(64.0f);  // sounds as 64: the slot holds 61
        f.input.stopNote(64.0f);
        f.h.clock.advance(gap);
        f.input.startNote(64.0f);
        EXPECT_EQ(f.keyChanges, changes ? 1 : 0);
        // The key comes from the received note, 64 mod 12 = 4; the slot's 61 would give 1.
        EXPECT_EQ(f.h.globals.config.key_note, changes ? 4.0f : 0.0f);  // E, the received pitch class
    }
}

TEST(MidiNoteInput, ChordRootBecomesTheKey) {
    MidiFixture f;
    f.h.globals.config.auto_root_detect.set(true);
    f.input.startNote(64.0f);
    f.input.startNote(67.0f);
    f.input.startNote(72.0f);  // E G C: C major
    EXPECT_EQ(f.keyChanges, 1);
    // The root counts, not the lowest key: the bass E would give 64 mod 12 = 4, the root C gives
    // 72 mod 12 = 0.
    EXPECT_EQ(f.h.globals.config.key_note, 0.0f);
}

TEST(MidiNoteInput, ListenerQueuesToTheMainThreadAndClaimsEverything) {
    MidiFixture f;
    QuilAudio::RTevent on{RTeventType::NoteOn, 0.0, 0.0, -1, 60.0f, 1.0f, 0, false};
    QuilAudio::RTevent off = on;
    off.type = RTeventType::NoteOff;
    QuilAudio::RTevent other = on;
    other.type = RTeventType::ProgramChange;
    EXPECT_TRUE(f.input.listener().handleEvent(on, false));  // claimed earlier: not played
    EXPECT_TRUE(f.input.listener().handleEvent(other, true));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sounding(), 0);
    EXPECT_TRUE(f.input.listener().handleEvent(on, true));
    EXPECT_EQ(f.sounding(), 0);  // not before the main thread runs
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sounding(), 1);
    // A release is applied even when another listener has claimed it, unlike a note-on; otherwise
    // a note already started here would hang.
    EXPECT_TRUE(f.input.listener().handleEvent(off, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sounding(), 0);
}

}  // namespace
}  // namespace ov
