// Runs the external display's page at 1280 x 720 with the waveform and the spectrum shown, from what a real
// detector hears of a sawtooth (fake sound device, the tone gliding a little so that every tick differs): each
// update tick of the page and the whole paint it leads to, timed, against 4 ms at the 95th percentile, and the
// share of one core those ticks take at the page's 20 a second, against 15 %. The detector's own analysis is the
// engine's and stays outside the clock.

#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 5;
constexpr double kBudgetMs = 4.0;
constexpr double kCoreShareBudget = 0.15;

/// A sawtooth into the microphone, gliding between 430 and 450 Hz.
void playSaw(ov::test::AppHarness& h, double seconds, int step) {
    h.playSaw(440.0 + 10.0 * std::sin(step * 0.1), seconds, 480);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);

    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    const int frames =
        qEnvironmentVariableIsSet("OV_BENCH_FRAMES") ? qEnvironmentVariableIntValue("OV_BENCH_FRAMES") : kFrames;
    ov::OVConfig& config = h.globals.config;
    config.external_video_enabled.set(true);
    config.external_video_waveform_shown.set(true);
    config.external_video_spectrum_shown.set(true);

    QWidget window;
    window.resize(1280, 720);
    auto* page = new ov::ui::ExternalDisplayPage(ov::ui::makeExternalDisplayServices(*h.app), &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    playSaw(h, 1.0, 0);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    double busy = 0;
    QElapsedTimer timer;
    const double tick = ov::ui::ExternalDisplayPage::kScreenInterval;
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        playSaw(h, tick, i);
        timer.start();
        h.scheduler.advance(tick);  // the page's tick
        page->render(&image);       // and the whole page painted
        if (i >= kWarmUpFrames) {
            const double s = double(timer.nsecsElapsed()) / 1e9;
            times.push_back(s * 1e3);
            busy += s;
        }
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    const double mean = total / double(times.size());
    const double p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    const double share = busy / (frames * tick);
    std::printf(
        "external page tick at 1280x720, waveform and spectrum: mean %.2f ms, 95th percentile %.2f ms, "
        "slowest %.2f ms (target <= %.1f ms) %s\n",
        mean, p95, times.back(), kBudgetMs, p95 <= kBudgetMs ? "met" : "missed");
    std::printf("external page while a tone plays: %.1f %% of one core (target <= %.0f %%) %s\n", 100.0 * share,
                100.0 * kCoreShareBudget, share <= kCoreShareBudget ? "met" : "missed");
    return p95 <= kBudgetMs && share <= kCoreShareBudget ? 0 : 1;
}
