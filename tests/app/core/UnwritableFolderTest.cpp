// A documents folder that takes no files, or a practice diary that can't be opened: the user is told once, in one
// alert, what is not kept and that the rest works, and the application keeps running. A file standing where the
// folder should be (or a folder where the diary should be) fails for every user, root included.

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
const QString kDiaryTitle = QStringLiteral("Practice Diary Not Kept");
const QString kDiaryNotKept = QStringLiteral("nothing you practise now is recorded");

int alertsTitled(const RecordingPresenter& p, const QString& title) {
    int n = 0;
    for (const AppAlert& a : p.alerts)
        n += a.title == title;
    return n;
}
int unwritableAlerts(const RecordingPresenter& p) { return alertsTitled(p, kTitle); }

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
    // The diary can't open in such a folder either; the same alert says so, and no second one comes.
    EXPECT_FALSE(app.launcher().diaryKept());
    EXPECT_TRUE(message.contains(kDiaryNotKept)) << message.toStdString();
    EXPECT_EQ(presenter.alerts.size(), 1u);
    EXPECT_TRUE(app.launcher().initialLoadDone());
    EXPECT_TRUE(h.device.running());

    // Later saves fail the same way without repeating the alert.
    h.globals.config.tempo.set(101.0);
    app.resignActive();
    app.resignActive();
    EXPECT_EQ(unwritableAlerts(presenter), 1);
}

TEST(UnwritableFolder, ADiaryThatCantOpenIsToldOnceAndTheSettingsAreStillSaved) {
    test::AppHarness h;
    const auto diary = h.documents() / ".stats.db";
    std::filesystem::create_directories(diary / "in the way");
    RecordingPresenter presenter;
    TunerAppDelegate& app = launchWith(h, presenter);

    EXPECT_FALSE(app.launcher().diaryKept());
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts.front().title, kDiaryTitle);
    const QString message = presenter.alerts.front().message;
    EXPECT_TRUE(message.contains(QString::fromStdString(diary.string()))) << message.toStdString();
    EXPECT_TRUE(message.contains(kDiaryNotKept)) << message.toStdString();
    EXPECT_TRUE(h.device.running());

    h.globals.config.tempo.set(103.0);
    app.resignActive();
    EXPECT_EQ(presenter.alerts.size(), 1u);
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfig(h.documents() / ".config.xml"));
    EXPECT_EQ(reread.tempo->bpm(), 103.0);
    EXPECT_TRUE(std::filesystem::exists(diary / "in the way")) << "what stood in the diary's place was touched";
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
    h.globals.config.tempo.set(97.0);
    EXPECT_FALSE(app.settings().saveAllConfig());
    app.resignActive();
    ASSERT_EQ(unwritableAlerts(presenter), 1);
    EXPECT_FALSE(presenter.alerts.back().message.contains(kDiaryNotKept)) << "the diary opened at launch";

    mendFolder();
    app.resignActive();
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfig(documents / ".config.xml"));
    EXPECT_EQ(reread.tempo->bpm(), 97.0);
    EXPECT_FALSE(std::filesystem::exists(documents / ".write_check"));

    breakFolder();
    app.resignActive();
    EXPECT_EQ(unwritableAlerts(presenter), 2);
}

}  // namespace
}  // namespace ov
