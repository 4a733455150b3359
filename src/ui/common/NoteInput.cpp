/*
 * Plays notes for fingers on a fixed range of the voices' slots and remembers which finger and
 * item each slot serves. play or playIn starts a note; release ends it after a minimum length,
 * stop at once. Separately from the slots, m_fingerNotes holds one note per finger and drives the
 * fingerNoteOn and fingerNoteOff signals. A slot's record and its voice can differ for a while,
 * since a released note may still ring, so the queries look at both.
 */
#include "ui/common/NoteInput.h"

#include "ui/kit/UiScheduler.h"

#include <algorithm>
#include <cmath>

#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/PatchConfig.h"

namespace ov::ui {

// The slot count is brought into 1 to kManualSlots: 0 becomes 1. There is one record per slot.
NoteInput::NoteInput(OVConfig& config, ToneVoices& voices, const Clock& clock, Hooks hooks, int slotCount,
                     QObject* parent)
    : QObject(parent),
      m_config(config),
      m_voices(voices),
      m_clock(clock),
      m_hooks(std::move(hooks)),
      m_records(size_t(std::clamp(slotCount, 1, int(ToneVoices::kManualSlots)))) {}

NoteInput::Hooks NoteInput::patchRange(const std::shared_ptr<const QuilAudio::PatchConfig>& current) {
    Hooks hooks;
    // Captures the shared pointer by reference, not a copy, so the range follows a change of
    // patch; that pointer must outlive the hooks. While it is null, a default PatchConfig supplies
    // the pitches.
    hooks.range = [&current]() -> std::pair<float, float> {
        const QuilAudio::PatchConfig fallback;
        const QuilAudio::PatchConfig& p = current ? *current : fallback;
        return {p.min_pitch, p.max_pitch};
    };
    return hooks;
}

double NoteInput::now() const { return m_clock.now(); }

std::pair<float, float> NoteInput::range() const {
    return m_hooks.range ? m_hooks.range() : std::pair<float, float>{12.0f, 120.0f};
}

// A note waiting out its minimum length counts as ended, although its voice is still on.
bool NoteInput::sounding(int slot) const { return m_voices.voiceIdForIndex(slot) >= 0 && !ending(slot); }

bool NoteInput::ending(int slot) const {
    const int voice = m_voices.voiceIdForIndex(slot);
    // The voice must match too, or a new note in the same slot would be taken for the one that is
    // ending.
    return std::any_of(m_ending.begin(), m_ending.end(),
                       [&](const Ending& e) { return e.slot == slot && e.voice == voice && e.timer.active(); });
}

float NoteInput::noteOf(int slot) const { return m_voices.noteForIndex(slot); }

int NoteInput::soundingCount() const {
    int n = 0;
    for (int i = 0; i < slotCount(); ++i)
        n += sounding(i) ? 1 : 0;
    return n;
}

// Gives the lowest slot with this finger and lastSlotOf the highest; they differ when a finger has
// several slots.
int NoteInput::slotOf(int finger) const {
    for (int i = 0; i < slotCount(); ++i)
        if (m_records[size_t(i)].finger == finger) return i;
    return -1;
}

int NoteInput::lastSlotOf(int finger) const {
    for (int i = slotCount() - 1; i >= 0; --i)
        if (m_records[size_t(i)].finger == finger) return i;
    return -1;
}

int NoteInput::heldCount() const {
    int n = 0;
    for (int i = 0; i < slotCount(); ++i)
        n += (sounding(i) && m_records[size_t(i)].finger != kNoFinger) ? 1 : 0;
    return n;
}

int NoteInput::transposition() const { return playedNoteTransposition(m_config); }

// Takes the first free slot and returns -1 when none is free; a sounding note is never displaced.
int NoteInput::play(float note, int finger, int item) {
    // The voices' own search would look past this input's slots; stay within them.
    for (int i = 0; i < slotCount(); ++i)
        if (m_voices.voiceIdForIndex(i) == ToneVoices::kFreeId) {
            m_voices.playNote(note, i);
            Record& r = m_records[size_t(i)];
            r.finger = finger;
            r.item = item;
            r.released = finger == kNoFinger;
            r.touchTime = now();
            r.note = note;
            fingerStarts(finger, note);
            return i;
        }
    return -1;
}

// Unlike play, this uses the given slot without checking that it is free. If the voices refuse,
// the record stays as it was.
int NoteInput::playIn(int slot, float note, int finger, int item) {
    if (slot < 0 || slot >= slotCount()) return -1;
    const int s = m_voices.playNote(note, slot);
    if (s < 0) return -1;
    Record& r = m_records[size_t(slot)];
    r.finger = finger;
    r.item = item;
    r.released = finger == kNoFinger;
    r.touchTime = now();
    r.note = note;
    fingerStarts(finger, note);
    return s;
}

void NoteInput::stop(int slot, bool notify) {
    if (slot < 0 || slot >= slotCount()) return;
    m_voices.stopNote(slot, false, notify);
    // A stopped slot holds no finger: a finger that lifts later must find the slot it plays now, not this one.
    m_records[size_t(slot)].finger = kNoFinger;
    m_records[size_t(slot)].released = true;
}

void NoteInput::release(int slot) {
    if (slot < 0 || slot >= slotCount()) return;
    // A note released 0.03 s after its touch still has kShortestNoteSeconds less 0.03 s to ring;
    // one held long enough stops at once.
    const double left = kShortestNoteSeconds - (now() - m_records[size_t(slot)].touchTime);
    const int voice = m_voices.voiceIdForIndex(slot);
    if (left <= 0 || voice < 0) {
        stop(slot);
        return;
    }
    Record& r = m_records[size_t(slot)];
    r.finger = kNoFinger;
    r.released = true;
    // Drops entries whose timers have finished, so that the list doesn't grow with each short
    // note.
    std::erase_if(m_ending, [](const Ending& e) { return !e.timer.active(); });
    // A note played in the slot meanwhile is not this one: it is left alone.
    m_ending.push_back({slot, voice, uiScheduler().callAfter(left, [this, slot, voice] {
                            if (m_voices.voiceIdForIndex(slot) == voice) m_voices.stopNote(slot, false, true);
                        })});
    // sounding() has just turned false for this slot although the voice plays on, so listeners are
    // told now and not only at the stop.
    m_voices.notifyPlayedNotesChanged();
}

void NoteInput::stopAll() {
    m_voices.stopAllNonAutoNotes();
    // Starts again from the beginning each time, because fingerEnds erases the entry it is given.
    while (!m_fingerNotes.empty())
        fingerEnds(m_fingerNotes.begin()->first);
    for (Record& r : m_records) {
        r.finger = kNoFinger;
        r.item = -1;
        r.released = true;
    }
}

void NoteInput::fingerStarts(int finger, float note) {
    if (finger == kNoFinger) return;
    // A finger that slides on ends the note it held before it starts the next.
    fingerEnds(finger);
    m_fingerNotes[finger] = note;
    emit fingerNoteOn(note);
}

void NoteInput::fingerEnds(int finger) {
    const auto held = m_fingerNotes.find(finger);
    if (held == m_fingerNotes.end()) return;
    const float note = held->second;
    // Erased before the signal goes out, so a receiver that calls back in finds the finger already
    // ended. The note is copied first, as erasing invalidates the iterator.
    m_fingerNotes.erase(held);
    emit fingerNoteOff(note);
}

// Only the tie to the finger is cut; the voices are not stopped.
void NoteInput::forget(int finger) {
    if (finger == kNoFinger) return;
    fingerEnds(finger);
    for (Record& r : m_records)
        if (r.finger == finger) {
            r.finger = kNoFinger;
            r.released = true;
        }
}

float NoteInput::setKey(float key) {
    // fmod keeps the sign, so a sum of -3 becomes 9 on the next line; 14 becomes 2.
    float k = std::fmod(key + float(displayTransposition()), 12.0f);
    if (k < 0) k += 12.0f;
    m_config.key_note.set(k);
    emit keyChanged();
    return k;
}

bool NoteInput::recognizeRoot(float note, int& root) const {
    root = 0;
    return m_voices.recognizeRoot(note, root);
}

}  // namespace ov::ui
