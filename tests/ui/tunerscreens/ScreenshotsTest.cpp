// Pictures of every option screen in a popover at the four window sizes, for a designer's eye. Runs only when
// OV_SCREENSHOT_DIR names a folder to write them to.

#include "ScreenFixture.h"

#include "app/TemperamentStore.h"
#include "app/TunerAppDelegate.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/tuner/KeyTemperamentScreen.h"
#include "ui/tuner/ModeRangeScreen.h"
#include "ui/tuner/NoteNamingScreen.h"
#include "ui/tuner/TemperamentEditorScreen.h"
#include "ui/tuner/TemperamentListScreen.h"
#include "ui/tuner/TrackerResetScreen.h"
#include "ui/tuner/TranspositionScreen.h"

#include <QDir>

#include <functional>

namespace ov::test {
namespace {

// Writes a picture of seven screens at four window sizes, 28 files in all, and skips itself
// without a target folder. A user temperament is stored and put in force first, so the screens
// have one to show. Each pass then resizes the window, builds a new screen in a navigation stack
// of its own, presents it as a popover from one shared anchor button, grabs the window and
// dismisses the popover.
TEST_F(ScreenFixture, Screenshots) {
    const QString dir = qEnvironmentVariable("OV_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OV_SCREENSHOT_DIR is not set";
    QDir().mkpath(dir);
    // The picture is a grab of the whole window, so the fixture's own stack would otherwise stand
    // behind the popover.
    nav->hide();
    // Twelve offsets in semitones, one per note: -0.1 is 10 cents low, 0.05 is 5 cents high.
    h.app->temperaments().store({}, "My Baroque", "Baro", {0, -0.1f, 0, 0.05f, -0.14f, 0, 0, 0, 0, -0.16f, 0, 0});
    h.app->temperaments().choose("My Baroque");
    config.use_custom_temperament.set(true);

    const struct {
        const char* name;
        // A factory rather than a ready screen, as every size needs a newly built one.
        std::function<ui::ViewController*()> make;
    } screens[] = {
        {"mode", [&] { return new ui::ModeRangeScreen(h.globals.config); }},
        {"key", [&] { return new ui::KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()); }},
        {"temperaments",
         [&] { return new ui::TemperamentListScreen(h.globals.config, h.app->temperaments(), h.documents()); }},
        {"editor",
         [&] {
             return new ui::TemperamentEditorScreen(
                 h.app->temperaments(), h.app->temperaments().catalogue().getDefaultTemperament("Werckmeister III"),
                 ui::TemperamentEditorScreen::Mode::ViewFactory);
         }},
        {"transposition", [&] { return new ui::TranspositionScreen(h.globals.config); }},
        {"notation", [&] { return new ui::NoteNamingScreen(h.globals.config); }},
        {"reset", [&] { return new ui::TrackerResetScreen(h.globals.config); }},
    };
    const QSize sizes[] = {{1024, 768}, {768, 1024}, {390, 844}, {844, 390}};
    auto* anchor = new ui::Button(ui::Icon::Tune, "Open", &window);
    anchor->move(16, 16);
    anchor->show();
    for (const auto& s : screens) {
        for (const QSize size : sizes) {
            window.resize(size);
            settle(0.2);
            auto* stack = new ui::NavigationController(s.make());
            // Done is added to the items the screen already has; setting it alone would drop the
            // screen's own buttons from the picture.
            stack->rootController()->setRightItems(
                stack->rootController()->rightItems() +
                QList<ui::BarItem>{ui::BarItem::textButton("Done", [stack] { stack->dismiss(); })});
            ui::PopoverOptions o;
            o.anchor = anchor;
            ui::Presentation* p = ui::Presentation::popover(stack, o);
            settle(1.0);
            // The name is a plain char pointer, so it is made a string to compare the text and not
            // the address. The cast relies on this name standing beside the list's factory in the
            // table.
            if (std::string(s.name) == "temperaments")
                static_cast<ui::TemperamentListScreen*>(stack->rootController())->setSelecting(false);
            settle(0.2);
            // Gives names such as key-390x844.png.
            window.grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(dir, s.name).arg(size.width()).arg(size.height()));
            p->dismiss(false);
            settle(0.5);
        }
    }
}

}  // namespace
}  // namespace ov::test
