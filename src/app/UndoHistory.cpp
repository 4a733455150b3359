/*
 * Keeps done and undone steps in one deque, split by an index: steps below it can be undone, those
 * from it on redone. Pushing cuts off the redo side, then merges or appends; undo and redo run a
 * stored callback and move the index by one. The clean mark is an index too, so being clean means
 * the two are equal.
 */
#include "app/UndoHistory.h"

#include <algorithm>

namespace ov {

UndoHistory::UndoHistory(int depth, QObject* parent) : QObject(parent), m_depth(std::max(depth, 1)) {}

void UndoHistory::push(UndoStep step) {
    if (m_replaying) return;
    const bool wasClean = isClean();
    // What could have been redone goes; a clean state among it can no longer be reached.
    m_steps.erase(m_steps.begin() + m_index, m_steps.end());
    if (m_clean && *m_clean > m_index) m_clean.reset();
    UndoStep* top = m_steps.empty() ? nullptr : &m_steps.back();
    // Merging leaves the index alone. That cannot hide a change from a clean state, since
    // setClean() closes merging and a mergeable top step therefore lies after the mark.
    if (m_mergeOpen && top && !step.mergeKey.empty() && step.mergeKey == top->mergeKey) {
        top->redo = std::move(step.redo);
        top->name = std::move(step.name);
    } else {
        m_steps.push_back(std::move(step));
        ++m_index;
        // Dropping the oldest step shifts every index down by one. At depth 2, a third push brings
        // the index back from 3 to 2; a mark at 2 becomes 1, and a mark at 0 is lost with its
        // state.
        if (int(m_steps.size()) > m_depth) {
            m_steps.pop_front();
            --m_index;
            if (m_clean) {
                if (*m_clean == 0)
                    m_clean.reset();
                else
                    --*m_clean;
            }
        }
    }
    m_mergeOpen = true;
    announce(wasClean);
}

bool UndoHistory::undo() { return replay(true); }

bool UndoHistory::redo() { return replay(false); }

bool UndoHistory::replay(bool back) {
    if (back ? !canUndo() : !canRedo()) return false;
    const bool wasClean = isClean();
    const UndoStep& step = m_steps[std::size_t(back ? m_index - 1 : m_index)];
    // Set during the callback so that edits it makes do not push steps of their own.
    m_replaying = true;
    (back ? step.undo : step.redo)();
    m_replaying = false;
    m_index += back ? -1 : 1;
    m_mergeOpen = false;
    announce(wasClean);
    return true;
}

QString UndoHistory::undoName() const { return canUndo() ? m_steps[std::size_t(m_index - 1)].name : QString(); }

QString UndoHistory::redoName() const { return canRedo() ? m_steps[std::size_t(m_index)].name : QString(); }

QString UndoHistory::undoText() const { return canUndo() ? tr("Undo %1").arg(undoName()).trimmed() : tr("Undo"); }

QString UndoHistory::redoText() const { return canRedo() ? tr("Redo %1").arg(redoName()).trimmed() : tr("Redo"); }

void UndoHistory::setClean() {
    const bool wasClean = isClean();
    m_clean = m_index;
    // A later step of the same field is a change from the saved state, not part of the step before it.
    m_mergeOpen = false;
    announce(wasClean);
}

void UndoHistory::clear(bool clean) {
    const bool wasClean = isClean();
    m_steps.clear();
    m_index = 0;
    m_mergeOpen = false;
    m_clean = clean ? std::optional<int>(0) : std::nullopt;
    announce(wasClean);
}

void UndoHistory::announce(bool wasClean) {
    emit changed();
    if (isClean() != wasClean) emit cleanChanged(isClean());
}

}  // namespace ov
