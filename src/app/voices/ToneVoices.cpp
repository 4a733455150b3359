/*
 * Plays notes through a fixed table of slots, each of which links a note to a renderer voice. A
 * start transposes and tempers the note, mirrors it to the MIDI output, checks the range and then
 * asks the renderer for a voice. A stop undoes this and adds the note to a recent list, which is
 * later bundled into a phrase for the statistics. The slot id carries the state: zero or more is a
 * sounding voice, kFreeId is empty, and kOutOfRangeId is a silent note that still needs its
 * note-off.
 */
#include "app/voices/ToneVoices.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/Clock.h"
#include "midi/RTevent.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "stats/WallClock.h"

namespace ov {

int playedNoteTransposition(const OVConfig& config) {
    if (config.notation_type == NotationType::MoveableDo) {
        float t = std::fmod(config.key_note, 12.0f);
        // Takes the shorter way round the octave: key 7 becomes -5, while key 6 stays 6.
        if (t > 6.0f) t -= 12.0f;
        return int(t);
    }
    return config.transposenote;
}

ToneGenGroupStats buildToneGenGroup(const std::vector<ToneGenNoteStats>& notes, double gapThreshold, int mode) {
    ToneGenGroupStats group;
    group.gapThreshold = float(gapThreshold);
    group.mode = mode;
    double first = 0.0, last = 0.0;
    for (const auto& n : notes) {
        if (n.duration < ToneVoices::kMinNoteSeconds) continue;
        const double end = n.start + n.duration;
        // The first note that is long enough sets the span and later ones widen it. Notes starting
        // at 10.0 and 10.5 and lasting 1 and 2 seconds span 10.0 to 12.5, so the duration is 2.5.
        if (group.notes.empty()) {
            first = n.start;
            last = end;
        } else {
            first = std::min(first, n.start);
            last = std::max(last, end);
        }
        group.notes.push_back(ToneGenNote{n.note, n.duration, n.start});
    }
    group.duration = group.notes.empty() ? 0.0f : float(last - first);
    return group;
}

ToneVoices::ToneVoices(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

ToneVoices::~ToneVoices() = default;

// Overwrites the slots without stopping renderer voices or sending note-offs, so it belongs at a
// point where nothing sounds. The bend of -10 stands for none sent yet, which makes the next
// mirrored note send its bend even if that is 0.
void ToneVoices::reset() {
    m_slots.fill(Slot{});
    m_midiBend = -10.0f;
}

float ToneVoices::tempered(float transposed) const {
    if (m_deps.config.use_custom_temperament && m_deps.temper) return m_deps.temper(transposed, m_deps.config.key_note);
    return transposed;
}

bool ToneVoices::send(int type, float data1, float data2) {
    if (!m_deps.midiOut) return false;
    QuilAudio::RTevent e;
    e.type = QuilAudio::RTeventType(type);
    e.data1 = data1;
    e.data2 = data2;
    return m_deps.midiOut(e);
}

double ToneVoices::wallNow() const {
    return m_deps.wallClock ? m_deps.wallClock->secondsSince1970() : SystemWallClock::instance().secondsSince1970();
}

int ToneVoices::playNote(float note, float levelDb) {
    // An out-of-range slot also has a negative id and may be taken again; the stopNote() call in
    // the other overload then sends its pending note-off first.
    for (int i = 0; i < kManualSlots; ++i)
        if (m_slots[size_t(i)].id < 0) {
            playNote(note, i, levelDb);
            return i;  // also when the note lies outside the instrument and stays silent
        }
    return -1;
}

int ToneVoices::playNote(float note, int index, float levelDb) {
    if (!valid(index)) return -1;
    stopNote(index, false, false);
    // Must follow stopNote(), which lifts the suppression when no other voice sounds.
    if (!(m_deps.headphones && m_deps.headphones())) m_deps.mainTuner.setSuppressed(true, 0.0);
    const float e = note + float(playedNoteTransposition(m_deps.config));
    const float f = tempered(e);
    if (m_deps.midiOut) {
        // The bend carries what the temperament adds, in semitones, and goes out before the
        // note-on so that the note starts in tune. A deviation of -0.14 with a range of 2 is sent
        // as -0.07. It is remembered if the send succeeds; otherwise the next note tries again.
        const float d = f - e;
        if (d != m_midiBend) {
            const float range = m_deps.pitchbendRange ? m_deps.pitchbendRange() : 2.0f;
            if (send(int(QuilAudio::RTeventType::PitchBend), range != 0.0f ? d / range : 0.0f)) m_midiBend = d;
        }
        // Carries the note before transposition, the same value stored in the slot, so that the
        // note-off in stopNote() matches it.
        send(int(QuilAudio::RTeventType::NoteOn), note, 1.0f);
    }
    Slot& s = m_slots[size_t(index)];
    s.note = note;
    s.released = false;
    const auto [lo, hi] = m_deps.range ? m_deps.range() : std::pair<float, float>{0.0f, 127.0f};
    const float g = std::round(f);
    if (g < lo || g > hi) {
        s.id = kOutOfRangeId;
        // A start of 0 keeps stopNote() from recording this silent note for the statistics.
        s.start = s.startAbs = 0.0;
        return -1;
    }
    // A level of 0 counts as not given and becomes -6 dB, unless automatic volume limiting is on.
    const float level = (!m_deps.config.auto_limit_volume && levelDb == 0.0f) ? kDefaultLevelDb : levelDb;
    // Maps the stored 0 to 1 onto the renderer's -1 to 1, so 0.25 becomes -0.5.
    const float pan = 2.0f * m_deps.config.instrument_pan - 1.0f;
    s.id = m_deps.renderer.startNote(0, true, 0, 0.0, f, level, 1.0f, 0.0f, pan);
    s.interrupted = false;
    if (s.id < 0) {
        s.start = s.startAbs = 0.0;
    } else {
        const double now = m_deps.clock.now();
        s.start = now;
        s.startAbs = wallNow();
        // Closes the previous phrase once more than 5 seconds have passed since both the last
        // start and the last stop. With a start at 10 and a stop at 12, a note at 17.5 begins a
        // new phrase. This has to be tested before m_lastStart is updated.
        if (m_lastStop > 0.0 && now > m_lastStop + kPhraseGapSeconds && now > m_lastStart + kPhraseGapSeconds)
            pushRecentlyPlayedNotes(0);
        m_lastStart = now;
    }
    emit playedNotesChanged();
    return index;
}

// Retunes the running voice without a new attack, so the slot keeps its start time. A target
// outside the range leaves the old pitch sounding.
void ToneVoices::changeNote(float note, int index) {
    if (!valid(index)) return;
    const float f = tempered(note + float(playedNoteTransposition(m_deps.config)));
    const auto [lo, hi] = m_deps.range ? m_deps.range() : std::pair<float, float>{0.0f, 127.0f};
    const float g = std::round(f);
    if (g < lo || g > hi) return;
    Slot& s = m_slots[size_t(index)];
    if (s.id >= 0) {
        m_deps.renderer.setVoiceNote(s.id, f);
        s.note = note;
        emit playedNotesChanged();
    }
}

void ToneVoices::replaySlot(int index, float offset, bool adjust) {
    const Slot& s = m_slots[size_t(index)];
    // Slots stopped with the interrupt flag are replayed too, which lets notes come back after an
    // interruption; playNote() clears the flag once it starts a voice.
    if (s.id < 0 && !s.interrupted) return;
    const auto [lo, hi] = m_deps.range ? m_deps.range() : std::pair<float, float>{0.0f, 127.0f};
    float n = s.note + offset;
    // Shifts by octaves to keep the pitch class: with a range of 40 to 88, a note of 90 is played
    // as 78.
    while (n > hi)
        n -= 12.0f;
    while (n < lo)
        n += 12.0f;
    if (adjust)
        changeNote(n, index);
    else
        playNote(n, index);
}

void ToneVoices::replayNote(int index, float offset, bool adjust) {
    if (!valid(index)) return;
    replaySlot(index, offset, adjust);
    emit playedNotesChanged();
}

void ToneVoices::replayAllNotes(float offset, bool adjust) {
    for (int i = 0; i < kSlots; ++i)
        replaySlot(i, offset, adjust);
    emit playedNotesChanged();
}

// Frees a slot and records its note, without pushing the phrase. The start time stays in the slot,
// so it is the holds() test that keeps a second call from recording the same note twice.
void ToneVoices::stopNote(int index, bool interrupt, bool notify) {
    if (valid(index) && holds(m_slots[size_t(index)])) {
        Slot& s = m_slots[size_t(index)];
        send(int(QuilAudio::RTeventType::NoteOff), s.note);
        if (s.id >= 0) m_deps.renderer.stopNote(s.id, false);
        s.id = kFreeId;
        s.interrupted = interrupt;
        if (s.start > 0.0) {
            const double now = m_deps.clock.now();
            auto& list = index < kManualSlots ? m_recent : m_recentAuto;
            // The length comes from the same clock as the start, while the time stamp is the
            // wall-clock time taken when the note began.
            list.push_back(ToneGenNoteStats{int(std::lround(s.note)), float(now - s.start), s.startAbs, 1});
            m_lastStop = now;
        }
        if (notify) emit playedNotesChanged();
    }
    // Runs for free or invalid slots as well, so any stop call can end the suppression.
    checkSuppression();
}

void ToneVoices::checkSuppression() {
    if (!isPlayingAnyNote()) m_deps.mainTuner.setSuppressed(false, kUnsuppressDelaySeconds);
}

// The quiet variant: it emits no signal, pushes no phrase and leaves playingNote alone, unlike the
// overload without arguments.
bool ToneVoices::stopAllNotes(bool interrupt) {
    bool any = false;
    for (int i = 0; i < kSlots; ++i)
        if (holds(m_slots[size_t(i)])) {
            stopNote(i, interrupt, false);
            any = true;
        }
    return any;
}

void ToneVoices::stopAllNotes() {
    for (int i = 0; i < kSlots; ++i)
        stopNote(i, false, false);
    emit playedNotesChanged();
    pushRecentlyPlayedNotes(0);
    playingNote = false;
}

// The stopped notes stay in the automatic list until pushRecentlyPlayedNotes(2) is called.
bool ToneVoices::stopAllAutoNotes() {
    bool any = false;
    for (int i = kFirstAutoSlot; i < kSlots; ++i)
        if (holds(m_slots[size_t(i)])) {
            stopNote(i, false, false);
            any = true;
        }
    if (any) emit playedNotesChanged();
    playingNote = false;
    return any;
}

bool ToneVoices::stopAllNonAutoNotes() {
    bool any = false;
    for (int i = 0; i < kManualSlots; ++i)
        if (holds(m_slots[size_t(i)])) {
            stopNote(i, false, true);
            any = true;
        }
    if (any) {
        emit playedNotesChanged();
        pushRecentlyPlayedNotes(0);
    }
    return any;
}

// Returns true for any valid index, even if nothing was sounding; the overload with the interrupt
// flag reports whether a slot was really stopped.
bool ToneVoices::stopAllNotesFromIndex(int index) {
    if (index < 0 || index >= kSlots) return false;
    for (int i = index; i < kSlots; ++i)
        stopNote(i, false, false);
    emit playedNotesChanged();
    return true;
}

bool ToneVoices::stopAllNotesFromIndex(int index, bool interrupt) {
    if (index < 0 || index >= kSlots) return false;
    bool any = false;
    for (int i = index; i < kSlots; ++i)
        if (holds(m_slots[size_t(i)])) {
            stopNote(i, interrupt, false);
            any = true;
        }
    if (any) emit playedNotesChanged();
    return any;
}

bool ToneVoices::stopPlayingNote(float note) {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = m_slots[size_t(i)];
        if (s.id >= 0 && std::fabs(s.note - note) < kSameNoteTolerance) stopNote(i, false, true);
    }
    return false;
}

// Out-of-range slots do not count, so they cannot keep the detector suppressed.
bool ToneVoices::isPlayingAnyNote() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.id >= 0; });
}

