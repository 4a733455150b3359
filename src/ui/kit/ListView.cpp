/*
 * Shows sections of rows by painting them on one canvas widget; only switches and the swiped row's
 * Delete button are real child widgets. `ListView` holds the sections and two lists of the same
 * shape, one for selection and one for switches, which must change together. `ListCanvas` takes
 * row geometry from a single walk, `forEachRow`, and passes mouse and key events back to the
 * list's `press`, `drag`, `release` and `key`. Changes that affect height go through `reload`,
 * which measures, matches the switches to the rows and then places them. Setters may run before
 * the view is loaded, as `viewDidLoad` ends with a `reload`.
 */
#include "ui/kit/ListView.h"

#include "ui/kit/Accessibility.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Switch.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ov::ui {

namespace {
// Also the threshold by which `paintCaptions` tells a header with room for a title from a mere
// gap.
constexpr double kTitledHeader = 30;
constexpr double kGroupedHeader = 3;
// Positive, yet far too small to move anything: 100 + `DBL_MIN` is still 100 in a double.
constexpr double kMinimal = DBL_MIN;  // no visible header or footer
// The left edge of a row's content and of its separator, and the margin at the right. `paintRow`,
// `placeWidgets`, `press` and `release` all use it, so what is drawn and what reacts to a click
// stay in line.
constexpr double kInset = 16;
constexpr double kDetailGap = 8;
constexpr double kDisabledOpacity = 0.4;
constexpr double kMinDetailScale = 0.75;  ///< a detail that does not fit shrinks to this much of its size at most
// Used for drawing and for hit testing: in edit mode the first and the last `kInset` + 44 = 60
// units of a row belong to these controls.
constexpr double kEditHandle = 44;        ///< the delete button's and the reorder handle's width
constexpr int kSwitchWidth = 60, kSwitchHeight = 44;
constexpr double kCurrentMark = 4;     ///< the width of the current row's bar
constexpr double kMoveDistance = 8;    ///< how far a row is dragged with the mouse before it moves
constexpr double kSwipeDistance = 40;  ///< how far a row is pulled left before its Delete button shows
constexpr int kSwipeButtonWidth = 88;
constexpr double kFooterPadding = 8;
// The settings column: its margin, the room between its sections, and a caption's distance from its card.
constexpr int kColumnMargin = 16;
constexpr double kColumnSectionGap = 24;
// Part of the 30 units of a titled header, not added to them.
constexpr double kColumnCaptionGap = 6;
// Row −1 fails the range tests in `row`, `canDelete` and `canMove`, so these accept it like any
// other index that does not exist.
constexpr ListIndex kNone{-1, -1};
}  // namespace

/// Paints every row at once: rows scrolled out of view cost nothing.
class ListCanvas : public QWidget {
public:
    // Created as the list's child and later moved into the scroll area, still inside the list's
    // widget tree. `reload` replaces the focus policy set here, depending on whether there are
    // rows.
    explicit ListCanvas(ListView* list) : QWidget(list), m_list(list) {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, move events would arrive only while a button is held, and the hover
        // colour would not follow the pointer.
        setMouseTracking(true);
        // The rows are painted, not widgets: the reader hears the current row as the list's name and presses it
        // with Return, as the keyboard does.
        setAccessibleRole(this, QAccessible::List);
        setAccessiblePress(this);
        // A starting name only; `setCurrent` replaces it with the text of the current row.
        setAccessibleName(list->title().isEmpty() ? ListView::tr("List") : list->title());
    }

