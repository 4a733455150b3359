// Shows a 2,000-note exercise (runs of notes, chords, rests, fermatas and key changes) in the drone-sequence view of
// a real application, in a horizontal scroll area at 1024 x 768; scrolls it by steps of 40 pixels, painting the
// window each time, and prints the mean, the 99th percentile and the slowest frame against 16.7 ms (60 frames a
// second).

#include "app/ExerciseEditing.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/exercises/DroneSequenceView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kNotes = 2000;
constexpr int kFrames = 600;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);
    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    ov::OVConfig& config = h.globals.config;

    ov::DroneSequencePreset exercise;
    QuilAudio::DroneSequence& s = exercise.sequence;
    double beat = 0;
    for (int i = 0; i < kNotes; ++i) {
        QuilAudio::DroneNote n;
        n.note = i % 17 == 16 ? -1.0f : float(48 + (i * 7) % 24);
        n.lenBeat = i % 3 == 0 ? 0.5 : 1.0;
        const auto at = s.positionFor(beat, 4.0);
        s.events.emplace(at, n);
        if (i % 5 == 0 && n.note >= 0) {  // a chord every fifth note
            n.note += 4;
            s.events.emplace(at, n);
        }
        if (i % 64 == 0) {
            QuilAudio::DroneNote f;
            f.note = float(36 + i % 12);
            f.fermata = true;
            s.addEvent(at, f, 4.0, false, false);
            s.keys[at] = {i % 12, i % 24 < 12, false, 0};
        }
        beat += n.lenBeat;
    }
    config.droneSequencePreset = exercise;

    QWidget window;
    window.resize(1024, 768);
    window.show();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    auto* area = new QScrollArea(&window);
    area->setGeometry(window.rect());
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new ov::ui::DroneSequenceView(h.app->exerciseEditing());
    view->setSources(ov::ui::DroneSequenceView::sourcesOf(config, h.app->engine(), h.app->mainTuner(), h.app->drones(),
                                                          h.app->exerciseEditing()));
    area->setWidget(view);
    area->show();
    QCoreApplication::processEvents();

    QScrollBar* bar = area->horizontalScrollBar();
    std::vector<double> frames;
    int value = 0, direction = 40;
    for (int i = 0; i < kFrames; ++i) {
        value += direction;
        if (value >= bar->maximum() || value <= 0) direction = -direction;
        QElapsedTimer t;
        t.start();
        bar->setValue(std::clamp(value, 0, bar->maximum()));
        QCoreApplication::processEvents();
        QPainter painter(&image);
        window.render(&painter);
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames)
        sum += f;
    const double p99 = frames[frames.size() * 99 / 100];
    std::printf(
        "%zu events over %d beats, scroll (range %d px): mean %.2f ms, 99th percentile %.2f ms, slowest "
        "%.2f ms (budget %.1f ms) %s\n",
        s.events.size(), view->beatCount(), bar->maximum(), sum / double(frames.size()), p99, frames.back(),
        kFrameBudgetMs, p99 <= kFrameBudgetMs ? "ok" : "OVER");
    return 0;
}
