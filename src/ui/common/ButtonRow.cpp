/*
 * Keeps an ordered list of widgets and lays them out as a wrapping row or a column. Buttons made
 * here and widgets handed in take the same path through `addWidget`, which records them in
 * `m_items`; a change of direction builds a new layout from that list, so the order of adding is
 * the order shown.
 */
#include "ui/common/ButtonRow.h"

#include <algorithm>

#include "ui/kit/Button.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Theme.h"

#include <QBoxLayout>

namespace ov::ui {

ButtonRow::ButtonRow(Direction direction, QWidget* parent) : QWidget(parent), m_direction(direction) { rebuild(); }

Button* ButtonRow::addIcon(Icon icon, const QString& tooltip, std::function<void()> action, bool checkable) {
    auto* b = new Button(icon, tooltip, this);
    b->setCheckable(checkable);
    if (action) b->onClick(std::move(action));
    addWidget(b);
    return b;
}

Button* ButtonRow::addValue(const QString& text, const QString& tooltip, std::function<void()> action) {
    auto* b = new Button(text, this);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setKind(Button::Kind::Filled);
    if (action) b->onClick(std::move(action));
    addWidget(b);
    return b;
}

void ButtonRow::addWidget(QWidget* widget) {
    // Qt hides a widget whose parent changes, hence the `show()` below; a widget meant to start
    // hidden must be hidden after it is added.
    widget->setParent(this);
    m_items.append(widget);
    layout()->addWidget(widget);
    widget->show();
}

void ButtonRow::setUnavailable(Button* button, const QString& why) {
    button->setEnabled(false);
    // Built from the accessible name, not the old tooltip, so a second call replaces the reason
    // instead of adding to it.
    button->setToolTip(button->accessibleName() + QStringLiteral(" — ") + why);
}

void ButtonRow::setDirection(Direction direction) {
    if (direction == m_direction) return;
    m_direction = direction;
    rebuild();
}

void ButtonRow::rebuild() {
    // Qt accepts no second layout on a widget, so the old one goes first; the widgets belong to
    // the row and survive it.
    delete layout();
    QLayout* l = nullptr;
    if (m_direction == Direction::Row) {
        l = new FlowLayout(this, metrics::kGrid);
    } else {
        auto* box = new QVBoxLayout(this);
        box->setSpacing(metrics::kGrid);
        box->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        l = box;
    }
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : m_items)
        l->addWidget(w);
    updateGeometry();
}

int ButtonRow::naturalWidth() const {
    int w = 0;
    for (QWidget* item : m_items)
        // A button that keeps its place while hidden keeps it here too.
        if (!item->isHidden() || item->sizePolicy().retainSizeWhenHidden())
            w += std::max(item->sizeHint().width(), item->minimumWidth()) + (w > 0 ? metrics::kGrid : 0);
    return w;
}

bool ButtonRow::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }
int ButtonRow::heightForWidth(int width) const { return layout() ? layout()->heightForWidth(width) : -1; }

}  // namespace ov::ui
