#include "ui/common/recorder/RecordingsPresenter.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QCoreApplication>

namespace ov::ui {

namespace {
const QSize kBrowserSize(760, 640);
}

Presentation* presentRecordings(ViewController* browser, QWidget* anchor, QList<QPointer<QWidget>> passThrough,
                                std::function<void()> closed) {
    if (!browser || !anchor) {
        delete browser;
        return nullptr;
    }
    auto* nav = new NavigationController(browser);
    nav->setPreferredContentSize(kBrowserSize);
    Presentation* shown = nullptr;
    if (sizeClassFor(anchor->window()->size()) == SizeClass::Compact) {
        shown = Presentation::fullScreen(nav, anchor);
    } else {
        PopoverOptions options;
        options.anchor = anchor;
        // Beside the panel, whose transport buttons stay in sight and usable, where the window is wide enough for
        // nearly all of it there; else wherever it fits best.
        QWidget* window = anchor->window();
        const int right = window->width() - anchor->mapTo(window, QPoint(anchor->width(), 0)).x();
        options.arrows = right >= kBrowserSize.width() * 9 / 10 ? PopoverArrow::Left : PopoverArrow::Any;
        options.passThrough = std::move(passThrough);
        shown = Presentation::popover(nav, options);
    }
    if (!shown) return nullptr;
    QPointer<Presentation> guard = shown;
    browser->setLeftItems({BarItem::textButton(QCoreApplication::translate("ov::ui::RecordSidebar", "Done"), [guard] {
        if (guard) guard->dismiss();
    })});
    QObject::connect(shown, &Presentation::dismissed, shown, [closed = std::move(closed)] {
        if (closed) closed();
    });
    return shown;
}

}  // namespace ov::ui
