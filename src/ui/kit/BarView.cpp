#include "ui/kit/BarView.h"

#include <algorithm>

#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ov::ui {

BarItemsRow::BarItemsRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void BarItemsRow::setItems(const QList<BarItem>& items) {
    while (auto* it = m_layout->takeAt(0))
        delete it;
    for (auto& w : m_made)
        if (w) {
            w->hide();
            w->deleteLater();  // the item that asked for this change may be among them
        }
    m_made.clear();
    m_buttons.clear();
    // A custom widget stays a child of the row when its item goes: it must not show where the item stood.
    for (auto& w : m_custom) {
        const bool kept = std::any_of(items.begin(), items.end(), [&w](const BarItem& i) { return i.widget == w; });
        if (w && !kept) w->hide();
    }
    m_custom.clear();
    for (const BarItem& item : items) {
        if (item.flexibleSpace) {
            m_layout->addStretch(1);
            m_buttons.append(nullptr);
            continue;
        }
        if (item.widget) {
            m_layout->addWidget(item.widget);
            item.widget->show();
            m_custom.append(item.widget);
            m_buttons.append(nullptr);
            continue;
        }
        auto* b = new Button(this);
        if (item.icon != Icon::None) b->setIcon(item.icon);
        if (!item.text.isEmpty()) b->setText(item.text);
        b->setToolTipAndName(item.tooltip.isEmpty() ? item.text : item.tooltip);
        b->setEnabled(item.enabled);
        if (item.checked) {
            b->setCheckable(true);
            b->setChecked(true);
        }
        if (item.action) connect(b, &QAbstractButton::clicked, b, [fn = item.action] { fn(); });
        m_layout->addWidget(b);
        b->show();  // counted by the size hint at once, not after the queued show
        m_made.append(b);
        m_buttons.append(b);
    }
    m_layout->invalidate();
    updateGeometry();
}

Button* BarItemsRow::buttonAt(int index) const { return m_buttons.value(index); }

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent),
      m_back(new Button(Icon::Back, QString(), this)),
      m_left(new BarItemsRow(this)),
      m_right(new BarItemsRow(this)),
      m_title(new FitLabel(QString(), this)) {
    setFixedHeight(metrics::kBarHeight);
    m_title->setFont(Theme::font(FontRole::Title));
    m_title->setMinimumScale(0.7);
    m_back->setFont(Theme::font(FontRole::Body));
    m_back->hide();
    connect(m_back, &QAbstractButton::clicked, this, &NavigationBar::backRequested);
}

void NavigationBar::setTitle(const QString& title) {
    m_title->setText(title);
    place();
}

void NavigationBar::setBackTitle(const QString& title) {
    m_backTitle = title;
    m_back->setVisible(!title.isNull());
    m_back->setToolTipAndName(tr("Back to %1").arg(title));
    place();
}

void NavigationBar::setItems(const QList<BarItem>& left, const QList<BarItem>& right) {
    m_left->setItems(left);
    m_right->setItems(right);
    place();
}

void NavigationBar::resizeEvent(QResizeEvent*) { place(); }

void NavigationBar::place() {
    const int h = height();
    const int pad = metrics::kGrid / 2;
    int x = pad;
    if (!m_back->isHidden()) {  // also while the bar itself is not on screen yet
        // The screen's title when it fits, else "Back", else the arrow alone: never a title cut short.
        const int room = width() / 3;
        for (const QString& text : {m_backTitle, tr("Back"), QString()}) {
            m_back->setText(text);
            if (m_back->sizeHint().width() <= room) break;
        }
        const int w = std::min(m_back->sizeHint().width(), room);
        m_back->setGeometry(x, (h - metrics::kTouch) / 2, w, metrics::kTouch);
        x += w;
    }
    const int lw = m_left->sizeHint().width();
    m_left->setGeometry(x, (h - metrics::kTouch) / 2, lw, metrics::kTouch);
    x += lw;
    const int rw = m_right->sizeHint().width();
    m_right->setGeometry(width() - pad - rw, (h - metrics::kTouch) / 2, rw, metrics::kTouch);
    // The title is centred in the bar when it fits between the sides, else in the space left.
    const int side = std::max(x, rw + pad);
    int tw = width() - 2 * side;
    int tx = side;
    if (tw < 80) {
        tx = x;
        tw = width() - x - rw - pad;
    }
    m_title->setGeometry(tx, 0, std::max(0, tw), h);
    // The rows may keep their size while their items change, so they lay out now rather than on a resize.
    m_left->layout()->activate();
    m_right->layout()->activate();
    m_left->layout()->setGeometry(m_left->rect());
    m_right->layout()->setGeometry(m_right->rect());
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kPage);
    p.fillRect(QRect(0, height() - 1, width(), 1), colors::kSeparator);
}

Toolbar::Toolbar(QWidget* parent) : QWidget(parent), m_row(new BarItemsRow(this)) {
    setFixedHeight(metrics::kBarHeight + metrics::kGrid);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(metrics::kGrid, 0, metrics::kGrid, 0);
    l->addWidget(m_row);
}

void Toolbar::setItems(const QList<BarItem>& items) { m_row->setItems(items); }

void Toolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kPage);
    p.fillRect(QRect(0, 0, width(), 1), colors::kSeparator);
}

}  // namespace ov::ui
