#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MainTabBarController;

/// Builds the main pages into the tab bar's containers.
void installPages(MainTabBarController& tabs, TunerAppDelegate& app);

}  // namespace ov::ui
