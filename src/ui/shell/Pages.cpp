#include "ui/shell/Pages.h"

#include "ui/common/PageContext.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"
#include "ui/tuner/TunerViewController.h"

namespace ov::ui {

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    tabs.container(MainTabBarController::TunerTab)->setPage(new TunerViewController(context), [] { return false; });
}

}  // namespace ov::ui
