#pragma once

#include "ui/kit/ViewController.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

class QScrollArea;

namespace ov::ui {

class Switch;

/// What a row shows at its trailing side.
enum class Accessory {
    None,
    Check,       ///< the current choice
    Disclosure,  ///< the row leads on to another screen
    Switch,      ///< an on/off switch, a real widget that keeps its identity while the row reloads
};

/// One row of a list: plain values, compared and copied like any other.
struct ListRow {
    QString title;
    QString detail;    ///< at the trailing side, before the accessory
    QString subtitle;  ///< a second line under the title, in the caption colour (wants a row of about 56 px)
    QIcon picture;     ///< a null icon: no picture
    Accessory accessory = Accessory::None;
    bool on = false;           ///< the switch's state
    bool enabled = true;       ///< a disabled row is dimmed and a tap on it does nothing
    bool highlighted = false;  ///< drawn on the selected background (the chosen one of a column of values)
    bool emphasized = false;   ///< the title stands out (a row that leads on to the current choice)
    bool current = false;      ///< the item in use (the one playing): a bar in the accent colour at its leading edge
    QVariant id;               ///< the owner's key for the row
};

/// A section: a caption over its rows and a note under them, either optional. Edit mode offers delete and
/// reorder only in sections that allow them.
struct ListSection {
    QString header;
    QString footer;
    QList<ListRow> rows;
    bool canDelete = false;
    bool canMove = false;
};

/// A row's place: its section and its position in it.
struct ListIndex {
    int section = 0;
    int row = 0;
    friend bool operator==(const ListIndex&, const ListIndex&) = default;
    friend auto operator<=>(const ListIndex&, const ListIndex&) = default;
};

/// An action of a row's context menu (besides Delete, which deletable rows get by themselves).
struct RowAction {
    QString text;
    std::function<void()> handler;
    bool destructive = false;
};

/// The list of the interface: sections of row values (title, detail, picture, check mark, disclosure or switch),
/// painted on one canvas so that a long list costs one widget, in a touch-scrolling column. A tap or Enter
/// reports the row (`selected`); a chooser in a popover closes first when asked to. With single selection the
/// list keeps the tapped row highlighted; with multiple selection a tap, Space or Ctrl+click toggles a row.
///
/// Edit mode shows delete buttons and reorder handles in the sections that allow them; rows move by their handle
/// or by Alt+Up/Down, and onto the rows that setDropTargets accepts. Delete is asked for by the delete button, a swipe
/// to the left (which uncovers a Delete button), the Delete key or the context menu that a right click, a long press,
/// the Menu key or Shift+F10 opens. The list never deletes by itself: it reports `deleteRequested`, and the owner, once
/// the rows are gone from its data, calls removeRows (or sets the sections again), so a deletion that fails leaves the
/// row. Moves are done at once and reported. reloadRow changes one row and leaves every other row, and its widgets, as
/// they are. Main thread only.
class ListView : public ViewController {
    Q_OBJECT
public:
    /// Plain: captions on a dark band. Grouped: a little room between untitled sections and darker rows.
    enum class Style { Plain, Grouped };
    /// Single: the tapped row stays highlighted. Multiple: a tap toggles a row. Extended: a tap chooses one row
    /// (and reports it), Ctrl+click toggles one, Shift+click takes the rows from the last one clicked, Ctrl+A takes
    /// all; in edit mode a tap toggles, for touch.
    enum class Selection { None, Single, Multiple, Extended };

    explicit ListView(Style style = Style::Plain, QWidget* parent = nullptr);
    ~ListView() override;

    void setSections(QList<ListSection> sections);
    /// One section without a caption.
    void setRows(QList<ListRow> rows);
    const QList<ListSection>& sections() const { return m_sections; }
    int sectionCount() const { return int(m_sections.size()); }
    int rowCount(int section) const;
    /// The row at `index`; an index out of range gives an empty row.
    const ListRow& row(ListIndex index) const;
    /// Every row in order, across sections.
    QList<ListIndex> indexes() const;
    /// Replaces one row; the other rows and their widgets stay as they are.
    void reloadRow(ListIndex index, ListRow row);
    /// Takes rows out (after the owner has deleted what they show); the other rows keep their widgets.
    void removeRows(QList<ListIndex> rows);
    /// Moves a row within its section, as a drag would, and reports it.
    void moveRow(int section, int from, int to);

    // How it looks.
    void setRowHeight(double height);
    double rowHeight() const { return m_rowHeight; }
    /// The title's size in pixels (the detail is 2 px smaller); 0 for the default.
    void setTextSize(double pixels);
    void setMultilineText(bool on);
    /// Where a title too long for its row is cut (at its end by default; in the middle for names that differ
    /// at their end, such as file names).
    void setTitleElision(Qt::TextElideMode mode);
    /// Room for the rows' pictures (28 × 28 by default); wide drawings such as rhythms want more width.
    void setPictureSize(QSize size);
    /// Room under every section even without a footer.
    void setFooterHeight(double height);
    /// Rows that fill less than the list's height stand in its middle.
    void setVerticallyCentred(bool on);
    /// Row backgrounds other than the theme's, for a list that has a look of its own.
    void setRowColors(QColor normal, QColor selected);
    /// Lays the sections out as the settings forms do, before the list is first shown: a column at most `width`
    /// px wide, centred, with a margin around it, on the page's background; each section's rows on a rounded
    /// card under an upper-case caption, sections apart by a gap.
    void setSettingsColumn(int width);

