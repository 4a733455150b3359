// Paints each time plot as the analysis page shows it, filled with a sung note and its history, and prints the
// 95th percentile of a frame's cost beside the target.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "app/media/PlotFeed.h"
#include "app/transport/PlotTransport.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/plot/LiveWaveView.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/kit/Theme.h"

using namespace ov;
using namespace ov::ui;

namespace {

constexpr double kTargetMs = 4.0;
constexpr int kFrames = 300;
constexpr double kRate = 48000.0;

/// Every frame a new snapshot, as the detector's would be.
struct Source final : PlotSource {
    std::shared_ptr<PlotSnapshot> data = std::make_shared<PlotSnapshot>();
    std::shared_ptr<const PlotSnapshot> snapshot() override { return data; }
};

/// A history that stays frozen and never plays.
struct Transport final : PlotTransport {
    bool frozen = false;
    bool isHistoryFrozen() const override { return frozen; }
    void setHistoryFrozen(bool f) override { frozen = f; }
    bool isAudioHistory() const override { return frozen; }
    void setAudioHistoryMode(bool) override {}
    bool showsRecording() const override { return false; }
    std::optional<std::filesystem::path> loadedFile() const override { return std::nullopt; }
    bool cachedPeaksFresh() const override { return false; }
    bool cachedPitchFresh() const override { return false; }
    bool isPlayingAudio() const override { return false; }
    void startPlaying() override {}
    void stopPlaying() override {}
    double position(bool) const override { return 3.0; }
    void locate(double) override {}
    double loopStart() const override { return 2.0; }
    double loopEnd() const override { return 6.0; }
    void setLoop(double, double) override {}
    bool looping() const override { return true; }
    double duration() const override { return 40.0; }
};

PeakSeries ring(int capacity, int spp, double start, double end) {
    PeakSeries r;
    r.capacity = capacity;
    r.samplesPerPeak = spp;
    r.sampleRate = kRate;
    // Peaks on a fixed grid of their own length, as a ring keeps them: each peak keeps its time and level from
    // one frame to the next, and the newest frame adds a few.
    const int count = std::min(capacity, static_cast<int>((end - start) * kRate / spp));
    const double newest = std::floor(end / r.secondsPerPeak());
    for (int k = 0; k < count; ++k) {
        const double t = (newest - (count - k)) * r.secondsPerPeak();
        r.times.push_back(t);
        r.values.push_back(static_cast<float>(0.3 + 0.2 * std::sin(t * 1.7)));
    }
    r.filling = false;
    return r;
}

/// A singer: phrases of notes a few seconds long with vibrato, breaths between them, and clicks at 96 a minute.
void fill(PlotSnapshot& d, double now) {
    d.live = ring(2048, 768, now - 40, now);
    d.history = ring(8192, 256, now - 44, now);
    d.pitch.steps.clear();
    const double hop = 1024 / kRate;
    for (double t = std::ceil((now - 45) / hop) * hop; t < now; t += hop) {
        const int phrase = static_cast<int>(t / 2.5);
        const bool breath = std::fmod(t, 2.5) > 2.2;
        const float note = breath ? 0.0f
                                  : 62.0f + static_cast<float>((phrase * 5) % 12) +
                                        0.3f * static_cast<float>(std::sin(2 * M_PI * 5.5 * t));
        d.pitch.steps.push_back({note, 2.0f + (phrase % 5), 0.4f, 0.0f, t});
    }
    d.beats.clear();
    for (double t = std::ceil((now - 44) / 0.625) * 0.625; t < now; t += 0.625)
        d.beats.push_back({t, static_cast<int>(t / 2.5), static_cast<int>(std::fmod(t, 2.5) / 0.625), 96.0, 1.0});
    d.hasMetronome = true;
    d.tuner.slowNoteStats.weight = 5;
    d.tuner.slowNoteStats.mean = 69.1;
}

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(0.95 * (v.size() - 1))];
}

/// This thread's processor time in milliseconds: unlike the time on the clock, it leaves out the spells in which
/// other work on a busy machine held the processor.
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

struct Cost {
    double wall = 0, cpu = 0;  ///< 95th percentiles, ms
};

