/*
 * Shows rows in a scroll area on one canvas widget, which paints them and hands mouse and key
 * input to the list. The list holds the items, the selection and the drag state. press() decides
 * whether a drag or a toggle begins, drag() moves the insertion line, and release() ends in a
 * move, a deletion or an activation. Pointer, keys and context menu change rows through deleteRows
 * and moveRow, which keep the selection flags in step with the items and emit their signal last.
 */
#include "ui/kit/EditableList.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace ov::ui {

namespace {
constexpr int kHandle = 44;  // the delete and reorder targets
constexpr int kInset = 16;
}  // namespace

/// Paints all rows at once: a long list costs one widget, and rows scrolled out of view cost nothing.
class ListCanvas : public QWidget {
public:
    explicit ListCanvas(EditableList* list) : QWidget(list), m_list(list) {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, moves arrive only while a button is held, so plain hovering never
        // reaches drag().
        setMouseTracking(false);
        setAccessibleName(tr("List"));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& items = m_list->m_items;
        // Only rows touching the exposed area are painted: y 100 to 300 gives rows 1 to 5. With no
        // items `last` is -1 and the loop does not run.
        const int first = std::max(0, e->rect().top() / EditableList::kRowHeight);
        const int last = std::min(int(items.size()) - 1, e->rect().bottom() / EditableList::kRowHeight);
        for (int i = first; i <= last; ++i)
            paintRow(p, i);
        if (m_list->m_dragRow >= 0 && m_list->m_dragTo >= 0) {
            // m_dragTo names a gap, not a row: 0 lies above the first row and the item count lies
            // below the last.
            const int y = m_list->m_dragTo * EditableList::kRowHeight;
            p.fillRect(QRect(kInset, y - 1, width() - 2 * kInset, 3), colors::kAccent);
        }
    }
    void paintRow(QPainter& p, int i) {
        const auto& it = m_list->m_items[i];
        const QRect r = m_list->rowRect(i);
        const bool selected = m_list->m_selected.value(i);
        p.fillRect(r, selected ? colors::kAccent.darker(300) : colors::kCard);
        if (i > 0) p.fillRect(QRect(r.left() + kInset, r.top(), r.width() - kInset, 1), colors::kSeparator);
        // x and, further down, `right` close in from both sides as marks are drawn, and the title
        // gets what remains. press() and release() test the handle and delete zones with the same
        // kInset and kHandle, so painting and hit areas must change together.
        int x = r.left() + kInset;
        if (m_list->m_editing && m_list->m_deletable) {
            const QRectF c(x, r.center().y() - 11, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kDestructive);
            p.drawEllipse(c);
            p.fillRect(QRectF(c.left() + 6, c.center().y() - 1.5, 10, 3), Qt::white);
            x += kHandle;
        }
        if (m_list->m_editing && m_list->m_mode == EditableList::Selection::Multiple) {
            paintIcon(p, selected ? Icon::Check : Icon::None, QRectF(x, r.center().y() - 12, 24, 24), colors::kAccent);
            p.setPen(QPen(colors::kCaption, 1.5));
            p.setBrush(Qt::NoBrush);
            if (!selected) p.drawEllipse(QRectF(x + 2, r.center().y() - 10, 20, 20));
            x += 36;
        }
        if (it.icon != Icon::None) {
            paintIcon(p, it.icon, QRectF(x, r.center().y() - 12, 24, 24), colors::kText);
            x += 36;
        }
        int right = r.right() - kInset;
        // The handle takes the place of the check mark, so checks are not shown while rows can be
        // reordered.
        if (m_list->m_editing && m_list->m_reorderable) {
            paintIcon(p, Icon::DragHandle, QRectF(right - 24, r.center().y() - 12, 24, 24), colors::kCaption);
            right -= kHandle;
        } else if (it.checked) {
            paintIcon(p, Icon::Check, QRectF(right - 24, r.center().y() - 12, 24, 24), colors::kAccent);
            right -= kHandle;
        }
        p.setFont(font());
        const QFontMetrics fm(font());
        if (!it.detail.isEmpty()) {
            p.setPen(colors::kCaption);
            // The detail gets at most half the free space, so a long one cannot push the title
            // out. Between x = 16 and right = 316, an 80 px detail takes 84, and the title keeps
            // 204.
            const int dw = std::min(fm.horizontalAdvance(it.detail) + 4, (right - x) / 2);
            p.drawText(QRect(right - dw, r.top(), dw, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                       fm.elidedText(it.detail, Qt::ElideRight, dw));
            right -= dw + 12;
        }
        p.setPen(colors::kText);
        p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(it.title, Qt::ElideRight, right - x));
        if (Theme::showsFocus(this) && i == m_list->m_current) Theme::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 4);
    }
    void mousePressEvent(QMouseEvent* e) override {
        m_list->press(e->position().toPoint(), e->button(), e->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* e) override { m_list->drag(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_list->release(e->position().toPoint());
    }
    void keyPressEvent(QKeyEvent* e) override { m_list->key(e); }

private:
    EditableList* m_list;
};

EditableList::EditableList(QWidget* parent) : QScrollArea(parent), m_canvas(new ListCanvas(this)) {
    setWidget(m_canvas);
    // The canvas is not stretched by the scroll area; resizeCanvas gives it its size.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableTouchScrolling(this);
    m_canvas->setFont(Theme::font(FontRole::Body, 16));
    m_longPress = new LongPressGesture(m_canvas);
    m_longPress->handler = [this](Gesture& g) {
        // Acting on Began alone opens one menu per long press.
        if (g.state() != Gesture::State::Began) return;
        const int row = rowAt(g.position().toPoint());
        if (row >= 0) contextMenuAt(row, g.position().toPoint());
    };
}

void EditableList::setItems(const QList<Item>& items) {
    m_items = items;
    // Must have one flag for each item, since rows index both lists. New items start unselected,
    // and no selectionChanged is sent.
    m_selected = QList<bool>(items.size(), false);
    // Keeps the current row in range: 5 becomes 2 when three items are set, and -1 when there are
    // none.
    m_current = std::min(m_current, int(items.size()) - 1);
    resizeCanvas();
}

void EditableList::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    resizeCanvas();
}

