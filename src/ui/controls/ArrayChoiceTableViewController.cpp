/*
 * Paints a scrollable list of choices from the controller's public fields and turns clicks and
 * keys into its signals. refreshData sizes the canvas and works out the centring inset, and
 * layoutRows then gives the row rectangles that painting, hit testing, keys and scrolling share. A
 * mouse release or an activation key ends in tapRow, which emits preselected and selected around
 * an optional dismiss. Painting reads the fields as they are at that moment, but heights follow a
 * changed list after refreshData, so callers change the fields first and then call it.
 */
#include "ui/controls/ArrayChoiceTableViewController.h"

#include "ui/kit/Form.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ov::ui {

namespace {
constexpr double kTitledHeader = 30;
constexpr double kGroupedHeader = 3;
// Positive, so the height passes a "> 0" test, yet far too small to move a row.
constexpr double kMinimal = DBL_MIN;  // no visible header or footer
const QColor kTableBackground = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
const QColor kSeparatorColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f);
const QColor kHeaderColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.7f);
const QColor kChosenTextColor = QColor::fromRgbF(0.7f, 0.9f, 1.0f, 0.8f);
constexpr double kDetailGap = 8;
constexpr double kDisabledOpacity = 0.4;
constexpr double kMinDetailScale = 0.75;  ///< a detail that does not fit shrinks to this much of its size at most
}  // namespace

