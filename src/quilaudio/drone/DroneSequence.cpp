/*
 * Edits and queries a musical timeline held in ordered maps, and works out how far each repeat is
 * transposed. Positions are turned into beats from the start for the arithmetic, and positionFor
 * turns the results back into the form that pos_mode calls for. Inserting and removing touch only
 * the events map, so key changes and dynamics marks keep their places there. Map keys can't be
 * altered in place, so events that must move are taken out, gathered under new positions and
 * merged back. The repeat functions share the same cycle helpers, which keeps the reported cycle
 * in step with the transposition wherever both use them.
 */
#include "quilaudio/drone/DroneSequence.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace QuilAudio {

namespace {

// Length in beats of a fermata that has no later fermata to end it.
constexpr double kFermataOpenLength = 10000000.0;
// Slack for rounding errors when starts are compared or rounded to bars, so that a beat computed
// as 7.9999999 counts as 8.
constexpr double kSameBeat = 1e-6;
constexpr float kHighestNote = 127.0f;

// The result is the masked bit, not 0 or 1, so use it only as a condition.
bool ofKind(const DroneNote& n, int mask) { return n.fermata ? (mask & kDroneFermatas) : (mask & kDroneNotes); }
// A zero, negative, infinite or NaN bar length becomes 4 beats, so the divisions by it below stay
// defined.
double safeBar(double beatsPerBar) { return beatsPerBar > 0.0 && std::isfinite(beatsPerBar) ? beatsPerBar : 4.0; }

}  // namespace

// In 4-beat bars, beat 9.5 becomes bar 2, beat 1.5. The slack lifts 7.9999999 into bar 2, where
// the remainder would be slightly negative, hence the clamp to 0.
DroneNotePos DroneSequence::positionFor(double absoluteBeat, double beatsPerBar) const {
    if (isAbsolute()) return {0, absoluteBeat};
    const double bpb = safeBar(beatsPerBar);
    const auto bar = static_cast<std::int32_t>(std::floor(absoluteBeat / bpb + kSameBeat));
    return {bar, std::max(0.0, absoluteBeat - bar * bpb)};
}

// The span is half-open: an event of 2 beats at beat 4 matches 4 up to but not including 6, and
// one of zero length matches nothing. With overlapping events the earliest start wins, so a long
// fermata can hide the notes under it unless the mask leaves fermatas out.
DroneNotePos DroneSequence::findEventAt(double beatsPerBar, DroneNote* out, int kindMask, double beat) const {
    const double bpb = safeBar(beatsPerBar);
    for (const auto& [pos, note] : events) {
        if (!ofKind(note, kindMask)) continue;
        const double start = pos.absoluteBeat(bpb);
        if (beat >= start && beat < start + note.lengthBeats(bpb)) {
            if (out) *out = note;
            return pos;
        }
    }
    return {-1, -1.0};
}

// Walks backwards to the last note in map order. Its end is the answer even if an earlier, longer
// note sounds beyond it.
DroneNotePos DroneSequence::getNotesEnd(double beatsPerBar) const {
    const double bpb = safeBar(beatsPerBar);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->second.fermata) continue;
        if (isAbsolute()) return {it->first.bar + it->second.lenBar, it->first.beat + it->second.lenBeat};
        return positionFor(it->first.absoluteBeat(bpb) + it->second.lengthBeats(bpb), bpb);
    }
    return {0, 0.0};
}

// A positive fixed_length overrides the events. Otherwise the last non-fermata event decides,
// rests included, and the result is rounded up: to whole bars in bar mode, to whole beats in
// absolute mode.
double DroneSequence::getLength(double beatsPerBar, std::int32_t* bars) const {
    const double bpb = safeBar(beatsPerBar);
    if (bars) *bars = 0;
    if (fixed_length > 0.0) {
        if (bars) *bars = static_cast<std::int32_t>(std::ceil(fixed_length / bpb));
        return fixed_length;
    }
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->second.fermata) continue;
        const auto& p = it->first;
        const auto& n = it->second;
        // In 4-beat bars, a 2-beat note at bar 1, beat 3 gives 1 + ceil(5 / 4) = 3 bars. Taking
        // off the slack keeps a note that ends on a barline from adding an empty bar.
        const auto barCount =
            static_cast<std::int32_t>(p.bar + std::ceil((p.beat + n.lenBeat) / bpb + n.lenBar - kSameBeat));
        if (bars) *bars = barCount;
        if (isAbsolute()) return std::ceil(p.beat + n.lenBeat + bpb * (p.bar + n.lenBar) - kSameBeat);
        return barCount * bpb;
    }
    return 0.0;
}

