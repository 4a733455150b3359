#pragma once

#include <QWidget>

#include <functional>

namespace ov::ui {

class QuilButton;

/// Twelve note buttons for choosing a key note. Pressing one reports it; the owner then sets the selection.
/// Names come from the owner's note naming: `noteName(pitchClass, override)` with override 0 (the naming's usual
/// spelling), 1 (flat) or 2 (sharp).
class KeyEditCell : public QWidget {
    Q_OBJECT
public:
    explicit KeyEditCell(std::function<QString(int pitchClass, int spellingOverride)> noteName,
                         QWidget* parent = nullptr);
    void setFromNote(int note, bool sharp, bool minor);
    void setSelectedNote(int note);
    void setSharp(bool sharp);
    void setMinor(bool minor);
    int selectedNote() const { return m_selected; }
    bool minor() const { return m_minor; }
    QuilButton* button(int pitchClass) const;
    /// The override asked for a pitch class: black keys, and B while it is selected, follow the sharp flag.
    int spellingOverride(int pitchClass) const;

signals:
    void noteSelected(int pitchClass);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void updateNoteNames();
    std::function<QString(int, int)> m_noteName;
    QList<QuilButton*> m_buttons;
    int m_selected = 0;
    bool m_sharp = true, m_minor = false;
};

}  // namespace ov::ui
