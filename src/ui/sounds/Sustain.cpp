/*
 * Switches the voices' sustain on and off and plays notes that no finger holds. Whether sustain is
 * on is read from the voices each time; the state kept here is the set of notes that toggle()
 * records and restorePrevious() plays again.
 */
#include "ui/sounds/Sustain.h"

#include <QCoreApplication>

#include <cmath>

#include "app/voices/ToneVoices.h"
#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheelMath.h"

namespace ov::ui {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Sustain", text); }
}  // namespace

bool Sustain::isOn() const { return m_input.voices().isSustained(); }

void Sustain::set(bool on) {
    m_input.voices().setSustained(on);
    m_input.stopAll();
}

bool Sustain::toggle() {
    if (!isOn()) {
        set(true);
        return false;
    }
    // Collected before set(false), whose stopAll() ends these notes.
    std::set<float> sounding;
    for (int k = 0; k < m_input.slotCount(); ++k)
        if (m_input.sounding(k)) sounding.insert(m_input.noteOf(k));
    // Switching off in silence keeps the older memory, so there may still be notes to bring back.
    if (!sounding.empty()) m_previous = sounding;
    set(false);
    return !m_previous.empty();
}

bool Sustain::restorePrevious() {
    if (isOn() || m_previous.empty()) return false;
    set(true);
    for (float note : m_previous)
        m_input.play(note, kNoFinger, -1);
    return true;
}

void Sustain::extendByOctave(bool up) {
    std::set<int> notes, classes, octaves;
    for (int k = 0; k < m_input.slotCount(); ++k) {
        if (!m_input.sounding(k)) continue;
        const float n = m_input.noteOf(k);
        notes.insert(int(std::lrint(n)));
        classes.insert(wheel::pitchClassOf(n));
        octaves.insert(wheel::octaveOf(n));
    }
    if (notes.empty()) return;
    // Octave numbers count from -1, so the note of pitch class p in octave o is 12 * (o + 1) + p.
    const int target = up ? *octaves.rbegin() + 2 : *octaves.begin();
    // With 60 and 67 sounding, both in octave 4, up gives target 6 and plays 72 and 79; down gives
    // target 4 and plays 48 and 55.
    for (int p : classes) {
        const int n = 12 * target + p;
        if (!notes.count(n)) m_input.play(float(n), kNoFinger, -1);
    }
}

QString Sustain::hint(bool playingAnyNote, bool temperamentInUse) const {
    if (isOn()) return playingAnyNote ? tr("Swipe sustain button to extend range") : tr("Select note(s) to play");
    return temperamentInUse ? tr("Double-tap to pick key") : QString();
}

}  // namespace ov::ui
