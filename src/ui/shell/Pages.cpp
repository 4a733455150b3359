#include "ui/shell/Pages.h"

#include "ui/common/PageContext.h"
#include "ui/metronome/CountInOverlay.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"

namespace ov::ui {

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    (void)context;
    // The running count-in shows above every page.
    auto* countIn = new CountInOverlay([&app] { return CountInOverlay::pollApplication(app); }, tabs.window());
    countIn->startUpdates();
}

}  // namespace ov::ui
