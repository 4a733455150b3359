/*
 * Shows a list of rows in a single widget, finding and painting them by arithmetic on the row
 * height instead of with child widgets. Mouse and keys share one highlight, and both end in
 * choose(), which dismisses the popover and then runs the row's handler. addItem and popup pass
 * the measured size on as the preferred content size.
 */
#include "ui/kit/DropdownMenu.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ov::ui {

namespace {
constexpr int kRow = metrics::kRowHeight;
}  // namespace

DropdownMenu::DropdownMenu(QWidget* parent) : ViewController(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Return chooses the highlighted item, which is what a reader's press does.
    setAccessibleRole(this, QAccessible::PopupMenu);
    setAccessiblePress(this);
    setAccessibleName(tr("Menu"));
    setFont(Theme::font(FontRole::Body, 16));
}

DropdownMenu& DropdownMenu::addItem(Item item) {
    m_items.append(std::move(item));
    // The first checked item to arrive takes the highlight, and later checked ones leave it there,
    // so the keys start from the current value.
    if (m_highlight < 0)
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].checked) m_highlight = i;
    updateGeometry();
    setPreferredContentSize(sizeHint());
    return *this;
}

DropdownMenu& DropdownMenu::addItem(const QString& text, std::function<void()> handler, bool checked, Icon icon) {
    Item it;
    it.text = text;
    it.handler = std::move(handler);
    it.checked = checked;
    it.icon = icon;
    return addItem(std::move(it));
}

QSize DropdownMenu::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 160;
    // A 100 px text with the 28 px picture gives 208. paintEvent then has 108 px for the text, so
    // the widest row is not elided. The two sums must change together.
    for (const auto& it : m_items)
        w = std::max(w, fm.horizontalAdvance(it.text) + 16 + m_picture.width() + 16 + 32 + 16);
    // The 8 px are a margin of 4 above and below the rows, which rowAt and paintEvent count too.
    return {w, int(m_items.size()) * kRow + 8};
}

int DropdownMenu::rowAt(QPoint p) const {
    const int r = (p.y() - 4) / kRow;
    // The test against 4 is needed because division rounds toward zero: y = 3 would otherwise
    // count as row 0.
    return p.y() >= 4 && r >= 0 && r < m_items.size() ? r : -1;
}

void DropdownMenu::choose(int index) {
    // A click in the margin or Enter without a highlight arrives here as -1. The menu stays open
    // then, as it does for a disabled row.
    if (index < 0 || index >= m_items.size() || !m_items[index].enabled) return;
    // Copied out before dismiss(), so that running it needs nothing of the menu, even if closing
    // destroys it.
    auto handler = m_items[index].handler;
    if (auto* p = presentation()) p->dismiss();
    if (handler) handler();
}

Presentation* DropdownMenu::popup(QWidget* anchor) {
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::UpOrDown;
    // setPictureSize does not renew the size, so it is measured again before showing.
    setPreferredContentSize(sizeHint());
    return Presentation::popover(this, std::move(o));
}

void DropdownMenu::mouseMoveEvent(QMouseEvent* e) {
    const int r = rowAt(e->position().toPoint());
    if (r != m_highlight) {
        m_highlight = r;
        update();
    }
}

// The highlight stays where it was, and the arrow keys go on from there.
void DropdownMenu::leaveEvent(QEvent*) { update(); }

void DropdownMenu::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) choose(rowAt(e->position().toPoint()));
}

void DropdownMenu::keyPressEvent(QKeyEvent* e) {
    const int n = int(m_items.size());
    // The steps below divide by n, so an empty menu must leave first.
    if (n == 0) return ViewController::keyPressEvent(e);
    switch (e->key()) {
        case Qt::Key_Down:
            m_highlight = (m_highlight + 1) % n;
            break;
        case Qt::Key_Up:
            // Adding n keeps the step from row 0 positive: with 4 rows, (0 + 4 - 1) % 4 = 3, the
            // last row.
            m_highlight = (m_highlight + n - 1) % n;
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            m_highlight = 0;
            break;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            m_highlight = n - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            choose(m_highlight);
            return;
        default:
            return ViewController::keyPressEvent(e);
    }
    update();
}

void DropdownMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& it = m_items[i];
        const QRectF row(4, 4 + i * kRow, width() - 8, kRow);
        if (i == m_highlight) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kHover.lighter(200));
            p.drawRoundedRect(row, metrics::kRadius - 2, metrics::kRadius - 2);
        }
        const QColor fg = it.enabled ? colors::kText : colors::kCaption;
        const double ph = std::min<double>(m_picture.height(), kRow - 4);
        const QRectF pic(row.left() + 12, row.center().y() - ph / 2.0, m_picture.width(), ph);
        if (it.picture)
            it.picture(p, pic);
        else if (it.icon != Icon::None)
            paintIcon(p, it.icon, pic.adjusted(2, 2, -2, -2), fg);
        // Set after the picture, which draws with the same painter and may leave another pen or
        // font behind.
        p.setPen(fg);
        p.setFont(font());
        const QRectF text(pic.right() + 12, row.top(), row.right() - pic.right() - 12 - 40, row.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(it.text, Qt::ElideRight, int(text.width())));
        if (it.checked)
            paintIcon(p, Icon::Check, QRectF(row.right() - 36, row.center().y() - 12, 24, 24), colors::kAccent);
    }
    // A highlighted row already shows where the keys act, so the ring appears only without one.
    if (Theme::showsFocus(this) && m_highlight < 0) Theme::paintFocusRing(p, rect());
}

}  // namespace ov::ui
