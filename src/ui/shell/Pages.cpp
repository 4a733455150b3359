#include "ui/shell/Pages.h"

#include "ui/common/PageContext.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"

namespace ov::ui {

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    PageContext context{app, tabs, {}};
    context.makeMetronomePanel = [&app, &tabs](bool basic) -> MetronomePanel* {
        return new MetronomePage(PageContext{app, tabs, {}},
                                 basic ? MetronomePage::Variant::Basic : MetronomePage::Variant::Normal,
                                 MetronomePage::Role::Panel);
    };
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    auto* metronome = new MetronomePages(context, MetronomePage::Role::Tab);
    tabs.container(MainTabBarController::MetronomeTab)->setPage(metronome, [metronome] {
        return metronome->canStopTuner();
    });
}

}  // namespace ov::ui