    /// Each row with its rectangle, in order.
    template <class F>
    void forEachRow(F&& f) const {
        const ListView& o = *m_list;
        // Coordinates are the canvas's own. The inset holds the settings column's top margin and
        // the shift of centred rows.
        double y = o.m_topInset;
        for (int s = 0; s < o.sectionCount(); ++s) {
            y += o.headerHeight(s);
            for (int r = 0; r < o.rowCount(s); ++r) {
                f(ListIndex{s, r}, QRectF(0, y, width(), o.m_rowHeight));
                // The extra unit is the separator, which lies outside the row's rectangle. With a
                // height of 44, rows start at 0, 45 and 90 below their header.
                y += o.m_rowHeight + 1;
            }
            y += o.footerHeight(s);
        }
    }

protected:
    // Paints from back to front: background or cards, captions, rows, then the focus ring of a
    // list without a current row and the drag marks, which have to lie above the rows.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool column = m_list->m_columnWidth > 0;
        if (column)
            paintCards(p);
        else
            p.fillRect(rect(), colors::kListRow);
        paintCaptions(p);
        // Only the rows in the part being painted: a long list costs what its visible part costs.
        const QRectF dirty = event->rect();
        forEachRow([&](ListIndex i, const QRectF& r) {
            // One unit of slack on both sides, because the separator is painted just below the
            // row's rectangle.
            if (r.bottom() + 1 < dirty.top() || r.top() - 1 > dirty.bottom()) return;
            if (column) {
                // A row keeps within its section's card, so the first and the last get its round corners.
                QPainterPath card;
                card.addRoundedRect(cardRect(i.section), metrics::kRadius, metrics::kRadius);
                p.setClipPath(card);
            }
            paintRow(p, i, r);
            // Lifts the card's clip again, or the drag marks below would be cut to the last card
            // painted.
            p.setClipping(false);
        });
        // A list without rows still shows that the keyboard is on it.
        if (Theme::showsFocus(this) && m_list->m_current == kNone)
            Theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4);
        // `m_dragTo` counts gaps, not rows: 0 is above the first row and n is below the last. It
        // is −1 while the pointer is over a row that accepts a drop, and then no line is drawn.
        if (m_list->m_dragFrom != kNone && m_list->m_dragTo >= 0) {
            const int s = m_list->m_dragFrom.section, n = m_list->rowCount(s);
            const QRect last = m_list->rowRect({s, n - 1});
            // Gap n has no row of its own, so its line comes from the last row. `QRect::bottom()`
            // is one less than the real lower edge, hence the + 1.
            const int y = m_list->m_dragTo < n ? m_list->rowRect({s, m_list->m_dragTo}).top() : last.bottom() + 1;
            // `paintRow` leaves its opacity on the painter, which may be that of a disabled row.
            p.setOpacity(1.0);
            p.fillRect(QRect(int(kInset), y - 1, width() - 2 * int(kInset), 3), colors::kAccent);
        }
        if (m_list->m_dragFrom != kNone && m_list->m_dropOnto != kNone) {
            p.setOpacity(1.0);
            p.setPen(QPen(colors::kAccent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(m_list->rowRect(m_list->m_dropOnto)).adjusted(2, 1, -2, -1), 4, 4);
        }
    }

    /// The card under a section's rows in the settings column: from its first row's top to its last row's bottom.
    QRectF cardRect(int section) const {
        const int n = m_list->rowCount(section);
        // A section without rows has no card; `paintCards` skips the empty rectangle.
        if (n == 0) return {};
        // Takes in the separators between rows but not the one after the last row. That one falls
        // outside the clip in `paintEvent` and does not show. Two rows of 44 make a card 89 high.
        return m_list->rowRectF({section, 0}).united(m_list->rowRectF({section, n - 1}));
    }

    void paintCards(QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::kCard);
        for (int s = 0; s < m_list->sectionCount(); ++s)
            if (const QRectF r = cardRect(s); !r.isEmpty()) p.drawRoundedRect(r, metrics::kRadius, metrics::kRadius);
    }

    // Repeats the vertical walk of `forEachRow` a section at a time; a change to the spacing there
    // has to be made here as well, or the captions drift away from their rows.
    void paintCaptions(QPainter& p) {
        const ListView& o = *m_list;
        const bool grouped = o.m_style == ListView::Style::Grouped;
        double y = o.m_topInset;
        for (int s = 0; s < o.sectionCount(); ++s) {
            const double hh = o.headerHeight(s);
            const QString& title = o.m_sections[s].header;
            // In the settings column a later section without a title still has a header of 24,
            // which is below the threshold and stays blank.
            if (hh >= kTitledHeader && !title.isEmpty()) {
                p.setPen(colors::kCaption);
                p.setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
                if (o.m_columnWidth > 0) {
                    // As a form's caption: in capitals, just above its card.
                    p.drawText(QRectF(kInset, y, width() - 2 * kInset, hh - kColumnCaptionGap),
                               Qt::AlignBottom | Qt::AlignLeft, title.toUpper());
                } else {
                    // The plain style puts a band behind the title; the grouped style leaves the
                    // background as it is.
                    if (!grouped) p.fillRect(QRectF(0, y, width(), hh), colors::kListHeader);
                    p.drawText(QRectF(kInset, y, width() - 2 * kInset, hh), Qt::AlignVCenter | Qt::AlignLeft, title);
                }
            }
            y += hh + o.rowCount(s) * (o.m_rowHeight + 1);
            const QString& footer = o.m_sections[s].footer;
            if (!footer.isEmpty()) {
                p.setPen(colors::kCaption);
                p.setFont(Theme::font(FontRole::Caption));
                // The width must be the one `footerHeight` measures with, or the text would wrap
                // into more lines than were reserved.
                p.drawText(QRectF(kInset, y + kFooterPadding, width() - 2 * kInset, o.footerHeight(s)),
                           Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, footer);
            }
            y += o.footerHeight(s);
        }
    }

    // Lays the row out from both ends. `x` moves right past the delete mark, the selection mark
    // and the picture, while `right` moves left past the handle or accessory and the detail; the
    // title gets what remains between them.
    void paintRow(QPainter& p, ListIndex i, const QRectF& rect) {
        const ListView& o = *m_list;
        const ListRow& row = o.row(i);
        const bool grouped = o.m_style == ListView::Style::Grouped;
        const bool chosen = row.highlighted || o.m_selected[i.section][i.row];
        // Applies to the whole row, including its background, and stays set on the painter
        // afterwards.
        p.setOpacity(row.enabled ? 1.0 : kDisabledOpacity);
        // A colour set by the owner wins; after that the settings column decides, then the style.
        const QColor normal = o.m_rowColor.isValid() ? o.m_rowColor
                              : o.m_columnWidth > 0  ? colors::kCard
                              : grouped              ? colors::kListGroupedRow
                                                     : colors::kListRow;
        const QColor selected = o.m_selectedColor.isValid() ? o.m_selectedColor : colors::kListSelectedRow;
        // A pressed row looks like a selected one. The hover colour goes on top of this fill and
        // is left out while the row is pressed.
        p.fillRect(rect, chosen || i == o.m_pressed ? selected : normal);
        if (i == o.m_hover && i != o.m_pressed) p.fillRect(rect, colors::kHover);
        p.fillRect(QRectF(kInset, rect.bottom(), width() - kInset, 1),
                   o.m_columnWidth > 0 ? colors::kSeparator : colors::kListSeparator);

        double x = kInset;
        const double cy = rect.center().y();
        // Only rows that can be deleted are shifted, so in edit mode rows of different sections
        // may start at different places. The shift matches the area `release` treats as the delete
        // mark.
        if (o.m_editing && o.canDelete(i)) {
            const QRectF c(x, cy - 11, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kDestructive);
            p.drawEllipse(c);
            p.fillRect(QRectF(c.left() + 6, c.center().y() - 1.5, 10, 3), Qt::white);
            x += kEditHandle;
        }
        if (row.current) p.fillRect(QRectF(rect.left(), rect.top(), kCurrentMark, rect.height()), colors::kAccent);
        // Here the selection has its own mark, in addition to the row's fill.
        if (o.m_editing && o.multiSelects()) {
            if (o.m_selected[i.section][i.row]) {
                paintIcon(p, Icon::Check, QRectF(x, cy - 12, 24, 24), colors::kAccent);
            } else {
                p.setPen(QPen(colors::kCaption, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(x + 2, cy - 10, 20, 20));
            }
            x += 36;
        }
        if (!row.picture.isNull()) {
            const QSize size = o.m_pictureSize;
            row.picture.paint(&p, QRect(int(x), int(cy - size.height() / 2.0), size.width(), size.height()));
            x += size.width() + 12;
        }
        double right = width() - kInset;
        // In edit mode the reorder handle replaces the accessory of a row that can move, whatever
        // that accessory is.
        if (o.m_editing && o.canMove(i)) {
            paintIcon(p, Icon::DragHandle, QRectF(right - 24, cy - 12, 24, 24), colors::kCaption);
            right -= kEditHandle;
        } else if (row.accessory == Accessory::Check || row.accessory == Accessory::Disclosure) {
            const bool check = row.accessory == Accessory::Check;
            paintIcon(p, check ? Icon::Check : Icon::Forward, QRectF(right - 24, cy - 12, 24, 24),
                      check ? colors::kAccent : colors::kCaption);
            right -= 36;
        } else if (row.accessory == Accessory::Switch) {
            // Nothing is drawn here: the switch is a child widget put there by `placeWidgets`.
            // This only keeps the detail and the title clear of it.
            right -= kSwitchWidth + 12;
        }
        const QFont font = Theme::font(FontRole::Body, o.m_textSize > 0 ? o.m_textSize : 17);
        const QFont detailFont = Theme::font(FontRole::Body, o.m_textSize > 0 ? o.m_textSize - 2 : 15);
        // Blanks at the end of a detail separate items in its text; drawn right-aligned they would only push it
        // left.
        QString detail = row.detail;
        // Spaces in front and in the middle stay; a detail of blanks alone becomes empty and takes
        // no room.
        while (!detail.isEmpty() && detail.back().isSpace())
            detail.chop(1);
        if (!detail.isEmpty()) {
            // The detail takes what the title leaves (the title keeps at least half); what is still too long
            // shrinks a little, then is cut with an ellipsis, never drawn beyond its place.
            const double room = right - x;
            // With a room of 200 and a title 150 wide, the title is counted as 100, which leaves
            // the detail 200 − 100 − 8 = 92.
            const double textWidth = std::min(double(QFontMetrics(font).horizontalAdvance(row.title)), room / 2);
            const double allowed = std::max(0.0, room - textWidth - kDetailGap);
            QFont shown = detailFont;
            const double natural = QFontMetrics(shown).horizontalAdvance(detail);
            // With 92 allowed, a detail 120 wide at 15 pixels gets the ratio 0.77 and a font of 11
            // pixels. One 200 wide would need 0.46, so it stops at 0.75 and the ellipsis does the
            // rest. The lower bound of 1 is there because a pixel size of 0 is not valid.
            if (natural > allowed && natural > 0)
                shown.setPixelSize(std::max(1, int(shown.pixelSize() * std::max(kMinDetailScale, allowed / natural))));
            const QFontMetrics fm(shown);
            // The spare unit and the rounding up keep `elidedText` from cutting a text that just
            // fits.
            const int dw = int(std::ceil(std::min(double(fm.horizontalAdvance(detail)) + 1, allowed)));
            p.setFont(shown);
            p.setPen(colors::kCaption);
            p.drawText(QRectF(right - dw, rect.top(), dw, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                       fm.elidedText(detail, Qt::ElideRight, dw));
            right -= dw + kDetailGap;
        }
        p.setFont(font);
        p.setPen(row.emphasized ? colors::kListChosenText : colors::grey(1.0, 0.8));
        QRectF tr(x, rect.top(), right - x, rect.height());
        // The subtitle appears only with single-line titles; a wrapped title takes the whole
        // height of the row.
        if (!row.subtitle.isEmpty() && !o.m_multiline) {
            // Title and subtitle stand as one block in the row's middle, each on one line.
            const QFont small = Theme::font(FontRole::Caption);
            const QFontMetrics fm(font), sm(small);
            const double block = fm.height() + sm.height();
            // With line heights of 20 and 16 in a row of 60, the block starts 12 below the row's
            // top.
            const double top = rect.top() + (rect.height() - block) / 2;
            tr = QRectF(x, top, right - x, fm.height());
            p.setFont(small);
            p.setPen(colors::kCaption);
            p.drawText(QRectF(x, top + fm.height(), right - x, sm.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       sm.elidedText(row.subtitle, Qt::ElideRight, int(right - x)));
            // The subtitle was painted first and changed font and pen, so the title's are set
            // again.
            p.setFont(font);
            p.setPen(row.emphasized ? colors::kListChosenText : colors::grey(1.0, 0.8));
        }
        if (o.m_multiline)
            p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, row.title);
        else
            p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(font).elidedText(row.title, o.m_titleElision, int(tr.width())));
        if (Theme::showsFocus(this) && i == o.m_current) Theme::paintFocusRing(p, rect.adjusted(2, 2, -2, -2), 4);
    }

    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        // Arriving by keyboard, the first row becomes current so that the focus shows where Return acts; the first
        // sections may be empty (a list of takes at the top folder has no row to go back).
        if (m_list->m_current == kNone && e->reason() != Qt::MouseFocusReason)
            for (int section = 0; section < m_list->sectionCount(); ++section)
                if (m_list->rowCount(section) > 0) {
                    m_list->setCurrent({section, 0});
                    break;
                }
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const ListIndex r = m_list->rowAt(e->position());
        // Repaints only when the pointer enters another row or leaves the rows, not at each
        // movement.
        if (r != m_list->m_hover) {
            m_list->m_hover = r;
            update();
        }
        if (e->buttons() & Qt::LeftButton) m_list->drag(e->position());
    }
    // No move event comes from outside the canvas, so the last row would otherwise keep its hover
    // colour.
    void leaveEvent(QEvent*) override {
        m_list->m_hover = kNone;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The last argument is true for a mouse event synthesized from touch; `press` then starts
        // no row drag.
        m_list->press(e->position(), e->button(), e->modifiers(), e->source() != Qt::MouseEventNotSynthesized);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_list->release(e->position());
    }
    void keyPressEvent(QKeyEvent* e) override { m_list->key(e); }
    void resizeEvent(QResizeEvent* e) override {
        // In the settings column the canvas is laid out by its frame, after the list itself: footers wrap
        // again at the new width, and the height follows.
        if (m_list->m_columnWidth > 0 && e->size().width() != e->oldSize().width()) m_list->reload();
    }

