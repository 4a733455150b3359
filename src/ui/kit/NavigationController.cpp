/*
 * Keeps a stack of screens as child widgets and shows the last one between a navigation bar and a
 * bottom toolbar. Push and pop change the stack first, then refresh the bars, whose visibility
 * decides the content rectangle, and then place or slide the screens. Both share one tween, so
 * they finish a running slide before they start. Afterwards the preferred size is announced again,
 * so that a host can follow the screen on top.
 */
#include "ui/kit/NavigationController.h"

#include "ui/kit/BarView.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>

namespace ov::ui {

NavigationController::NavigationController(ViewController* root, QWidget* parent)
    : ViewController(parent), m_bar(new NavigationBar(this)), m_toolbar(new Toolbar(this)) {
    m_toolbar->hide();
    connect(m_bar, &NavigationBar::backRequested, this, [this] { pop(); });
    if (root) push(root, false);
}

// The slide's callbacks use this object and its bars, so the tween stops before they are torn
// down.
NavigationController::~NavigationController() { m_slide.stop(); }

// The stack holds QPointers, so the result is also null when the screen on top was deleted
// elsewhere.
ViewController* NavigationController::topController() const {
    return m_stack.isEmpty() ? nullptr : m_stack.last().data();
}
ViewController* NavigationController::rootController() const {
    return m_stack.isEmpty() ? nullptr : m_stack.first().data();
}

QRect NavigationController::contentRect() const {
    const ViewController* top = topController();
    const int barH = top && top->navigationBarHidden() ? 0 : m_bar->height();
    // isHidden() tells an explicit hide apart from a parent not shown yet, so the toolbar's height
    // counts before the first show as well.
    const int toolH = m_toolbar->isHidden() ? 0 : m_toolbar->height();
    return QRect(0, barH, width(), std::max(0, height() - barH - toolH));
}

void NavigationController::push(ViewController* controller, bool animated) {
    if (!controller) return;
    m_slide.finish();
    ViewController* previous = topController();
    // A screen that asks for no size of its own keeps the one it is pushed over: a popover doesn't shrink to the
    // size hint of a screen whose content isn't built yet.
    if (previous && !controller->hasOwnPreferredContentSize())
        controller->setPreferredContentSize(previous->preferredContentSize());
    // Reparenting hands over ownership and also hides the widget, hence the show() calls below.
    controller->setParent(this);
    m_stack.append(controller);
    connect(controller, &ViewController::barItemsChanged, this, [this, controller] {
        if (controller == topController()) refreshBars();
    });
    connect(controller, &ViewController::titleChanged, this, [this, controller] {
        if (controller == topController()) refreshBars();
    });
    connect(controller, &ViewController::preferredContentSizeChanged, this, [this, controller] {
        if (controller == topController()) followPreferredSize();
    });
    // The bars come first: contentRect() depends on whether they show for the new screen.
    refreshBars();
    const QRect r = contentRect();
    controller->setGeometry(r);
    controller->raise();
    // The bars go back above the new screen, so that it slides beneath them.
    m_bar->raise();
    m_toolbar->raise();
    // Nothing slides while this controller is hidden: the screens swap at once, and didShow is not
    // emitted on this path.
    if (!isVisible()) {
        if (previous) previous->hide();
        controller->show();
        followPreferredSize();
        return;
    }
    controller->show();
    if (animated && previous) {
        // The covered screen stays visible until the slide ends and may be deleted meanwhile,
        // hence the QPointer.
        QPointer<ViewController> prev(previous);
        m_slide.start(
            this, r.width(), 0, durations::kMedium,
            [controller, r](double x) { controller->move(r.left() + int(x), r.top()); },
            [this, prev](bool) {
                if (prev) prev->hide();
                layoutContent();  // the popover may have resized to the new screen while it slid in
            });
    } else if (previous) {
        previous->hide();
    }
    followPreferredSize();
    emit didShow(controller);
}

void NavigationController::pop(bool animated) {
    if (m_stack.size() <= 1) return;
    m_slide.finish();
    // Taken off before refreshBars(), so that the bars already describe the screen below.
    QPointer<ViewController> leaving = m_stack.takeLast();
    ViewController* below = topController();
    refreshBars();
    if (below) {
        below->setGeometry(contentRect());
        below->show();
        below->stackUnder(leaving);
    }
    auto discard = [leaving] {
        if (!leaving) return;
        leaving->hide();
        // Deletion is deferred because pop() may be running inside a handler of the leaving
        // screen.
        leaving->deleteLater();
    };
    if (animated && isVisible() && leaving) {
        const QRect r = contentRect();
        m_slide.start(
            this, 0, r.width(), durations::kMedium,
            [leaving, r](double x) {
                if (leaving) leaving->move(r.left() + int(x), r.top());
            },
            [this, discard](bool) {
                discard();
                layoutContent();  // the popover may have resized to the screen below while this one slid out
            });
    } else {
        discard();
    }
    followPreferredSize();
    if (below) emit didShow(below);
}

void NavigationController::popToRoot(bool animated) {
    // Takes out the screens between root and top, so that one slide leads home: [A, B, C, D] loses
    // C, then B, and pop() slides D off A.
    while (m_stack.size() > 2) {
        QPointer<ViewController> vc = m_stack.takeAt(m_stack.size() - 2);
        if (vc) vc->deleteLater();
    }
    pop(animated);
}

void NavigationController::setControllers(const QList<ViewController*>& controllers) {
    m_slide.finish();
    // Screens that are also in the new list survive; the others are deleted. Clearing the stack
    // before the pushes keeps the old top from counting as the previous screen.
    for (auto& vc : m_stack)
        if (vc && !controllers.contains(vc.data())) {
            vc->hide();
            vc->deleteLater();
        }
    m_stack.clear();
    for (auto* vc : controllers)
        push(vc, false);
}

void NavigationController::refreshBars() {
    ViewController* top = topController();
    if (!top) return;
    setTitle(top->title());
    m_bar->setVisible(!top->navigationBarHidden());
    m_bar->setTitle(top->title());
    const ViewController* below = m_stack.size() > 1 ? m_stack[m_stack.size() - 2].data() : nullptr;
    m_bar->setBackTitle(below ? (below->title().isEmpty() ? tr("Back") : below->title()) : QString());
    m_bar->setItems(top->leftItems(), top->rightItems());
    m_toolbar->setItems(top->toolbarItems());
    m_toolbar->setVisible(!top->toolbarItems().isEmpty());
    layoutContent();
}

void NavigationController::layoutContent() {
    m_bar->setGeometry(0, 0, width(), m_bar->height());
    m_toolbar->setGeometry(0, height() - m_toolbar->height(), width(), m_toolbar->height());
    // Setting the geometry during a slide would snap the moving screen into place; the slide's end
    // callback lays out again.
    if (!m_slide.running())
        if (auto* top = topController()) top->setGeometry(contentRect());
}

void NavigationController::followPreferredSize() {
    setPreferredContentSize(QSize());
    emit preferredContentSizeChanged(sizeHint());
}

// The top screen's size plus the bars it asks for: 320×400 with a bar of 44 and a toolbar of 50
// gives 320×494.
QSize NavigationController::sizeHint() const {
    const ViewController* top = topController();
    QSize s = top ? top->preferredContentSize() : QSize(320, 240);
    if (!top || !top->navigationBarHidden()) s.rheight() += m_bar->height();
    if (top && !top->toolbarItems().isEmpty()) s.rheight() += m_toolbar->height();
    return s;
}

void NavigationController::resizeEvent(QResizeEvent*) { layoutContent(); }

void NavigationController::keyPressEvent(QKeyEvent* e) {
    // On the root screen Esc goes on to the base class.
    if (e->key() == Qt::Key_Escape && depth() > 1) {
        pop();
        return;
    }
    ViewController::keyPressEvent(e);
}

}  // namespace ov::ui
