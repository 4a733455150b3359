// Paints the tuner page of a real application (fake sound device, a 442 Hz tone coming in) into an image at
// 1024 x 768 with its target display, tone wheel and statistics bar, one poll step before each frame, and prints the
// mean and the slowest frame against the budget.

#include "support/app/AppHarness.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/PageContext.h"
#include "ui/common/Screens.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/tuner/TunerDisplays.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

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
    h.globals.config.shown_mode_tooltip = h.globals.config.shown_tunertype_tooltip = true;
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    ov::ui::TunerPageParts parts;
    ov::ui::addTunerDisplays(parts, *h.app);
    parts.mixerPanel = [&h](QWidget* parent) { return new ov::ui::MixerPanel(*h.app, parent); };
    auto* page = new ov::ui::TunerViewController(ov::ui::PageContext{*h.app, screens}, std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    for (int i = 0; i < 40; ++i) {
        h.play(442.0, 0.05);
        h.scheduler.advance(0.05);
    }

    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatio());
    double total = 0, worst = 0;
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < kWarmUpFrames; ++i) {  // glyph caches fill on the first frames
        QPainter painter(&image);
        window.render(&painter);
    }
    const int frames =
        qEnvironmentVariableIsSet("OV_BENCH_FRAMES") ? qEnvironmentVariableIntValue("OV_BENCH_FRAMES") : kFrames;
    for (int i = 0; i < frames; ++i) {
        // Alternate sharp and flat so that every frame has something new to show.
        h.play(i % 2 ? 446.0 : 436.0, 0.05);
        h.scheduler.advance(0.05);
        timer.start();
        QPainter painter(&image);
        window.render(&painter);
        painter.end();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        times.push_back(ms);
    }
    const double mean = total / std::max(1, frames);
    // The slowest frame also carries whatever else the machine did meanwhile; the 95th percentile shows the page.
    std::sort(times.begin(), times.end());
    const double p95 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
    std::printf(
        "tuner page frame at 1024x768: mean %.2f ms, 95th percentile %.2f ms, slowest %.2f ms (target <= %.1f "
        "ms)\n",
        mean, p95, worst, kBudgetMs);
    return mean <= kBudgetMs ? 0 : 1;
}