private:
    // Not owned. The canvas belongs to the list's widget tree, so the list outlives it.
    ListView* m_list;
};

// Leaves one empty section, so that there is a section 0 from the start. There is no canvas yet,
// so the `reload` inside returns at once.
ListView::ListView(Style style, QWidget* parent) : ViewController(parent), m_style(style) { setRows({}); }

ListView::~ListView() = default;

// Builds the scroll area and the canvas once. Code that touches `m_canvas` or `m_scroll` elsewhere
// tests for null, because the list can be filled and configured before this runs.
void ListView::viewDidLoad() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // the canvas takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new ListCanvas(this);
    // The frame is decided on here alone, so the settings column has to be set before the view
    // loads.
    if (m_columnWidth > 0) {
        // The canvas is the column, centred in a frame as wide as the viewport; the margins above and below
        // lie within the canvas, so that a row's place in the canvas is its place in the scrolled content.
        auto* frame = new QWidget;
        frame->setAutoFillBackground(false);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(kColumnMargin, 0, kColumnMargin, 0);
        m_canvas->setMaximumWidth(m_columnWidth);
        row->addWidget(m_canvas);
        m_scroll->setWidget(frame);
        m_scroll->viewport()->setAutoFillBackground(false);
    } else {
        m_scroll->setWidget(m_canvas);
    }
    m_scroll->setWidgetResizable(true);  // the rows take the viewport's width; the height is the content's
    enableTouchScrolling(m_scroll);
    l->addWidget(m_scroll);
    // Also begins at once on a right click, so this one handler serves both touch and mouse.
    m_longPress = new LongPressGesture(m_canvas);
    m_longPress->handler = [this](Gesture& g) {
        // The handler runs at every state change; without this test the menu would open again when
        // the finger is lifted.
        if (g.state() != Gesture::State::Began) return;
        const ListIndex i = rowAt(g.position());
        if (i != kNone) contextMenu(i);
    };
    // Applies the sections and settings that were given before the canvas existed.
    reload();
}

