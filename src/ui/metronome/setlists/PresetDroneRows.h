#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

#include "model/DroneNoteEntry.h"
#include "model/MetroPreset.h"
#include "ui/common/PianoKeyboard.h"

namespace ov::ui {

class Form;
class FormSection;
class PresetEditing;
class Screens;
struct MetronomeContext;
struct PresetRows;

/// The preset editor's drone sections: the drone's notes and the count-in drone's, entered on a keyboard (each key
/// heard while it is held, a chord written as one step), how long they last and how loud, the drone sequence, its
/// key and temperament, its automatic transposition and its score.
class PresetDroneRows : public QObject {
    Q_OBJECT
public:
    /// `screens` opens the drone's editors and score (may be null: no such rows).
    PresetDroneRows(const MetronomeContext& context, Screens* screens, PresetEditing& editor);

    void build(Form& form, const PresetRows& rows);
    /// The keyboard on which the drone's notes are entered (null while it is hidden).
    PianoKeyboard* keyboard(PresetDrone which) const { return m_keyboards[int(which)].data(); }
    /// Ends every note still heard.
    void silence();

private:
    /// The drone's notes: a button that lists them and shows the keyboard, add mode, clear, and the keyboard.
    void buildNotes(FormSection& section, PresetDrone which);
    /// The keyboard of the drone's notes, where it was last left (or at the lowest note, the first time).
    void buildKeyboard(FormSection& section, PresetDrone which);
    void keyPressed(PresetDrone which, int key);
    void keyMoved(PresetDrone which, int from, int to);
    void keyReleased(PresetDrone which, int key);
    /// A key of a drone keyboard goes down or up: its note is heard while it is held.
    void sound(int note, bool on);
    QString notesTitle(PresetDrone which) const;
    /// The main drone's key at its start, and its temperament when it has its own.
    QString keyText() const;
    /// The main drone's automatic transposition: off or each pass or bar, its kind, interval or direction, the
    /// octaves it may go, whether the key goes along.
    void buildTransposition(FormSection& drone);

    const MetronomeContext& m_context;
    Screens* m_screens;
    PresetEditing& m_editor;
    bool m_keyboardShown[2] = {false, false};
    bool m_addMode[2] = {false, false};
    QPointer<PianoKeyboard> m_keyboards[2];
    int m_keyboardStart[2] = {48, 48};
    bool m_keyboardMoved[2] = {false, false};  ///< the keyboard was played on: it keeps where it was
    /// The drone as the held keys make it; written as one step when the last key goes up.
    std::optional<MetroPreset> m_droneDraft;
    int m_keysHeld = 0;
    std::vector<int> m_sounding;  ///< notes of held keys being heard
};

}  // namespace ov::ui
