#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/AppPresenter.h"
#include "base/Clock.h"
#include "base/Scheduler.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"

namespace ov::test {

/// Records what the application asked to show.
class RecordingPresenter final : public AppPresenter {
public:
    void showAlert(const AppAlert& alert) override { alerts.push_back(alert); }
    void showTip(const QString& text) override { tips.push_back(text); }
    std::vector<AppAlert> alerts;
    std::vector<QString> tips;
};

/// A real practice diary in a temporary folder, written on the test's thread, and clocks that move only when the
/// test moves them. `advance` moves host time, calendar time and the timers together.
struct SessionFixture {
    static constexpr double kNoonUtc = 1'800'014'400.0;  // 2027-01-15 12:00 UTC (a local day in any zone near UTC)

    SessionFixture() {
        EXPECT_TRUE(dir.isValid());
        EXPECT_TRUE(stats.openDatabase(std::filesystem::path(dir.path().toStdString()) / "stats.db"));
    }
    void advance(double seconds) {
        clock.advance(seconds);
        wall.set(wall.secondsSince1970() + seconds);
        scheduler.advance(seconds);
    }

    QTemporaryDir dir;
    ManualClock clock{1000.0};
    ManualWallClock wall{kNoonUtc};
    ManualScheduler scheduler;
    StatsManager stats{false, wall};
    RecordingPresenter presenter;
};

}  // namespace ov::test
