#pragma once

#include <QSize>

namespace ov::ui {

struct MetronomeControls;

/// What the page's layouts depend on besides its size.
struct MetronomeLayoutFacts {
    bool basic = false;
    /// The animated display stands in its slot and holds its own grids.
    bool hasDisplay = false;
    /// The polyrhythm's grid is shown below the main one.
    bool polyGrid = false;
    /// The room the recorder side bar takes from the left.
    int sidebarInset = 0;
};

/// What a layout chose that the page keeps.
struct MetronomeLayout {
    /// The page is laid out in one of its short forms (the practice time then gives its words up).
    bool shortLayout = false;
    /// The tempo's font size at this layout, before it shrinks to fit the field.
    int tempoFontSize = 0;
};

/// Places the page's controls in a page of `size`: tall, short beside the display, low for a slide-down panel
/// in a low window, or stacked in a narrow and low one. Main thread only.
MetronomeLayout layoutMetronomeControls(MetronomeControls& c, QSize size, const MetronomeLayoutFacts& f);

}  // namespace ov::ui
