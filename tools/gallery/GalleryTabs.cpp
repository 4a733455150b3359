/*
 * Pairs a page with a checkable button in a list and keeps one pair current. Button clicks,
 * Ctrl+digit and the first addTab meet in setCurrentIndex, which shows the new page, hides the old
 * one and emits currentChanged. Geometry is handled apart from that in place(), which runs after a
 * tab is added, after a switch and on resize, so pages and buttons need no layout object.
 */
#include "GalleryTabs.h"

#include "ui/kit/Button.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace ov::ui {

GalleryTabs::GalleryTabs(QWidget* parent) : ViewController(parent) {}

int GalleryTabs::addTab(ViewController* controller, Icon icon, const QString& title) {
    controller->setParent(this);
    auto* b = new Button(icon, title, this);
    b->setText(title);
    b->setCheckable(true);
    b->setKind(Button::Kind::Tab);
    b->setFont(Theme::font(FontRole::Caption, 0, QFont::DemiBold));
    const int index = int(m_tabs.size());
    // The captured index stays right because tabs are appended and never removed or reordered.
    connect(b, &QAbstractButton::clicked, this, [this, index] { setCurrentIndex(index); });
    m_tabs.append({controller, b});
    controller->hide();
    if (m_current < 0) setCurrentIndex(index);
    place();
    return index;
}

void GalleryTabs::setCurrentIndex(int index) {
    if (index < 0 || index >= m_tabs.size()) return;
    if (index == m_current) {
        // A click on the current tab has just unchecked its checkable button, so it is checked
        // again here.
        m_tabs[index].button->setChecked(true);
        return;
    }
    const int previous = m_current;
    m_current = index;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].button->setChecked(i == index);
    // The QPointer is null once a page has been destroyed elsewhere; its tab then still switches,
    // with no page to show.
    if (auto* vc = m_tabs[index].controller.data()) {
        vc->show();
        vc->raise();
    }
    if (previous >= 0)
        if (auto* old = m_tabs[previous].controller.data()) old->hide();
    place();
    emit currentChanged(index);
}

ViewController* GalleryTabs::controllerAt(int index) const {
    return index >= 0 && index < m_tabs.size() ? m_tabs[index].controller.data() : nullptr;
}
Button* GalleryTabs::tabButton(int index) const {
    return index >= 0 && index < m_tabs.size() ? m_tabs[index].button : nullptr;
}

void GalleryTabs::place() {
    const int barH = metrics::kTabBarHeight;
    const QRect content(0, 0, width(), std::max(0, height() - barH));
    for (auto& t : m_tabs)
        if (t.controller) t.controller->setGeometry(content);
    // At least 1, so an empty bar does not divide by zero. The division drops the remainder: 1024
    // px over 5 tabs gives 204 px a tab and leaves 4 px free at the right.
    const int n = std::max(1, int(m_tabs.size()));
    const int w = width() / n;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].button->setGeometry(i * w, height() - barH + 4, w, barH - 8);
}

void GalleryTabs::resizeEvent(QResizeEvent*) { place(); }

void GalleryTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colors::kPage);
    p.fillRect(QRect(0, height() - metrics::kTabBarHeight, width(), 1), colors::kSeparator);
}

void GalleryTabs::keyPressEvent(QKeyEvent* e) {
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_1 && e->key() <= Qt::Key_9) {
        setCurrentIndex(e->key() - Qt::Key_1);
        return;
    }
    ViewController::keyPressEvent(e);
}

}  // namespace ov::ui
