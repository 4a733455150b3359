#pragma once

#include "ui/kit/Presentation.h"

#include <QPointer>

namespace ov::ui {

class ViewController;

/// The option screens a page opens from its buttons: each in a popover anchored at the control that asked,
/// on the popover colour, inside a navigation stack, with a Done button where the screen wants one. A page
/// has one presenter, and it shows one screen at a time: opening another first closes the one shown. Main
/// thread only.
class OptionPopover {
public:
    enum class Done { None, Left, Right };
    struct Request {
        QPointer<QWidget> anchor;
        QRect anchorRect;  ///< in the anchor's coordinates; empty: all of it
        Done done = Done::Right;
        PopoverArrow arrows = PopoverArrow::Any;
        QList<QPointer<QWidget>> passThrough;
        std::function<void()> onDismiss;
    };

    /// Presents `screen` (the presentation owns it).
    Presentation* present(ViewController* screen, Request request);
    /// Closes the screen shown, if any ("hideChooser").
    void hide(bool animated = true);
    bool isPresenting() const;
    Presentation* current() const { return m_current; }

private:
    QPointer<Presentation> m_current;
};

}  // namespace ov::ui
