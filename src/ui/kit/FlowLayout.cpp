/*
 * Places items from left to right and starts a new row when the next one would not fit. A single
 * routine, arrange(), serves both the real placing and the height query, so the two cannot
 * disagree.
 */
#include "ui/kit/FlowLayout.h"

#include <QWidget>

namespace ov::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout owns the items handed to addItem(); takeAt() gives one back to its caller.
FlowLayout::~FlowLayout() { qDeleteAll(m_items); }

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::minimumSize() const {
    QSize s;
    for (const auto* item : m_items)
        s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect r = rect.marginsRemoved(m);
    int x = r.x(), y = r.y(), lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1. An item wider than the
        // whole row stays first in its row instead of leaving an empty one above. At width 100 and
        // spacing 8, three items of 40 start at 0, 48 and, wrapped, 0.
        if (x + hint.width() > r.right() + 1 && lineHeight > 0) {
            x = r.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace ov::ui
