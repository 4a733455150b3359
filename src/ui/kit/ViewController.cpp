/*
 * Turns Qt's show and hide events into a screen's life cycle. The first show loads the view,
 * reports the size class and calls viewWillAppear; viewDidAppear follows from the event loop.
 * While the screen is shown, an event filter on its window reports changes of size class. Setters
 * for the title, bar items and preferred size store the value and emit a signal.
 */
#include "ui/kit/ViewController.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QEvent>
#include <QShowEvent>

namespace ov::ui {

namespace {
constexpr int kRegularMinWidth = 700;
constexpr int kRegularMinHeight = 600;
}  // namespace

// Both sides must reach their limit: 700 × 600 is Regular, 1200 × 599 is Compact.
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

void ViewController::remember(const QList<BarItem>& items) {
    for (const BarItem& item : items)
        if (item.widget && !m_customWidgets.contains(item.widget)) m_customWidgets.append(item.widget);
}

ViewController::~ViewController() {
    // A custom widget may be dropped and shown again later, so it lives as long as its controller; one that no bar
    // took in has no parent to take it away.
    for (const QPointer<QWidget>& widget : m_customWidgets)
        if (widget && !widget->parent()) delete widget.data();
}

void ViewController::setLeftItems(QList<BarItem> items) {
    // Must come before the move, which empties the list. Widgets of replaced items stay recorded,
    // so the destructor can still find them.
    remember(items);
    m_leftItems = std::move(items);
    emit barItemsChanged();
}

void ViewController::setRightItems(QList<BarItem> items) {
    remember(items);
    m_rightItems = std::move(items);
    emit barItemsChanged();
}

void ViewController::setToolbarItems(QList<BarItem> items) {
    remember(items);
    m_toolbarItems = std::move(items);
    emit barItemsChanged();
}

void ViewController::setNavigationBarHidden(bool hidden) {
    m_barHidden = hidden;
    emit barItemsChanged();
}

void ViewController::setPreferredContentSize(QSize size) {
    if (size == m_preferred) return;
    m_preferred = size;
    // Sends the resolved size, so resetting to an empty size announces the size hint.
    emit preferredContentSizeChanged(preferredContentSize());
}

QSize ViewController::preferredContentSize() const {
    if (m_preferred.isValid() && !m_preferred.isEmpty()) return m_preferred;
    // A hint of 100 × 300 gives 240 × 300.
    return sizeHint().expandedTo(QSize(240, 120));
}

SizeClass ViewController::sizeClass() const {
    // Measures the window, not the screen: a narrow screen embedded in a large window is still
    // Regular.
    const QWidget* w = window();
    return sizeClassFor(w ? w->size() : size());
}

void ViewController::loadViewIfNeeded() {
    if (m_loaded) return;
    // Set before the hook, so a show or a second call from inside viewDidLoad does not load again.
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
    // Only the top screen with another beneath it is popped. The root of a stack, or a covered
    // screen, closes the surrounding presentation instead; without one nothing happens.
    if (auto* nav = navigation(); nav && nav->topController() == this && nav->depth() > 1) {
        nav->pop(animated);
        return;
    }
    if (auto* p = presentation()) p->dismiss(animated);
}

QList<ViewController*> ViewController::childControllers() const {
    return findChildren<ViewController*>(QString(), Qt::FindDirectChildrenOnly);
}

// A screen can be moved to another window between appearances, so the filter moves along. The old
// window is held by QPointer, as it may be gone by now.
void ViewController::watchWindow() {
    QWidget* w = window();
    if (w == m_watchedWindow) return;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w && w != this) w->installEventFilter(this);
}

void ViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, as when a minimised window is restored.
    if (e->spontaneous() || m_appeared) return;
    watchWindow();
    const bool first = !m_loaded;
    loadViewIfNeeded();
    const SizeClass now = sizeClass();
    // The class may have changed while the screen was hidden and resizes were ignored. The hook
    // runs before viewWillAppear, so that can rely on the current class.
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
            // The screen may have been hidden since the call was queued. If it was destroyed, Qt
            // drops the call, as `this` is its context object.
            if (m_appeared) viewDidAppear();
        },
        Qt::QueuedConnection);
}

void ViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (e->spontaneous() || !m_appeared) return;
    // Cleared before the hooks, so isAppeared() is already false inside them and a queued
    // viewDidAppear is skipped.
    m_appeared = false;
    viewWillDisappear();
    viewDidDisappear();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // A hidden screen catches up when it next appears.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && m_appeared) {
        const SizeClass now = sizeClass();
        if (now != m_sizeClass) {
            // Stored first, so a resize caused by the hook or a listener is compared with the new
            // class.
            m_sizeClass = now;
            traitsChanged(now);
            emit sizeClassChanged(now);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ov::ui