// Replaces the content. The selection starts empty again, while the current row is kept by its
// place, not by its content, if that place still exists.
void ListView::setSections(QList<ListSection> sections) {
    // Keeps at least one section at all times.
    if (sections.isEmpty()) sections.append(ListSection{});
    m_sections = std::move(sections);
    m_selected.clear();
    for (const ListSection& s : m_sections)
        m_selected.append(QList<bool>(s.rows.size(), false));
    // Switches stay with the rows at their places, so a reload keeps the widgets (and the focus).
    for (int s = int(m_sections.size()); s < m_switches.size(); ++s)
        qDeleteAll(m_switches[s]);
    m_switches.resize(m_sections.size());
    for (int s = 0; s < m_sections.size(); ++s) {
        const int n = int(m_sections[s].rows.size());
        // Only switches beyond the new number of rows go. Those that stay are corrected by
        // `syncSwitch` in the `reload` below, which also deletes them where the new row has none.
        for (int r = n; r < m_switches[s].size(); ++r)
            delete m_switches[s][r].data();
        m_switches[s].resize(n);
    }
    // `kNone` passes through unchanged: its section counts 0 rows, and −1 is not at or beyond 0.
    if (m_current.section >= sectionCount() || m_current.row >= rowCount(m_current.section)) m_current = kNone;
    m_pressed = m_hover = m_dragFrom = m_dropOnto = kNone;
    hideSwipeDelete();
    reload();
}

void ListView::setRows(QList<ListRow> rows) { setSections({ListSection{{}, {}, std::move(rows)}}); }

// A section out of range has 0 rows, so callers can test `row < rowCount(section)` without
// checking the section first.
int ListView::rowCount(int section) const {
    return section >= 0 && section < m_sections.size() ? int(m_sections[section].rows.size()) : 0;
}

// An index out of range gives a shared empty row. The reference to a real row lasts only until the
// sections change.
const ListRow& ListView::row(ListIndex index) const {
    static const ListRow kEmpty;
    if (index.row < 0 || index.row >= rowCount(index.section)) return kEmpty;
    return m_sections[index.section].rows[index.row];
}

// The reading order across sections. Arrow keys and Shift ranges count along this list, so they
// cross section borders.
QList<ListIndex> ListView::indexes() const {
    QList<ListIndex> out;
    for (int s = 0; s < sectionCount(); ++s)
        for (int r = 0; r < rowCount(s); ++r)
            out.append({s, r});
    return out;
}

// Keeps the row's selection. No new measuring is needed, since every row has the same height.
void ListView::reloadRow(ListIndex index, ListRow row) {
    if (index.row < 0 || index.row >= rowCount(index.section)) return;
    m_sections[index.section].rows[index.row] = std::move(row);
    // First the switch may be created or deleted, then `placeWidgets` gives a new one its
    // position.
    syncSwitch(index);
    placeWidgets();
    if (m_canvas) m_canvas->update(rowRect(index));
}

// Takes places as they were before the call and emits nothing. Places that don't exist are
// skipped.
void ListView::removeRows(QList<ListIndex> rows) {
    std::sort(rows.begin(), rows.end());
    // A place listed twice would otherwise also remove the row that moved up into it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Goes from the end so that earlier places stay right: for rows 1 and 3, row 3 goes first and
    // row 1 is still row 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->row < 0 || it->row >= rowCount(it->section)) continue;
        m_sections[it->section].rows.removeAt(it->row);
        m_selected[it->section].removeAt(it->row);
        delete m_switches[it->section][it->row].data();
        m_switches[it->section].removeAt(it->row);
    }
    // If the current place is now beyond the end, the section's last row becomes current: place 4
    // of five rows becomes 2 after two are removed. An emptied section leaves no current row.
    if (m_current.row >= rowCount(m_current.section))
        m_current =
            rowCount(m_current.section) > 0 ? ListIndex{m_current.section, rowCount(m_current.section) - 1} : kNone;
    m_pressed = m_hover = kNone;
    hideSwipeDelete();
    reload();
}

