// Paints the analysis page's spectrum and harmonic partials plots at 1024 x 768 from what a real detector hears of
// a sawtooth (fake sound device, the tone gliding a little so that every frame differs), one detector step before
// each frame, and prints the mean, the 95th percentile and the slowest frame against the budget. Then runs the
// page itself for a while with each plot shown and prints the share of one core its ticks and paints take (the
// detector's own analysis is the engine's, not the page's, and is left out).

#include "app/TunerAppDelegate.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/plots/AnalysisFrame.h"
#include "ui/analysis/plots/PartialsPlot.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/PageContext.h"
#include "ui/common/Screens.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 5;
constexpr double kBudgetMs = 4.0;
constexpr double kCoreShareBudget = 0.15;
constexpr double kTick = 0.05;

class NoScreens : public ov::ui::Screens {
public:
    void showPage(ov::MainPage) override {}
    void dismissTop() override {}
};

/// A sawtooth into the microphone, gliding between 430 and 450 Hz.
void playSaw(ov::test::AppHarness& h, double seconds, int step) {
    h.playSaw(440.0 + 10.0 * std::sin(step * 0.1), seconds, 480);
}

bool report(const char* what, std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    const double mean = times.empty() ? 0.0 : total / double(times.size());
    const double p95 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 95 / 100)];
    std::printf("%s at 1024x768: mean %.2f ms, 95th percentile %.2f ms, slowest %.2f ms (target <= %.1f ms) %s\n", what,
                mean, p95, times.empty() ? 0.0 : times.back(), kBudgetMs, p95 <= kBudgetMs ? "met" : "missed");
    return p95 <= kBudgetMs;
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

    // The plots alone, each a whole frame into an image of the window's size.
    ov::ui::AnalysisFrame frame;
    ov::ui::SpectrumPlot spectrum;
    ov::ui::PartialsPlot partials;
    for (ov::ui::PlotSurface* plot :
         {static_cast<ov::ui::PlotSurface*>(&spectrum), static_cast<ov::ui::PlotSurface*>(&partials)})
        plot->resize(1024, 768);
    spectrum.setFrame(&frame);
    spectrum.setFrequencyRange(25.0, h.app->mainTuner().maxFrequency());
    partials.setFrame(&frame);
    playSaw(h, 1.0, 0);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    bool met = true;
    for (ov::ui::PlotSurface* plot :
         {static_cast<ov::ui::PlotSurface*>(&spectrum), static_cast<ov::ui::PlotSurface*>(&partials)}) {
        std::vector<double> times;
        QElapsedTimer timer;
        for (int i = 0; i < kWarmUpFrames + frames; ++i) {
            playSaw(h, kTick, i);
            ov::ui::readAnalysisFrame(h.app->mainTuner(), 0, frame);
            plot->updateData();
            timer.start();
            QPainter painter(&image);
            plot->paintFrame(painter);
            painter.end();
            if (i >= kWarmUpFrames) times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        met = report(plot == &spectrum ? "spectrum frame" : "partials frame", times) && met;
    }

    // The page: its ticks and the paints they ask for, with the detector's steps outside the clock.
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    auto* page = new ov::ui::AnalysisPage(ov::ui::PageContext{*h.app, screens}, ov::ui::makeAnalysisServices(*h.app),
                                          {}, &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    for (ov::PlotType type : {ov::PlotType::Spectrum, ov::PlotType::Partials, ov::PlotType::Intervals}) {
        page->setActivePlotType(type);
        double busy = 0;
        QElapsedTimer timer;
        for (int i = 0; i < kWarmUpFrames + frames; ++i) {
            playSaw(h, kTick, i);
            timer.start();
            h.scheduler.advance(kTick);  // the page's tick
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();  // and the paints it asked for
            if (i >= kWarmUpFrames) busy += double(timer.nsecsElapsed()) / 1e9;
        }
        const double share = busy / (frames * kTick);
        std::printf("analysis page with %s shown: %.1f %% of one core while a tone plays (target <= %.0f %%) %s\n",
                    qPrintable(ov::ui::plotTitle(type)), 100.0 * share, 100.0 * kCoreShareBudget,
                    share <= kCoreShareBudget ? "met" : "missed");
        met = share <= kCoreShareBudget && met;
    }
    return met ? 0 : 1;
}
