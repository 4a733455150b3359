#pragma once

#include <functional>

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Screens;
class MetronomePanel;

/// What every main page is built with: the application (its engine objects and collaborators) and the way to
/// open the other pages. Both outlive the pages. Main thread only.
struct PageContext {
    TunerAppDelegate& app;
    Screens& screens;
    /// Makes the normal (false) or basic (true) metronome for a page's slide-down panel; the caller owns it.
    std::function<MetronomePanel*(bool basic)> makeMetronomePanel;
};

}  // namespace ov::ui
