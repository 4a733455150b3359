// The settings worked as a screen reader works them, over the desktop's accessibility bus: its press on the tab
// shows the page, on a row opens the screen behind it, and on a temperament chooses that temperament.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "e2e/AccessibilityBus.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/RunningApp.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

TEST(ScreenReader, PressesASettingsRowAndChoosesATemperamentFromItsList) {
    if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    Display display;
    // A stated reason skips the test, while a display or bus that gives no reason and still did
    // not come up fails it, so a broken setup is not mistaken for an absent one.
    if (!display.skipReason().empty()) GTEST_SKIP() << display.skipReason();
    ASSERT_FALSE(display.name().empty()) << "the display did not start";
    AccessibilityBus a11y;
    if (!a11y.skipReason().empty()) GTEST_SKIP() << a11y.skipReason();
    ASSERT_TRUE(a11y.connected()) << "the accessibility bus did not start";
    PulseServer server(48000);
    OV_REQUIRE_SERVER(server);
    TempDir home;

    // Declared last, the program is stopped first when the test ends or an assertion returns
    // early, while its folders, sound server, bus and display still exist.
    App app(home);
    // These replace the offscreen platform and the disabled session bus that environment() sets by
    // default, and must come before start(), which reads them.
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", display.name());
    app.setEnvironment("DBUS_SESSION_BUS_ADDRESS", a11y.sessionAddress());
    // Qt then brings up its accessibility bridge without waiting for a screen reader to be
    // announced.
    app.setEnvironment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_TRUE(app.start("app.log", {})) << app.log("app.log");
    std::optional<AccessibilityBus::Node> program, tab;
    ASSERT_TRUE(waitUntil(20.0, [&] {
        // start() waits only for the companion socket, so the accessible objects may come later;
        // the program is kept once found, the tab looked up until it appears.
        if (!program) program = a11y.application(QStringLiteral("orvalta"));
        if (program) tab = a11y.find(*program, QStringLiteral("Settings"), true);
        return tab.has_value();
    })) << "the Settings tab is not among the program's accessible objects";
    ASSERT_TRUE(a11y.press(*tab));

    std::optional<AccessibilityBus::Node> row;
    ASSERT_TRUE(waitUntil(10.0, [&] {
        row = a11y.find(*program, QStringLiteral("Alternate Temperament"), true);
        return row.has_value();
    })) << "the settings show no Alternate Temperament row";
    ASSERT_TRUE(a11y.press(*row)) << "the row offers no press";

    std::optional<AccessibilityBus::Node> choice;
    ASSERT_TRUE(waitUntil(10.0, [&] {
        choice = a11y.find(*program, QStringLiteral("Werckmeister III"), true);
        return choice.has_value();
    })) << "the press opened no list of temperaments";
    // Were it selected already, the wait below would succeed without the press having done
    // anything.
    EXPECT_NE(a11y.text(*choice, "Description"), QStringLiteral("Selected"));
    ASSERT_TRUE(a11y.press(*choice)) << "the temperament's row offers no press";
    EXPECT_TRUE(waitUntil(10.0, [&] {
        // Looked up afresh on each try, so a row missing for a moment counts as not yet selected.
        const auto now = a11y.find(*program, QStringLiteral("Werckmeister III"), true);
        return now && a11y.text(*now, "Description") == QStringLiteral("Selected");
    })) << "the press did not choose the temperament";
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
