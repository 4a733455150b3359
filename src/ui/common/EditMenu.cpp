/*
 * Finds the undo history that belongs to the editor in front and lets keys and a menu act on it. A
 * static list pairs editors with histories; naming an editor appends its pair, and a watcher moves
 * the pair to the end each time the editor is shown. Key handling searches that list from the end
 * for its window, while the menu functions are given their history directly.
 */
#include "ui/common/EditMenu.h"

#include "app/UndoHistory.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace ov::ui {
namespace {

// Both pointers become null by themselves when their object is destroyed, which is how a naming
// ends.
struct Naming {
    QPointer<QWidget> editor;
    QPointer<UndoHistory> history;
};

/// The namings, the editor shown last at the end.
std::vector<Naming>& namings() {
    static std::vector<Naming> list;
    return list;
}

// Runs before each search and each new naming, so the code after it can dereference `editor`
// without a null check.
void forgetGone() {
    auto& list = namings();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Naming& n) { return !n.editor || !n.history; }),
               list.end());
}

/// Moves an editor's naming to the end each time it is shown.
class ShowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto& list = namings();
            auto it = std::find_if(list.begin(), list.end(), [&](const Naming& n) { return n.editor == watched; });
            // Showing A in [A, B, C] gives [B, C, A]: the others keep their order, so when A is
            // hidden the one shown before it is found next.
            if (it != list.end()) std::rotate(it, it + 1, list.end());
        }
        // The event is only observed; the editor still receives it.
        return false;
    }
};

}  // namespace

void nameUndoHistory(QWidget* editor, UndoHistory& history) {
    forgetGone();
    auto& list = namings();
    // Naming an editor again replaces its history, so the list holds one entry per editor.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Naming& n) { return n.editor == editor; }),
               list.end());
    list.push_back({editor, &history});
    // The watcher is the editor's child and is deleted with it.
    editor->installEventFilter(new ShowWatcher(editor));
}

UndoHistory* shownUndoHistory(const QWidget* window) {
    forgetGone();
    const auto& list = namings();
    // The list spans all windows and includes editors now hidden, so visibility and window are
    // both checked here.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->editor->isVisible() && it->editor->window() == window) return it->history;
    return nullptr;
}

bool handleUndoKeys(const QWidget* window, const QKeyEvent& event) {
    const bool undo = event.matches(QKeySequence::Undo);
    const bool redo = event.matches(QKeySequence::Redo) ||
                      event.keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    if (!undo && !redo) return false;
    UndoHistory* history = shownUndoHistory(window);
    if (!history) return false;
    if (redo)
        history->redo();
    else
        history->undo();
    // True even when the history had nothing to undo or redo: the key counts as handled once a
    // history is found.
    return true;
}

Presentation* popupEditMenu(UndoHistory& history, QWidget* anchor) {
    auto* menu = new DropdownMenu;
    // The history may be destroyed while the menu is open; the entries then do nothing.
    QPointer<UndoHistory> target(&history);
    for (const bool back : {true, false}) {
        DropdownMenu::Item item;
        item.text = back ? history.undoText() : history.redoText();
        item.icon = back ? Icon::Undo : Icon::Redo;
        item.enabled = back ? history.canUndo() : history.canRedo();
        item.handler = [target, back] {
            if (target) back ? target->undo() : target->redo();
        };
        menu->addItem(std::move(item));
    }
    return menu->popup(anchor);
}

BarItem editMenuItem(UndoHistory& history) {
    auto* button = new Button(QObject::tr("Edit"));
    button->setToolTip(QObject::tr("Undo and redo"));
    // The menu is built anew at each click, so its texts and enabled states are those of that
    // moment.
    QObject::connect(button, &Button::clicked, button, [button, target = QPointer<UndoHistory>(&history)] {
        if (target) popupEditMenu(*target, button);
    });
    return BarItem::custom(button);
}

}  // namespace ov::ui
