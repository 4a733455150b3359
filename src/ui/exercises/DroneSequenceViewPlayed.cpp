/*
 * Turns notes pressed and released on a keyboard, or heard by the tuner, into edits of the drone
 * sequence. A press enters through notePerformedOn(), which adds the note or writes it over the
 * selection; the last release, in notePerformedOff(), closes the chord and moves the insertion
 * point on. m_performingCount holds how many notes are down, so a press at zero or below begins a
 * new chord. In live recording, presses are only collected, and the last release writes them with
 * a length measured against the metronome.
 */
#include "ui/exercises/DroneSequenceView.h"

// Notes played into the note view: appended, inserted or replacing the selection, and in live recording placed
// against the running metronome, from a keyboard or from the tuner.

#include <algorithm>
#include <cmath>
#include <set>

#include "model/OVConfig.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

// Further notes of one live chord are dropped; m_liveNotes must have room for this many.
constexpr int kMaxLiveNotes = 7;
/// How long a change of the tuner's note must last before live recording takes it.
constexpr double kTunerSettleSeconds = 0.06;

}  // namespace

// Sets the key from a triad at pos and returns whether it did. A sequence holding a single event
// takes that note as its key, with major or minor from the settings; a triad decides that by its
// intervals. Only notes whose fermata flag matches the current mode count.
bool DroneSequenceView::checkForChordsAndChangeKeyAt(DroneSequence& s, const DroneNotePos& pos) const {
    const bool sharp = m_sources.config ? bool(m_sources.config->key_note_sharp) : true;
    const bool minorSetting = m_sources.config ? bool(m_sources.config->key_note_minor) : false;
    if (s.events.size() == 1) {
        const DroneNote& only = s.events.begin()->second;
        if (only.isRest()) return false;  // a rest names no key
        s.setKeyAt({}, m_beatsPerBar, {int(std::rint(only.note)), sharp, minorSetting, 0});
        return true;
    }
    // The set sorts the pitches and merges equal ones; an octave doubling is a fourth pitch, so no
    // key is read.
    std::set<float> notes;
    auto [from, to] = s.events.equal_range(pos);
    for (auto it = from; it != to; ++it)
        if (it->second.fermata == m_fermataMode && !it->second.isRest()) notes.insert(it->second.note);
    if (notes.size() != 3) return false;
    auto it = notes.begin();
    const float l = *it++, m = *it++, h = *it;
    // Intervals above the lowest note, folded into an octave, give the inversion. Notes 64, 67, 72
    // yield i = 3 and o = 8: the highest is the root, major. Notes 60, 63, 67 yield 3 and 7: minor
    // on the lowest.
    const int i = int(m - l) % 12, o = int(h - l) % 12;
    float root = 0;
    bool minor = false;
    if (o == 7 && (i == 3 || i == 4))
        root = l, minor = i == 3;
    else if (i == 5 && (o == 8 || o == 9))
        root = m, minor = o == 8;
    else if (i == 3 && o == 8)
        root = h, minor = false;
    else if (i == 4 && o == 9)
        root = h, minor = true;
    else
        return false;
    s.setKeyAt(pos, m_beatsPerBar, {int(std::rint(root)), sharp, minor, 0});
    return true;
}

// Maps the metronome's position into the sequence. With the first live note struck at 8 and placed
// at beat 4, position 10.6 gives 6.6, or 7 when rounded.
double DroneSequenceView::currentLiveInsertBeat(bool isLive, bool round) const {
    if (!isLive) return m_liveInsertBeat;
    if (m_liveRefBeat < 0.0) return m_insertionBeat;
    const double p = playback().position;
    return m_liveOrigInsertBeat + ((round ? std::rint(p) : p) - m_liveRefBeat);
}

void DroneSequenceView::notePerformedOn(float n) {
    m_before = viewState();
    if (m_appendMode || m_insertMode || m_liveRecMode)
        performIntoPlace(n);
    else if (m_selBeat >= 0.0)
        performOverSelection(n);
    m_before.reset();
    m_performingCount = m_performingCount < 0 ? 1 : m_performingCount + 1;
    update();
}

