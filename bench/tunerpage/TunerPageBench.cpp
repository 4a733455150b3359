// Paints the tuner page of a real application (fake sound device, a tone coming in, sharp and flat by turns) at
// 1024 x 768 with its target display, tone wheel and statistics bar, one poll step before each frame, two ways: the
// update the program paints after a poll (through the window's backing store, as on screen), and the whole window
// drawn into an image. Then a note held in tune until the target's celebration flies at its full rate, painted
// frame by frame at the display's rate as on screen. Prints the mean, the 95th percentile and the slowest frame of
// each against the budget, and for the celebration the processor time of all threads a frame.

#include "support/app/AppHarness.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/Screens.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/kit/Animation.h"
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
#include <ctime>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 5;
constexpr double kBudgetMs = 5.0;
/// The celebration paints at every frame: a frame of it may take a tenth of a core at the display's rate.
constexpr double kCelebrationBudgetMs = 0.1 * 1000.0 / 60.0;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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

    // A note held in tune: once it is steady the target celebrates, and after the celebration's slow start its
    // particles fly at their full rate. Each frame is a display link's tick with the sound of that frame.
    const auto* target = page->findChild<ov::ui::PitchTargetViewNew*>();
    const double frame = ov::ui::DisplayLink::kInterval;
    const auto nextFrame = [&h, frame] {
        h.play(440.0, frame);
        h.scheduler.advance(frame);
    };
    for (double t = 0; t < 16; t += frame) {
        nextFrame();
        QCoreApplication::processEvents();
    }
    const int flying = target ? target->particles().liveParticles() : 0;
    std::vector<double> celebration;
    double processor = 0;
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        timer.start();
        const double cpu = processSeconds();
        nextFrame();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (i < kWarmUpFrames) continue;
        celebration.push_back(double(timer.nsecsElapsed()) / 1e6);
        processor += processSeconds() - cpu;
    }
    const double perFrame = 1000.0 * processor / double(std::max<std::size_t>(1, celebration.size()));
    std::printf("celebration: %d particles flying; processor time %.2f ms a frame (target <= %.2f ms)\n", flying,
                perFrame, kCelebrationBudgetMs);
    report("a frame of the celebration", celebration);
    const bool celebrationMet = flying > 0 && perFrame <= kCelebrationBudgetMs;
    return updateMet && wholeMet && celebrationMet ? 0 : 1;
}
