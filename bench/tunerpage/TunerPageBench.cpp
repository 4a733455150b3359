// Paints the tuner page of a real application (fake sound device, a tone coming in, sharp and flat by turns) at
// 1024 x 768 with its target display, tone wheel and statistics bar, one poll step before each frame, two ways: the
// update the program paints after a poll (through the window's backing store, as on screen), and the whole window
// drawn into an image. Prints the mean, the 95th percentile and the slowest frame of each against the budget.

#include "support/app/AppHarness.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/Screens.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/tuner/TunerDisplays.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 5;
constexpr double kBudgetMs = 5.0;

class NoScreens : public ov::ui::Screens {
public:
    void showPage(ov::MainPage) override {}
    void dismissTop() override {}
    ov::ui::ViewController* makeTunerOptionScreen(ov::ui::TunerOptionScreen) override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);

    ov::test::AppHarness h;
    h.launch();
    // No first-use tips over the page.
    h.globals.config.shown_mode_tooltip.set(true);
    h.globals.config.shown_tunertype_tooltip.set(true);
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    ov::ui::TunerPageParts parts;
    ov::ui::addTunerDisplays(parts, h.globals.config, h.app->mainTuner());
    parts.mixerPanel = [&h](QWidget* parent) {
        return ov::ui::makeMixerPanel(ov::ui::makeMixerServices(*h.app), parent);
    };
    auto* page = new ov::ui::TunerViewController(screens, ov::ui::makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    for (int i = 0; i < 40; ++i) {
        h.play(442.0, 0.05);
        h.scheduler.advance(0.05);
    }
    QCoreApplication::processEvents();

    const int frames =
        qEnvironmentVariableIsSet("OV_BENCH_FRAMES") ? qEnvironmentVariableIntValue("OV_BENCH_FRAMES") : kFrames;
    // Alternates sharp and flat, so that every poll has something new to show.
    int tone = 0;
    const auto nextPoll = [&h, &tone] {
        h.play(tone++ % 2 ? 446.0 : 436.0, 0.05);
        h.scheduler.advance(0.05);
    };

    // What the program paints for one update: the poll marks what changed, and the window's backing store
    // repaints those regions (the page's background under them and whatever lies above) when the update request
    // is delivered.
    QCoreApplication::processEvents();
    std::vector<double> updates;
    QElapsedTimer timer;
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        nextPoll();
        timer.start();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (i >= kWarmUpFrames) updates.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // The whole window, as after an exposure, a resize or a change of page.
    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatio());
    std::vector<double> whole;
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        nextPoll();
        timer.start();
        QPainter painter(&image);
        window.render(&painter);
        painter.end();
        if (i >= kWarmUpFrames) whole.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // The slowest frame also carries whatever else the machine did meanwhile; the 95th percentile shows the page.
    const auto report = [](const char* what, std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        double total = 0;
        for (double t : times)
            total += t;
        const double mean = times.empty() ? 0.0 : total / double(times.size());
        const double p95 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
        std::printf(
            "tuner page at 1024x768, %s: mean %.2f ms, 95th percentile %.2f ms, slowest %.2f ms "
            "(target <= %.1f ms)\n",
            what, mean, p95, times.empty() ? 0.0 : times.back(), kBudgetMs);
        return p95 <= kBudgetMs;
    };
    const bool updateMet = report("one update as painted", updates);
    const bool wholeMet = report("the whole window", whole);
    return updateMet && wholeMet ? 0 : 1;
}
