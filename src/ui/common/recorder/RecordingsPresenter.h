#pragma once

#include <QList>
#include <QPointer>

#include <functional>

class QWidget;

namespace ov::ui {

class Presentation;
class ViewController;

/// The recordings browser as the recorder's panels show it: with a Done button, in a large popover at `anchor`
/// on a regular window (to its right where the window is wide enough, so that the `passThrough` views stay in
/// sight and usable beside it) or over the whole window on a compact one.
/// `closed` runs once it has gone, however it was closed. When the window turns from regular to compact or back
/// while it shows, it closes, and `reopen` (when given) runs once it has gone, to show it anew in the form that
/// now fits.
Presentation* presentRecordings(ViewController* browser, QWidget* anchor, QList<QPointer<QWidget>> passThrough,
                                std::function<void()> closed, std::function<void()> reopen = {});

}  // namespace ov::ui
