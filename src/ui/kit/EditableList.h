#pragma once

#include "ui/kit/Icons.h"

#include <QScrollArea>
#include <QVariant>

namespace ov::ui {

/// A list of rows (icon, title, detail, check mark) with an edit mode: rows can be selected one or several at a
/// time, reordered by their handles (or Ctrl+Up/Down) and deleted (the delete buttons, the Delete key, or the
/// context menu that a right click or a long press opens, standing in for a swipe). The list changes its own
/// rows and then reports, so the owner applies the same change to its data. Touch scrolls it.
class EditableList : public QScrollArea {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QString detail;
        Icon icon = Icon::None;
        bool checked = false;
        QVariant id;
    };
    enum class Selection { None, Single, Multiple };

    explicit EditableList(QWidget* parent = nullptr);
    void setItems(const QList<Item>& items);
    const QList<Item>& items() const { return m_items; }
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    void setSelectionMode(Selection mode);
    void setDeletable(bool deletable) { m_deletable = deletable; }
    void setReorderable(bool reorderable) { m_reorderable = reorderable; }
    QList<int> selectedRows() const;
    void setSelected(int row, bool selected);
    int currentRow() const { return m_current; }
    /// Deletes rows now (as the user would) and reports them.
    void deleteRows(QList<int> rows);
    void moveRow(int from, int to);
    QRect rowRect(int row) const;  ///< in the list's viewport coordinates
    static constexpr int kRowHeight = 52;

signals:
    void activated(int row);
    void selectionChanged();
    void rowsDeleted(const QList<int>& rows);  ///< indexes before deletion, ascending
    void rowMoved(int from, int to);
    void editingChanged(bool editing);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class ListCanvas;
    void press(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void drag(QPoint p);
    void release(QPoint p);
    void key(QKeyEvent* e);
    void contextMenuAt(int row, QPoint p);
    int rowAt(QPoint p) const;
    void resizeCanvas();
    class ListCanvas* m_canvas;
    QList<Item> m_items;
    QList<bool> m_selected;
    Selection m_mode = Selection::Single;
    bool m_editing = false, m_deletable = true, m_reorderable = true;
    int m_current = -1;
    int m_dragRow = -1, m_dragTo = -1, m_pressRow = -1;
    QPoint m_pressPos;
    class LongPressGesture* m_longPress = nullptr;
};

}  // namespace ov::ui
