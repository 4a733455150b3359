// Paints the tuner page of a real application (fake sound device, a 442 Hz tone coming in) into an image at
// 1024 x 768, one poll step before each frame, and prints the mean and the slowest frame against the budget.

#include "support/app/AppHarness.h"
#include "ui/common/PageContext.h"
#include "ui/common/Screens.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/tuner/TunerViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFrames = 300;
constexpr double kBudgetMs = 5.0;

class NoScreens : public ov::ui::Screens {
public:
    void showPage(ov::MainPage) override {}
    void dismissTop() override {}
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);

    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    auto* page = new ov::ui::TunerViewController(ov::ui::PageContext{*h.app, screens}, {}, &window);
    page->setGeometry(window.rect());
    window.show();
    for (int i = 0; i < 40; ++i) {
        h.play(442.0, 0.05);
        h.scheduler.advance(0.05);
    }

    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatio());
    double total = 0, worst = 0;
    QElapsedTimer timer;
    for (int i = 0; i < kFrames; ++i) {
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
    }
    const double mean = total / kFrames;
    std::printf("tuner page frame at 1024x768: mean %.2f ms, slowest %.2f ms (target <= %.1f ms)\n", mean, worst,
                kBudgetMs);
    return mean <= kBudgetMs ? 0 : 1;
}
