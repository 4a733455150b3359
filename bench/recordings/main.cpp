// Lists a folder of 2,000 takes in the recordings browser of a running application, from the request to the
// painted list, scrolls the waveform view across a one-hour take frame by frame, and opens a one-hour take in the
// editor once its caches exist, to its waveform drawn; prints each figure beside its target. Everything lives in
// a temporary folder.

#include "app/AppEnvironment.h"
#include "app/AppGlobals.h"
#include "app/TunerAppDelegate.h"
#include "app/media/PeakCacheControl.h"
#include "app/media/PlotFeed.h"
#include "app/media/RecordingsStore.h"
#include "app/media/TakeTransfers.h"
#include "app/media/TakeTrimmer.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "base/Clock.h"
#include "base/FakeAudioDevice.h"
#include "media/WaveformPeakGenWrap.h"
#include "platform/QtScheduler.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Theme.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"
#include "ui/media/WaveformView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTakes = 2000;
constexpr double kListTargetSeconds = 0.2;
// One sixtieth of a second, about 16.7 ms. The scrolling measurement holds its slowest frame to
// this, not its median.
constexpr double kFrameTargetMs = 1000.0 / 60.0;
constexpr double kOpenTargetSeconds = 1.0;

// Writes the lowest `bytes` bytes of `v`, least significant first, the order RIFF files use
// whatever the byte order of the machine. For example 8000 (0x1F40) in 4 bytes becomes 40 1F 00
// 00.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// A take of `seconds` of 16-bit mono at 8 kHz: a header and a sparse body, as the browser reads only the header.
void writeTake(const fs::path& path, std::uint32_t seconds) {
    // 8000 samples a second of 2 bytes each make 16000 bytes a second; an hour gives 57,600,000,
    // well within 32 bits.
    const std::uint32_t bytes = seconds * 16000u;
    std::string h = "RIFF";
    // The RIFF size leaves out the tag and the size field themselves: the 44-byte header less 8,
    // plus the samples.
    put(h, 36 + bytes, 4);
    h += "WAVEfmt ";
    // In order: length of the format block, PCM, one channel, samples a second, bytes a second,
    // bytes per sample frame, bits a sample. The rates must agree with the 16000 used for `bytes`,
    // or a reader would work out another length.
    put(h, 16, 4), put(h, 1, 2), put(h, 1, 2), put(h, 8000, 4), put(h, 16000, 4), put(h, 2, 2), put(h, 16, 2);
    h += "data";
    put(h, bytes, 4);
    std::ofstream(path, std::ios::binary) << h;
    // The temporary stream above is closed at the end of its statement, so the header is on disk
    // before the file is extended. The added bytes read as zeros, which is silence.
    fs::resize_file(path, h.size() + bytes);
}

/// An hour of 8-bit peak points at 44100 Hz and 150 samples a point: a slow swell with louder notes.
void writeHourOfPeaks(const fs::path& path) {
    // 158,760,000 samples at 150 a point make 1,058,400 points, one byte each.
    const std::uint32_t frames = 3600u * 44100u / 150u;
    std::string s = "RIFF";
    // A placeholder for the RIFF size, overwritten once the whole string has been built.
    put(s, 0, 4);
    s += "WAVElevl";
    // 132 bytes lie between the start of the levl tag and the first point: 8 of tag and size, 32
    // of the fields below, 28 of stamp, 4 of rate and 60 zeros. The chunk size leaves out its own
    // first 8. A field added or removed here must change both this 132 and the one in the list
    // below.
    put(s, 132 + frames - 8, 4);
    for (std::uint32_t v : {0u, 1u, 1u, 150u, 1u, frames, 0xFFFFFFFFu, 132u})
        put(s, v, 4);
    std::string stamp = "2026:12:29:10:00:00:000";
    stamp.resize(28, '\0');
    s += stamp;
    put(s, 44100, 4);
    s += std::string(56, '\0');
    s += std::string(4, '\0');
    s.reserve(s.size() + frames);
    // The sum peaks at 40 + 179 + 29 = 248, so it fits a byte. Loud stretches are one group of 300
    // points in three, about a second each: point 10 gives 40 + 70 = 110, while point 310 stays at
    // 40.
    for (std::uint32_t i = 0; i < frames; ++i)
        s += static_cast<char>(40 + (i * 7 % 180) * ((i / 300) % 3 == 0 ? 1 : 0) + (i / 3000) % 30);
    const std::uint32_t riff = static_cast<std::uint32_t>(s.size() - 8);
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(4 + i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary) << s;
}

