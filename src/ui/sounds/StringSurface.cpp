/*
 * Plays the strings of a tuning by touch and lights the one nearest a heard note. Grid signals
 * enter pressed(), moved() and released(), which start and stop slots of the NoteInput. Strings
 * held long enough collect in m_sustained, which one repeating timer strikes again through
 * pressed() without a finger. m_pressTime is shared by string presses and the tuner bar, and a
 * value above 0 makes the next bar press a silencing one.
 */
#include "ui/sounds/StringSurface.h"

#include <cmath>

#include "app/voices/ToneVoices.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/KeyStringGrid.h"

namespace ov::ui {

std::vector<int> stringIndicators(const std::vector<float>& strings, float heard, bool inTune, float farCents) {
    std::vector<int> states(strings.size(), KeyStringGrid::kNone);
    if (heard <= 0 || strings.empty()) return states;
    size_t nearest = 0;
    // The strict comparison keeps the earlier string on a tie, such as two strings of the same
    // note.
    for (size_t i = 1; i < strings.size(); ++i)
        if (std::fabs(std::trunc(strings[i]) - heard) < std::fabs(std::trunc(strings[nearest]) - heard)) nearest = i;
    const float m = std::trunc(strings[nearest]);
    const float far = farCents * 0.01f;
    // Being in tune is not enough, as the note may be in tune on another semitone: 42 heard with
    // 40 as nearest string is still sharp.
    if (std::lrint(heard) == long(m) && inTune)
        states[nearest] = KeyStringGrid::kInTune;
    else if (heard > m)
        states[nearest] = heard - m > far ? KeyStringGrid::kSharpFar : KeyStringGrid::kSharpNear;
    else
        states[nearest] = m - heard > far ? KeyStringGrid::kFlatFar : KeyStringGrid::kFlatNear;
    return states;
}

StringSurface::StringSurface(NoteInput& input, std::function<bool()> loops, QWidget* parent)
    : PlaySurface(parent), m_input(input), m_loops(std::move(loops)), m_grid(new KeyStringGrid(this)) {
    m_input.setConcertPitch(true);
    connect(m_grid, &KeyStringGrid::itemPressed, this, &StringSurface::pressed);
    connect(m_grid, &KeyStringGrid::itemMoved, this, &StringSurface::moved);
    connect(m_grid, &KeyStringGrid::itemReleased, this, &StringSurface::released);
    connect(m_grid, &KeyStringGrid::segmentChanged, this, &StringSurface::segmentChanged);
    connect(&input.voices(), &ToneVoices::playedNotesChanged, this, &StringSurface::showSounding);
}

StringSurface::~StringSurface() = default;

void StringSurface::resizeEvent(QResizeEvent*) { m_grid->setGeometry(rect()); }

// m_notes is replaced first because the labels below read it through noteOfString(). Without a
// tuning there are six strings of size 3, playing 60 to 65.
void StringSurface::setTuning(int group, int item) {
    const QuilAudio::StringTuning* t = QuilAudio::QuilUtility::getStringTuningByGroup(group, item);
    m_notes = t ? t->notes : std::vector<float>{};
    const int n = t ? t->getNumNotes() : 6;
    m_grid->setItems(n);
    QList<int> sizes;
    QStringList names;
    if (t)
        for (int s = 0; s < t->getNumSegments(); ++s) {
            sizes << t->getSegmentSize(s);
            names << QString::fromStdString(t->getSegmentName(s));
        }
    m_grid->setSegments(sizes, names);
    for (int i = 0; i < n; ++i) {
        m_grid->setLabel(QString::fromStdString(QuilAudio::QuilUtility::getNoteName(int(noteOfString(i)))), i);
        m_grid->setStringSize(t ? t->getStringSize(i) : 3, i);
    }
}

float StringSurface::noteOfString(int item) const {
    return item >= 0 && item < int(m_notes.size()) ? m_notes[size_t(item)] : float(item + 60);
}

void StringSurface::setHint(const QString& hint) {
    if (hint == m_hint) return;
    m_hint = hint;
    emit hintChanged();
}

void StringSurface::clearPress() {
    m_barHighlighted = false;
    m_pressTime = 0;
    setHint({});
}

// The first real finger silences every sounding slot, while a further finger or a re-strike stops
// only its own string. With strings 0 and 1 sustained, a first touch on 2 stops both and plays 2;
// a first touch on 0 stops both and plays nothing.
void StringSurface::pressed(int item, int finger) {
    const bool real = finger != kNoFinger;
    const bool first = m_fingersDown.isEmpty();
    bool tappedSounding = false;
    for (int k = 0; k < m_input.slotCount(); ++k) {
        if (!m_input.sounding(k)) continue;
        const int o = m_input.record(k).item;
        if (!((real && first) || o == item)) continue;
        if (o == item && real) {
            tappedSounding = true;
            clearPress();
            m_sustained.remove(item);
        }
        m_input.stop(k, false);
        if (o >= 0) m_grid->setSelected(false, o);
    }
    // The strings stopped above must leave the set too, or the timer would strike them again.
    if (real && first) m_sustained.clear();
    if (!tappedSounding) {
        const int slot = m_input.play(m_input.adjusted(noteOfString(item)), finger, item);
        if (slot >= 0) {
            m_grid->setSelected(true, item);
            setHint(tr("Long press to sustain"));
            m_pressTime = m_input.now();
        }
    } else {
        m_input.voices().notifyPlayedNotesChanged();
    }
    // Re-strikes stay out of the set, so the next real touch still counts as the first finger.
    if (real) m_fingersDown.insert(finger);
}

// Sliding ends the finger's old string and plays the new one, unless that string already sounds
// from another slot: then it is silenced, as by a tap. The finger stays in m_fingersDown
// throughout.
void StringSurface::moved(int from, int to, int finger) {
    bool targetStopped = false;
    for (int k = 0; k < m_input.slotCount(); ++k) {
        if (!m_input.sounding(k)) continue;
        const NoteInput::Record& r = m_input.record(k);
        if (r.finger == finger) {
            m_input.stop(k, false);
            m_grid->setSelected(false, from);
            m_sustained.remove(from);
        } else if (r.item == to) {
            m_input.stop(k, false);
            m_sustained.remove(to);
            targetStopped = true;
        }
    }
    m_input.forget(finger);
    if (!targetStopped && m_input.play(m_input.adjusted(noteOfString(to)), finger, to) >= 0) {
        m_grid->setSelected(true, to);
        m_pressTime = m_input.now();
    }
    m_input.voices().notifyPlayedNotesChanged();
}

void StringSurface::released(int item, int finger) {
    const int k = m_input.slotOf(finger);
    bool sustaining = false;
    if (k >= 0) {
        // The comparison is strict: a hold of exactly kSustainSeconds still ends the note.
        if (m_input.now() > m_input.record(k).touchTime + kSustainSeconds) {
            m_sustained.insert(item);
            setHint(tr("Tap to silence note"));
            sustaining = true;
        } else {
            m_input.release(k);
            clearPress();
        }
    }
    m_input.forget(finger);
    m_fingersDown.remove(finger);
    if (sustaining) m_restrike = uiScheduler().callEvery(kRestrikeSeconds, [this] { restrikeSustained(); });
}

void StringSurface::restrikeSustained() {
    if (m_loops && m_loops()) return;
    // Works on a copy because pressed() can edit m_sustained.
    const QSet<int> strings = m_sustained;
    for (int item : strings)
        pressed(item, kNoFinger);
}

// The sustained set and the timer go together with the notes, so nothing is struck again
// afterwards. StringTuner also calls this before it opens the chooser.
void StringSurface::segmentChanged() {
    m_input.stopAll();
    m_sustained.clear();
    m_restrike.reset();
}

void StringSurface::showHeardNote(float heard, bool inTune, float farCents) {
    // Only the strings in view (the segment shown) are candidates.
    std::vector<float> notes;
    std::vector<int> items;
    for (int i = 0; i < m_grid->items(); ++i)
        if (!m_grid->padRect(i).isEmpty()) {
            notes.push_back(noteOfString(i));
            items.push_back(i);
        }
    // The states are indexed by position among the strings in view, and items maps them back: if
    // only strings 6 to 11 show, states[0] belongs to string 6.
    const std::vector<int> states = stringIndicators(notes, heard, inTune, farCents);
    // Clears every string first, since the loop after it doesn't reach those out of view.
    for (int i = 0; i < m_grid->items(); ++i)
        m_grid->setActive(KeyStringGrid::kNone, i);
    for (size_t j = 0; j < items.size(); ++j)
        m_grid->setActive(states[j], items[j]);
}

void StringSurface::tunerBarPressBegan(float lastStableNote) {
    m_input.stopAll();
    m_sustained.clear();
    m_restrike.reset();
    // A press is still pending or sustained, from the bar or from a string, so this one only
    // silences it.
    if (m_pressTime > 0) {
        clearPress();
        return;
    }
    if (lastStableNote <= 0) return;
    m_pressTime = m_input.now();
    m_barHighlighted = true;
    setHint(tr("Long press to sustain"));
    const auto [lo, hi] = m_input.range();
    // The note heard is a concert pitch, like a string's: it takes the same adjustment.
    const float m = wheel::foldIntoRange(std::rint(lastStableNote), lo, hi);
    // Item -1 ties the note to no string, so the grid's selection is left alone. Slot 0 is the one
    // tunerBarPressEnded() stops.
    m_input.playIn(0, m_input.adjusted(m), kNoFinger, -1);
}

void StringSurface::tunerBarPressEnded() {
    // Zero means the press only silenced something or had no note to play, so letting go has
    // nothing to end.
    if (m_pressTime <= 0) return;
    if (m_input.now() - m_pressTime > kBarSustainSeconds) {
        setHint(tr("Tap to silence note"));
    } else {
        m_input.stop(0);
        clearPress();
    }
}

// Touches end through released(), so its hold time applies here as well. A finger that only
// silenced a string started no note, hence the separate clearing of m_fingersDown; if left in, it
// would keep the next touch from counting as first.
void StringSurface::cancelTouches() {
    for (int k = 0; k < m_input.slotCount(); ++k) {
        const NoteInput::Record& r = m_input.record(k);
        if (r.finger != kNoFinger) released(r.item, r.finger);
    }
    m_fingersDown.clear();
}

void StringSurface::showSounding() {
    for (int k = 0; k < m_input.slotCount(); ++k) {
        NoteInput::Record& r = m_input.record(k);
        if (!m_input.sounding(k) && r.item >= 0) {
            m_grid->setSelected(false, r.item);
            // Marks the slot as handled. Otherwise a later pass could unselect a string that
            // another slot has started since.
            r.item = -1;
            r.released = true;
        }
    }
}

}  // namespace ov::ui
