#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

class MainTabBarController;
struct AnalysisServices;

/// Builds the main pages into the tab bar's containers.
void installPages(MainTabBarController& tabs, TunerAppDelegate& app);

/// What the analysis page reads of the application and asks of it.
AnalysisServices makeAnalysisServices(TunerAppDelegate& app);

}  // namespace ov::ui