/// The application's folders under `root`, on a simulated sound device with a microphone and speakers.
ov::AppEnvironment environmentIn(const fs::path& root, ov::FakeAudioDevice& device, ov::QtScheduler& scheduler) {
    device.setInputDevices({{"mic", "Microphone", 1, true}});
    device.setOutputDevices({{"out", "Speakers", 2, true}});
    ov::AppEnvironment env;
    env.audioDevice = &device;
    env.scheduler = &scheduler;
    env.clock = &ov::SystemClock::instance();
    env.documents = root / "Documents";
    env.library = root / "Library";
    env.caches = root / "Caches";
    env.runtime = root / "run";
    return env;
}

// Sorts its own copy, so the caller's times keep their order. The list must not be empty; with an
// even count, such as the 600 frames, it gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool benchListing(const fs::path& root) {
    const fs::path folder = root / "Documents" / "Recordings";
    fs::create_directories(folder);
    // Lengths run from 1 to 600 seconds and then start over: take 600 lasts 600 seconds, take 601
    // lasts 1.
    for (int i = 0; i < kTakes; ++i)
        writeTake(folder / ("Take " + std::to_string(i + 1) + ".wav"), static_cast<std::uint32_t>(1 + i % 600));

    ov::FakeAudioDevice device(&ov::SystemClock::instance());
    ov::QtScheduler scheduler;
    ov::AppEnvironment env = environmentIn(root, device, scheduler);
    env.threaded = false;
    ov::AppGlobals globals;
    ov::TunerAppDelegate app(globals, env);
    app.launch();

    ov::TakeTransfers transfers(env.caches / "archives");
    ov::ui::RecordingsBrowser browser(ov::RecordingsStore(folder, env.caches), app.transport(), {}, app.recorder(),
                                      transfers);
    browser.resize(400, 600);
    browser.show();
    QImage frame(browser.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        bool done = false;
        // Connected before the refresh is asked for, so a listing that finishes within that call
        // is noticed too.
        const auto c = QObject::connect(&browser, &ov::ui::RecordingsBrowser::listed, [&] { done = true; });
        browser.refreshState();
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // The handler refers to this run's `done`, so it must be gone before the variable goes out
        // of scope and the next run connects its own.
        QObject::disconnect(c);
        QPainter p(&frame);
        browser.render(&p);
        p.end();
        times.push_back(t.nsecsElapsed() * 1e-9);
    }
    const int rows = browser.list()->rowCount(2);
    const double m = median(times);
    // Times the store's listing alone, without browser or painting, to show how much of the figure
    // above is reading. It is printed only and does not affect the result.
    std::vector<double> reads;
    const ov::RecordingsStore store(folder, env.caches);
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        const auto listing = store.list(folder, true);
        reads.push_back(t.nsecsElapsed() * 1e-9);
    }
    std::printf("reading the folder and the takes' lengths: %.3f s (median of 7)\n", median(reads));
    // The row count is part of the condition: a quick list that lacks takes counts as missed.
    std::printf("listing %d takes with their lengths, to the painted list: %.3f s, median of 7 (target < %.1f s) %s\n",
                rows, m, kListTargetSeconds, rows == kTakes && m < kListTargetSeconds ? "met" : "missed");
    app.terminate();
    return rows == kTakes && m < kListTargetSeconds;
}

bool benchScrolling(const fs::path& root) {
    const fs::path peaks = root / "hour.wav.peak";
    writeHourOfPeaks(peaks);
    ov::WaveformPeakGenWrap wrap(1);
    if (!wrap.loadCachedPeakFile(peaks, false)) {
        std::printf("scrolling: the peak file could not be loaded: missed\n");
        return false;
    }
    bool ok = true;
    for (const double zoom : {ov::ui::WaveformView::kDefaultZoom, 400.0}) {
        ov::ui::WaveformView view;
        view.resize(1024, 200);
        view.setPeakSource(&wrap);
        view.setZoomFactor(zoom);
        QElapsedTimer build;
        build.start();
        // Timed apart from the frames, so the cost of building the envelope is reported but not
        // held against the frame target.
        view.updateFixedData(false);
        const double buildMs = build.nsecsElapsed() * 1e-6;
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> frames;
        const double duration = view.durationSeconds();
        // `width / zoom` is the time in view, so the steps divide what remains beyond one
        // screenful. At 400 points a second, 1024 pixels show 2.56 s, and an hour moves by about 6
        // s a frame.
        const double step = (duration - view.width() / zoom) / 600.0;  // across the whole hour in 600 frames
        for (int i = 0; i < 600; ++i) {
            QElapsedTimer t;
            // The time covers both the move to the new offset and the painting it leads to.
            t.start();
            view.setStartOffsetTime(i * step);
            QPainter p(&image);
            view.render(&p);
            p.end();
            frames.push_back(t.nsecsElapsed() * 1e-6);
        }
        const double worst = *std::max_element(frames.begin(), frames.end());
        const double m = median(frames);
        // One slow frame is enough to miss, as it would show as a stutter; both zooms must pass.
        const bool fast = worst < kFrameTargetMs;
        ok = ok && fast;
        std::printf(
            "scrolling a %.0f-minute take at %.0f points a second (envelope of %zu groups built in %.0f ms): "
            "%.2f ms a frame (median), %.2f ms at worst (target < %.1f ms) %s\n",
            duration / 60.0, zoom, view.envelope() ? view.envelope()->levels.size() : 0, buildMs, m, worst,
            kFrameTargetMs, fast ? "met" : "missed");
    }
    return ok;
}