// `to` is the row's final place, not a gap; `release` converts a gap before it calls. Moves stay
// within a section, and a move to the same place emits nothing.
void ListView::moveRow(int section, int from, int to) {
    const int n = rowCount(section);
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    m_sections[section].rows.move(from, to);
    m_selected[section].move(from, to);
    m_switches[section].move(from, to);
    if (m_current == ListIndex{section, from}) m_current = {section, to};
    // The total height is unchanged, so placing the switches and repainting is enough.
    relayout();
    // The list has already moved its own row by now; a listener has only its own data to update.
    emit rowMoved(section, from, to);
}

void ListView::setRowHeight(double height) {
    m_rowHeight = height;
    reload();
}

// Zero or less means the default sizes, 17 for the title and 15 for the detail. The row height
// does not follow the text.
void ListView::setTextSize(double pixels) {
    m_textSize = pixels;
    if (m_canvas) m_canvas->update();
}

void ListView::setTitleElision(Qt::TextElideMode mode) {
    m_titleElision = mode;
    if (m_canvas) m_canvas->update();
}

void ListView::setMultilineText(bool on) {
    m_multiline = on;
    if (m_canvas) m_canvas->update();
}

void ListView::setPictureSize(QSize size) {
    m_pictureSize = size;
    reload();
}

// Applies only to sections without footer text; a text sets its own height.
void ListView::setFooterHeight(double height) {
    m_footerHeight = height;
    reload();
}

void ListView::setVerticallyCentred(bool on) {
    m_centred = on;
    reload();
}

// An invalid colour brings back the one that the style or the settings column gives.
void ListView::setRowColors(QColor normal, QColor selected) {
    m_rowColor = normal;
    m_selectedColor = selected;
    if (m_canvas) m_canvas->update();
}

void ListView::setSettingsColumn(int width) {
    m_columnWidth = std::max(0, width);
    reload();
}

// Clears the selection, since what was allowed in the old mode may not be in the new one, and does
// so without `selectionChanged`.
void ListView::setSelectionMode(Selection mode) {
    m_mode = mode;
    clearSelection();
}

QList<ListIndex> ListView::selectedRows() const {
    QList<ListIndex> out;
    for (const ListIndex& i : indexes())
        if (m_selected[i.section][i.row]) out.append(i);
    return out;
}

// In single mode selecting a row clears the others first; in extended mode it only adds, so
// `tapRow` clears them itself. The signal comes even if the row's state was already as asked.
void ListView::setSelected(ListIndex index, bool selected) {
    if (m_mode == Selection::None || index.row < 0 || index.row >= rowCount(index.section)) return;
    if (m_mode == Selection::Single && selected)
        for (auto& s : m_selected)
            s.fill(false);
    m_selected[index.section][index.row] = selected;
    if (m_canvas) m_canvas->update();
    emit selectionChanged();
}

void ListView::selectAll() {
    if (!multiSelects()) return;
    for (auto& s : m_selected)
        s.fill(true);
    if (m_canvas) m_canvas->update();
    emit selectionChanged();
}

// Unlike `setSelected` and `selectAll` it emits nothing, so a caller who needs others to know must
// tell them.
void ListView::clearSelection() {
    for (auto& s : m_selected)
        s.fill(false);
    if (m_canvas) m_canvas->update();
}

void ListView::setEditing(bool editing) {
    if (editing == m_editing) return;
    m_editing = editing;
    hideSwipeDelete();
    // The reorder handles take the place of the switches in rows that can move, so the switches'
    // visibility changes with the mode.
    placeWidgets();
    if (m_canvas) m_canvas->update();
    emit editingChanged(editing);
}

void ListView::setRowActions(std::function<QList<RowAction>(ListIndex)> actions) { m_actions = std::move(actions); }

// In the settings column a titled second section gets 24 + 30 = 54, an untitled first one 0.
// Without the column the title alone decides, and the style matters only when there is none.
double ListView::headerHeight(int section) const {
    if (m_columnWidth > 0)
        return (section > 0 ? kColumnSectionGap : 0) + (m_sections.value(section).header.isEmpty() ? 0 : kTitledHeader);
    if (!m_sections.value(section).header.isEmpty()) return kTitledHeader;
    return m_style == Style::Grouped ? kGroupedHeader : kMinimal;
}

// Depends on the width, because the text wraps; that is why a change of width has to lead to a
// `reload`.
double ListView::footerHeight(int section) const {
    const QString& text = m_sections[section].footer;
    if (!text.isEmpty()) {
        // Before the canvas exists the list's own width stands in for it, and the bound of 1 keeps
        // a narrow widget from giving a negative width.
        const int w = std::max(1, (m_canvas ? m_canvas->width() : width()) - 2 * int(kInset));
        const QFontMetrics fm(Theme::font(FontRole::Caption));
        return fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, text).height() + 2 * kFooterPadding;
    }
    return m_footerHeight > 0 ? m_footerHeight : kMinimal;
}

double ListView::contentHeight() const {
    int rows = 0;
    double h = 0;
    for (int s = 0; s < sectionCount(); ++s) {
        rows += rowCount(s);
        h += headerHeight(s) + footerHeight(s);
    }
    const double margins = m_columnWidth > 0 ? 2 * kColumnMargin : 0;
    // The rows' part is cut to a whole number: three rows of 44.5 with separators make 136.5,
    // counted as 136. The shift of centred rows is not part of the content.
    return std::trunc((m_rowHeight + 1) * rows) + h + margins;
}

QRect ListView::rowRect(ListIndex index) const { return rowRectF(index).toRect(); }

// Walks all the rows, so its cost grows with the list. A missing row, or a list without a canvas,
// gives an empty rectangle.
QRectF ListView::rowRectF(ListIndex index) const {
    QRectF out;
    if (m_canvas)
        m_canvas->forEachRow([&](ListIndex i, const QRectF& r) {
            if (i == index) out = r;
        });
    return out;
}

QWidget* ListView::canvas() const { return m_canvas; }

// Null for an index out of range and for a row that has no switch.
Switch* ListView::switchAt(ListIndex index) const {
    if (index.row < 0 || index.row >= rowCount(index.section)) return nullptr;
    return m_switches[index.section][index.row];
}

