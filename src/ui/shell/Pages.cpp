#include "ui/shell/Pages.h"

#include "ui/common/PageContext.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"
#include "ui/sounds/SoundsPage.h"

namespace ov::ui {

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    // The sounds page reads the detector for its read-out and the wheel's replay of the note heard.
    tabs.container(MainTabBarController::SoundsTab)->setPage(new SoundsPage(context), [] { return false; });
}

}  // namespace ov::ui
