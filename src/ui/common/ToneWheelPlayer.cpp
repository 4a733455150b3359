/*
 * Turns finger touches and presses on the detected note's name into notes of the shared NoteInput,
 * keeping the wheel's octave, last pitch class and hint as it goes. A touch passes through noteAt
 * for its written note, then through the check for notes already sounding, then keyStep, and only
 * then is it played. Lifting, cancelling and the name presses decide from m_pressTime and
 * m_sustained whether a note stops or stays, and clearPress puts that state back to idle. The host
 * reads the results after changed(), so state is updated before the signal goes out.
 */
#include "ui/common/ToneWheelPlayer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheelMath.h"

namespace ov::ui {

ToneWheelPlayer::ToneWheelPlayer(NoteInput& input, ToneWheelOptions options, QObject* parent)
    : QObject(parent), m_input(input), m_options(options) {
    // An options set may ask for more slots than the input has, so the count is cut here and the
    // loops up to markedSlots need no check of their own. std::clamp needs slotCount() to be at
    // least 1.
    m_options.markedSlots = std::clamp(m_options.markedSlots, 1, input.slotCount());
    if (m_options.storesOctave) m_octave = input.config().tone_octave;
}

// An octave out of range is clamped, where shiftOctave refuses the step. The stored tone_octave
// and m_lastClass stay as they are, so the next touch may still follow the previous note out of
// this octave.
void ToneWheelPlayer::setOctave(int octave) {
    m_octave = std::clamp(octave, kLowestOctave, kHighestOctave);
    emit changed();
}

// The centre counts only for the first point of a touch: a finger that started on the ring may
// slide across the middle and goes on getting the sector under it. With m_lastClass negative the
// octave is used unchanged and the range limits are not applied.
float ToneWheelPlayer::noteAt(QPointF pos, bool start) {
    if (m_faded && !start) return -1;
    const float w = float(m_size.width()), h = float(m_size.height());
    const float dx = float(pos.x()) - w / 2, dy = float(pos.y()) - h / 2;
    const int s = wheel::segmentAt(dx, dy);
    if (start && wheel::inCentre(dx, dy, w)) {
        m_startedInCentre = true;
        if (m_options.centreReplaysDetectedNote && m_lastStableNote > 0) {
            const auto [lo, hi] = m_input.range();
            return wheel::foldIntoRange(std::rint(m_lastStableNote), lo, hi);
        }
        return -1;
    }
    if (start) m_startedInCentre = false;
    if (m_startedInCentre) return -1;  // a finger that went down in the centre plays nothing by sliding out
    if (m_lastClass >= 0) {
        const int d = m_input.displayTransposition();
        const auto [lo, hi] = m_input.range();
        // This runs before m_octave moves, so the stored value comes from the new sector in the
        // previous octave, counted relative to the key.
        if (m_options.storesOctave) {
            const float same = float(12 * m_octave + 12 + s);
            const int stored = wheel::octaveOf(same - (m_input.config().key_note - float(d)));
            m_input.config().tone_octave.set(stored);
        }
        // Example: after A in octave 4 (class 9), a touch on C (sector 0) differs by -9, so the
        // octave becomes 5 and the result is 0 + 60 + 12 = 72, the C just above. The octave is
        // then held between those of the range's ends, less the display transposition.
        int o = wheel::followOctave(m_octave, s, m_lastClass);
        o = std::min(wheel::octaveOf(hi - float(d)), std::max(wheel::octaveOf(lo - float(d)), o));
        m_octave = o;
    }
    return float(s + 12 * m_octave + 12);
}

// A press time of 0 means that no press is held. The use time is set to now, not to 0, so the time
// since the last use counts from here.
void ToneWheelPlayer::clearPress() {
    m_hint.clear();
    m_sustained = false;
    m_pressTime = 0;
    m_useTime = m_input.now();
}

// Changes the key when the touch asks for it. `play` is only ever turned off here, and `changed`
// is left alone unless a key step happens. A double tap is tested first and rules out root
// detection for the same touch.
void ToneWheelPlayer::keyStep(float note, float previousRoot, bool doubleTap, int others, bool& play, bool& changed) {
    OVConfig& config = m_input.config();
    if (config.notation_type == NotationType::MoveableDo) return;
    const bool byDoubleTap = doubleTap && note == previousRoot && config.double_tap_key_change;
    int root = 0;
    const bool byRoot = !byDoubleTap && config.auto_root_detect && m_input.recognizeRoot(note, root) && root > 0;
    if (!byDoubleTap && !byRoot) return;
    const float oldKey = config.key_note;
    const float key = byRoot ? float(root % 12) : note;
    // When other notes sound, a double tap only names the key and adds no note to them.
    if (!byRoot && others > 0) play = false;
    m_input.setKey(key);
    if (!m_options.chords) {
        changed = true;
        return;
    }
    // The sounds page re-strikes what sounds when the key really moved.
    const int d = m_input.displayTransposition();
    // A recognised root counts as a move only if its pitch class differs from the old key's; a
    // double tap counts only while other notes sound.
    bool moved = false;
    float shift = 0;
    if (byRoot) {
        moved = wheel::pitchClassOf(float(root)) != wheel::pitchClassOf(oldKey);
    } else if (others > 0) {
        moved = true;
        // Example: double tapping 67 with an old key of 2 and no transposition gives 7 - 2 = 5, so
        // the sounding notes move up five semitones.
        if (config.shift_drones_with_key) shift = std::fmod(note, 12.0f) - (oldKey - float(d));
    }
    if (moved && (config.use_custom_temperament || shift != 0)) m_input.voices().replayAllNotes(shift, false);
    changed = moved;
}

bool ToneWheelPlayer::videoMode() const {
    // Over the recorder's video the tuner pages' wheel takes no new touches; lifting a finger still ends its note.
    return !m_options.chords && m_options.recorderMode && *m_options.recorderMode == RecorderMode::Video;
}

// Handles each finger completely before the next, so a later finger in the same batch already sees
// the notes, octave and root left by an earlier one. The signals wait until the end and go out
// once for the batch.
void ToneWheelPlayer::touchesBegan(const QList<Touch>& touches) {
    OVConfig& config = m_input.config();
    if (videoMode()) return;
    bool keyChangedHere = false;
    for (const Touch& t : touches) {
        if (t.pos.x() < 0 || t.pos.y() < 0 || t.pos.x() > m_size.width() || t.pos.y() > m_size.height()) continue;
        const double now = m_input.now();
        // With no last class, noteAt keeps the current octave for this touch. The class is set
        // again further down, so a slide from this touch can still cross into another octave.
        if (!config.auto_octave_shift) m_lastClass = -1;
        const float n = noteAt(t.pos, true);
        // No note came from the point. On a wheel whose centre replays the detected note the touch
        // is then ignored; on the others it silences everything.
        if (n < 0) {
            if (!m_options.centreReplaysDetectedNote) {
                emit revealRequested();
                m_input.stopAll();
                clearPress();
                m_useTime = now;
            }
            continue;
        }
        // Kept before it is overwritten, since a double tap must hit the same note as the touch
        // before it.
        const float previous = m_rootNote;
        m_rootNote = n;
        bool stopped = false;
        int others = 0;
        const long rounded = std::lrint(n);
        // Slots holding the touched note, compared as rounded semitones, are silenced; the
        // remaining sounding ones are counted for keyStep.
        for (int k = 0; k < m_options.markedSlots; ++k) {
            if (!m_input.sounding(k)) continue;
            if (std::lrint(m_input.noteOf(k)) == rounded) {
                m_input.stop(k, false);
                m_input.record(k).finger = kNoFinger;
                if (m_options.holdToSustain) clearPress();
                stopped = true;
            } else {
                ++others;
            }
        }
        if (stopped) m_input.voices().notifyPlayedNotesChanged();
        // Tapping a sounding note once silences it and ends there. If that tap is the second on
        // the same note, it goes on to keyStep with `play` false, so the key can change while the
        // note stays silent.
        const bool doubleTap = t.tapCount >= 2 && n == previous;
        if (stopped && !doubleTap) continue;
        bool play = !stopped;
        bool changedKey = false;
        keyStep(n, previous, doubleTap, others, play, changedKey);
        keyChangedHere = keyChangedHere || changedKey;
        m_lastClass = wheel::pitchClassOf(std::fmod(m_rootNote, 12.0f));
        if (!play) continue;
        const float sounded = m_input.adjusted(n);
        const int slot =
            m_options.chords ? m_input.play(sounded, t.finger, -1) : m_input.playIn(0, sounded, t.finger, -1);
        if (slot < 0) continue;
        if (m_options.holdToSustain) m_hint = tr("Long press to sustain");
        emit revealRequested();
        m_pressTime = m_useTime = now;
    }
    emit changed();
    if (keyChangedHere) emit keyChanged();
}

// noteAt moves the octave as a side effect, so the state is saved first and kept only when a
// single held finger reaches another pitch class. Otherwise the class, the octave and the stored
// octave are put back.
void ToneWheelPlayer::touchesMoved(const QList<Touch>& touches) {
    if (videoMode()) return;
    for (const Touch& t : touches) {
        const int g = m_input.lastSlotOf(t.finger);
        if (g < 0) continue;
        const int held = m_input.heldCount();
        const float l = m_input.noteOf(g);
        if (t.pos.y() > m_size.height()) continue;
        const int savedClass = m_lastClass, savedOctave = m_octave;
        const int savedStored = m_input.config().tone_octave;
        // With several fingers held there is no single previous note to follow, so the slide stays
        // in the current octave.
        if (held >= 2) m_lastClass = -1;
        const float v = noteAt(t.pos, false);
        if (v < 0) {
            m_lastClass = savedClass;
            continue;
        }
        const int vc = wheel::pitchClassOf(v), lc = wheel::pitchClassOf(l);
        if (held == 1 && vc != lc) {
            m_lastClass = vc;
        } else {
            m_lastClass = savedClass;
            m_octave = savedOctave;
            m_input.config().tone_octave.set(savedStored);
        }
        // The new note takes over the finger's own slot. The press time starts again, so the time
        // needed to sustain counts from the last change of sector, not from the first touch.
        if (v != l && vc != lc) {
            m_input.stop(g, false);
            m_input.playIn(g, m_input.adjusted(v), t.finger, -1);
            m_pressTime = m_useTime = m_input.now();
            emit changed();
        }
    }
}

// With holdToSustain, a note pressed at 10.0 s and lifted at 10.5 s is released, while one lifted
// at 10.8 s sounds on. Once m_sustained is set, later notes sound on however briefly they are
// held, until clearPress resets it.
void ToneWheelPlayer::touchesEnded(const QList<int>& fingers) {
    bool any = false;
    for (int finger : fingers) {
        const int k = m_input.slotOf(finger);
        if (k < 0) continue;
        any = true;
        if (!m_options.holdToSustain) {
            if (!m_input.voices().isSustained()) m_input.release(k);
        } else if (!m_sustained && m_input.now() - m_pressTime < kSustainHoldSeconds) {
            m_input.release(k);
            clearPress();
        } else if (m_pressTime > 0) {
            m_hint = tr("Tap to silence note");
            m_sustained = true;
        } else {
            m_hint.clear();
            m_sustained = false;
            m_useTime = m_input.now();
        }
        // Comes last, because the slot found for the finger is needed above.
        m_input.forget(finger);
    }
    if (any) emit changed();
}

// Follows the same cases as touchesEnded, but where that releases the finger's own slot, this
// stops every note. A press already past the hold time is sustained here too.
void ToneWheelPlayer::touchesCancelled(const QList<int>& fingers) {
    bool any = false;
    for (int finger : fingers) {
        if (m_input.slotOf(finger) < 0) continue;
        any = true;
        if (!m_options.holdToSustain) {
            if (!m_input.voices().isSustained()) m_input.stopAll();
        } else if (!m_sustained && m_input.now() - m_pressTime < kSustainHoldSeconds) {
            m_input.stopAll();
            clearPress();
        } else if (m_pressTime > 0) {
            m_hint = tr("Tap to silence note");
            m_sustained = true;
        } else {
            clearPress();
        }
        // Every record of the finger goes, or a lost touch would keep blocking panels and scrolling.
        m_input.forget(finger);
    }
    if (any) emit changed();
}

// Any direction that is not positive counts as down. At the limit nothing moves, but the step
// still counts as a use of the wheel.
void ToneWheelPlayer::shiftOctave(int direction) {
    const int o = m_octave + (direction > 0 ? 1 : -1);
    if (o >= kLowestOctave && o <= kHighestOctave) {
        const float step = direction > 0 ? 12.0f : -12.0f;
        // The root moves along, so a second tap on the same sector after the step still matches it
        // as a double tap. Clearing m_lastClass makes the next touch stay in the chosen octave.
        m_rootNote += step;
        m_octave = o;
        m_lastClass = -1;
        if (m_options.storesOctave) m_input.config().tone_octave.set(o);
        for (int k = 0; k < m_options.markedSlots && m_options.octaveMovesNotes; ++k) {
            if (!m_input.sounding(k)) continue;
            // A copy taken before the stop, so the note can start again with the same finger and
            // item whatever the stop does to the slot's record.
            const NoteInput::Record r = m_input.record(k);
            const float n = m_input.noteOf(k) + step;
            m_input.stop(k, false);
            m_input.playIn(k, n, r.finger, r.item);
        }
    }
    m_useTime = m_input.now();
    emit changed();
}

// Works as a toggle: with a press time on record this silences slot 0 and starts nothing.
// m_namePressStarted then stays false, so the matching end or cancel does nothing.
void ToneWheelPlayer::detectedNotePressBegan() {
    m_namePressStarted = false;
    if (m_options.chords) m_input.stopAll();
    if (m_pressTime > 0) {
        if (!m_options.chords) m_input.stop(0);
        m_namePressed = false;
        clearPress();
        emit changed();
        return;
    }
    if (m_lastStableNote <= 0) return;
    m_pressTime = m_useTime = m_input.now();
    m_hint = tr("Long press to sustain");
    m_namePressed = true;
    m_namePressStarted = true;
    const auto [lo, hi] = m_input.range();
    const float m = wheel::foldIntoRange(std::rint(m_lastStableNote), lo, hi);
    if (!m_options.chords) m_octave = wheel::octaveOf(m);
    // On the string tuner the detected note is a sounding note: it goes through the same adjustment as a string.
    m_input.playIn(0, m_input.adjusted(m), kNoFinger, -1);
    emit changed();
}

// Both conditions matter: the press must have started a note, and nothing since may have cleared
// the press time, as a silencing tap on the wheel does.
void ToneWheelPlayer::detectedNotePressEnded() {
    if (!m_namePressStarted || m_pressTime <= 0) return;
    m_namePressStarted = false;
    if (m_input.now() - m_pressTime > kSustainHoldSeconds) {
        m_hint = tr("Tap to silence note");
        m_sustained = true;
    } else {
        m_input.stop(0);
        m_namePressed = false;
        clearPress();
    }
    emit changed();
}

void ToneWheelPlayer::detectedNotePressCancelled() {
    if (!m_namePressStarted || m_pressTime <= 0) return;
    m_namePressStarted = false;
    m_input.stop(0);
    m_namePressed = false;
    clearPress();
    emit changed();
}

QList<ToneWheelPlayer::Marker> ToneWheelPlayer::markers() const {
    QList<Marker> list;
    const OVConfig& config = m_input.config();
    // The transposition is taken off so that the key can be compared with the written notes on the
    // wheel: key 2 with a transposition of 2 marks class 0.
    const int keyClass = wheel::pitchClassOf(config.key_note - float(m_input.displayTransposition()));
    for (int k = 0; k < m_options.markedSlots; ++k) {
        if (!m_input.sounding(k)) continue;
        const int pc = wheel::pitchClassOf(m_input.noteOf(k));
        list.append({k, pc, config.use_custom_temperament && pc == keyClass});
    }
    return list;
}

// Goes through all the input's slots, not just the marked ones, and drops the fingers before any
// note is stopped. Octave, last class and root note are kept for the next time the wheel is used.
void ToneWheelPlayer::reset() {
    for (int k = 0; k < m_input.slotCount(); ++k)
        if (m_input.record(k).finger != kNoFinger) m_input.forget(m_input.record(k).finger);
    // What Sustain holds sounds on until it is released, whichever surface played it.
    if (!m_input.voices().isSustained()) m_input.stopAll();
    m_hint.clear();
    m_sustained = false;
    m_pressTime = 0;
    m_namePressed = m_namePressStarted = false;
    emit changed();
}

}  // namespace ov::ui