// Points in a header, in a footer or inside the gap between two rows give `kNone`.
ListIndex ListView::rowAt(QPointF p) const {
    ListIndex out = kNone;
    if (m_canvas)
        m_canvas->forEachRow([&](ListIndex i, const QRectF& r) {
            if (r.contains(p)) out = i;
        });
    return out;
}

bool ListView::canDelete(ListIndex index) const {
    return index.row >= 0 && index.row < rowCount(index.section) && m_sections[index.section].canDelete;
}

bool ListView::canMove(ListIndex index) const {
    return index.row >= 0 && index.row < rowCount(index.section) && m_sections[index.section].canMove;
}

// Call this after any change to heights, sections or width. It does nothing until the canvas
// exists.
void ListView::reload() {
    if (!m_canvas) return;
    double h = 0;
    for (int s = 0; s < sectionCount(); ++s)
        h += headerHeight(s) + rowCount(s) * (m_rowHeight + 1) + footerHeight(s);
    // Centred rows start lower by half the room the viewport has left.
    const double margin = m_columnWidth > 0 ? kColumnMargin : 0;
    // Rows of 200 in a viewport of 600 start at 200. If they are taller than the viewport, the
    // maximum with 0 keeps them at the top.
    m_topInset = margin + (m_centred ? std::max(0.0, (m_scroll->viewport()->height() - h - 2 * margin) / 2) : 0.0);
    // The scroll area stretches the canvas to the viewport but not below this height, and that is
    // what makes a long list scroll.
    m_canvas->setMinimumHeight(int(std::ceil(h + m_topInset + margin)));
    // A list with no rows has nothing for the keyboard to act on, so Tab passes it by.
    const bool anyRow = !indexes().empty();
    m_canvas->setFocusPolicy(anyRow ? Qt::StrongFocus : Qt::NoFocus);
    // Only the height is updated; a preferred width set by someone else stays.
    setPreferredContentSize(QSize(preferredContentSize().width(), int(std::ceil(contentHeight()))));
    for (const ListIndex& i : indexes())
        syncSwitch(i);
    relayout();
}

void ListView::relayout() {
    placeWidgets();
    if (m_canvas) m_canvas->update();
}