// Handles append, insert and live recording. The first note of a chord fixes the place; notes
// added while it is held reuse m_performNext, or join the live buffer.
void DroneSequenceView::performIntoPlace(float n) {
    const double bpb = m_beatsPerBar;
    const bool isLive = live();
    const bool first = m_performingCount <= 0;
    if (first) {
        m_history.endChord();
        ++m_chordSerial;
        if (isLive) {
            const Playback p = playback();
            const double f = smartQuantizePosition(p.position, 0.25, p.tempo, true);
            m_liveNoteCount = 0;
            // The first live note ties a metronome position to a beat of the sequence; later
            // chords are placed by their distance from it.
            if (m_liveRefBeat < 0.0) {
                m_liveRefBeat = f;
                const double m = m_insertionBeat >= 0.0 ? m_insertionBeat
                                 : m_selBeat >= 0.0     ? m_selBeat
                                 : m_currentBeat >= 0   ? double(m_currentBeat)
                                                        : double(m_beatCount);
                m_liveInsertBeat = m_liveOrigInsertBeat = m;
            } else {
                m_liveInsertBeat = f - m_liveRefBeat + m_liveOrigInsertBeat;
            }
        }
        // Must be read before the insertion beat moves on below, or the chord would land one note
        // length late.
        m_performNext = m_insertMode ? positionAt(m_insertionBeat) : sequence().getNotesEnd(bpb);
        if (!isLive && !m_fermataMode) {
            m_insertionBeat += float(noteTypeLength());
            storePosition();
        }
    }
    if (isLive) {
        if (m_liveNoteCount < kMaxLiveNotes) m_liveNotes[std::size_t(m_liveNoteCount++)] = n;
    } else {
        DroneNote note;
        note.note = n;
        note.lenBeat = float(m_noteTypeBeats);
        note.lenBar = m_noteTypeBars;
        note.fermata = m_fermataMode;
        const DroneNotePos pos = m_performNext;
        edit(
            tr("Insert Note(s)"),
            [&](DroneSequence& s) {
                // The copy lets the edit report whether anything changed. All notes of a chord
                // share the key made from m_chordSerial.
                const DroneSequence was = s;
                s.addEvent(pos, note, bpb, first, true);
                checkForChordsAndChangeKeyAt(s, pos);
                return !(s == was);
            },
            "chord:" + std::to_string(m_chordSerial));
        emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
    }
}

// Writes over the selection from the insertion beat, wrapping to the selection's start once its
// end is reached. The first note of a chord clears what was there and takes over its length; later
// ones are added at the same position.
void DroneSequenceView::performOverSelection(float n) {
    const double bpb = m_beatsPerBar;
    const int k = kind();
    if (m_insertionBeat >= m_selEndBeat) m_insertionBeat = m_selBeat;
    double length = noteTypeLength();
    const bool first = m_performingCount <= 0;
    if (first) {
        m_history.endChord();
        ++m_chordSerial;
    }
    const DroneNotePos pos = first ? positionAt(m_insertionBeat) : m_performNext;
    DroneNote note;
    note.note = n;
    note.fermata = m_fermataMode;
    const double insertion = m_insertionBeat, selEnd = m_selEndBeat;
    const bool fermata = m_fermataMode;
    edit(
        tr("Replace Note(s)"),
        [&](DroneSequence& s) {
            const DroneSequence was = s;
            if (first) {
                s.removeRange(bpb, false, !fermata, false, true, k, insertion, selEnd);
                // The event left at pos after the removal gives the new note its length. The
                // lambda changes length by reference and the code after edit() reads it, so edit()
                // must run the lambda before returning.
                auto [a, b] = s.events.equal_range(pos);
                for (auto it = a; it != b; ++it)
                    if (it->second.fermata == fermata) {
                        length = it->second.lengthBeats(bpb);
                        break;
                    }
                if (!fermata) {
                    // The rests that the note replaces go.
                    std::erase_if(s.events, [&](const auto& e) {
                        const double at = e.first.absoluteBeat(bpb);
                        return !e.second.fermata && at >= insertion - kSame && at < insertion + length - kSame;
                    });
                }
            }
            if (pos.absoluteBeat(bpb) < selEnd - kSame) {
                // Six beats at four to the bar become one bar and two beats, or six beats in an
                // absolute sequence. kSame keeps a length a hair under a whole bar from losing
                // that bar, and the max() below stops the remainder going negative.
                note.lenBar = s.isAbsolute() ? 0 : int(std::floor(length / bpb + kSame));
                note.lenBeat = std::max(0.0, length - note.lenBar * bpb);
                s.addEvent(pos, note, bpb, false, true);
                checkForChordsAndChangeKeyAt(s, pos);
            }
            return !(s == was);
        },
        "chord:" + std::to_string(m_chordSerial));
    if (first) {
        m_performNext = pos;
        if (fermata) {
            m_nextInsertionBeat = -1.0;
        } else {
            // The move is only noted here and made on the last release, so the chord's other notes
            // still see the old beat. In a selection from 4 to 8, a note of 2 at beat 6 ends at 8
            // and wraps to 4.
            m_nextInsertionBeat = insertion + length;
            if (m_nextInsertionBeat >= m_selEndBeat - kSame) m_nextInsertionBeat = m_selBeat;
            m_noteTypeBars = sequence().isAbsolute() ? 0 : int(std::floor(length / bpb + kSame));
            m_noteTypeBeats = std::max(0.0, length - m_noteTypeBars * bpb);
        }
    }
}

