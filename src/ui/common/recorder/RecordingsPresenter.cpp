#include "ui/common/recorder/RecordingsPresenter.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace ov::ui {

namespace {
const QSize kBrowserSize(760, 640);

/// Runs `changed` once, when `window` crosses between the compact and the regular size class.
class SizeClassWatch : public QObject {
public:
    SizeClassWatch(QWidget* window, std::function<void()> changed, QObject* owner)
        : QObject(owner), m_window(window), m_class(sizeClassFor(window->size())), m_changed(std::move(changed)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize && m_changed &&
            sizeClassFor(m_window->size()) != m_class)
            std::exchange(m_changed, {})();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    SizeClass m_class;
    std::function<void()> m_changed;
};
}  // namespace

Presentation* presentRecordings(ViewController* browser, QWidget* anchor, QList<QPointer<QWidget>> passThrough,
                                std::function<void()> closed, std::function<void()> reopen) {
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
    if (reopen) {
        // A popover squeezed into a phone-sized window, or a full-window screen on a large one: shown anew.
        new SizeClassWatch(
            anchor->window(),
            [guard, reopen = std::move(reopen)] {
                if (!guard || guard->isDismissing()) return;
                guard->dismiss(false);
                QTimer::singleShot(0, reopen);
            },
            shown);
    }
    return shown;
}

}  // namespace ov::ui
