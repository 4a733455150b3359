#pragma once

#include <QString>

#include <set>

namespace ov::ui {

class NoteInput;

/// The sounds page's sustain switch: notes stay after their fingers lift while it is on; switching it either way
/// silences every manual note. A long press brings back the notes that sounded when it was last switched off;
/// swiping it up or down adds every sounding pitch class an octave above the highest or below the lowest.
///
/// Main thread only.
class Sustain {
public:
    explicit Sustain(NoteInput& input) : m_input(input) {}

    bool isOn() const;
    void set(bool on);
    /// The button: off remembers what sounds and switches off; on switches on. True when the hint about the
    /// long press is to be shown (there are notes to bring back).
    bool toggle();
    /// The long press: sustain on and the remembered notes again, lowest first. False when it did nothing.
    bool restorePrevious();
    /// The swipe: every sounding pitch class once more an octave beyond the sounding range.
    void extendByOctave(bool up);
    const std::set<float>& previousNotes() const { return m_previous; }

    /// The line under the surface: what a tap does now, or empty when there is nothing to say.
    QString hint(bool playingAnyNote, bool temperamentInUse) const;

private:
    NoteInput& m_input;
    std::set<float> m_previous;
};

}  // namespace ov::ui
