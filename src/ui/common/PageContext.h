#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class Screens;

/// What every main page is built with: the application (its engine objects and collaborators) and the way to
/// open the other pages. Both outlive the pages. Main thread only.
struct PageContext {
    TunerAppDelegate& app;
    Screens& screens;
};

}  // namespace ov::ui
