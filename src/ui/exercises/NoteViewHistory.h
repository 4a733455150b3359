#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "quilaudio/drone/DroneSequence.h"

class QWidget;

namespace ov {
class ExerciseEditing;
class UndoHistory;
}  // namespace ov

namespace ov::ui {

/// The note view's share of the exercise's history: the selection, the insertion point and the modes before and
/// after each of the view's own steps, which an undo or a redo of that step puts back. Another target may keep its
/// steps in another history (a set list's preset in the set lists' one); `follow` takes up the one in use.
class NoteViewHistory {
public:
    /// What an undo puts back with the exercise.
    struct ViewState {
        double insertion = 0.0;
        double selStart = -1.0;
        double selEnd = -1.0;
        bool insert = false;
        bool append = false;
        bool fermata = false;
    };
    /// Called after an undo or a redo of any step, with the view's state to put back when the step was the view's.
    using Stepped = std::function<void(const ViewState* restore)>;

    NoteViewHistory(ExerciseEditing& editing, QWidget& view, Stepped stepped);
    ~NoteViewHistory();
    NoteViewHistory(const NoteViewHistory&) = delete;
    NoteViewHistory& operator=(const NoteViewHistory&) = delete;

    void follow();
    /// One named step; the notes of one chord (one `mergeKey`) join into one. `before` is the view as the operation
    /// began, `now` as it stands; false when nothing changed.
    bool edit(const QString& name, const std::function<bool(QuilAudio::DroneSequence&)>& change,
              const std::string& mergeKey, const ViewState& before, const ViewState& now);
    /// The view as the operation that made the latest step left it, once it moved on after the edit.
    void setLatestAfter(const ViewState& after);
    /// Whether the latest step of the history is the view's.
    bool latestIsOwn() const;
    bool hasSteps() const { return !m_steps.empty(); }
    /// The next note starts a step of its own, even with the same merge key.
    void endChord() { m_chordKey.clear(); }
    /// True while the view's own edit is under way.
    bool ownEdit() const { return m_ownEdit; }

private:
    struct StepStates {
        QuilAudio::DroneSequence before, after;
        ViewState viewBefore, viewAfter;
    };
    void changed();

    ExerciseEditing& m_editing;
    QWidget& m_view;
    Stepped m_stepped;
    UndoHistory* m_history = nullptr;
    QMetaObject::Connection m_connection;
    std::map<int, StepStates> m_steps;
    int m_undoCount = 0;
    bool m_ownEdit = false;
    std::string m_chordKey;
};

}  // namespace ov::ui
