/*
 * Wraps a screen in a navigation stack and shows it as a popover, keeping one guarded pointer to
 * the presentation. Opening goes through hide() first, which forgets the old presentation as soon
 * as it has asked for its dismissal.
 */
#include "ui/common/OptionPopover.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ViewController.h"

#include <QCoreApplication>

namespace ov::ui {

Presentation* OptionPopover::present(ViewController* screen, Request request) {
    hide(false);
    auto* navigation = new NavigationController(screen);
    navigation->setPreferredContentSize(screen->preferredContentSize());
    // The stack is the connection's context, so the link ends with it and the lambda never uses a
    // deleted stack.
    QObject::connect(screen, &ViewController::preferredContentSizeChanged, navigation,
                     [navigation](QSize s) { navigation->setPreferredContentSize(s); });
    if (request.done != Done::None) {
        const QString done = QCoreApplication::translate("OptionPopover", "Done");
        // The button captures this presenter, which must therefore outlive the screen's button.
        QList<BarItem> items{BarItem::textButton(done, [this] { hide(); })};
        if (request.done == Done::Left)
            screen->setLeftItems(items);
        else
            screen->setRightItems(items);
    }
    PopoverOptions options;
    options.anchor = request.anchor;
    options.anchorRect = request.anchorRect;
    options.arrows = request.arrows;
    options.passThrough = request.passThrough;
    options.background = colors::kPopover;
    options.onDismiss = request.onDismiss;
    m_current = Presentation::popover(navigation, options);
    return m_current;
}

void OptionPopover::hide(bool animated) {
    if (m_current && !m_current->isDismissing()) m_current->dismiss(animated);
    m_current = nullptr;
}

bool OptionPopover::isPresenting() const { return m_current && !m_current->isDismissing(); }

}  // namespace ov::ui
