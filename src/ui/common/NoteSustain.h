#pragma once

namespace ov::ui {

/// The tuner figure's sustain of the note last shown: a press plays it while held; a press held longer than
/// 0.7 s keeps it sounding until the next press. Plain values; the widget plays and stops the note.
class NoteSustain {
public:
    static constexpr double kHoldSeconds = 0.7;
    enum class Action { None, Play, Stop };

    /// The tuner showed a note (a MIDI note number; 0 or less: none).
    void noteShown(double note) { m_lastNote = note; }
    /// A press at `now`: every note of the keyboard stops first, then this answers Stop when it ended a
    /// sustain, or Play with `note()` when it starts one, the note brought into [lowest, highest] by octaves.
    Action press(double now, double lowest, double highest);
    /// The press ended: Stop when it was short, None when the note keeps sounding.
    Action release(double now);
    int note() const { return m_note; }
    bool active() const { return m_start > 0; }
    /// Whether the note keeps sounding after the press (the hint then offers a tap to silence it).
    bool sustained() const { return m_sustained; }

private:
    double m_lastNote = 0;
    double m_start = 0;
    int m_note = 0;
    bool m_sustained = false;
};

}  // namespace ov::ui