// The widget inside the scroll area that draws the rows and takes the input.
// QScrollArea::setWidget gives it a new parent, so the controller is kept in m_owner instead of
// being looked up as the parent.
class ChoiceCanvas : public QWidget {
public:
    explicit ChoiceCanvas(ArrayChoiceTableViewController* owner) : QWidget(owner), m_owner(owner) {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, move events come only while a button is held, and the hover highlight
        // would not follow the pointer.
        setMouseTracking(true);
    }
    // Positions in layoutRows, counted across sections, not element indices; -1 means none. They
    // are not reset when the list changes, so they are compared or range-checked before a row is
    // read.
    int m_hover = -1, m_current = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), kTableBackground);
        const auto* o = m_owner;
        const bool grouped = o->m_style == ArrayChoiceTableViewController::Style::Grouped;
        // Section headers.
        double y = o->m_centerInset;
        // Steps y by the same sums as layoutRows: header, then rowHeight + 1 for each row, then
        // footer. A change in one must be made in the other, or the titles drift away from their
        // rows.
        for (int s = 0; s < o->sectionCount(); ++s) {
            const double hh = o->headerHeight(s);
            const QString title = o->sectionTitles.value(s);
            if (hh >= kTitledHeader && !title.isEmpty()) {
                if (!grouped) p.fillRect(QRectF(0, y, width(), hh), kHeaderColor);
                p.setPen(colors::kCaption);
                p.setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
                p.drawText(QRectF(16, y, width() - 32, hh), Qt::AlignVCenter | Qt::AlignLeft, title);
            }
            y += hh + o->rowCount(s) * (o->rowHeight + 1) + o->footerHeight(s);
        }
        // A textFontSize of 0 or less selects 17 for the text and 15 for the detail; a set size of
        // 20 gives 20 and 18.
        const QFont font = Theme::font(FontRole::Body, o->textFontSize > 0 ? o->textFontSize : 17);
        const QFont detailFont = Theme::font(FontRole::Body, o->textFontSize > 0 ? o->textFontSize - 2 : 15);
        const auto rows = o->layoutRows(width());
        for (int i = 0; i < rows.size(); ++i) {
            const auto& r = rows[i];
            // Set anew for each row, so the dimming of a disabled row does not carry over to the
            // next.
            p.setOpacity(o->disabledElements.contains(r.element) ? kDisabledOpacity : 1.0);
            const int code = o->selections.value(r.element, 0);
            // Tells a row with code 0 from a row beyond the end of selections, since value() gives
            // 0 for both. The first shows no mark; the second may still get the check mark of
            // showSelected.
            const bool hasCode = r.element >= 0 && r.element < o->selections.size();
            const bool colourRow = hasCode && code == ArrayChoiceTableViewController::kSelectedBackground;
            const QColor normal = grouped ? o->itemGroupedBackgroundColor : o->itemNormalBackgroundColor;
            const QColor sel = grouped ? o->itemGroupedSelectedBackgroundColor : o->itemNormalSelectedBackgroundColor;
            p.fillRect(r.rect, colourRow || i == m_pressed ? sel : normal);
            if (i == m_hover && i != m_pressed) p.fillRect(r.rect, colors::kHover);
            // QRectF's bottom is y + height, so the line falls in the one-unit gap that layoutRows
            // leaves under the row and is not covered by the row's fill.
            p.fillRect(QRectF(16, r.rect.bottom(), width() - 16, 1), kSeparatorColor);
            double x = 16;
            if (r.element < o->imageElements.size() && !o->imageElements[r.element].isNull()) {
                o->imageElements[r.element].paint(&p, QRect(int(x), int(r.rect.center().y() - 14), 28, 28));
                x += 40;
            }
            double right = width() - 16;
            Icon accessory = Icon::None;
            if (hasCode)
                accessory = code == ArrayChoiceTableViewController::kCheckMark ? Icon::Check
                            : code == ArrayChoiceTableViewController::kDisclosure ||
                                    code == ArrayChoiceTableViewController::kChosenDisclosure
                                ? Icon::Forward
                                : Icon::None;
            else if (o->showSelected && r.element == o->selectedIndex)
                accessory = Icon::Check;
            if (accessory != Icon::None) {
                paintIcon(p, accessory, QRectF(right - 24, r.rect.center().y() - 12, 24, 24),
                          accessory == Icon::Check ? colors::kAccent : colors::kCaption);
                // The 24-unit icon plus a gap of 12 before the detail or the text.
                right -= 36;
            }
            // Blanks at the end of a detail separate items in its text; drawn right-aligned they would only push it
            // left.
            QString detail = o->subelements.value(r.element);
            while (!detail.isEmpty() && detail.back().isSpace())
                detail.chop(1);
            const QString text = o->elements.value(r.element);
            if (!detail.isEmpty()) {
                // The detail takes what the text leaves (the text keeps at least half); what is still too long
                // shrinks a little, then is cut with an ellipsis, never drawn beyond its place.
                const double room = right - x;
                // With x = 16 and right = 304 the room is 288. A text 200 wide is counted as 144,
                // which leaves 288 - 144 - 8 = 136 for the detail. A detail 160 wide is scaled by
                // 136 / 160 = 0.85, so a 15 pixel font becomes 12. One 272 wide would need 0.5,
                // stops at 0.75 (11 pixels) and is elided.
                const double textWidth = std::min(double(QFontMetrics(font).horizontalAdvance(text)), room / 2);
                const double allowed = std::max(0.0, room - textWidth - kDetailGap);
                QFont shown = detailFont;
                const double natural = QFontMetrics(shown).horizontalAdvance(detail);
                if (natural > allowed && natural > 0)
                    shown.setPixelSize(
                        std::max(1, int(shown.pixelSize() * std::max(kMinDetailScale, allowed / natural))));
                const QFontMetrics fm(shown);
                // The extra unit keeps a detail that fits from being elided by rounding; `allowed`
                // still caps the width.
                const int dw = int(std::ceil(std::min(double(fm.horizontalAdvance(detail)) + 1, allowed)));
                p.setFont(shown);
                p.setPen(colors::kCaption);
                p.drawText(QRectF(right - dw, r.rect.top(), dw, r.rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                           fm.elidedText(detail, Qt::ElideRight, dw));
                right -= dw + kDetailGap;
            }
            p.setFont(font);
            p.setPen(hasCode && code == ArrayChoiceTableViewController::kChosenDisclosure ? kChosenTextColor
                                                                                          : colors::grey(1.0, 0.8));
            // The text gets what the picture, mark and detail have left. Wrapped text has to fit
            // the fixed rowHeight, as rows do not grow with their content.
            const QRectF tr(x, r.rect.top(), right - x, r.rect.height());
            if (o->multilineText)
                p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text);
            else
                p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetrics(font).elidedText(text, Qt::ElideRight, int(tr.width())));
            if (Theme::showsFocus(this) && i == m_current) Theme::paintFocusRing(p, r.rect.adjusted(2, 2, -2, -2), 4);
        }
    }
    // Gives -1 over headers, footers and the gap between rows: with rows of 44 starting at 0, the
    // next one starts at 45, and y = 44.5 belongs to neither.
    int rowAt(QPointF pos) const {
        const auto rows = m_owner->layoutRows(width());
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].rect.contains(pos)) return i;
        return -1;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int r = rowAt(e->position());
        if (r != m_hover) {
            m_hover = r;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        m_hover = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        m_pressed = rowAt(e->position());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int r = rowAt(e->position());
        // The pressed row is cleared and the repaint requested before activate, because the slots
        // it reaches may close the list; the canvas is not touched after that call. Releasing over
        // another row activates nothing.
        const int pressed = std::exchange(m_pressed, -1);
        update();
        if (r >= 0 && r == pressed) activate(r);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const auto rows = m_owner->layoutRows(width());
        // With no rows the clamp below would give -1 for Down and 0 for Up, so the key is passed
        // on instead.
        if (rows.isEmpty()) return QWidget::keyPressEvent(e);
        // From -1, Down and Up both go to row 0. At the ends the row stays put and does not wrap
        // round.
        if (e->key() == Qt::Key_Down)
            m_current = std::min(int(rows.size()) - 1, m_current + 1);
        else if (e->key() == Qt::Key_Up)
            m_current = std::max(0, m_current - 1);
        else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
                 m_current >= 0)
            return activate(m_current);
        else
            return QWidget::keyPressEvent(e);
        update();
    }

