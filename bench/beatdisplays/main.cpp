// Paints every figure of the beat display at 1024 × 768 through a run of beats and prints the mean and the
// worst paint beside the 4 ms target; then shows that a stopped and a hidden display do not repaint.
#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/displays/BeatDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kTargetMs = 4.0;
constexpr int kFrames = 240;  // four seconds at 60 frames a second

struct Figure {
    int mode;
    bool advanced;
    const char* name;
};

const Figure kFigures[] = {
    {0, false, "face"},       {0, true, "grids"},    {1, false, "boxes"},    {2, false, "wipers"},
    {3, false, "smilewiper"}, {4, false, "bouncer"}, {5, false, "pendulum"}, {6, false, "whip"},
    {7, false, "shoe"},       {8, false, "hands"},   {9, false, "timer"},    {10, false, "tuner"},
};

/// Processor time of the process (Qt may hand parts of a paint to worker threads): on a shared machine the wall
/// clock also counts the time that others had the cores.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile95(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 95 / 100];
}

void pump(double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ov::ui::Theme::install(app);
    QString shots, only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--shots") shots = argv[i + 1];
        if (QString(argv[i]) == "--only") only = argv[i + 1];  // one figure, for a profiler
    }
    if (!shots.isEmpty()) QDir().mkpath(shots);

    ov::OVConfig config;
    ov::SessionState session;
    bool ok = true;
    // The whole window, and the display as the page holds it in that window.
    const QSize sizes[] = {{1024, 768}, {1000, 310}};
    for (const QSize& size : sizes) {
        std::printf("\ndisplay %d x %d\n", size.width(), size.height());
        std::printf("%-12s %9s %9s %9s %9s %7s\n", "figure", "mean ms", "95% ms", "worst ms", "cpu 95%", "target");
        for (const Figure& fig : kFigures) {
            if (!only.isEmpty() && only != fig.name) continue;
            QWidget window;
            window.resize(1024, 768);
            ov::ui::BeatDisplay display(config, session, &window);
            display.setAdvancedMode(fig.advanced);
            display.setGeometry(QRect(QPoint(0, 0), size));
            display.setDisplayMode(fig.mode == 2 ? 3 : 2);
            display.setDisplayMode(fig.mode);
            display.setTimerProgress([] { return ov::ui::BeatDisplay::TimerProgress{true, 30.0, 120.0}; });
            window.show();
            display.setTempo(120);
            display.setSubdivisions(4);
            // On the page the display stands a moment before the clicks start, time a figure may use to prepare.
            pump(0.3);
            if (!shots.isEmpty() && size.height() == 768)
                display.grab().save(QString("%1/%2-stopped.png").arg(shots, fig.name));
            display.setIdle(false);

            QImage image(display.size(), QImage::Format_ARGB32_Premultiplied);
            std::vector<double> ms, cpu;
            ms.reserve(kFrames);
            cpu.reserve(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                display.setBeatPosition(i * 2.0 / 60.0 + 0.003);
                image.fill(Qt::transparent);
                QElapsedTimer t;
                const double cpuStart = processCpuMs();
                t.start();
                display.render(&image);
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
                cpu.push_back(processCpuMs() - cpuStart);
                if (!shots.isEmpty() && size.height() == 768 && (i == 60 || i == 68))
                    image.save(QString("%1/%2-running-%3.png").arg(shots, fig.name).arg(i));
            }
            std::sort(ms.begin(), ms.end());
            double sum = 0;
            for (double v : ms)
                sum += v;
            const double mean = sum / double(ms.size());
            const double p95 = ms[ms.size() * 95 / 100];
            const double worst = ms.back();
            const bool fast = mean <= kTargetMs && p95 <= kTargetMs;
            ok = ok && fast;
            std::printf("%-12s %9.3f %9.3f %9.3f %9.3f %7.1f %s\n", fig.name, mean, p95, worst, percentile95(cpu),
                        kTargetMs, fast ? "met" : "missed");
        }
    }

    // The display as the page holds it in each window shape, stopped and running.
    if (!shots.isEmpty()) {
        const QSize sizes[] = {{1000, 310}, {752, 410}, {374, 340}, {828, 160}};
        for (const QSize& size : sizes)
            for (const Figure& fig : kFigures) {
                QWidget window;
                window.resize(size);
                ov::ui::BeatDisplay display(config, session, &window);
                display.setAdvancedMode(fig.advanced);
                display.setGeometry(QRect(QPoint(0, 0), size));
                display.setDisplayMode(fig.mode == 2 ? 3 : 2);
                display.setDisplayMode(fig.mode);
                window.show();
                display.setTempo(90);
                display.setSubdivisions(2);
                const QString stem = QString("%1/size-%2x%3-%4").arg(shots).arg(size.width()).arg(size.height());
                display.grab().save(stem.arg(fig.name) + "-stopped.png");
                display.setIdle(false);
                display.setBeatPosition(3.06);
                display.grab().save(stem.arg(fig.name) + "-running.png");
            }
    }

    // A stopped display and a hidden running one do not repaint.
    QWidget window;
    window.resize(1024, 768);
    ov::ui::BeatDisplay display(config, session, &window);
    display.setGeometry(0, 0, 1024, 768);
    display.setDisplayMode(5);
    window.show();
    pump(0.3);
    double position = 0;
    display.setSource([&] {
        position += 0.03;
        return ov::ui::BeatDisplay::Sample{true, 120, 4, position};
    });
    int before = display.paintCount();
    for (int i = 0; i < 30; ++i) {
        display.setBeatPosition(i * 0.03);
        pump(1.0 / 60.0);
    }
    const int stoppedPaints = display.paintCount() - before;
    display.setIdle(false);
    pump(0.5);
    const int runningPaints = display.paintCount() - before - stoppedPaints;
    window.hide();
    pump(0.2);
    before = display.paintCount();
    pump(0.5);
    const int hiddenPaints = display.paintCount() - before;
    std::printf("paints in 0.5 s: stopped %d, hidden %d, running %d (target 0, 0 and some) %s\n", stoppedPaints,
                hiddenPaints, runningPaints,
                stoppedPaints == 0 && hiddenPaints == 0 && runningPaints > 0 ? "met" : "missed");
    ok = ok && stoppedPaints == 0 && hiddenPaints == 0 && runningPaints > 0;
    return ok ? 0 : 1;
}