    // How it behaves.
    void setDismissOnSelect(bool on) { m_dismissOnSelect = on; }
    void setSelectionMode(Selection mode);
    Selection selectionMode() const { return m_mode; }
    QList<ListIndex> selectedRows() const;
    void setSelected(ListIndex index, bool selected);
    void clearSelection();
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    /// The context menu's actions for a row, after Delete.
    /// Rows of movable sections move outside edit mode too: dragged with the mouse (a finger still scrolls) and by
    /// Alt+Up/Down.
    void setMovesWithoutEditing(bool on) { m_movesWithoutEditing = on; }
    /// Selects every row (Ctrl+A), with multiple or extended selection.
    void selectAll();
    void setRowActions(std::function<QList<RowAction>(ListIndex)> actions);
    /// Lets a row dragged by its handle be dropped onto a row of another section (a file onto a folder) when
    /// `accepts(dragged, onto)` says so: the row under the pointer is framed, and letting go there reports
    /// `rowDropped` instead of moving the row.
    void setDropTargets(std::function<bool(ListIndex dragged, ListIndex onto)> accepts) {
        m_dropTargets = std::move(accepts);
    }

    /// The height all sections need: a popover's content height.
    double contentHeight() const;
    /// Where a row is, in the canvas's coordinates; empty for an index out of range.
    QRect rowRect(ListIndex index) const;
    QWidget* canvas() const;
    /// The switch of a switch row, or null.
    Switch* switchAt(ListIndex index) const;
    /// The row the keyboard is on, or {-1, -1}.
    ListIndex currentRow() const { return m_current; }
    /// Brings the first checked or highlighted row into view: in the middle, or just into view.
    void scrollToFirstChosen(bool centred = true);
    void scrollToEnd();
    int scrollOffset() const;
    /// Taps a row, as the user would.
    void tapRow(ListIndex index);

signals:
    void selected(ov::ui::ListIndex index);
    void toggled(ov::ui::ListIndex index, bool on);
    void selectionChanged();
    /// Rows the user asked to delete, in order.
    void deleteRequested(const QList<ov::ui::ListIndex>& rows);
    void rowMoved(int section, int from, int to);
    void rowDropped(ov::ui::ListIndex dragged, ov::ui::ListIndex onto);
    /// F2 on the current row: the owner renames what it shows, if it can.
    void renameRequested(ov::ui::ListIndex index);
    void editingChanged(bool editing);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class ListCanvas;
    void reload();
    void relayout();
    void placeWidgets();
    void syncSwitch(ListIndex index);
    QRectF rowRectF(ListIndex index) const;
    double headerHeight(int section) const;
    double footerHeight(int section) const;
    ListIndex rowAt(QPointF p) const;
    bool canDelete(ListIndex index) const;
    bool canMove(ListIndex index) const;
    bool multiSelects() const { return m_mode == Selection::Multiple || m_mode == Selection::Extended; }
    void press(QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers mods, bool fromTouch);
    void drag(QPointF p);
    void release(QPointF p);
    void key(QKeyEvent* e);
    void contextMenu(ListIndex index);
    void requestDelete(QList<ListIndex> rows);
    void showSwipeDelete(ListIndex index);
    void hideSwipeDelete();
    void setCurrent(ListIndex index);

    Style m_style;
    QList<ListSection> m_sections;
    QList<QList<bool>> m_selected;
    QList<QList<QPointer<Switch>>> m_switches;
    double m_rowHeight = 44, m_textSize = 0, m_footerHeight = 0;
    QSize m_pictureSize{28, 28};
    double m_topInset = 0;  ///< where the first section starts in the canvas
    int m_columnWidth = 0;  ///< the settings column's width; 0: the rows take the whole width
    Qt::TextElideMode m_titleElision = Qt::ElideRight;
    bool m_multiline = false, m_centred = false, m_dismissOnSelect = false, m_editing = false;
    bool m_movesWithoutEditing = false;
    QColor m_rowColor, m_selectedColor;
    Selection m_mode = Selection::None;
    std::function<QList<RowAction>(ListIndex)> m_actions;
    ListIndex m_current{-1, -1}, m_pressed{-1, -1}, m_hover{-1, -1};
    ListIndex m_dragFrom{-1, -1};
    ListIndex m_anchor{-1, -1};         ///< where a Shift+click range starts
    ListIndex m_dragCandidate{-1, -1};  ///< a row pressed with the mouse that moves once it is dragged
    ListIndex m_dropOnto{-1, -1};
    std::function<bool(ListIndex, ListIndex)> m_dropTargets;
    int m_dragTo = -1;  ///< the gap before this row of the dragged row's section
    QPointF m_pressPos;
    bool m_swiping = false;
    ListIndex m_swiped{-1, -1};
    QPointer<QWidget> m_swipeButton;
    QScrollArea* m_scroll = nullptr;
    class ListCanvas* m_canvas = nullptr;
    class LongPressGesture* m_longPress = nullptr;
};

}  // namespace ov::ui
