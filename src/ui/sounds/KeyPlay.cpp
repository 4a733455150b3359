/*
 * Turns presses, slides and releases on a surface into notes in the input's slots, and keeps the
 * surface's marks in step with them. A slot's record ties its note to the finger holding it and
 * the item showing it; pressed, moved and released edit these records, while showSounding rebuilds
 * them from what the voices sound. A press or a slide first stops or frees older slots, then may
 * change the key, and plays last, so that the new note is played under the new key.
 */
#include "ui/sounds/KeyPlay.h"

#include <cmath>
#include <set>

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheelMath.h"

namespace ov::ui {

KeyPlay::KeyPlay(NoteInput& input, Surface surface) : m_input(input), m_surface(std::move(surface)) {}

// Measures the note from the key less the display transposition: with key 2, transposition 2 and
// note 67 the distance is 67 - (2 - 2) = 67, and the octave is taken from that.
void KeyPlay::storeOctave(float note) {
    OVConfig& config = m_input.config();
    const float d = float(m_input.displayTransposition());
    config.tone_octave.set(wheel::octaveOf(note - (config.key_note - d)));
}

void KeyPlay::pressed(int item, int finger) {
    OVConfig& config = m_input.config();
    ToneVoices& voices = m_input.voices();
    const bool sustained = voices.isSustained();
    const bool toggles = sustained && config.piano_sustain_mode == PianoSustainMode::Toggle;
    const float c = m_surface.noteOf(item);
    m_rootNote = c;
    bool toggledOff = false;
    int others = 0, held = 0;
    // Both counts are taken before a slot is stopped. A finger still holding this same item counts
    // in held, so in Replace mode the sustained notes are replaced only when no sounding slot was
    // held.
    for (int k = 0; k < m_input.slotCount(); ++k) {
        if (!m_input.sounding(k)) continue;
        if (!m_input.record(k).released) ++held;
        if (m_input.record(k).item == item) {
            m_input.stop(k, false);
            if (toggles) {
                m_surface.highlight(false, item);
                if (m_surface.movesOctave) m_input.record(k).item = -1;
                toggledOff = true;
            }
        } else {
            ++others;
        }
    }
    if (sustained && held == 0 && config.piano_sustain_mode == PianoSustainMode::Replace) {
        // A press after every finger has lifted replaces the sustained notes.
        m_input.voices().stopAllNonAutoNotes();
        for (int k = 0; k < m_input.slotCount(); ++k) {
            NoteInput::Record& r = m_input.record(k);
            if (r.item >= 0) m_surface.highlight(false, r.item);
            r.item = -1;
        }
    }

    const double now = m_input.now();
    int root = 0;
    // The time is renewed by each press, a double tap included, so taps on one key at 10.0, 10.3
    // and 10.6 seconds make two double taps. The note must match exactly.
    const bool doubleTap = c == m_lastNote && now - m_lastNoteTime < kDoubleTapSeconds &&
                           config.notation_type != NotationType::MoveableDo && config.double_tap_key_change;
    // A double tap outranks a recognised root, which is then not even looked for. A root of 0
    // counts as none found.
    const bool byRoot = !doubleTap && config.auto_root_detect && m_input.recognizeRoot(c, root) && root > 0;
    if (doubleTap || byRoot) {
        const float oldKey = config.key_note;
        const float r = float(m_input.config().transposenote);
        const float key = m_input.setKey(byRoot ? float(root % 12) : c);
        if (!m_surface.movesOctave) storeOctave(c);
        bool changed;
        float shift = 0;
        if (byRoot) {
            changed = wheel::pitchClassOf(key) != wheel::pitchClassOf(oldKey);
        } else if (others > 0) {
            changed = true;
            // The distance from the old key to the tapped note: with c = 67, old key 2 and r = 0
            // it is 7 - 2 = 5, and the notes are replayed with that shift. It stays 0 for a
            // recognised root, so there only a custom temperament causes a replay.
            if (config.shift_drones_with_key) shift = std::fmod(c, 12.0f) - (oldKey - r);
        } else {
            changed = wheel::pitchClassOf(oldKey) != wheel::pitchClassOf(c);
        }
        if (changed && (config.use_custom_temperament || shift != 0)) voices.replayAllNotes(shift, false);
    }
    m_lastNote = c;
    m_lastNoteTime = now;
    // A press that toggled its note off plays nothing, but a key change made above stands, and its
    // time still counts for the next double tap.
    if (toggledOff) {
        voices.notifyPlayedNotesChanged();
        if (m_surface.changed) m_surface.changed();
        return;
    }
    if (m_surface.movesOctave) storeOctave(c);
    const int slot = m_input.play(m_input.adjusted(c), finger, item);
    if (slot >= 0) m_surface.highlight(true, item);
    if (m_surface.changed) m_surface.changed();
}

void KeyPlay::moved(int from, int to, int finger) {
    OVConfig& config = m_input.config();
    const bool sustained = m_input.voices().isSustained();
    bool targetStopped = false;
    for (int k = 0; k < m_input.slotCount(); ++k) {
        if (!m_input.sounding(k)) continue;
        NoteInput::Record& r = m_input.record(k);
        if (r.finger == finger) {
            if (!sustained || config.piano_sustain_mode == PianoSustainMode::Replace) {
                m_input.stop(k, false);
                m_surface.highlight(false, from);
            } else {
                // The passed key keeps sounding, but the finger has left it.
                r.finger = kNoFinger;
                r.released = true;
            }
        }
        // Asks again whether the slot sounds, as the branch above may just have stopped it.
        if (r.item == to && m_input.sounding(k)) {
            m_input.stop(k, false);
            targetStopped = true;
        }
    }
    // A finger is recorded on one slot only, whatever the slots it passed.
    m_input.forget(finger);
    const float f = m_surface.noteOf(to);
    int root = 0;
    if (config.auto_root_detect && m_input.recognizeRoot(f, root) && root > 0) {
        const float oldKey = config.key_note;
        const float key = m_input.setKey(float(root % 12));
        if (wheel::pitchClassOf(key) != wheel::pitchClassOf(oldKey) && config.use_custom_temperament)
            m_input.voices().replayAllNotes(0, false);
    }
    // Under sustain, sliding onto a sounding key ends it, as a toggle would; without sustain the
    // key is struck anew. The ended slot keeps its item, so that showSounding can still unmark it.
    if (!(sustained && targetStopped)) {
        if (m_surface.movesOctave) storeOctave(f);
        if (m_input.play(m_input.adjusted(f), finger, to) >= 0) m_surface.highlight(true, to);
    }
    m_input.voices().notifyPlayedNotesChanged();
    if (m_surface.changed) m_surface.changed();
}

void KeyPlay::released(int /*item*/, int finger) {
    const int k = m_input.slotOf(finger);
    // Under sustain the slot keeps its note and item and loses only its finger, so that a later
    // press of the item finds it.
    if (k >= 0 && !m_input.voices().isSustained()) {
        NoteInput::Record& r = m_input.record(k);
        const int shown = r.item;
        m_input.release(k);
        if (shown >= 0) m_surface.highlight(false, shown);
        r.item = -1;
    }
    m_input.forget(finger);
    if (m_surface.changed) m_surface.changed();
}

bool KeyPlay::anyFingerDown() const {
    for (int k = 0; k < m_input.slotCount(); ++k)
        if (m_input.record(k).finger != kNoFinger) return true;
    return false;
}

void KeyPlay::showSounding() {
    // Several slots may record one item. If slot 0 sounds item 5 and slot 3, now silent, also had
    // it, this set keeps slot 3 from unmarking what slot 0 has just lit.
    std::set<int> lit;
    for (int k = 0; k < m_input.slotCount(); ++k) {
        NoteInput::Record& r = m_input.record(k);
        if (!m_input.sounding(k)) {
            if (r.item >= 0 && !lit.count(r.item)) m_surface.highlight(false, r.item);
            r.released = true;
            r.item = -1;
            continue;
        }
        const float n = m_input.noteOf(k);
        r.note = n;
        // The voices hold sounding notes; the surface shows written ones.
        const int item = m_surface.itemOf(int(std::lrint(n - m_input.adjusted(0))));
        if (r.item >= 0 && r.item != item && !lit.count(r.item)) m_surface.highlight(false, r.item);
        // May be -1 for a note outside the surface: it sounds unmarked, and no press can match it.
        r.item = item;
        if (item >= 0) {
            m_surface.highlight(true, item);
            lit.insert(item);
        }
    }
}

}  // namespace ov::ui