// Makes the row's widget match its data: creates, updates or deletes the switch. It sets no
// position; `placeWidgets` has to follow.
void ListView::syncSwitch(ListIndex i) {
    QPointer<Switch>& w = m_switches[i.section][i.row];
    const ListRow& r = row(i);
    if (r.accessory != Accessory::Switch) {
        // Deleting null does nothing, and the `QPointer` clears itself when its switch is
        // destroyed.
        delete w.data();
        return;
    }
    if (!m_canvas) return;
    if (!w) {
        w = new Switch(m_canvas);
        Switch* sw = w;
        // Captures the switch and not its index, since `moveRow` and `removeRows` shift places
        // later. The handler looks up where the switch is now.
        connect(sw, &QAbstractButton::clicked, this, [this, sw](bool on) {
            for (const ListIndex& at : indexes())
                if (m_switches[at.section][at.row] == sw) {
                    // Stored before the signal, so a listener that reads the row sees the new
                    // value.
                    m_sections[at.section].rows[at.row].on = on;
                    emit toggled(at, on);
                    return;
                }
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        w->show();
    }
    // Setting the state from data must not be heard as a change made by the user.
    const QSignalBlocker block(w.data());
    w->setChecked(r.on);
    w->setEnabled(r.enabled);
    w->setAccessibleName(r.title);
}

void ListView::placeWidgets() {
    if (!m_canvas) return;
    m_canvas->forEachRow([&](ListIndex i, const QRectF& r) {
        if (Switch* w = m_switches[i.section][i.row]) {
            // Uses the same inset and width as `paintRow`: on a canvas 320 wide the switch begins
            // at 320 − 16 − 60 = 244.
            w->setGeometry(int(r.right() - kInset - kSwitchWidth), int(r.center().y() - kSwitchHeight / 2.0),
                           kSwitchWidth, kSwitchHeight);
            // In edit mode the reorder handle takes the switch's place.
            w->setVisible(!(m_editing && canMove(i)));
        }
    });
    if (m_swipeButton) {
        // The Delete button follows its row when the layout changes. The + 1 makes up for
        // `QRect::right()` being one less than the real edge.
        const QRect r = rowRect(m_swiped);
        m_swipeButton->setGeometry(r.right() + 1 - kSwipeButtonWidth, r.top(), kSwipeButtonWidth, r.height());
    }
}

void ListView::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // A new width wraps the footers anew, and a new height changes the shift of centred rows.
    reload();
}

// Makes a row current, names it for the screen reader and scrolls to it. With `kNone` the last
// name stays and nothing scrolls. No signal is sent.
void ListView::setCurrent(ListIndex index) {
    m_current = index;
    if (m_canvas && index != kNone) {
        const ListRow& r = row(index);
        QString name = r.title;
        for (const QString& more : {r.subtitle, r.detail})
            if (!more.isEmpty()) name += QStringLiteral(", ") + more;
        if (r.current) name += QStringLiteral(", ") + tr("Current");
        m_canvas->setAccessibleName(name);
    }
    if (m_scroll && index != kNone) {
        const QRectF r = rowRectF(index);
        // A margin of half the row's height around its centre brings the whole row into view, not
        // just its middle.
        m_scroll->ensureVisible(0, int(r.center().y()), 0, int(r.height() / 2));
    }
    if (m_canvas) m_canvas->update();
}

// A completed tap, from the mouse or the keyboard. Missing and disabled rows are ignored.
void ListView::tapRow(ListIndex index) {
    if (index.row < 0 || index.row >= rowCount(index.section) || !row(index).enabled) return;
    // Here a tap only toggles the row and `selected` is not emitted. Multiple mode does this at
    // all times, extended mode only while editing.
    if (m_mode == Selection::Multiple || (m_mode == Selection::Extended && m_editing)) {
        setSelected(index, !m_selected[index.section][index.row]);
        return;
    }
    // In the remaining modes a tap in edit mode does nothing; only the row's delete mark and
    // handle act.
    if (m_editing) return;
    if (m_mode == Selection::Extended) {
        for (auto& s : m_selected)
            s.fill(false);
        setSelected(index, true);
    }
    if (m_mode == Selection::Single) setSelected(index, true);
    // `dismiss` is called before the signal, so listeners hear `selected` after the request to
    // close.
    if (m_dismissOnSelect) dismiss();
    emit selected(index);
}

// Decides what a press may become: a drag by the handle, a selection by modifier, or a tap. Only
// the last leaves `m_pressed` set, and `release` taps no row without it.
void ListView::press(QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers mods, bool fromTouch) {
    const bool onSwipeButton = m_swipeButton && m_swipeButton->geometry().contains(p.toPoint());
    // A press elsewhere puts the Delete button away; one on the button must leave it there to be
    // clicked.
    if (!onSwipeButton) hideSwipeDelete();
    const ListIndex i = rowAt(p);
    m_pressPos = p;
    m_swiping = false;
    m_pressed = kNone;
    if (i == kNone || button != Qt::LeftButton) return;  // the right button opens the context menu
    // Set directly and not through `setCurrent`, so a press does not scroll the list under the
    // pointer.
    m_current = i;
    // On a canvas 320 wide the handle's area starts at 320 − 16 − 44 = 260.
    if (m_editing && canMove(i) && p.x() >= m_canvas->width() - kInset - kEditHandle) {
        m_dragFrom = i;
        m_dragTo = i.row;
        return;
    }
    if (multiSelects() && (mods & Qt::ControlModifier)) {
        m_anchor = i;
        setSelected(i, !m_selected[i.section][i.row]);
        return;  // a toggle, not a tap
    }
    // Selects everything from the anchor to this row, in either direction: anchor 2 and a press on
    // 5 give 2 to 5. The anchor stays, so the next Shift press starts from the same row. Without
    // an anchor the range is the pressed row alone.
    if (m_mode == Selection::Extended && (mods & Qt::ShiftModifier)) {
        const QList<ListIndex> all = indexes();
        const int from = int(all.indexOf(m_anchor == kNone ? i : m_anchor)), to = int(all.indexOf(i));
        for (auto& s : m_selected)
            s.fill(false);
        for (int k = std::min(from, to); k <= std::max(from, to); ++k)
            m_selected[all[k].section][all[k].row] = true;
        m_canvas->update();
        emit selectionChanged();
        return;
    }
    m_anchor = i;
    // Only a candidate until the pointer has moved far enough, so a plain click still taps. Touch
    // is left out here.
    if (m_movesWithoutEditing && !m_editing && !fromTouch && canMove(i)) m_dragCandidate = i;
    // A disabled row is never pressed, so it can be neither tapped nor swiped.
    if (row(i).enabled) m_pressed = i;
    m_canvas->update();
}

void ListView::drag(QPointF p) {
    if (m_dragCandidate != kNone && std::abs(p.y() - m_pressPos.y()) >= kMoveDistance) {
        // From here on it is a drag and not a tap, hence `m_pressed` is cleared too.
        m_dragFrom = std::exchange(m_dragCandidate, kNone);
        m_dragTo = m_dragFrom.row;
        m_pressed = kNone;
    }
    if (m_dragFrom != kNone) {
        const ListIndex over = rowAt(p);
        // A row of another section can take the drop if the owner's callback agrees. Without a
        // callback, or within the same section, the drag only reorders.
        if (m_dropTargets && over != kNone && over.section != m_dragFrom.section && m_dropTargets(m_dragFrom, over)) {
            m_dropOnto = over;
            // Hides the insertion line and tells `release` that there is no gap to move to.
            m_dragTo = -1;
            m_canvas->update();
            return;
        }
        m_dropOnto = kNone;
        // The gap nearest the pointer among the rows of the dragged row's section.
        const int s = m_dragFrom.section, n = rowCount(s);
        // With rows of 44 from the top, the centres lie near 21, 66 and 111; a pointer at 80 is
        // above the third only, which gives gap 2. Below all the centres the gap is n, after the
        // last row.
        int to = n;
        for (int r = 0; r < n; ++r)
            if (p.y() < rowRect({s, r}).center().y()) {
                to = r;
                break;
            }
        m_dragTo = to;
        m_canvas->update();
        return;
    }
    if (m_pressed == kNone) return;
    const QPointF d = p - m_pressPos;
    // A swipe goes more than 40 to the left and further sideways than up or down, so a slanted
    // scroll doesn't open the button. In edit mode the rows have their delete marks instead.
    if (!m_editing && canDelete(m_pressed) && d.x() < -kSwipeDistance && std::abs(d.x()) > std::abs(d.y())) {
        // Keeps `release` from treating the end of this swipe as a tap.
        m_swiping = true;
        showSwipeDelete(m_pressed);
        m_pressed = kNone;
        m_canvas->update();
    }
}

void ListView::release(QPointF p) {
    m_dragCandidate = kNone;
    if (m_dragFrom != kNone) {
        // The drag's state is cleared before anything is emitted, so a listener that changes the
        // list finds the drag over.
        const ListIndex from = std::exchange(m_dragFrom, kNone);
        const int gap = std::exchange(m_dragTo, -1);
        const ListIndex onto = std::exchange(m_dropOnto, kNone);
        m_canvas->update();
        // A drop on a row wins over a gap. A gap below the row counts the row itself, so it drops
        // by one: row 1 into gap 4 ends at 3. Gaps 1 and 2 both mean its own place, and `moveRow`
        // ignores them.
        if (onto != kNone)
            emit rowDropped(from, onto);
        else if (gap >= 0)
            moveRow(from.section, from.row, gap > from.row ? gap - 1 : gap);
        return;
    }
    const ListIndex pressed = std::exchange(m_pressed, kNone);
    m_canvas->update();
    if (m_swiping) return;
    const ListIndex i = rowAt(p);
    // A tap needs press and release on the same row; sliding off before letting go cancels it.
    if (i == kNone || i != pressed) return;
    // The first 60 units belong to the delete mark. This only asks: the row stays until the owner
    // removes it.
    if (m_editing && canDelete(i) && p.x() < kInset + kEditHandle) {
        requestDelete({i});
        return;
    }
    tapRow(i);
}

// Keys the list does not use are ignored explicitly, so that they go on to the parent widget.
void ListView::key(QKeyEvent* e) {
    const QList<ListIndex> all = indexes();
    if (all.isEmpty()) return e->ignore();
    const int at = int(all.indexOf(m_current));
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            const int step = e->key() == Qt::Key_Down ? 1 : -1;
            // Alt with an arrow moves the current row by one within its section. The key counts as
            // handled even when the row can't move.
            if (alt) {
                if ((m_editing || m_movesWithoutEditing) && canMove(m_current)) {
                    const int to = m_current.row + step;
                    if (to >= 0 && to < rowCount(m_current.section)) moveRow(m_current.section, m_current.row, to);
                    // `moveRow` has already updated `m_current`; this scrolls to the row's new
                    // place.
                    setCurrent(m_current);
                }
                return;
            }
            // Without a current row both arrows go to the first one. At either end the clamp keeps
            // the row where it is.
            setCurrent(all[std::clamp(at < 0 ? 0 : at + step, 0, int(all.size()) - 1)]);
            return;
        }
        case Qt::Key_A:
            if (!(e->modifiers() & Qt::ControlModifier) || !multiSelects()) return e->ignore();
            return selectAll();
        case Qt::Key_Home:
            return setCurrent(all.first());
        case Qt::Key_End:
            return setCurrent(all.last());
        case Qt::Key_Space:
            if (m_current == kNone) return;
            // With several rows selectable, Space toggles without a tap, whereas Return goes
            // through `tapRow`.
            if (multiSelects()) return setSelected(m_current, !m_selected[m_current.section][m_current.row]);
            return tapRow(m_current);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current != kNone) tapRow(m_current);
            return;
        case Qt::Key_Menu:
            if (m_current != kNone) contextMenu(m_current);
            return;
        case Qt::Key_F2:
            if (m_current != kNone) emit renameRequested(m_current);
            return;
        case Qt::Key_F10:
            if (!(e->modifiers() & Qt::ShiftModifier)) return e->ignore();
            if (m_current != kNone) contextMenu(m_current);
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace: {
            // The selection goes before the current row. If only some of the rows can be deleted,
            // `requestDelete` leaves out the others.
            QList<ListIndex> rows = selectedRows();
            if (rows.isEmpty() && m_current != kNone) rows = {m_current};
            // Nothing here may be deleted: the key is the owner's (Backspace goes up a folder in a chooser).
            if (std::none_of(rows.begin(), rows.end(), [this](const ListIndex& i) { return canDelete(i); }))
                return e->ignore();
            requestDelete(rows);
            return;
        }
        default:
            return e->ignore();
    }
}