void DroneSequenceView::notePerformedOff(float) {
    const bool isLive = live();
    // A release without a press leaves the count at zero rather than below it.
    m_performingCount = std::max(m_performingCount, 1) - 1;
    if (m_performingCount > 0) return;
    const double bpb = m_beatsPerBar;
    if (isLive && m_liveRefBeat >= 0.0 && m_liveNoteCount > 0) placeLiveNotes();
    m_history.endChord();
    if (m_nextInsertionBeat >= 0.0) {
        m_insertionBeat = m_nextInsertionBeat;
        m_nextInsertionBeat = -1.0;
        storePosition();
        DroneNote n;
        const DroneNotePos at = sequence().findEventAt(bpb, &n, kind(), m_insertionBeat);
        if (at.bar >= 0 && at.beat >= 0.0 && !updateNoteTypeWithDuration(noteTypeLength())) {
            m_noteTypeBars = n.lenBar;
            m_noteTypeBeats = n.lenBeat;
        }
    }
    // The insertion beat may have moved since the edit was recorded, so the recorded state
    // afterwards is renewed.
    if (m_history.latestIsOwn()) m_history.setLatestAfter(viewState());
    update();
}

// Writes the collected chord at its quantized start, replacing what lies within its length.
// Started at beat 6 and released at 7.4, it lasts 1.4 beats, quantized to 1.5.
void DroneSequenceView::placeLiveNotes() {
    const double bpb = m_beatsPerBar;
    const double e = currentLiveInsertBeat(true, false);
    const double len = smartQuantizeLength(e - m_liveInsertBeat);
    const double start = m_liveInsertBeat;
    const int k = kind();
    const bool fermata = m_fermataMode;
    std::vector<float> notes(m_liveNotes.begin(), m_liveNotes.begin() + m_liveNoteCount);
    m_liveNoteCount = 0;
    edit(tr("Insert Note(s)"), [&](DroneSequence& s) {
        const DroneSequence was = s;
        // Stored as a bar and a beat in a sequence that counts bars.
        const DroneNotePos pos = s.positionFor(start, bpb);
        s.removeRange(bpb, false, false, false, false, k, start, start + len);
        bool firstNote = true;
        for (float n : notes) {
            if (n < 0.0f) continue;  // a rest is silence, not a note
            DroneNote note;
            note.note = n;
            note.lenBar = s.isAbsolute() ? 0 : int(std::floor(len / bpb + kSame));
            note.lenBeat = std::max(0.0, len - note.lenBar * bpb);
            note.fermata = fermata;
            s.addEvent(pos, note, bpb, firstNote, true);
            firstNote = false;
        }
        checkForChordsAndChangeKeyAt(s, pos);
        return !(s == was);
    });
    emit ensureVisible(xForBeat(start + len) - 20, xForBeat(start + len) + 20);
}

void DroneSequenceView::setLiveRecMode(bool on, bool fromTuner) {
    m_liveRecMode = on;
    m_liveFromTuner = fromTuner;
    if (on) resetLiveRecMode();
    update();
}

