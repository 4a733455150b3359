#include "ui/kit/ViewController.h"

#include <algorithm>

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QEvent>
#include <QShowEvent>

namespace ov::ui {

namespace {
constexpr int kRegularMinWidth = 700;
constexpr int kRegularMinHeight = 600;
}  // namespace

SizeClass sizeClassFor(QSize s) {
    return s.width() >= kRegularMinWidth && s.height() >= kRegularMinHeight ? SizeClass::Regular : SizeClass::Compact;
}

BarItem BarItem::button(Icon icon, QString tooltip, std::function<void()> action) {
    BarItem b;
    b.icon = icon;
    b.tooltip = std::move(tooltip);
    b.action = std::move(action);
    return b;
}

BarItem BarItem::textButton(QString text, std::function<void()> action) {
    BarItem b;
    b.text = std::move(text);
    b.action = std::move(action);
    return b;
}

BarItem BarItem::custom(QWidget* widget) {
    BarItem b;
    b.widget = widget;
    return b;
}

BarItem BarItem::space() {
    BarItem b;
    b.flexibleSpace = true;
    return b;
}

ViewController::ViewController(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void ViewController::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    emit titleChanged(title);
}

namespace {

/// A custom item's widget belongs to the items that hold it: one that the new items drop goes with them.
void replaceItems(QList<BarItem>& items, QList<BarItem> now) {
    for (const BarItem& item : items)
        if (item.widget &&
            std::none_of(now.begin(), now.end(), [&](const BarItem& n) { return n.widget == item.widget; }))
            item.widget->deleteLater();
    items = std::move(now);
}

}  // namespace

ViewController::~ViewController() {
    // Custom widgets that no bar ever took in have no parent to take them away.
    for (const QList<BarItem>* items : {&m_leftItems, &m_rightItems, &m_toolbarItems})
        for (const BarItem& item : *items)
            if (item.widget && !item.widget->parent()) delete item.widget.data();
}

void ViewController::setLeftItems(QList<BarItem> items) {
    replaceItems(m_leftItems, std::move(items));
    emit barItemsChanged();
}

void ViewController::setRightItems(QList<BarItem> items) {
    replaceItems(m_rightItems, std::move(items));
    emit barItemsChanged();
}

void ViewController::setToolbarItems(QList<BarItem> items) {
    replaceItems(m_toolbarItems, std::move(items));
    emit barItemsChanged();
}

void ViewController::setNavigationBarHidden(bool hidden) {
    m_barHidden = hidden;
    emit barItemsChanged();
}

void ViewController::setPreferredContentSize(QSize size) {
    if (size == m_preferred) return;
    m_preferred = size;
    emit preferredContentSizeChanged(preferredContentSize());
}

QSize ViewController::preferredContentSize() const {
    if (m_preferred.isValid() && !m_preferred.isEmpty()) return m_preferred;
    return sizeHint().expandedTo(QSize(240, 120));
}

SizeClass ViewController::sizeClass() const {
    const QWidget* w = window();
    return sizeClassFor(w ? w->size() : size());
}

void ViewController::loadViewIfNeeded() {
    if (m_loaded) return;
    m_loaded = true;
    viewDidLoad();
}

NavigationController* ViewController::navigation() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<NavigationController*>(w)) return nav;
    return nullptr;
}

Presentation* ViewController::presentation() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* p = qobject_cast<Presentation*>(w)) return p;
    return nullptr;
}

void ViewController::dismiss(bool animated) {
    if (auto* nav = navigation(); nav && nav->topController() == this && nav->depth() > 1) {
        nav->pop(animated);
        return;
    }
    if (auto* p = presentation()) p->dismiss(animated);
}

QList<ViewController*> ViewController::childControllers() const {
    return findChildren<ViewController*>(QString(), Qt::FindDirectChildrenOnly);
}

void ViewController::watchWindow() {
    QWidget* w = window();
    if (w == m_watchedWindow) return;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w && w != this) w->installEventFilter(this);
}

void ViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous() || m_appeared) return;
    watchWindow();
    const bool first = !m_loaded;
    loadViewIfNeeded();
    const SizeClass now = sizeClass();
    if (first || now != m_sizeClass) {
        m_sizeClass = now;
        traitsChanged(now);
    }
    m_appeared = true;
    viewWillAppear();
    // The "did" hook runs once the screen is on screen; a screen closed before then never gets it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_appeared) viewDidAppear();
        },
        Qt::QueuedConnection);
}

void ViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (e->spontaneous() || !m_appeared) return;
    m_appeared = false;
    viewWillDisappear();
    viewDidDisappear();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // A hidden screen catches up when it next appears.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && m_appeared) {
        const SizeClass now = sizeClass();
        if (now != m_sizeClass) {
            m_sizeClass = now;
            traitsChanged(now);
            emit sizeClassChanged(now);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ov::ui
