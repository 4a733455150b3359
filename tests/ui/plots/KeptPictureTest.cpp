// The scrolling time plots keep a picture of what they drew and paint only what changed: each frame must equal a
// fresh paint of the same window, whatever the data did.

#include <QImage>

#include <cmath>
#include <memory>

#include "ui/common/plot/LiveWaveView.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"

#include "PlotFixture.h"

using namespace plots;

namespace {

constexpr double kRate = 48000.0;
constexpr int kLiveSpp = 768;
constexpr double kHop = 1024 / kRate;  // seconds between pitch steps

/// A singer at host time `t`: notes of 1.2 s with a vibrato, some sharp, some flat, now and then one held dead
/// steady (a reading repeated exactly), a breath after each.
float sung(double t) {
    const int note = static_cast<int>(std::floor(t / 1.5));
    if (std::fmod(t, 1.5) > 1.2) return 0.0f;
    if (note % 4 == 3) return 69.08f;
    const float detune = (note % 3 - 1) * 0.12f;
    return 60.0f + static_cast<float>((note * 7) % 12) + detune +
           0.25f * static_cast<float>(std::sin(2 * M_PI * 5 * t));
}

/// The live ring as it stands at `now`: peaks on their own grid, each keeping its level, `held` of them at most.
/// With `jitter` each is stamped up to 4 ms off a grid that lies half a peak off time 0, as a sound card's
/// buffers stamp them.
ov::PeakSeries liveRing(double now, int capacity, bool jitter = false, int samplesPerPeak = kLiveSpp) {
    const double spp = samplesPerPeak / kRate;
    const auto newest = static_cast<long long>(std::floor(now / spp));
    const long long oldest = std::max(newest - capacity + 1, static_cast<long long>(std::ceil(100.0 / spp)));
    ov::PeakSeries r;
    r.capacity = capacity;
    r.samplesPerPeak = samplesPerPeak;
    r.sampleRate = kRate;
    r.filling = newest - oldest + 1 < capacity;
    for (long long k = oldest; k <= newest; ++k) {
        const double t = static_cast<double>(k) * spp;
        r.times.push_back(jitter ? t + 0.5 * spp + 0.004 * std::sin(static_cast<double>(k) * 1.3) : t);
        r.values.push_back(std::fmod(t, 1.5) > 1.2 ? 0.02f : static_cast<float>(0.4 + 0.3 * std::sin(t * 2.1)));
    }
    return r;
}

/// The pitch track as far as the detector has analysed: it runs `lag` seconds behind the peaks, so the newest
/// peaks get their pitch a frame or two after they are drawn.
ov::PitchSeries pitchTrack(double from, double analysedTo) {
    ov::PitchSeries s;
    for (double t = std::ceil(from / kHop) * kHop; t <= analysedTo; t += kHop)
        s.steps.push_back({sung(t - kHop / 2), 3.0f, 0.5f, 0.0f, t});
    return s;
}

/// The columns where two pictures differ, as "from-to" runs.
std::string differingColumns(const QImage& a, const QImage& b) {
    std::string out;
    int start = -1;
    for (int x = 0; x <= a.width(); ++x) {
        bool differs = false;
        for (int y = 0; x < a.width() && y < a.height() && !differs; ++y)
            differs = a.pixel(x, y) != b.pixel(x, y);
        if (differs && start < 0) start = x;
        if (!differs && start >= 0) {
            out += std::to_string(start) + "-" + std::to_string(x - 1) + " ";
            start = -1;
        }
    }
    return out;
}

int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += p[x] != q[x];
    }
    return n;
}