// Negative values stand for none: the next live note sets a new reference, and the tuner counts as
// silent.
void DroneSequenceView::resetLiveRecMode() {
    m_liveRefBeat = -1.0;
    m_liveNoteCount = 0;
    m_liveTunerNote = -1;
    m_tunerCandidate = -1;
    m_tunerChangeAt = -1.0;
}

// Compares the tuner's rounded note, or -1 for silence, with the one being recorded, and turns a
// lasting change into a release and a press.
void DroneSequenceView::updateDuringLiveRec() {
    if (!m_liveRecMode || !m_liveFromTuner) return;
    const std::optional<double> heard = m_sources.tunerNote ? m_sources.tunerNote() : std::nullopt;
    const int d = heard ? int(std::rint(*heard)) : -1;
    const Playback play = playback();
    if (d == m_liveTunerNote) {
        m_tunerChangeAt = -1.0;
        return;
    }
    // A change counts once it has lasted a moment, dated from when it was first heard: a detector's blip as a
    // note dies away is no note, and a note is not cut by one unpitched frame.
    if (d != m_tunerCandidate || m_tunerChangeAt < 0.0) {
        m_tunerCandidate = d;
        m_tunerChangeAt = play.position;
    }
    // Positions are in beats, so the settling time is scaled by tempo: at 120 it is 0.12 beats.
    // With the metronome stopped, a change is taken at once.
    if (play.metronomeRunning && play.position - m_tunerChangeAt < kTunerSettleSeconds * play.tempo / 60.0) return;
    m_positionOverride = m_tunerChangeAt;
    m_tunerChangeAt = -1.0;
    // The old note is released first, so that the count can fall to zero and the new note begins
    // its own chord.
    if (m_liveTunerNote >= 0) notePerformedOff(float(m_liveTunerNote));
    if (d >= 0) notePerformedOn(float(d));
    m_liveTunerNote = d;
    m_positionOverride.reset();
}

// Longer lengths snap to coarser steps: whole beats from 1.75, a beat or a multiple of 1.5 from
// 0.875, halves from 0.375, quarters below. The result is at least 0.25, even for a zero or
// negative length.
double DroneSequenceView::smartQuantizeLength(double a) {
    double r = 0.0;
    if (a >= 1.75) {
        r = std::rint(a);
    } else if (a >= 0.875) {
        const double dotted = 1.5 * std::rint(a / 1.5), whole = std::rint(a);
        r = std::abs(dotted - a) < std::abs(whole - a) ? dotted : whole;
    } else if (a >= 0.375) {
        r = std::rint(2 * a) / 2;
    } else {
        r = std::rint(4 * a) / 4;
    }
    return std::max(r, 0.25);
}

// Snaps a position to the nearest allowed division, with fewer divisions as the tempo rises,
// except above 200 or with r of 1 or more, where plain multiples of r are used. Live recording
// passes 0.25 and no triplets: position 3.2 becomes 3.25 at tempo 90 but 3 at 110.
double DroneSequenceView::smartQuantizePosition(double a, double r, double tempo, bool ignoreTriplet) {
    r = std::max(r, 0.25);
    const double g = r * std::rint(a / r);
    const double w = std::rint(a), h = std::rint(2 * a) / 2, t = std::rint(3 * a) / 3, q = std::rint(4 * a) / 4;
    const double dw = std::abs(w - a), dh = std::abs(h - a), dt = std::abs(t - a), dq = std::abs(q - a);
    if (tempo > 200 || r >= 1) return g;
    if (r >= 0.5) return dh < dw ? h : w;
    const bool fast = tempo > 120 || ignoreTriplet;
    if (fast && tempo > 100) return dh < dw ? h : w;
    // Halves and triplets without quarters: 2.35 goes to 2.333.
    if (!fast && !(tempo <= 100 && r < 0.333)) {
        if (dh <= dt && dh < dw) return h;
        if (dt < dw && dt < dh) return t;
        return w;
    }
    if (fast) {
        if (dh <= dq && dh < dw) return h;
        if (dq < dw && dq < dh) return q;
        return w;
    }
    // Slow tempo with a fine grid allows every division: 1.27 goes to 1.25, which is nearer than
    // 1.333.
    if (dh <= dt && dh <= dq && dh < dw) return h;
    if (dt < dh && dt < dw && dt < dq) return t;
    if (dq <= dt && dq < dw && dq < dh) return q;
    return w;
}

}  // namespace ov::ui
