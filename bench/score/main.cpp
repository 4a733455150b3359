// A 2,000-note exercise: a scale pattern in eighths, triplets and sixteenths with chromatic turns, 10 passes by the
// circle of fifths. Measures its engraving for a 1024-point view (target: under 200 ms), its PDF at the default page
// settings (under 1 s), and the paint of one 1024 x 768 screenful while it scrolls (under 16.7 ms for 60 frames a
// second). Prints the medians (the paint's 95th percentile); exits 1 when a target is missed.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "model/ScoreConversion.h"
#include "model/ScoreEngraving.h"
#include "ui/score/MusicScoreView.h"
#include "ui/score/NotationFont.h"
#include "ui/score/ScorePdf.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class F>
double median(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        t.push_back(ms(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

ov::ScoreSource exercise(int notesPerPass) {
    ov::ScoreSource s;
    s.sequence.pos_mode = 1;
    s.sequence.auto_trans_mode = 3;
    s.sequence.auto_trans_value = 1;
    static constexpr int pattern[] = {0, 2, 4, 5, 7, 6, 5, 4, 2, 1, 0, 2, 4, 7, 9, 11, 12, 11, 9, 8, 7, 5, 4, 2};
    double beat = 0;
    for (int i = 0; i < notesPerPass; ++i) {
        const int kind = (i / 12) % 3;  // eighths, triplets, sixteenths
        const double len = kind == 0 ? 0.5 : kind == 1 ? 1.0 / 3 : 0.25;
        QuilAudio::DroneNote n;
        n.note = float(60 + pattern[i % 24] + 12 * ((i / 24) % 2));
        n.lenBeat = len;
        s.sequence.events.emplace(QuilAudio::DroneNotePos{0, beat}, n);
        beat += len;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto* font = ov::ui::NotationFont::shared();
    if (!font) return 1;
    const auto source = exercise(200);
    ov::MusicXMLConversionOptions options;
    options.repeats = 10;
    options.title = "Two thousand notes";
    const ov::score::ScoreSettings settings;
    int notes = 0;
    for (const auto& m : ov::MusicXMLConversion::convertToScore(source, options).measures)
        notes += int(m.notes.size());

    std::optional<ov::score::EngravedScore> screen;
    const double engraveMs = median(15, [&] {
        screen =
            ov::score::engraveForScreen(ov::MusicXMLConversion::convertToScore(source, options), settings, 1024, 768)
                .score;
    });
    QTemporaryDir dir;
    const auto pdfPath = std::filesystem::path(dir.path().toStdString()) / "bench.pdf";
    std::size_t pages = 0;
    const double pdfMs = median(7, [&] {
        const auto engraved =
            ov::score::engraveForPages(ov::MusicXMLConversion::convertToScore(source, options), settings, "Made with");
        pages = engraved.score->pages.size();
        ov::ui::writeScorePdf(*engraved.score, pdfPath, "bench", settings.exportStaffSize, *font);
    });
    // Screenfuls down the page as the view shows them while it scrolls (each system drawn once, then copied).
    ov::ui::MusicScoreView view;
    view.showEngraved(std::make_shared<const ov::score::EngravedScore>(*screen), 100.0, settings.screenStaffSize);
    QImage frame(1024, 768, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paint;
    for (int top = 0; top + 768 < view.height(); top += 37) {
        const auto start = Clock::now();
        view.render(&frame, QPoint(), QRegion(0, top, 1024, 768));
        paint.push_back(ms(Clock::now() - start));
    }
    std::sort(paint.begin(), paint.end());
    const double paint95 = paint.empty() ? 0 : paint[paint.size() * 95 / 100];
    std::printf("notes written: %d, systems on screen: %zu, PDF pages: %zu\n", notes, screen->systems.size(), pages);
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    std::printf("engrave for the screen: %.1f ms (target < 200 ms) %s\n", engraveMs, verdict(engraveMs < 200));
    std::printf("engrave and write the PDF: %.1f ms (target < 1000 ms) %s\n", pdfMs, verdict(pdfMs < 1000));
    std::printf("paint a 1024 x 768 screenful: %.2f ms at the 95th percentile of %zu (target < 16.7 ms) %s\n", paint95,
                paint.size(), verdict(paint95 < 16.7));
    return engraveMs < 200 && pdfMs < 1000 && paint95 < 16.7 ? 0 : 1;
}
