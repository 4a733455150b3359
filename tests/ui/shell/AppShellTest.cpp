// The window on the whole running application: what the application announces reaches the tab bar.
#include <gtest/gtest.h>

#include "support/app/AppHarness.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"

namespace ov::ui {
namespace {

TEST(AppShell, TabBarFlashRunsWithTheClicksAndActionsChooseThePage) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    app.globals().config.metro_visual_beat = true;

    // A second launch's `--action startMet`, as the single-instance hand-over delivers it.
    app.handleLaunchRequest({{}, {"startMet"}});
    ASSERT_TRUE(app.isMetronomeEnabled());
    EXPECT_TRUE(tabs.visualMetronomeRunning());
    app.handleLaunchRequest({{}, {"stopMet"}});
    EXPECT_FALSE(tabs.visualMetronomeRunning());

    app.handleLaunchRequest({{}, {"showMet"}});
    EXPECT_EQ(tabs.currentIndex(), int(MainTabBarController::MetronomeTab));
    app.handleLaunchRequest({{}, {"showtuner"}});
    EXPECT_EQ(tabs.currentIndex(), int(MainTabBarController::TunerTab));
}

}  // namespace
}  // namespace ov::ui
