#pragma once

#include "ui/kit/ViewController.h"

class QKeyEvent;

namespace ov {
class UndoHistory;
}

namespace ov::ui {

class Presentation;

/// The Edit menu and its keys act on one undo history: the one that the editor shown last names. An editor names
/// its document's history once; while it is visible (and until one shown after it is), Ctrl+Z undoes and
/// Ctrl+Shift+Z (or the platform's own redo key, Ctrl+Y where it has one) redoes in it, and the Edit menu's
/// entries read "Undo Tempo Change" and "Redo Tempo Change". Both the editor and the history must outlive the naming
/// or end it by going. Main thread.
void nameUndoHistory(QWidget* editor, UndoHistory& history);

/// The history that the Edit menu acts on in `window`: that of the visible editor shown last there; null when none.
UndoHistory* shownUndoHistory(const QWidget* window);

/// Undoes or redoes in the shown history when `event` is one of the undo and redo keys; true when it was.
bool handleUndoKeys(const QWidget* window, const QKeyEvent& event);

/// Opens the Edit menu at `anchor`: "Undo …" and "Redo …" of `history`, each enabled while it can be taken.
Presentation* popupEditMenu(UndoHistory& history, QWidget* anchor);

/// A navigation-bar item "Edit" that opens the Edit menu of `history`: how an editor puts the menu in its bar.
BarItem editMenuItem(UndoHistory& history);

}  // namespace ov::ui