// Compares notes before transposition, with a tolerance that absorbs rounding but keeps microtonal
// neighbours apart.
bool ToneVoices::isPlayingNote(float note) const {
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [note](const Slot& s) { return s.id >= 0 && std::fabs(s.note - note) < kSameNoteTolerance; });
}

int ToneVoices::voiceIdForIndex(int index) const { return valid(index) ? m_slots[size_t(index)].id : -1; }

float ToneVoices::noteForIndex(int index) const { return valid(index) ? m_slots[size_t(index)].note : -1.0f; }

double ToneVoices::startTimeForIndex(int index) const { return valid(index) ? m_slots[size_t(index)].start : 0.0; }

bool ToneVoices::isReleased(int index) const { return valid(index) && m_slots[size_t(index)].released; }

void ToneVoices::setReleased(int index, bool released) {
    if (valid(index)) m_slots[size_t(index)].released = released;
}

float ToneVoices::forwardTranspose(float note) const { return note + float(playedNoteTransposition(m_deps.config)); }

float ToneVoices::reverseTranspose(float note) const { return note - float(playedNoteTransposition(m_deps.config)); }

// Adds the struck note, which has no slot yet, to the sounding ones. The set removes duplicates
// and sorts, so 67, 60, 64 and another 60 become 60, 64, 67. These are untransposed notes, and the
// root is found among them on that basis.
bool ToneVoices::recognizeRoot(float note, int& root) const {
    std::set<int> distinct{int(std::lround(note))};
    for (const Slot& s : m_slots)
        if (s.id >= 0) distinct.insert(int(std::lround(s.note)));
    return QuilAudio::detectChordRoot(std::vector<int>(distinct.begin(), distinct.end()), root);
}

