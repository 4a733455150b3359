#pragma once

#include "model/ConfigEnums.h"

namespace ov::ui {

/// How pages open each other's screens without knowing each other: the shell implements it and hands it to every
/// page it builds. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    /// Selects a main page as a tap on its tab would (menus are not opened).
    virtual void showPage(MainPage page) = 0;
    /// Closes whatever is presented on top of the window, if anything.
    virtual void dismissTop() = 0;
};

}  // namespace ov::ui