bool benchOpening(const fs::path& root) {
    // A tree of its own, so that neither the 2,000 takes nor their caches are in this
    // application's folders.
    const fs::path folder = root / "Opening" / "Documents" / "Recordings";
    fs::create_directories(folder);
    const fs::path take = folder / "Hour.wav";
    writeTake(take, 3600);
    ov::FakeAudioDevice device(&ov::SystemClock::instance());
    ov::QtScheduler scheduler;
    const ov::AppEnvironment env = environmentIn(root / "Opening", device, scheduler);
    ov::AppGlobals globals;
    ov::TunerAppDelegate app(globals, env);
    app.launch();
    // Handles events until `done` holds or the time is up, then asks once more, so the answer
    // reflects the state at the end. A condition that is never true turns it into a pause during
    // which events are still handled.
    auto waitUntil = [](const std::function<bool()>& done, double seconds) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < seconds * 1000.0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return done();
    };
    // The caches are built once, as the first opening of the take does.
    app.transport().setupPlayingFile(take);
    if (!waitUntil([&] { return app.peakCaches().peaksFresh() && app.peakCaches().pitchFresh(); }, 240.0)) {
        std::printf("opening: the hour's peaks and pitch were not built: missed\n");
        return false;
    }
    app.transport().cleanupLoadedFile();
    // Lets events left over from unloading run before the first timed opening.
    waitUntil([] { return false; }, 0.5);

    ov::TakeTrimmer trimmer(ov::RecordingsStore(folder, env.caches), app.transport());
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        // With the take's pitch on its staff plot, as the program shows it.
        auto pitchPlot = [&app](ov::ui::TimeAxis& axis, QWidget* parent) {
            return new ov::ui::StaffPitchPlot(app.plotFeed(), app.plotTransport(), axis, app.globals().config,
                                              app.theory(), *app.environment().clock, parent);
        };
        // A new editor for each run, so no waveform from the run before can pass for a drawn one.
        ov::ui::TakeEditor editor(app.transport(), app.peakCaches(), app.peakCaches().wrap(), globals.config, trimmer,
                                  {}, pitchPlot);
        editor.resize(460, 520);
        editor.show();
        // Handles the events of showing the empty editor, which keeps them out of the measured
        // time.
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        bool drawn = false;
        QObject::connect(editor.waveform(), &ov::ui::WaveformView::envelopeInstalled, [&] { drawn = true; });
        // With the editor as receiver, the connection ends when the editor is destroyed at the end
        // of the run.
        QObject::connect(&app, &ov::TunerAppDelegate::transportStateChanged, &editor, &ov::ui::TakeEditor::refresh);
        app.transport().setupPlayingFile(take);
        editor.refresh();
        // Waits for the signal and for an envelope actually held by the view, for at most 10
        // seconds.
        waitUntil([&] { return drawn && editor.waveform()->envelope(); }, 10.0);
        // A run whose signal never came is entered as 1e9 seconds, so the worst time is sure to
        // miss the target.
        times.push_back(drawn ? t.nsecsElapsed() * 1e-9 : 1e9);
        // Unloads the take, so the next run opens it afresh, and handles what follows outside the
        // timing.
        app.transport().cleanupLoadedFile();
        waitUntil([] { return false; }, 0.3);
    }
    const double m = median(times), worst = *std::max_element(times.begin(), times.end());
    std::printf(
        "opening a one-hour take whose caches exist, to its waveform: %.3f s (median of 5), %.3f s at worst "
        "(target < %.1f s) %s\n",
        m, worst, kOpenTargetSeconds, worst < kOpenTargetSeconds ? "met" : "missed");
    app.terminate();
    return worst < kOpenTargetSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ov::ui::Theme::install(app);
    // The folder and everything in it is deleted when `dir` is destroyed at the end of main.
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const fs::path root = dir.path().toStdString();
    // Each result is stored first, so a missed target does not keep the later measurements from
    // running. The exit code is 0 only when all three are met.
    const bool listing = benchListing(root);
    const bool scrolling = benchScrolling(root);
    const bool opening = benchOpening(root);
    return listing && scrolling && opening ? 0 : 1;
}
