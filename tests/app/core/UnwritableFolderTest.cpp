// A documents folder that takes no files: the user is told once, what can't be saved and that the rest works, and
// the application keeps running. A file standing where the folder should be fails for every user, root included.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/AppPresenter.h"
#include "app/Launcher.h"
#include "app/SettingsStore.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

struct RecordingPresenter final : AppPresenter {
    std::vector<AppAlert> alerts;
    void showAlert(const AppAlert& alert) override { alerts.push_back(alert); }
    void showTip(const QString&) override {}
};

const QString kTitle = QStringLiteral("Settings Can't Be Saved");

int unwritableAlerts(const RecordingPresenter& p) {
    int n = 0;
    for (const AppAlert& a : p.alerts)
        n += a.title == kTitle;
    return n;
}

void putFileInPlaceOf(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
}

TunerAppDelegate& launchWith(test::AppHarness& h, RecordingPresenter& presenter) {
    AppEnvironment env = h.environment();
    env.presenter = &presenter;
    h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
    h.app->launch();
    h.scheduler.advance(0.5);
    return *h.app;
}

TEST(UnwritableFolder, AtLaunchTheAlertComesAtOnceAndOnlyOnce) {
    test::AppHarness h;
    putFileInPlaceOf(h.documents());
    RecordingPresenter presenter;
    TunerAppDelegate& app = launchWith(h, presenter);

    ASSERT_EQ(unwritableAlerts(presenter), 1);
    const QString message = presenter.alerts.front().message;
    EXPECT_TRUE(message.contains(QString::fromStdString(h.documents().string()))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Everything else works"))) << message.toStdString();
    EXPECT_TRUE(app.launcher().initialLoadDone());
    EXPECT_TRUE(h.device.running());

    // Later saves fail the same way without repeating the alert.
    h.globals.config.tempo = 101.0;
    app.resignActive();
    app.resignActive();
    EXPECT_EQ(unwritableAlerts(presenter), 1);
}

TEST(UnwritableFolder, WhenSavingTheAlertComesAgainOnlyAfterASaveWorked) {
    test::AppHarness h;
    RecordingPresenter presenter;
    TunerAppDelegate& app = launchWith(h, presenter);
    ASSERT_EQ(unwritableAlerts(presenter), 0);
    const auto documents = h.documents();
    const auto away = h.dir / "Documents.away";

    const auto breakFolder = [&] {
        std::filesystem::rename(documents, away);
        putFileInPlaceOf(documents);
    };
    const auto mendFolder = [&] {
        std::filesystem::remove(documents);
        std::filesystem::rename(away, documents);
    };

    breakFolder();
    h.globals.config.tempo = 97.0;
    EXPECT_FALSE(app.settings().saveAllConfig());
    app.resignActive();
    EXPECT_EQ(unwritableAlerts(presenter), 1);

    mendFolder();
    app.resignActive();
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfig(documents / ".config.xml"));
    EXPECT_EQ(reread.tempo, 97.0);
    EXPECT_FALSE(std::filesystem::exists(documents / ".write_check"));

    breakFolder();
    app.resignActive();
    EXPECT_EQ(unwritableAlerts(presenter), 2);
}

}  // namespace
}  // namespace ov
