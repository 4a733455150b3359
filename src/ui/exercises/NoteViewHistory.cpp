/*
 * Records, for each step the note view makes in the undo history, the sequence and view state on
 * both sides, keyed by the step's index (undo count minus one). `edit` writes the records while
 * `changed` listens to the history and hands the matching state to the callback after an undo or
 * redo. Both rely on `m_undoCount` as the last count seen, and `follow` must have run before any
 * count means something.
 */
#include "ui/exercises/NoteViewHistory.h"

#include <QWidget>

#include "app/ExerciseEditing.h"
#include "app/UndoHistory.h"
#include "ui/common/EditMenu.h"

namespace ov::ui {

NoteViewHistory::NoteViewHistory(ExerciseEditing& editing, QWidget& view, Stepped stepped)
    : m_editing(editing), m_view(view), m_stepped(std::move(stepped)) {}

// The handler captures `this` but its context is the view, so it would outlive this object if the
// view did.
NoteViewHistory::~NoteViewHistory() { QObject::disconnect(m_connection); }

void NoteViewHistory::follow() {
    UndoHistory* history = &m_editing.history();
    if (history == m_history) return;
    QObject::disconnect(m_connection);
    m_history = history;
    // Step indices count within one history only. With no records left, a stale chord key cannot
    // make `merging` true either.
    m_steps.clear();
    m_connection = QObject::connect(m_history, &UndoHistory::changed, &m_view, [this] { changed(); });
    m_undoCount = m_history->undoCount();
    nameUndoHistory(&m_view, *m_history);
}

bool NoteViewHistory::edit(const QString& name, const std::function<bool(QuilAudio::DroneSequence&)>& change,
                           const std::string& mergeKey, const ViewState& before, const ViewState& now) {
    const QuilAudio::DroneSequence sequenceBefore = m_editing.exercise().sequence;
    follow();
    // Worked out before the edit, while the count and undo name still describe the previous step.
    const bool merging = !mergeKey.empty() && m_steps.count(m_undoCount - 1) &&
                         m_editing.history().undoName() == name && m_chordKey == mergeKey;
    // Makes `changed` take over the new count without treating the edit as an undo or redo.
    m_ownEdit = true;
    const bool changed = m_editing.edit(
        name.toStdString(), [&](DroneSequencePreset& e) { return change(e.sequence); }, mergeKey);
    m_ownEdit = false;
    if (!changed) return false;
    m_chordKey = mergeKey;
    m_undoCount = m_editing.history().undoCount();
    const int step = m_undoCount - 1;
    StepStates& st = m_steps[step];
    // A merged note keeps the chord's first `before`, so one undo goes back to where the whole
    // chord began.
    if (!merging) {
        st.before = sequenceBefore;
        st.viewBefore = before;
    }
    st.after = m_editing.exercise().sequence;
    st.viewAfter = now;  // the caller's later moves update it through its own edits' ends
    // Steps past this one can no longer be redone.
    m_steps.erase(m_steps.upper_bound(step), m_steps.end());
    return true;
}

void NoteViewHistory::setLatestAfter(const ViewState& after) {
    if (!m_steps.empty()) m_steps.rbegin()->second.viewAfter = after;
}

bool NoteViewHistory::latestIsOwn() const { return !m_steps.empty() && m_steps.rbegin()->first == m_undoCount - 1; }

void NoteViewHistory::changed() {
    const int count = m_editing.history().undoCount();
    const int was = m_undoCount;
    m_undoCount = count;
    if (m_ownEdit || count == was) return;
    // An undo puts back the state before the step undone, a redo the state after the step redone; only for the
    // view's own steps, recognised by the sequence they left.
    const auto& sequence = m_editing.exercise().sequence;
    const ViewState* restore = nullptr;
    if (count < was) {
        // From 5 steps to 4, the step undone has index 4, the new count; a redo from 4 to 5 finds
        // the same record at count - 1.
        auto it = m_steps.find(count);
        if (it != m_steps.end() && it->second.before == sequence) restore = &it->second.viewBefore;
    } else {
        auto it = m_steps.find(count - 1);
        if (it != m_steps.end() && it->second.after == sequence) restore = &it->second.viewAfter;
    }
    m_chordKey.clear();
    m_stepped(restore);
}

}  // namespace ov::ui