void DroneSequence::getNoteRange(float& low, float& high) const {
    if (events.empty()) {
        low = high = 0.0f;
        return;
    }
    // The limits start reversed so that the first pitched event replaces both.
    low = 1000.0f;
    high = -1.0f;
    for (const auto& [pos, n] : events) {
        if (n.note < 0.0f) continue;
        low = std::min(low, n.note);
        high = std::max(high, n.note);
    }
}

int DroneSequence::countFermatas() const {
    return int(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.second.fermata; }));
}

// Inserts one event. A fermata follows its own path: it ignores `shift`, and its given length is
// replaced by the distance to the next fermata.
void DroneSequence::addEvent(const DroneNotePos& pos, const DroneNote& note, double beatsPerBar, bool shift,
                             bool skipDuplicates) {
    const double bpb = safeBar(beatsPerBar);
    if (skipDuplicates) {
        // Only kind and pitch count as a duplicate; a different length or velocity doesn't make
        // the event new.
        auto [a, b] = events.equal_range(pos);
        for (auto it = a; it != b; ++it)
            if (it->second.fermata == note.fermata && it->second.note == note.note) return;
    }
    const double at = pos.absoluteBeat(bpb);
    if (note.fermata) {
        DroneNote f = note;
        // Example: with one fermata at beat 0 lasting 16 beats and another at 16, adding one at 8
        // gives the new one 8 beats and cuts the first to 8. Fermatas thus follow one another
        // without overlapping.
        double next = kFermataOpenLength;
        for (auto& [p, n] : events) {
            if (!n.fermata) continue;
            const double s = p.absoluteBeat(bpb);
            if (s >= at)
                next = std::min(next, s - at);
            else if (s + n.lengthBeats(bpb) > at) {
                n.lenBeat = at - s;  // an earlier fermata now ends here
                n.lenBar = 0;
            }
        }
        f.lenBeat = next;
        // lenBeat now holds the whole length, so bars left in lenBar would be counted on top.
        f.lenBar = 0;
        events.emplace(pos, f);
        return;
    }
    // Makes room by moving notes and rests that start at or after the insertion point; fermatas
    // stay. Inserting 2 beats at beat 4 moves a note from beat 5 to 7, which is bar 1, beat 3 in
    // 4-beat bars.
    if (shift) {
        const double by = note.lengthBeats(bpb);
        // Moved events wait in a map of their own; put straight back, they would be met again
        // further on in the loop and moved twice.
        EventMap moved;
        for (auto it = events.begin(); it != events.end();) {
            if (!it->second.fermata && it->first.absoluteBeat(bpb) >= at - kSameBeat) {
                moved.emplace(positionFor(it->first.absoluteBeat(bpb) + by, bpb), it->second);
                it = events.erase(it);
            } else {
                ++it;
            }
        }
        events.merge(moved);
    }
    events.emplace(pos, note);
}

// Takes out a single event, so a chord loses one note per call, and nothing else moves.
double DroneSequence::removeLastEvent(double beatsPerBar, int kindMask) {
    for (auto it = events.end(); it != events.begin();) {
        --it;
        if (!ofKind(it->second, kindMask)) continue;
        // The length must be read before the erase, which invalidates the iterator.
        const double len = it->second.lengthBeats(safeBar(beatsPerBar));
        events.erase(it);
        return len;
    }
    return 0.0;
}

