#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ov {

/// One step of an undo history, recorded after it was done: its name as the Edit menu shows it ("Tempo Change"),
/// how to put back the state before it, and how to do it again.
struct UndoStep {
    QString name;
    std::function<void()> undo;
    std::function<void()> redo;
    /// Steps with one non-empty key that follow each other make one step (a drag, a run of typing in one field):
    /// the merged step keeps the first one's undo and takes the last one's redo and name. So a mergeable step's
    /// undo must put back the state before it and its redo the state after it, whatever came between (a field set
    /// to a value, not a value added). A key names the field and what it belongs to ("tempo:group 2:preset 4").
    std::string mergeKey;
};

/// The one undo history of a document (the set lists, an exercise group, the exercise being edited): named steps,
/// merged by key, with a clean mark that the document's save state follows and a bounded depth. It holds no
/// widgets; the window's Edit menu and its keys act on the history that the editor on screen names. Main thread.
///
/// A document records each edit once it is done:
///
///     history.pushState(tr("Tempo Change"), "tempo:" + std::to_string(index), before, after,
///                       [this](const Exercise& e) { restore(e); });
///
/// and tells the history when its file was written (`setClean()`), so that undoing back to that point reads as not
/// modified.
class UndoHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDepth = 100;

    explicit UndoHistory(int depth = kDefaultDepth, QObject* parent = nullptr);

    /// Records a step that has just been done, dropping what could have been redone and the oldest step past the
    /// depth. A step with the top step's merge key merges into it unless an undo, a redo, endMerge() or the clean
    /// mark came between. Ignored while a step is being undone or redone (the document's own edits in it).
    void push(UndoStep step);

    /// Records an edit of a document whose state (or the part the edit touched) is a value: `restore` puts a state
    /// back, `before` on undo and `after` on redo.
    template <class State>
    void pushState(QString name, std::string mergeKey, State before, State after,
                   std::function<void(const State&)> restore) {
        auto b = std::make_shared<const State>(std::move(before));
        auto a = std::make_shared<const State>(std::move(after));
        push({std::move(name), [b, restore] { restore(*b); }, [a, restore] { restore(*a); }, std::move(mergeKey)});
    }

    /// The next step starts anew even with the top step's key (the end of a drag, the focus leaving a field).
    void endMerge() { m_mergeOpen = false; }

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < int(m_steps.size()); }
    /// Puts back the latest step done; false when there is none.
    bool undo();
    bool redo();
    /// The names of the steps undo() and redo() would take; empty when there is none.
    QString undoName() const;
    QString redoName() const;
    /// The Edit menu's texts: "Undo Tempo Change", or "Undo" alone when there is nothing to undo.
    QString undoText() const;
    QString redoText() const;
    /// A step is being undone or redone.
    bool isReplaying() const { return m_replaying; }

    /// The state now is the one in the file.
    void setClean();
    /// The state now is the one in the file: false after an edit, true again once undo or redo reach it. A clean
    /// state that the history can no longer reach (dropped past the depth, or in what a new step dropped from the
    /// redo side) never comes back.
    bool isClean() const { return m_clean && *m_clean == m_index; }
    /// Forgets every step (a document read anew). `clean` says whether the state now is the file's.
    void clear(bool clean = true);

    int depth() const { return m_depth; }
    /// Steps that can be undone.
    int undoCount() const { return m_index; }

signals:
    /// Anything that undo, redo, their names or the clean state show has changed.
    void changed();
    void cleanChanged(bool clean);

private:
    bool replay(bool back);
    void announce(bool wasClean);

    int m_depth;
    std::deque<UndoStep> m_steps;
    int m_index = 0;                 ///< steps [0, m_index) are done; those after it can be redone
    std::optional<int> m_clean = 0;  ///< the index whose state is the file's; none once unreachable
    bool m_mergeOpen = false;        ///< the top step may take in the next one of its key
    bool m_replaying = false;
};

}  // namespace ov