void ToneVoices::pushRecentlyPlayedNotes(int list) {
    auto& notes = list == 1 ? m_recentExternal : list == 2 ? m_recentAuto : m_recent;
    if (notes.empty()) return;
    ToneGenGroupStats group = buildToneGenGroup(notes, kPhraseGapSeconds, list == 1 || list == 2 ? list : 0);
    // Emptied before the callback, so a nested call finds nothing to push twice. The notes are
    // dropped even when no callback is set.
    notes.clear();
    if (m_deps.pushGroup) m_deps.pushGroup(group);
}

void ToneVoices::adjustInstrumentPan(float pan) {
    m_deps.config.instrument_pan.set(pan);
    const float p = 2.0f * m_deps.config.instrument_pan - 1.0f;
    for (const Slot& s : m_slots)
        if (s.id >= 0) m_deps.renderer.setVoicePan(s.id, p);
}

void ToneVoices::setSustained(bool on) {
    // A repeated value returns here, so it does not restart the timer's interval.
    if (on == m_sustained) return;
    m_sustained = on;
    m_sustainTimer.reset();
    if (on) m_sustainTimer = m_deps.scheduler.callEvery(kSustainTickSeconds, [this] { sustainRetrigger(); });
}

void ToneVoices::sustainRetrigger() {
    if (!m_sustained) return;
    const auto set = m_deps.renderer.sampleSet(0);
    // A looping sample keeps sounding by itself and needs no new strike.
    if (set && set->isLooping()) return;
    double earliest = 0.0;
    for (const Slot& s : m_slots)
        if (s.id >= 0 && s.start > 0.0 && (earliest == 0.0 || s.start < earliest)) earliest = s.start;
    // The oldest voice decides for the whole chord. With a check every 0.5 seconds, the strike
    // falls shortly after its third second, and replaying gives the voices new start times.
    if (earliest > 0.0 && earliest + kSustainRestrikeSeconds < m_deps.clock.now()) replayAllNotes(0.0f, false);
}

}  // namespace ov
