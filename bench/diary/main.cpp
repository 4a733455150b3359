// Ten years of daily practice written through the store's own writers, then the practice calendar: the time from
// opening its month view to the moment its days and cubes are in and painted, and the paint time of each frame while
// the list of every month scrolls. Prints each figure beside its target; exits non-zero when one is missed.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "model/OVConfig.h"
#include "stats/StatsManager.h"
#include "ui/kit/Theme.h"
#include "ui/stats/BackgroundQuery.h"
#include "ui/stats/CalendarView.h"
#include "ui/stats/DiaryContext.h"
#include "ui/stats/StatsCalendarScreen.h"

namespace {

constexpr double kDay = 86400.0;
constexpr int kDays = 3650;
constexpr double kReadyTargetMs = 100.0;
constexpr double kFrameTargetMs = 1000.0 / 60.0;
constexpr int kFrames = 240;

void settle(ov::ui::BackgroundQuery& q) {
    while (q.busy() || q.queued())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ov::ui::Theme::install(app);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ov-bench-diary";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const double now = 1'766'000'000.0;  // December 2025
    ov::ManualWallClock wall(now);
    ov::StatsManager store(false, wall);
    if (!store.openDatabase(folder / ".stats.db")) {
        std::fprintf(stderr, "cannot open the database in %s\n", folder.c_str());
        return 2;
    }
    const double first = now - kDays * kDay;
    for (int day = 0; day < kDays; ++day) {
        if (day % 17 == 16) continue;
        const double evening = first + day * kDay + 18 * 3600.0;
        store.writeSession({evening, 3600, 1800, 600, 300, 900, 0, -1});
        store.writeMetronomeRun({evening + 120, 900.0f, 96, "4/4", 0, 0, false});
        for (int g = 0; g < 4; ++g) {
            QuilAudio::TuneGroupStats group;
            group.timestamp = evening + g * 300.0;
            group.duration = group.activeDuration = 200.0f;
            group.inTuneRatio = 0.6f, group.outTuneRatio = 0.3f, group.farOutTuneRatio = 0.1f;
            for (int n = 0; n < 12; ++n) {
                QuilAudio::TuneNoteStats note;
                note.note = 55 + (n * 5 + day) % 30;
                note.duration = 2.0f;
                note.inTuneRatio = 0.6f;
                group.notes.push_back(note);
            }
            store.writeTuneGroup(group);
        }
        if (day % 3 == 0) {
            ov::ToneGenGroupStats t;
            t.timestamp = evening + 1800;
            t.duration = 300;
            t.notes.push_back({60, 300, evening + 1800});
            store.writeToneGenGroup(t);
        }
        if (day % 5 == 0) store.writeRecording({evening + 2400, 120, 0});
    }
    store.rebuildStreaks();

    ov::OVConfig config;
    config.daily_goal_minutes_new.set(45);
    ov::ui::DiaryContext context{store, wall, config};
    context.session = [&] { return ov::ui::RunningSession{now, now - 600, now - 300}; };

    int failures = 0;
    {
        // Opening the calendar, switching to the month, until its days and cubes are in and painted.
        std::vector<double> readies;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            auto* screen = new ov::ui::StatsCalendarScreen(context);
            screen->resize(1024, 768);
            screen->show();
            screen->calendar()->setScope(ov::ui::CalendarView::Scope::Month);
            settle(screen->query());
            QImage frame(screen->size(), QImage::Format_ARGB32_Premultiplied);
            screen->render(&frame);
            readies.push_back(double(t.nsecsElapsed()) / 1e6);
            delete screen;
        }
        const double ready = percentile(readies, 0.5);
        std::printf("month view ready: %.1f ms median of 5 (target %.0f ms)\n", ready, kReadyTargetMs);
        failures += ready <= kReadyTargetMs ? 0 : 1;
    }
    {
        // The list of every month, scrolled by a row's height at a time.
        auto* screen = new ov::ui::StatsCalendarScreen(context);
        screen->resize(1024, 768);
        screen->show();
        settle(screen->query());
        screen->setCalendarFullscreen(true);
        settle(screen->query());
        ov::ui::CalendarView* list = screen->fullCalendar();
        QImage frame(list->size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> frames;
        for (int i = 0; i < kFrames; ++i) {
            list->showPage(now - (i * 12) * kDay);  // upwards, a couple of weeks a frame
            QElapsedTimer t;
            t.start();
            list->render(&frame);
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();  // the new days come in meanwhile, as on screen
        }
        settle(screen->query());
        const double p50 = percentile(frames, 0.5), p99 = percentile(frames, 0.99);
        std::printf("scrolling frame: %.2f ms median, %.2f ms 99th percentile (target %.1f ms, 60 frames a second)\n",
                    p50, p99, kFrameTargetMs);
        failures += p99 <= kFrameTargetMs ? 0 : 1;
        delete screen;
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
