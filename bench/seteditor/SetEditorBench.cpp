// Opens the side-by-side set-list editor of a real application on a set list of 200 presets at 1024 x 768 and
// prints the time to a first painted frame against 100 ms; then scrolls the set list by steps of 40 pixels,
// painting the window each time, and prints the mean, the 99th percentile and the slowest frame against 8 ms.

#include "../common/ScrollFrames.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Form.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/SetListEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kPresets = 200;
constexpr int kFrames = 400;
constexpr double kOpenBudgetMs = 100.0;
constexpr double kFrameBudgetMs = 8.0;
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);
    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    ov::OVConfig& config = h.globals.config;
    config.insertMetroGroup(1).name = "Evening";
    ov::MetroPreset p;
    p.usetempo = true;
    p.tempoMap.front().tempo = 96;
    for (int i = 0; i < kPresets; ++i) {
        p.name = "Song " + std::to_string(i + 1);
        p.meterMap.front().barcount = 8 + i % 9;
        h.app->groups().insertPreset(1, i, p);
    }
    QWidget window;
    window.resize(1024, 768);
    window.show();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);

    QElapsedTimer open;
    open.start();
    auto* editor = new ov::ui::SetListSplitEditor(ov::ui::metronomeContext(*h.app), nullptr, 1, &window);
    editor->setGeometry(window.rect());
    editor->show();
    QCoreApplication::processEvents();
    {
        QPainter painter(&image);
        window.render(&painter);
    }
    const double openMs = double(open.nsecsElapsed()) / 1e6;
    std::printf("open on %d presets: %.1f ms (target <= %.0f ms) %s\n", kPresets, openMs, kOpenBudgetMs,
                openMs <= kOpenBudgetMs ? "met" : "missed");

    ov::ui::Form* form = editor->setList()->form();
    QScrollBar* bar = form->verticalScrollBar();
    const ov::bench::FrameTimes f = ov::bench::scrollFrames(*bar, window, image, kFrames);
    std::printf("scroll (range %d px): mean %.2f ms, 99th percentile %.2f ms, slowest %.2f ms (target <= %.0f ms) %s\n",
                bar->maximum(), f.mean, f.p99, f.slowest, kFrameBudgetMs, f.p99 <= kFrameBudgetMs ? "met" : "missed");
    return openMs <= kOpenBudgetMs && f.p99 <= kFrameBudgetMs ? 0 : 1;
}
