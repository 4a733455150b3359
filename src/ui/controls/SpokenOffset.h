#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ov::ui {

/// Spoken feedback of a pitch display for screen-reader users: after a note change the next changed offset is
/// said with the note's name ("a., +3"), later changes by the cents alone and at most once in 2 s. Nothing is said
/// unless a screen reader runs and the display holds the focus. Main thread only.
class SpokenOffset {
public:
    /// `noteName` names a MIDI note as the display wants it said.
    SpokenOffset(QWidget* display, std::function<QString(int note)> noteName);
    void noteChanged(int note);
    /// Call before storing the new offset.
    void offsetChanged(float previousCents, float cents, double now);
    /// Whether a screen reader runs and the display holds the focus; tests may force it.
    bool listening() const;
    void setForceListening(bool on) { m_force = on; }

private:
    QWidget* m_display;
    std::function<QString(int)> m_noteName;
    int m_lastNote = -1;
    bool m_needNoteTalk = false;
    double m_lastTalk = -1e9;
    bool m_force = false;
};

/// The spoken form of a note name: lower case, and a leading "a" said as the letter ("a.").
QString spokenNoteName(const QString& name);

}  // namespace ov::ui