double DroneSequence::removeEventAt(double beatsPerBar, bool alwaysShift, bool closeGaps, int kindMask, double x) {
    const double bpb = safeBar(beatsPerBar);
    auto last = events.end();
    // Finds the last masked event that starts before x. One starting at x itself is not a
    // candidate, so the edit acts on what lies to the left of x.
    for (auto it = events.begin(); it != events.end(); ++it)
        if (ofKind(it->second, kindMask) && it->first.absoluteBeat(bpb) < x - kSameBeat) last = it;
    double gap = x;
    if (last != events.end()) {
        const double end = last->first.absoluteBeat(bpb) + last->second.lengthBeats(bpb);
        if (x <= end + kSameBeat) {
            events.erase(last);
            if (!alwaysShift) return 0.0;
            gap = 0.0;
        } else {
            // Nothing reaches x, so there is an empty stretch before it. If the last event ends at
            // 4 and x is 6, the gap is 2: an event at 6 moves to 4 and the call returns -2. With
            // no event before x, the gap runs from the start of the sequence.
            gap = x - end;
        }
    }
    if (!closeGaps || gap <= 0.0) return 0.0;
    EventMap moved;
    for (auto it = events.begin(); it != events.end();) {
        if (ofKind(it->second, kindMask) && it->first.absoluteBeat(bpb) >= x - kSameBeat) {
            moved.emplace(positionFor(it->first.absoluteBeat(bpb) - gap, bpb), it->second);
            it = events.erase(it);
        } else {
            ++it;
        }
    }
    events.merge(moved);
    return -gap;
}

bool DroneSequence::removeRange(double beatsPerBar, bool shift, bool markRests, bool shiftIfClear, bool keep,
                                int kindMask, double start, double end) {
    const double bpb = safeBar(beatsPerBar);
    // Written this way round so that a NaN bound is refused along with an empty or reversed range.
    if (!(end > start)) return false;
    // Membership goes by the start alone: a note that begins before the range and sounds into it
    // is left as it is.
    auto inRange = [&](const auto& e) {
        const double s = e.first.absoluteBeat(bpb);
        return ofKind(e.second, kindMask) && s >= start - kSameBeat && s < end - kSameBeat;
    };
    const bool any = std::any_of(events.begin(), events.end(), inRange);
    bool cleared = false;  // nothing needed marking, so the range was removed
    if (any) {
        bool marked = false;
        // Marking works in two stages. Pitched events become rests and stay; if there were none
        // left to mark, the range held only rests, and it is erased unless `keep` is set.
        if (markRests) {
            for (auto& e : events)
                if (inRange(e) && e.second.note >= 0.0f) {
                    e.second.note = -1.0f;
                    marked = true;
                }
        }
        if (!markRests || (!marked && !keep)) {
            std::erase_if(events, inRange);
            cleared = markRests;
        }
        // Without `shift`, the hole closes only when this call erased a range of rests and
        // shiftIfClear asks for it.
        if (!shift && !(markRests && cleared && shiftIfClear && !keep)) return false;
    } else if (!shift && !shiftIfClear) {
        return false;
    }
    // Later events move by the full width of the range, whatever it contained: removing beats 4 to
    // 8 takes an event from 13 to 9.
    const double by = end - start;
    EventMap moved;
    for (auto it = events.begin(); it != events.end();) {
        if (ofKind(it->second, kindMask) && it->first.absoluteBeat(bpb) >= end - kSameBeat) {
            moved.emplace(positionFor(it->first.absoluteBeat(bpb) - by, bpb), it->second);
            it = events.erase(it);
        } else {
            ++it;
        }
    }
    // The result reports movement only; events may have been erased or turned into rests even when
    // it is false.
    if (moved.empty()) return false;
    events.merge(moved);
    return true;
}

