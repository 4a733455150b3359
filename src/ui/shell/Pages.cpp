#include "ui/shell/Pages.h"

#include "ui/common/PageContext.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"
#include "ui/tuner/KeyTemperamentScreen.h"
#include "ui/tuner/ModeRangeScreen.h"
#include "ui/tuner/NoteNamingScreen.h"
#include "ui/tuner/TemperamentListScreen.h"
#include "ui/tuner/TrackerResetScreen.h"
#include "ui/tuner/TranspositionScreen.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/tuner/TunerViewController.h"

namespace ov::ui {

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    tabs.setTunerOptionScreens([&app](TunerOptionScreen screen) -> ViewController* {
        switch (screen) {
            case TunerOptionScreen::ModeAndRange:
                return new ModeRangeScreen(app);
            case TunerOptionScreen::KeyAndTemperament:
                return new KeyTemperamentScreen(app);
            case TunerOptionScreen::Temperaments:
                return new TemperamentListScreen(app);
            case TunerOptionScreen::Transposition:
                return new TranspositionScreen(app);
            case TunerOptionScreen::NoteNames:
                return new NoteNamingScreen(app);
            case TunerOptionScreen::TrackerReset:
                return new TrackerResetScreen(app);
        }
        return nullptr;
    });
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    tabs.container(MainTabBarController::TunerTab)->setPage(new TunerViewController(context), [] { return false; });
    // The sounds page reads the detector for its read-out and the wheel's replay of the note heard.
    tabs.container(MainTabBarController::SoundsTab)->setPage(new SoundsPage(context), [] { return false; });
}

}  // namespace ov::ui
