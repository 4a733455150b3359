// Shows a 2,000-note exercise (runs of notes, chords, rests, fermatas and key changes) in the drone-sequence view of
// a real application, in a horizontal scroll area as wide as a 1024 x 768 window and as high as the editor gives
// its timeline (360 pixels); scrolls it by steps of 40 pixels, painting the whole window each time (a worst case:
// on screen a scroll repaints only the strip it uncovers), and prints the mean, the 99th percentile and the slowest
// frame against 16.7 ms (60 frames a second).
//
// With `--shots FOLDER` it writes instead pictures of the view with its note-length palette, on a short exercise
// with a chord, rests, fermatas, key changes and a selection, at 1024 x 768, 768 x 1024, 390 x 844 and 844 x 390.

#include "../common/ScrollFrames.h"
#include "app/ExerciseEditing.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/exercises/DroneSequenceView.h"
#include "ui/exercises/NoteLengthPalette.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kNotes = 2000;
constexpr int kFrames = 600;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kTimelineHeight = 360;

/// A short exercise in C: a scale run, a chord, a rest, two fermatas under it and a key change to G.
ov::DroneSequencePreset shortExercise() {
    ov::DroneSequencePreset e;
    QuilAudio::DroneSequence& s = e.sequence;
    double beat = 0;
    auto add = [&](float note, double length, bool advance = true) {
        QuilAudio::DroneNote n;
        n.note = note;
        n.lenBeat = length;
        s.events.emplace(s.positionFor(beat, 4.0), n);
        if (advance) beat += length;
    };
    for (float n : {60.0f, 62.0f, 64.0f, 65.0f})
        add(n, 1);
    add(67, 0.5), add(69, 0.5), add(71, 0.5), add(72, 0.5);
    add(55, 2, false), add(59, 2, false), add(62, 2);  // a G major chord
    add(-1, 1);
    add(66, 1), add(67, 2);
    for (double at : {0.0, 8.0}) {
        QuilAudio::DroneNote f;
        f.note = at == 0 ? 48 : 43;
        f.fermata = true;
        s.addEvent(s.positionFor(at, 4.0), f, 4.0, false, false);
    }
    s.keys[{0, 0.0}] = {60, false, false, 0};
    s.keys[s.positionFor(8.0, 4.0)] = {67, true, false, 0};
    return e;
}

int shoot(ov::test::AppHarness& h, const QString& folder) {
    h.globals.config.droneSequencePreset = shortExercise();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ov::ui::DroneSequenceView(h.app->exerciseEditing());
    view->setSources(ov::ui::DroneSequenceView::sourcesOf(h.globals.config, h.app->engine(), h.app->mainTuner(),
                                                          h.app->drones(), h.app->exerciseEditing()));
    auto* palette = new ov::ui::NoteLengthPalette(*view);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(view);
    layout->addWidget(palette);
    layout->addWidget(area, 1);
    window.show();
    int failures = 0;
    for (auto [w, hgt] : {std::pair{1024, 768}, {768, 1024}, {390, 844}, {844, 390}}) {
        window.resize(w, hgt);
        QCoreApplication::processEvents();
        view->tapAt({view->xForBeat(5.2), 100.0});  // selects the eighth at beat 5
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("%1/sequence-view-%2x%3.png").arg(folder).arg(w).arg(hgt);
        if (!window.grab().save(file)) ++failures;
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    ov::ui::Theme::install(qapp);
    ov::test::AppHarness h;
    h.launch();
    ov::ui::ScopedUiScheduler scope(h.scheduler);
    ov::OVConfig& config = h.globals.config;
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--shots"))
        return shoot(h, QString::fromLocal8Bit(argv[2]));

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
    area->setGeometry(0, 0, window.width(), kTimelineHeight);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new ov::ui::DroneSequenceView(h.app->exerciseEditing());
    view->setSources(ov::ui::DroneSequenceView::sourcesOf(config, h.app->engine(), h.app->mainTuner(), h.app->drones(),
                                                          h.app->exerciseEditing()));
    area->setWidget(view);
    area->show();
    QCoreApplication::processEvents();

    QScrollBar* bar = area->horizontalScrollBar();
    const ov::bench::FrameTimes f = ov::bench::scrollFrames(*bar, window, image, kFrames);
    std::printf(
        "%zu events over %d beats, scroll (range %d px): mean %.2f ms, 99th percentile %.2f ms, slowest "
        "%.2f ms (target <= %.1f ms) %s\n",
        s.events.size(), view->beatCount(), bar->maximum(), f.mean, f.p99, f.slowest, kFrameBudgetMs,
        f.p99 <= kFrameBudgetMs ? "met" : "missed");
    return f.p99 <= kFrameBudgetMs ? 0 : 1;
}