// Rewrites the positions of events, keys and dynamics for the other mode. Pass the bar length the
// positions are meant for, since it decides which beat each bar starts on.
void DroneSequence::setPositionMode(std::int32_t mode, double beatsPerBar) {
    mode = mode == 1 ? 1 : 0;
    if (mode == pos_mode) return;
    const double bpb = safeBar(beatsPerBar);
    const std::int32_t old = pos_mode;
    // Must be set before converting, because positionFor reads it to choose the form of its
    // result.
    pos_mode = mode;
    auto convert = [&](const DroneNotePos& p) {
        const double abs = old == 1 ? p.beat + p.bar * bpb : p.absoluteBeat(bpb);
        return positionFor(abs, bpb);
    };
    EventMap ev;
    for (const auto& [p, n] : events)
        ev.emplace(convert(p), n);
    events.swap(ev);
    std::map<DroneNotePos, DroneKey> k;
    for (const auto& [p, v] : keys)
        k.emplace(convert(p), v);
    keys.swap(k);
    std::map<DroneNotePos, DroneDynamics> d;
    for (const auto& [p, v] : dynamics)
        d.emplace(convert(p), v);
    dynamics.swap(d);
}

bool DroneSequence::getKeyAt(const DroneNotePos& pos, double /*beatsPerBar*/, DroneKey& key) const {
    // upper_bound gives the first change after `pos`, so the one before it is in force. Before the
    // first change the call returns false and leaves `key` untouched. The comparison is exact, so
    // `pos` must be in the sequence's own mode.
    auto it = keys.upper_bound(pos);
    if (it == keys.begin()) return false;
    key = std::prev(it)->second;
    return true;
}

void DroneSequence::setKeyAt(const DroneNotePos& pos, double beatsPerBar, const DroneKey& key) {
    if (auto it = keys.find(pos); it != keys.end()) {
        it->second = key;
        return;
    }
    DroneKey current;
    // A change that repeats the key already in force is not stored. With no earlier change the key
    // is stored, even a default one.
    if (getKeyAt(pos, beatsPerBar, current) && current == key) return;
    keys.emplace(pos, key);
}

// Gives the mark in force, not the level reached at `pos`; the mark's own position is not
// returned.
bool DroneSequence::getDynamicsAt(const DroneNotePos& pos, double /*beatsPerBar*/, DroneDynamics& dyn) const {
    auto it = dynamics.upper_bound(pos);
    if (it == dynamics.begin()) return false;
    dyn = std::prev(it)->second;
    return true;
}

// Follows the same rule as setKeyAt: replace at an exact match, otherwise store only what differs
// from the mark in force.
void DroneSequence::setDynamicsAt(const DroneNotePos& pos, double beatsPerBar, const DroneDynamics& dyn) {
    if (auto it = dynamics.find(pos); it != dynamics.end()) {
        it->second = dyn;
        return;
    }
    DroneDynamics current;
    if (getDynamicsAt(pos, beatsPerBar, current) && current == dyn) return;
    dynamics.emplace(pos, dyn);
}

void DroneSequence::transposeRange(double beatsPerBar, bool moveKeys, double start, double end, int semitones) {
    const double bpb = safeBar(beatsPerBar);
    for (auto& [p, n] : events) {
        const double s = p.absoluteBeat(bpb);
        if (s >= start - kSameBeat && s < end - kSameBeat && n.note >= 0.0f) {
            // A note that would leave the MIDI range (and a negative one would be a rest) stays in it by octaves.
            float moved = n.note + float(semitones);
            // For example, 126 up 5 gives 131 and lands on 119, while 2 down 5 gives -3 and lands
            // on 9. Fermatas are transposed like notes.
            while (moved > kHighestNote)
                moved -= 12.0f;
            while (moved < 0.0f)
                moved += 12.0f;
            n.note = moved;
        }
    }
    if (!moveKeys) return;
    for (auto& [p, k] : keys) {
        const double s = p.absoluteBeat(bpb);
        // The remainder of a negative number is negative in C++, hence the added 12: key 1 down 3
        // gives -2, then 10.
        if (s >= start - kSameBeat && s < end - kSameBeat) k.key = ((k.key + semitones) % 12 + 12) % 12;
    }
}