/// Cost of a frame: the update, then the paint into the window's backing picture. The last frame is saved as
/// `shot` when that is given, so that two builds' pictures can be compared.
Cost measure(QWidget& w, const std::function<void()>& update, Source& source, ManualClock& clock, const QString& shot,
             bool still) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms, cpu;
    for (int i = 0; i < kFrames; ++i) {
        clock.advance(0.05);
        if (!still) {
            fill(*source.data, clock.now());
            ++source.data->revision;
        }
        QElapsedTimer t;
        t.start();
        const double c0 = threadMs();
        update();
        QPainter p(&image);
        w.render(&p);
        p.end();
        cpu.push_back(threadMs() - c0);
        ms.push_back(t.nsecsElapsed() * 1e-6);
    }
    if (!shot.isEmpty()) image.save(shot);
    return {percentile95(ms), percentile95(cpu)};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::install(app);
    QString shots, only;
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        // Every frame painted whole, as if a setting had changed: the kept pictures' cost and look without them.
        if (QString(argv[i]) == "--whole") whole = true;
        if (i + 1 >= argc) continue;
        if (QString(argv[i]) == "--shots") shots = argv[i + 1];  // a folder for each plot's last frame
        if (QString(argv[i]) == "--only") only = argv[i + 1];    // one plot, for a profiler
    }
    OVConfig config;
    config.plot_wave_staff.set(true);
    QuilAudio::QuilUtility names;
    ManualClock clock(1000.0);
    Source source;
    Transport transport;
    fill(*source.data, clock.now());

    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> update;
        bool still = false;  ///< the data stays as it was when the plot was made
    };
    int dragStep = 1;
    std::vector<std::unique_ptr<TimeAxis>> axes;
    auto staff = [&](StaffPitchPlot::PitchMode mode, bool frozen) {
        axes.push_back(std::make_unique<TimeAxis>());
        auto* plot = new StaffPitchPlot(source, transport, *axes.back(), config, names, clock);
        plot->setPitchMode(mode);
        plot->resize(1024, 768);
        plot->updateData();
        if (frozen) plot->setFrozen(true);
        return plot;
    };
    const Case cases[] = {
        {"pitch", [&] { return staff(StaffPitchPlot::PitchMode::Trace, false); },
         [&](QWidget* w) {
             if (whole) static_cast<StaffPitchPlot*>(w)->dropKeptPicture();
             static_cast<StaffPitchPlot*>(w)->updateData();
         }},
        // Frozen, the history holds still while the view is dragged back and forth a few pixels a frame.
        {"pitch-frozen", [&] { return staff(StaffPitchPlot::PitchMode::Trace, true); },
         [&](QWidget* w) {
             auto* plot = static_cast<StaffPitchPlot*>(w);
             TimeAxis& axis = *axes.back();
             const PlotWindow& window = plot->window();
             const double step = 3.0 / std::max(window.pixPerBin, 1e-3f);
             if (axis.startBin() - dragStep * step < 0 || axis.startBin() - dragStep * step > window.lastStartBin())
                 dragStep = -dragStep;
             axis.setStartBin(axis.startBin() - dragStep * step);
             if (whole) plot->dropKeptPicture();
             plot->updateData();
         },
         true},
        {"staff", [&] { return staff(StaffPitchPlot::PitchMode::Staff, false); },
         [&](QWidget* w) {
             if (whole) static_cast<StaffPitchPlot*>(w)->dropKeptPicture();
             static_cast<StaffPitchPlot*>(w)->updateData();
         }},
        {"live-wave",
         [&] {
             auto* v = new LiveWaveView(source, transport, config, names);
             v->resize(1024, 768);
             return v;
         },
         [&](QWidget* w) {
             if (whole) static_cast<LiveWaveView*>(w)->dropKeptPicture();
             static_cast<LiveWaveView*>(w)->updateData();
         }},
    };
    bool ok = true;
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != c.name) continue;
        std::unique_ptr<QWidget> w(c.make());
        transport.frozen = false;
        const QString shot = shots.isEmpty() ? QString() : QString("%1/%2.png").arg(shots, c.name);
        const Cost cost = measure(
            *w, [&] { c.update(w.get()); }, source, clock, shot, c.still);
        const bool within = cost.wall <= kTargetMs;
        ok = ok && within;
        std::printf("%-13s %6.3f ms a frame at 1024 x 768, 95th percentile, processor %.3f ms (target <= %.1f ms) %s\n",
                    c.name, cost.wall, cost.cpu, kTargetMs, within ? "met" : "missed");
    }
    return ok ? 0 : 1;
}