template <class View>
QImage paint(View& view) {
    view.updateData();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

TEST(KeptPicture, TheLiveWaveViewScrolledFrameByFrameEqualsAFreshPaintOfEachWindow) {
    ov::OVConfig config;
    QuilAudio::QuilUtility names;
    FakeSource source;
    FakeTransport transport;
    ov::ui::LiveWaveView view(source, transport, config, names);
    view.resize(900, 500);
    double repainted = 0;
    // From an empty ring, through its filling (the trace moving left by fractions of a point) to a full one.
    double now = 100.0;
    for (int frame = 0; frame < 90; ++frame, now += frame < 30 ? 0.4 : 0.05) {
        auto data = std::make_shared<ov::PlotSnapshot>();
        data->revision = static_cast<std::uint64_t>(frame) + 1;
        data->live = liveRing(now, 512);
        data->pitch = pitchTrack(now - 12, now - 0.03);
        data->tuner.slowNoteStats.weight = 5;
        data->tuner.slowNoteStats.mean = sung(now - 0.03);
        if (frame == 60) {
            // A late analysis frame fills a stretch well inside the window that had no pitch.
            for (auto& step : data->pitch.steps)
                if (step.time > now - 2.6 && step.time < now - 2.2 && step.pitch == 0.0f) step.pitch = 64.2f;
        }
        if (frame == 75) view.resize(700, 420);
        source.data = data;
        const QImage kept = paint(view);
        ov::ui::LiveWaveView fresh(source, transport, config, names);
        fresh.resize(view.size());
        ASSERT_EQ(differing(kept, paint(fresh)), 0) << "frame " << frame;
        repainted += view.repaintedShare();
        if (frame == 75) {
            EXPECT_EQ(view.repaintedShare(), 1.0);
        }
    }
    // The frames are really drawn from the kept picture: what each adds, not the whole width.
    EXPECT_LT(repainted / 90, 1.0 / 3);
}

/// The snapshot of a live input at `now`: the live and the long ring, the pitch track analysed a little behind.
std::shared_ptr<ov::PlotSnapshot> liveInput(double now, std::uint64_t revision) {
    auto data = std::make_shared<ov::PlotSnapshot>();
    data->revision = revision;
    data->live = liveRing(now, 2048, true);
    // The long ring's peaks are shorter: frozen, each plotted point folds a bin and a fraction.
    data->history = liveRing(now, 8192, true, 256);
    data->pitch = pitchTrack(now - 40, now - 0.03);
    data->tuner.slowNoteStats.weight = 5;
    data->tuner.slowNoteStats.mean = sung(now - 0.03);
    return data;
}

using ov::ui::StaffPitchPlot;

/// The staff pitch plot, live in either mode, then frozen and scrolled a few pixels at a time: each frame against
/// a twin that is told the same and paints every frame whole.
class KeptStaffPlot : public ::testing::TestWithParam<StaffPitchPlot::PitchMode> {
protected:
    KeptStaffPlot() {
        config.plot_wave_staff.set(true);
        for (StaffPitchPlot* p : {&plot, &twin}) {
            p->setPitchMode(GetParam());
            p->resize(900, 500);
        }
    }
    /// Paints both, the twin whole; the pictures and the columns where they differ.
    void check(const char* what, int frame) {
        const QImage kept = paint(plot);
        twin.updateState();
        const QImage whole = paint(twin);
        ASSERT_EQ(twin.repaintedShare(), 1.0);
        ASSERT_EQ(differing(kept, whole), 0) << what << " frame " << frame << ": " << differingColumns(kept, whole);
        repainted += plot.repaintedShare();
        ++frames;
    }

    ov::ManualClock clock{5000.0};
    ov::OVConfig config;
    QuilAudio::QuilUtility names;
    FakeSource source;
    FakeTransport transport;
    ov::ui::TimeAxis axis, twinAxis;
    StaffPitchPlot plot{source, transport, axis, config, names, clock};
    StaffPitchPlot twin{source, transport, twinAxis, config, names, clock};
    double repainted = 0;
    int frames = 0;
};

TEST_P(KeptStaffPlot, EachFrameEqualsAWholePaintOfItsWindow) {
    double now = 200.0;
    for (int frame = 0; frame < 70; ++frame, now += 0.05) {
        source.data = liveInput(now, static_cast<std::uint64_t>(frame) + 1);
        if (frame == 40) {
            // A late analysis frame fills a stretch well inside the window that had no pitch.
            for (auto& step : source.data->pitch.steps)
                if (step.time > now - 6.6 && step.time < now - 6.2 && step.pitch == 0.0f) step.pitch = 64.2f;
        }
        if (frame == 55) plot.resize(760, 430), twin.resize(760, 430);
        ASSERT_NO_FATAL_FAILURE(check("live", frame));
        if (frame == 55) {
            EXPECT_EQ(plot.repaintedShare(), 1.0);
        }
    }
    const double liveRepainted = repainted;
    const int liveFrames = frames;
    // Frozen, dragged back a few pixels a frame, then zoomed.
    transport.frozen = true;
    plot.setFrozen(true);
    twin.setFrozen(true);
    for (int frame = 0; frame < 16; ++frame) {
        for (ov::ui::TimeAxis* a : {&axis, &twinAxis}) {
            if (frame == 12) a->setZoom(a->zoom() * 1.5f);
            a->setStartBin(a->startBin() - 13);
        }
        ASSERT_NO_FATAL_FAILURE(check("frozen", frame));
    }
    // The frames are really drawn from the kept picture: what each adds, not the whole width; the frozen ones
    // (two of them whole: the freeze and the zoom) too.
    EXPECT_LT(liveRepainted / liveFrames, 1.0 / 3);
    EXPECT_LT((repainted - liveRepainted) / (frames - liveFrames), 1.0 / 3);
}

INSTANTIATE_TEST_SUITE_P(KeptPicture, KeptStaffPlot,
                         ::testing::Values(StaffPitchPlot::PitchMode::Trace, StaffPitchPlot::PitchMode::Staff));

}  // namespace