void EditableList::resizeCanvas() {
    // The width follows the viewport, so there is nothing to scroll sideways; an empty list keeps
    // a height of 1.
    m_canvas->resize(viewport()->width(), std::max(1, int(m_items.size()) * kRowHeight));
    m_canvas->update();
}

void EditableList::setEditing(bool editing) {
    if (editing == m_editing) return;
    m_editing = editing;
    m_canvas->update();
    emit editingChanged(editing);
}

void EditableList::setSelectionMode(Selection mode) {
    m_mode = mode;
    m_selected = QList<bool>(m_items.size(), false);
    m_canvas->update();
}

QList<int> EditableList::selectedRows() const {
    QList<int> out;
    for (int i = 0; i < m_selected.size(); ++i)
        if (m_selected[i]) out.append(i);
    return out;
}

void EditableList::setSelected(int row, bool selected) {
    if (row < 0 || row >= m_items.size() || m_mode == Selection::None) return;
    // Single mode clears the other flags first. Passing false only clears this row, so a
    // single-mode list can end up with no selection.
    if (m_mode == Selection::Single && selected) m_selected.fill(false);
    m_selected[row] = selected;
    m_canvas->update();
    emit selectionChanged();
}

// Measured on the canvas, so the scroll position does not enter: row 2 starts at y = 104.
QRect EditableList::rowRect(int row) const { return QRect(0, row * kRowHeight, m_canvas->width(), kRowHeight); }

int EditableList::rowAt(QPoint p) const {
    const int r = p.y() / kRowHeight;
    // The sign is tested because -10 / 52 rounds to 0 and would count as the first row.
    return p.y() >= 0 && r < m_items.size() ? r : -1;
}

void EditableList::deleteRows(QList<int> rows) {
    // Brings any input into the order that the loop and the signal need: with five items, {3, 1,
    // 1, 9} becomes {1, 3}. Sorting must come before unique, which drops only neighbouring
    // duplicates.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= m_items.size(); });
    if (rows.isEmpty()) return;
    // From the last to the first, so that a removal does not shift the indexes still to come.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        m_items.removeAt(rows[i]);
        m_selected.removeAt(rows[i]);
    }
    m_current = std::min(m_current, int(m_items.size()) - 1);
    resizeCanvas();
    QAccessibleEvent ev(m_canvas, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&ev);
    // Sent once items, selection and current row agree again, so a handler can read the list.
    emit rowsDeleted(rows);
}

