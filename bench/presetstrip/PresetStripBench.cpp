// Plays a set list of five presets in turn on the metronome page of a real application (fake sound device) at
// 1024 x 768, 60 frames a second, and measures what the preset strip adds to each frame: following the heard
// preset and its progress, and painting itself (every frame, the worst case: the strip paints only when its
// progress moved). Prints the mean and the 95th percentile per frame, and the share of one core at 60 frames a
// second against the budget of 3 %.

#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePage.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kFrames = 1200;  // 20 seconds
constexpr double kBudgetPct = 3.0;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);

    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    QWidget window;
    window.resize(1024, 768);
    auto* pages =
        new ov::ui::MetronomePages(ov::ui::metronomePageContext(*h.app), ov::ui::MetronomePage::Role::Tab, &window);
    pages->setGeometry(window.rect());
    window.show();
    pages->chooseVariant();
    ov::ui::MetronomePage* page = pages->current();
    ov::ui::PresetStrip* strip = page->presetStrip();

    ov::MetronomePresetGroup list;
    list.name = "Recital";
    for (double bpm : {120.0, 150.0, 100.0, 160.0, 96.0}) {
        ov::MetroPreset p(203, 104);
        p.name = "Preset";
        p.usetempo = true;
        p.tempoMap.front().tempo = bpm;
        p.meterMap.front().barcount = 2;
        p.updateTotals();
        list.addPreset(p);
    }
    list.loop_presets = true;
    const int at = h.app->groups().insertGroup(0, list);
    h.app->setCurrentMetronomeGroup(at);
    h.app->setMetronomeSequenceActive(true);
    h.app->setMetronomeEnabled(true);
    page->updateState();

    const int frames =
        qEnvironmentVariableIsSet("OV_BENCH_FRAMES") ? qEnvironmentVariableIntValue("OV_BENCH_FRAMES") : kFrames;
    constexpr int kFrameSamples = ov::test::AppHarness::kRate / 60;
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        h.device.step(kFrameSamples);
        h.clock.advance(1.0 / 60.0);
        h.scheduler.advance(1.0 / 60.0);
        page->updateBeatDisplay(h.clock.now());
        QCoreApplication::processEvents();
        const QuilAudio::MetronomeDisplayState d = h.app->engine().metronome().displayState();
        const double began = threadSeconds();
        strip->tick(d, h.clock.now());
        strip->repaint();
        times.push_back((threadSeconds() - began) * 1e3);
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    const double mean = total / double(times.size());
    const double p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    const double pct = mean * 60.0 / 10.0;  // ms per frame × 60 frames a second, as a share of 1000 ms
    std::printf(
        "preset strip on the metronome page at 1024x768, 60 frames a second: mean %.3f ms, 95th percentile "
        "%.3f ms a frame, %.2f %% of a core (target < %.1f %%) %s\n",
        mean, p95, pct, kBudgetPct, pct < kBudgetPct ? "met" : "missed");
    return pct < kBudgetPct ? 0 : 1;
}