// The way taken by the delete mark, the Delete key, the menu and the swipe button. It emits a
// request and removes nothing itself; the owner calls `removeRows` or sets new content.
void ListView::requestDelete(QList<ListIndex> rows) {
    rows.removeIf([this](const ListIndex& i) { return !canDelete(i); });
    hideSwipeDelete();
    if (!rows.isEmpty()) emit deleteRequested(rows);
}

void ListView::contextMenu(ListIndex index) {
    m_pressed = kNone;  // the hold is the whole action; letting go taps nothing
    QList<RowAction> actions = m_actions ? m_actions(index) : QList<RowAction>{};
    // No sheet for a row that would offer nothing but Cancel.
    if (!canDelete(index) && actions.isEmpty()) return;
    m_current = index;
    auto* sheet = new ActionSheet(row(index).title);
    // The action may run later, when the list is already gone; the guarded pointer turns it into
    // nothing then.
    QPointer<ListView> self(this);
    // On a row of the selection, Delete takes the whole selection.
    const QList<ListIndex> chosen = selectedRows();
    // Copied into the action, so a selection changed while the sheet is open does not change what
    // is deleted.
    const QList<ListIndex> targets = multiSelects() && chosen.contains(index) ? chosen : QList<ListIndex>{index};
    if (canDelete(index))
        sheet->addAction(
            tr("Delete"),
            [self, targets] {
                if (self) self->requestDelete(targets);
            },
            ActionStyle::Destructive, Icon::Delete);
    for (const RowAction& a : actions)
        sheet->addAction(a.text, a.handler, a.destructive ? ActionStyle::Destructive : ActionStyle::Default);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_canvas);
}

// Shows one button at a time: an earlier one goes first.
void ListView::showSwipeDelete(ListIndex index) {
    hideSwipeDelete();
    auto* b = new Button(tr("Delete"), m_canvas);
    b->setKind(Button::Kind::Destructive);
    connect(b, &QAbstractButton::clicked, this, [this, index] { requestDelete({index}); });
    m_swipeButton = b;
    m_swiped = index;
    placeWidgets();
    b->show();
}

void ListView::hideSwipeDelete() {
    // Clicking the button leads here through `requestDelete`, while its signal is still being
    // sent. Deleting it at once would destroy the sender, so that waits for the event loop.
    if (m_swipeButton) m_swipeButton->deleteLater();
    // Cleared now, so `placeWidgets` and `press` no longer count a button that is about to go.
    m_swipeButton = nullptr;
    m_swiped = kNone;
}

void ListView::scrollToFirstChosen(bool centred) {
    if (!m_canvas) return;
    for (const ListIndex& i : indexes()) {
        const ListRow& r = row(i);
        // Chosen means a check mark or a highlight in the row's data, not the list's own
        // selection.
        if (r.accessory != Accessory::Check && !r.highlighted) continue;
        const QRectF rect = rowRectF(i);
        if (centred)
            m_scroll->verticalScrollBar()->setValue(int(rect.center().y() - m_scroll->viewport()->height() / 2.0));
        else
            m_scroll->ensureVisible(0, int(rect.center().y()), 0, int(rect.height() / 2));
        return;
    }
}

// Uses the range the scroll bar has at this moment; rows added just before count once the layout
// has caught up.
void ListView::scrollToEnd() {
    if (!m_canvas || indexes().isEmpty()) return;
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

int ListView::scrollOffset() const { return m_scroll ? m_scroll->verticalScrollBar()->value() : 0; }

}  // namespace ov::ui
