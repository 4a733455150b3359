// Ten years of daily practice written through the store's own writers, then the practice calendar: the time from
// opening it and switching to its month view to the moment its days and cubes are in and painted, and each frame
// while the list of every month scrolls under the wheel (the wheel event, the days that come in meanwhile and the
// paint). Prints each figure beside its target; exits non-zero when one is missed.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
constexpr double kNow = 1'766'000'000.0;  // December 2025
constexpr double kReadyTargetMs = 100.0;
constexpr double kFrameTargetMs = 1000.0 / 60.0;
constexpr int kWheelPerFrame = 60;  // 30 px a frame: 1800 px a second at 60 frames a second

/// The diary every benchmark reads.
struct Diary {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "ov-bench-diary";
    ov::ManualWallClock wall{kNow};
    ov::StatsManager store{false, wall};
    ov::OVConfig config;
    std::unique_ptr<ov::ui::DiaryContext> context;
    bool ok = false;

    Diary() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!store.openDatabase(folder / ".stats.db")) return;
        const double first = kNow - kDays * kDay;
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
        config.daily_goal_minutes_new.set(45);
        context = std::make_unique<ov::ui::DiaryContext>(ov::ui::DiaryContext{store, wall, config});
        context->session = [] { return ov::ui::RunningSession{kNow, kNow - 600, kNow - 300}; };
        ok = true;
    }
    ~Diary() { std::filesystem::remove_all(folder); }
};

Diary* g_diary = nullptr;
double g_readyMs = -1, g_frameP99Ms = -1;  // -1: not run (filtered out)

void settle(ov::ui::BackgroundQuery& q) {
    while (q.busy() || q.queued())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

/// From a new calendar screen to its month view with every day and cube in, painted.
void BM_MonthViewReady(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto screen = std::make_unique<ov::ui::StatsCalendarScreen>(*g_diary->context);
        screen->resize(1024, 768);
        screen->show();
        screen->calendar()->setScope(ov::ui::CalendarView::Scope::Month);
        settle(screen->query());
        QImage frame(screen->size(), QImage::Format_ARGB32_Premultiplied);
        screen->render(&frame);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    g_readyMs = percentile(ms, 0.5);
    state.counters["median_ms"] = g_readyMs;
    state.counters["target_ms"] = kReadyTargetMs;
}
BENCHMARK(BM_MonthViewReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

/// One frame of the every-month list scrolling up from this month under the wheel.
void BM_ScrollingFrame(benchmark::State& state) {
    auto screen = std::make_unique<ov::ui::StatsCalendarScreen>(*g_diary->context);
    screen->resize(1024, 768);
    screen->show();
    settle(screen->query());
    screen->setCalendarFullscreen(true);
    settle(screen->query());
    ov::ui::CalendarView* list = screen->fullCalendar();
    QImage frame(list->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF at(list->width() / 2.0, list->height() / 2.0);
    const double top = list->currentPage();
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, kWheelPerFrame), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &wheel);
        QCoreApplication::processEvents();  // the days that came in meanwhile, as on screen
        list->render(&frame);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    settle(screen->query());
    state.counters["months"] = std::round((top - list->currentPage()) / (kDay * 365.25 / 12));
    g_frameP99Ms = percentile(ms, 0.99);
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = g_frameP99Ms;
    state.counters["target_ms"] = kFrameTargetMs;
}
// 600 frames: ten seconds of scrolling, about four years of months.
BENCHMARK(BM_ScrollingFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ov::ui::Theme::install(app);
    Diary diary;
    if (!diary.ok) {
        std::fprintf(stderr, "cannot open the database in %s\n", diary.folder.c_str());
        return 2;
    }
    g_diary = &diary;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int failures = 0;
    if (g_readyMs >= 0) {
        std::printf("month view ready: %.1f ms median (target <= %.0f ms) %s\n", g_readyMs, kReadyTargetMs,
                    g_readyMs <= kReadyTargetMs ? "met" : "missed");
        failures += g_readyMs <= kReadyTargetMs ? 0 : 1;
    }
    if (g_frameP99Ms >= 0) {
        std::printf("scrolling frame: %.2f ms 99th percentile (target <= %.1f ms, 60 frames a second) %s\n",
                    g_frameP99Ms, kFrameTargetMs, g_frameP99Ms <= kFrameTargetMs ? "met" : "missed");
        failures += g_frameP99Ms <= kFrameTargetMs ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
