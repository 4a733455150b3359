#pragma once

#include "ui/kit/FormScreen.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>

#include "quilaudio/drone/DroneSequence.h"
#include "ui/controls/KeyEditCell.h"

namespace ov {
class ExerciseEditing;
class OVConfig;
}  // namespace ov

namespace ov::ui {

/// The transposition of the working exercise: automatic transposition on every repeat, with `withExercise` the
/// drones under it (and with `scaleMode` too the start degree shift), and with `withImmediate` the notes transposed
/// at once by an interval or to a key (the selection, or the whole sequence). Every change is one step of the
/// exercise's history and is reported by `changePerformed`, except the drones level, which only reaches what plays.
/// Main thread only.
class ExerciseTransposeOptions : public FormScreen {
    Q_OBJECT
public:
    struct Layout {
        bool withExercise = false;  ///< the drones section
        bool scaleMode = true;      ///< with `withExercise`, the start-degree section (a scale exercise)
        bool withImmediate = true;  ///< the interval and key sections
    };
    ExerciseTransposeOptions(ExerciseEditing& editing, OVConfig& config, Layout layout, QWidget* parent = nullptr);

    /// Shows the exercise as it is now (its selection or cursor moved, an undo).
    void updatedSelection();
    /// The interval group `group` (1, 3, 5, 6, 8, 10 or 12) moves up or down by the group's smaller interval while
    /// its toggle is on, else by the next semitone.
    void transposeWithGroup(int group, bool up);
    bool groupToggled(int group) const;
    void toggleGroup(int group);

signals:
    /// A change was made, named ("Transpose Notes", "Transpose Options").
    void changePerformed(const QString& name);

protected:
    void build(Form& form) override;

private:
    /// The name of the step each option row's write makes.
    static QString optionsStep();
    QWidget* makeIntervalGrid();
    void edited(bool changed, const QString& name);

    ExerciseEditing& m_editing;
    OVConfig& m_config;
    Layout m_layout;
    QPointer<KeyEditCell> m_keyCell;
    int m_toggled = 0;                                 ///< bit n for the group of n semitones whose toggle is on
    std::map<int, std::function<void()>> m_showGroup;  ///< shows a group's intervals on its buttons
};

/// The key change of the working exercise at one position: its note, accidentals and temperament override. Works at
/// the editor's cursor (the configuration's current sequence position) unless given a position. Main thread only.
class ExerciseKeyOptions : public FormScreen {
    Q_OBJECT
public:
    ExerciseKeyOptions(ExerciseEditing& editing, OVConfig& config, QWidget* parent = nullptr);

    /// Works at `position` (bar and beat, or beats from the start) instead of the cursor; none: the cursor again.
    void setInsertPosition(std::optional<QuilAudio::DroneNotePos> position);
    void updatedSelection();
    KeyEditCell* keyCell() const { return m_keyCell; }

signals:
    void changePerformed(const QString& name);

protected:
    void build(Form& form) override;

private:
    QuilAudio::DroneNotePos position() const;

    ExerciseEditing& m_editing;
    OVConfig& m_config;
    std::optional<QuilAudio::DroneNotePos> m_insert;
    QPointer<KeyEditCell> m_keyCell;
};

/// How often the working exercise repeats: without end, or a count typed or stepped (1 to 1000 by the stepper; a
/// typed count is held within 0..1000). Each change is heard at once. Main thread only.
class ExerciseRepeatOptions : public FormScreen {
    Q_OBJECT
public:
    explicit ExerciseRepeatOptions(ExerciseEditing& editing, QWidget* parent = nullptr);

signals:
    void changePerformed(const QString& name);

protected:
    void build(Form& form) override;

private:
    ExerciseEditing& m_editing;
};

}  // namespace ov::ui