// Mode 1: q repeats until the octave range is spanned (the step taken by its size, so that a step down wraps as a
// step up does), never a division by zero; 0 when it never wraps.
int DroneSequence::fixedStepCycle() const {
    const int size = std::abs(auto_trans_value);
    const int step = size >= 2 ? size : 1;
    // A step of 3 within one octave gives 12 / 3 = 4 passes: 0, 3, 6, 9.
    const int q = std::max(0, auto_trans_octlimit) * 12 / step;
    // The count limit can only shorten the cycle; a cycle of 0 stays 0 whatever the limit.
    return auto_trans_countlimit > 0 && auto_trans_countlimit < q ? auto_trans_countlimit : q;
}

// Drops entries that are zero, negative or NaN, since the root is implied, and sorts the rest so
// that the last one can serve as the octave.
std::vector<double> DroneSequence::scaleSteps() const {
    std::vector<double> steps = scale.cents;
    std::erase_if(steps, [](double c) { return !(c > 0.0); });
    std::sort(steps.begin(), steps.end());
    return steps;
}

int DroneSequence::scaleStepCycle(int degrees) const {
    // The extra pass lets the cycle reach the top octave: seven degrees over one octave give 8
    // passes, from the root to the octave inclusive.
    int limit = degrees * std::max(1, auto_trans_octlimit) + 1;
    if (auto_trans_countlimit > 0 && auto_trans_countlimit < limit) limit = auto_trans_countlimit;
    return std::max(1, limit);
}

int DroneSequence::repeatCycle() const {
    int r = 1;
    switch (auto_trans_mode) {
        case 1:
            if (auto_trans_value == 0) return 1;
            return std::max(1, fixedStepCycle());
        case 2: {
            // Without a scale its steps are unknown: the seven of a diatonic scale.
            const int degrees = int(scaleSteps().size());
            if (degrees == 0) {
                r = 7;
                break;
            }
            return scaleStepCycle(degrees);
        }
        case 3:
            // Fifths taken modulo 12 meet all twelve pitch classes before returning to 0, so one
            // octave needs 12 passes.
            r = 12 * std::max(1, auto_trans_octlimit);
            break;
        default:
            return 1;
    }
    // Only fifths and the case without a scale get here; the other modes applied the limit in
    // their helpers.
    if (auto_trans_countlimit >= 1 && auto_trans_countlimit < r) r = auto_trans_countlimit;
    return r;
}

float DroneSequence::getRepeatTranspose(int n) const {
    if (n < 0) n = 0;
    switch (auto_trans_mode) {
        case 1: {
            const int c = fixedStepCycle();
            // With a cycle of 0 the transposition keeps growing with n; otherwise it wraps, so a
            // step of -3 with a cycle of 4 gives -3 at repeat 5.
            return float(auto_trans_value * (c == 0 ? n : n % c));
        }
        case 2: {
            const std::vector<double> steps = scaleSteps();
            if (steps.empty()) return 0.0f;
            const double octave = steps.back();
            const int degrees = int(steps.size());
            // At least 1, so the remainder is always defined.
            n %= scaleStepCycle(degrees);
            const int whole = n / degrees;
            const int within = n % degrees;
            double cents = 0.0;
            if (auto_trans_value >= 0) {
                // With steps 200, 400, 500, 700, 900, 1100, 1200, repeat 3 reads the third entry,
                // 500 cents, and gives 5 semitones. Going down, repeat 1 gives 1200 - 1100 = 100
                // cents, or -1.
                cents = whole * octave + (within > 0 ? steps[std::size_t(within - 1)] : 0.0);
            } else {
                // Descending: degrees below the root, counted down from the octave.
                cents = -(whole * octave + (within > 0 ? octave - steps[std::size_t(degrees - 1 - within)] : 0.0));
            }
            return float(cents / 100.0);
        }
        case 3: {
            if (auto_trans_countlimit > 0) n %= auto_trans_countlimit;
            // Each repeat adds a fifth, folded back into the octave span: over one octave, repeat
            // 5 gives 35 % 12 = 11. A span of 0 skips the folding, which also avoids a division by
            // zero.
            int v = 7 * n;
            const int span = 12 * auto_trans_octlimit;
            if (span != 0) v %= span;
            return float(auto_trans_value < 0 ? -v : v);
        }
        default:
            return 0.0f;
    }
}

}  // namespace QuilAudio