private:
    void activate(int i) {
        const auto rows = m_owner->layoutRows(width());
        // The layout is computed afresh, so an index kept from a longer list is dropped here.
        if (i < rows.size()) m_owner->tapRow(rows[i].section, rows[i].row);
    }
    ArrayChoiceTableViewController* m_owner;
    int m_pressed = -1;
};

ArrayChoiceTableViewController::ArrayChoiceTableViewController(Style style, QWidget* parent)
    : ViewController(parent), m_style(style) {}

// Builds the scroll area and canvas. refreshData comes last because it needs both; called earlier,
// it finds no canvas and returns, so the fields may be filled before loading.
void ArrayChoiceTableViewController::viewDidLoad() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new ChoiceCanvas(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(true);  // the rows take the viewport's width; the height is the content's
    enableTouchScrolling(m_scroll);
    l->addWidget(m_scroll);
    refreshData();
}

// Without sectionLists there is one implied section holding all elements, even when elements is
// empty.
int ArrayChoiceTableViewController::sectionCount() const {
    return sectionLists.isEmpty() ? 1 : int(sectionLists.size());
}

int ArrayChoiceTableViewController::rowCount(int section) const {
    if (sectionLists.isEmpty()) return section == 0 ? int(elements.size()) : 0;
    return section >= 0 && section < sectionLists.size() ? int(sectionLists[section].size()) : 0;
}

// Each section list holds indices into elements. With {{2, 0}, {1}}, section 0 row 0 is element 2
// and section 1 row 0 is element 1. Without sections, or past a list's end, the row number itself
// is returned.
int ArrayChoiceTableViewController::elementIndex(int section, int row) const {
    if (!sectionLists.isEmpty() && section >= 0 && section < sectionLists.size() && row < sectionLists[section].size())
        return sectionLists[section][row];
    return row;
}

double ArrayChoiceTableViewController::headerHeight(int section) const {
    if (!sectionTitles.value(section).isEmpty()) return kTitledHeader;
    return m_style == Style::Grouped ? kGroupedHeader : kMinimal;
}

double ArrayChoiceTableViewController::footerHeight(int) const {
    return useSectionFooterHeight > 0 ? useSectionFooterHeight : kMinimal;
}

// The one source of row geometry, in canvas coordinates. Rows of 44 under a title start at 30, 75
// and 120, plus m_centerInset, which refreshData must have brought up to date.
QList<ArrayChoiceTableViewController::RowGeom> ArrayChoiceTableViewController::layoutRows(double width) const {
    QList<RowGeom> out;
    double y = m_centerInset;
    for (int s = 0; s < sectionCount(); ++s) {
        y += headerHeight(s);
        for (int r = 0; r < rowCount(s); ++r) {
            out.append({s, r, elementIndex(s, r), QRectF(0, y, width, rowHeight)});
            y += rowHeight + 1;
        }
        y += footerHeight(s);
    }
    return out;
}

