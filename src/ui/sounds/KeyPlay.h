#pragma once

#include <functional>

namespace ov::ui {

class NoteInput;

/// How presses, slides and releases on a surface of keys (the piano keyboard, the note grid) become notes: a
/// press plays its key (or, with sustain on, replaces the sustained notes or toggles its own, as the sustain
/// mode says), a double tap or a recognised chord root makes it the key, a slide moves the finger's note, a
/// release lets it go unless sustain holds it.
///
/// Main thread only.
class KeyPlay {
public:
    static constexpr double kDoubleTapSeconds = 0.35;

    struct Surface {
        /// The written note of an item.
        std::function<float(int item)> noteOf;
        /// The item showing a note, or -1.
        std::function<int(int note)> itemOf;
        /// Marks an item as sounding or not.
        std::function<void(bool on, int item)> highlight;
        /// Something the page shows changed.
        std::function<void()> changed;
        /// The note grid also moves the wheel's octave with each note it plays.
        bool movesOctave = false;
    };

    KeyPlay(NoteInput& input, Surface surface);

    void pressed(int item, int finger);
    void moved(int from, int to, int finger);
    void released(int item, int finger);
    /// Shows the voices' sounding notes on the surface again.
    void showSounding();

    float rootNote() const { return m_rootNote; }
    void setRootNote(float note) { m_rootNote = note; }
    /// Whether any finger holds a note (the grid does not scroll meanwhile).
    bool anyFingerDown() const;

private:
    void storeOctave(float note);

    NoteInput& m_input;
    Surface m_surface;
    float m_rootNote = 60;
    float m_lastNote = -1;
    double m_lastNoteTime = -1;
};

}  // namespace ov::ui
