// Other pages reach the tuner's option screens through the shell; each one opens on a real application.

#include "ScreenFixture.h"

#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

namespace ov::test {
namespace {

// Asks the shell for an option screen once before the pages are installed, which must give null,
// then for the seven screens in the table. Each controller it gets is opened in the fixture's
// navigation stack, not in the main window built here, and must bear the listed title and count as
// appeared.
TEST_F(ScreenFixture, EveryOptionScreenOpensThroughTheShell) {
    ui::AppShellHost host(*h.app);
    ui::MainWindow main(host);
    ui::Screens& screens = *main.tabs();
    EXPECT_EQ(screens.makeTunerOptionScreen(ui::TunerOptionScreen::NoteNames), nullptr);
    ui::installPages(*main.tabs(), *h.app);
    const struct {
        ui::TunerOptionScreen screen;
        const char* title;
    } rows[] = {
        {ui::TunerOptionScreen::ModeAndRange, "Mode And Range"},
        {ui::TunerOptionScreen::KeyAndTemperament, "Key and Temperament"},
        {ui::TunerOptionScreen::Temperaments, "Temperaments"},
        {ui::TunerOptionScreen::Transposition, "Transposition"},
        {ui::TunerOptionScreen::NoteNames, "Notation"},
        {ui::TunerOptionScreen::TrackerReset, "Tracker Reset"},
        {ui::TunerOptionScreen::Calibration, "Calibration"},
    };
    for (const auto& r : rows) {
        ui::ViewController* s = screens.makeTunerOptionScreen(r.screen);
        // Fatal, not an expectation: the lines after it open the controller and read its title
        // through the pointer.
        ASSERT_NE(s, nullptr);
        open(s);
        EXPECT_EQ(s->title(), r.title);
        EXPECT_TRUE(s->isAppeared());
    }
}

}  // namespace
}  // namespace ov::test