// Leaves out m_centerInset, which depends on the viewport and not on the rows. Five rows of 44
// without sections need 5 * 45 = 225, or 255 with a title.
double ArrayChoiceTableViewController::getMenuContentHeight() const {
    const double r = rowHeight;
    if (sectionLists.isEmpty()) {
        double h = (r + 1) * elements.size();
        if (headerHeight(0) > 0) h += headerHeight(0);
        if (footerHeight(0) > 0) h += footerHeight(0);
        return h;
    }
    double h = std::trunc((r > 0 ? r + 1 : 45) * elements.size());
    for (int s = 0; s < sectionCount(); ++s)
        h += headerHeight(s) + footerHeight(s);
    return h;
}

QRect ArrayChoiceTableViewController::rectForItem(int n) const {
    // Before the view is loaded there is no canvas, and the controller's own width stands in for
    // it.
    const auto rows = layoutRows(m_canvas ? m_canvas->width() : width());
    return n >= 0 && n < rows.size() ? rows[n].rect.toRect() : QRect();
}

void ArrayChoiceTableViewController::refreshData() {
    // The inset is set before the minimum height that includes it. Four plain rows of 44 need 180;
    // in a viewport of 400 the inset is 110 and the minimum 290, so nothing scrolls. Content
    // taller than the viewport gets an inset of 0.
    if (!m_canvas) return;
    double h = 0;
    for (int s = 0; s < sectionCount(); ++s)
        h += headerHeight(s) + rowCount(s) * (rowHeight + 1) + footerHeight(s);
    // Centred rows start lower by half the room the viewport has left.
    m_centerInset = verticalCentered ? std::max(0.0, (m_scroll->viewport()->height() - h) / 2) : 0.0;
    m_canvas->setMinimumHeight(int(std::ceil(h + m_centerInset)));
    setPreferredContentSize(QSize(preferredContentSize().width(), int(std::ceil(getMenuContentHeight()))));
    m_canvas->update();
}

void ArrayChoiceTableViewController::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    // The centring inset depends on the viewport's height, so it is worked out again at each
    // resize.
    refreshData();
}

void ArrayChoiceTableViewController::tapRow(int section, int row) {
    const int element = elementIndex(section, row);
    // Checked here and not in the canvas, so mouse, keyboard and direct calls obey the same rule.
    if (disabledElements.contains(element)) return;
    // The order is part of the contract: preselected goes out before dismiss() is called, selected
    // after it.
    emit preselected(element);
    if (dismissOnSelect) dismiss();
    emit selected(element);
}

int ArrayChoiceTableViewController::scrollOffset() const {
    return m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
}

void ArrayChoiceTableViewController::scrollToFirstSelected(bool, bool centred) {
    if (!m_canvas || selections.isEmpty()) return;
    const auto rows = layoutRows(m_canvas->width());
    for (int i = 0; i < rows.size(); ++i) {
        // In sectioned mode the code is read at the row's position counted across sections.
        const int idx = sectionLists.isEmpty() ? rows[i].element : i;
        const int code = selections.value(idx, 0);
        // Only a check mark or a selected background counts as chosen; disclosure codes are passed
        // over, and so are rows beyond the end of selections.
        if (idx >= selections.size() || (code != kCheckMark && code != kSelectedBackground)) continue;
        const QRectF r = rows[i].rect;
        // The scroll bar clamps the value, so rows near either end stop short of the middle. A row
        // centred at 472 in a viewport of 400 asks for 272. The other form scrolls just far enough
        // to show the whole row, as its margin is half the row's height.
        if (centred)
            m_scroll->verticalScrollBar()->setValue(int(r.center().y() - m_scroll->viewport()->height() / 2.0));
        else
            m_scroll->ensureVisible(0, int(r.center().y()), 0, int(r.height() / 2));
        return;
    }
}

void ArrayChoiceTableViewController::scrollToEnd(bool) {
    if (!m_canvas || layoutRows(m_canvas->width()).isEmpty()) return;
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

}  // namespace ov::ui