void EditableList::moveRow(int from, int to) {
    // `to` is the row's index after the move. A drop in place or a step past the end comes in as
    // from == to and reports nothing.
    if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size() || from == to) return;
    m_items.move(from, to);
    m_selected.move(from, to);
    if (m_current == from) m_current = to;
    m_canvas->update();
    emit rowMoved(from, to);
}

void EditableList::press(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    const int row = rowAt(p);
    m_pressRow = row;
    m_pressPos = p;
    if (row < 0) return;
    m_current = row;
    if (button == Qt::RightButton) return;  // the long press opens the menu
    // The handle zone is the rightmost 60 px. Returning here keeps a grab from toggling the
    // selection.
    if (m_editing && m_reorderable && p.x() >= m_canvas->width() - kInset - kHandle) {
        m_dragRow = row;
        m_dragTo = row;
        return;
    }
    if (m_mode == Selection::Multiple && (m_editing || (mods & Qt::ControlModifier))) {
        setSelected(row, !m_selected[row]);
        m_pressRow = -1;  // a toggle, not an activation
    }
    m_canvas->update();
}

void EditableList::drag(QPoint p) {
    if (m_dragRow < 0) return;
    // Half a row is added to find the nearest gap: y = 70 gives 96 / 52 = 1, y = 80 gives 106 / 52
    // = 2. Clamping lets the pointer leave the list during a drag.
    m_dragTo = std::clamp((p.y() + kRowHeight / 2) / kRowHeight, 0, int(m_items.size()));
    m_canvas->update();
}

void EditableList::release(QPoint p) {
    if (m_dragRow >= 0) {
        // Ends the drag before moveRow emits, so a handler finds none in progress.
        const int from = std::exchange(m_dragRow, -1);
        // Taking the row out moves the later gaps up by one: row 1 dropped at gap 4 lands at index
        // 3, while gaps 1 and 2 both leave it at 1.
        int to = m_dragTo > from ? m_dragTo - 1 : m_dragTo;
        m_dragTo = -1;
        moveRow(from, std::clamp(to, 0, int(m_items.size()) - 1));
        // moveRow does not repaint when nothing moves, yet the insertion line has to go.
        m_canvas->update();
        return;
    }
    const int row = rowAt(p);
    // Press and release must hit the same row; sliding to another one cancels. After a toggle
    // m_pressRow is -1 and matches no row.
    if (row < 0 || row != m_pressRow) return;
    if (m_editing && m_deletable && p.x() < kInset + kHandle) {
        deleteRows({row});
        return;
    }
    if (m_editing) return;
    // Selects first, so that a handler of activated already finds the row in selectedRows().
    if (m_mode == Selection::Single) setSelected(row, true);
    emit activated(row);
}

void EditableList::contextMenuAt(int row, QPoint p) {
    if (!m_deletable) return;
    auto* sheet = new ActionSheet(m_items[row].title);
    // The action may run after the list is gone, so it holds a guarded pointer.
    QPointer<EditableList> self(this);
    sheet->addAction(
        tr("Delete"),
        [self, row] {
            if (self) self->deleteRows({row});
        },
        ActionStyle::Destructive, Icon::Delete);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    Q_UNUSED(p);
    sheet->show(m_canvas);
}

void EditableList::key(QKeyEvent* e) {
    const int n = int(m_items.size());
    if (n == 0) return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // From -1, no current row, both keys lead to row 0.
            const int next = std::clamp(m_current + (e->key() == Qt::Key_Down ? 1 : -1), 0, n - 1);
            if (ctrl && m_editing && m_reorderable && m_current >= 0) moveRow(m_current, next);
            m_current = next;
            // The margin of one row around the centre keeps half of the neighbouring row in view,
            // where there is one.
            ensureVisible(0, rowRect(next).center().y(), 0, kRowHeight);
            break;
        }
        case Qt::Key_Space:
            if (m_current >= 0) setSelected(m_current, !m_selected[m_current]);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current >= 0 && !m_editing) emit activated(m_current);
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // The selection goes before the current row. A current row of -1 is dropped by
            // deleteRows as out of range.
            if (m_deletable) deleteRows(selectedRows().isEmpty() ? QList<int>{m_current} : selectedRows());
            break;
        default:
            // Leaves other keys to the parent widgets.
            return e->ignore();
    }
    m_canvas->update();
}

}  // namespace ov::ui
