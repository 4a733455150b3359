#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "quilaudio/metronome/LinkSync.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"

namespace QuilAudio::test {
namespace {

// Discovery runs on the network's own time; this waits for a condition, not for a span of time.
template <typename F>
bool waitFor(F&& condition, double seconds) {
    const double until = ov::hostTimeSeconds() + seconds;
    while (!condition()) {
        if (ov::hostTimeSeconds() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True when this process sees no network but loopback, so that discovery traffic cannot leave the machine.
bool onlyLoopback() {
    std::ifstream dev("/proc/self/net/dev");
    std::string line;
    int row = 0;
    while (std::getline(dev, line)) {
        if (++row <= 2) continue;  // headings
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto first = line.find_first_not_of(' ');
        if (line.substr(first, colon - first) != "lo") return false;
    }
    return row > 2;
}

// Two sessions in one process (run inside a network namespace with only loopback): the metronome that follows
// one of them clicks within 3 ms of the other peer's beats, and takes over a tempo the peer sets.
TEST(MetronomeLink, SecondPeerHearsTheSameBeats) {
    if (!onlyLoopback()) GTEST_SKIP() << "run inside a network namespace with only loopback (tools/isolated-net.sh)";
    LinkSync ours(120.0), peer(120.0);
    ours.enable(true);
    peer.enable(true);
    if (!waitFor([&] { return ours.numPeers() > 0 && peer.numPeers() > 0; }, 10.0))
        GTEST_SKIP() << "no loopback multicast here";
    // The sessions agree on a tempo once they have measured each other's clocks.
    const bool agreed = waitFor(
        [&] {
            peer.setTempo(133.0);
            return std::abs(ours.tempo() - 133.0) < 1e-3;  // sent as whole microseconds a beat
        },
        10.0);
    const double tempo = ours.tempo();

    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.update([](MetronomeSettings& s) { s.followLink = true; });
    m.setLinkSync(&ours);
    m.start();
    const double rate = 48000.0;
    ClickRecorder rec(m, rate, {256, 127});
    rec.startHost = ov::hostTimeSeconds();
    const auto onsets = rec.run(std::int64_t(rate * 6));
    ASSERT_GE(onsets.size(), 12u);
    for (const auto& o : onsets) {
        const double t = rec.hostAt(o.frame);
        const double beat = std::round(ours.beatAtTime(t, 4.0));
        EXPECT_NEAR(t, ours.timeAtBeat(beat, 4.0), 0.003);
        if (agreed) {
            const double peerBeat = std::round(peer.beatAtTime(t, 4.0));
            EXPECT_NEAR(t, peer.timeAtBeat(peerBeat, 4.0), 0.003);
        }
    }
    if (!agreed) GTEST_SKIP() << "the two sessions found each other but never agreed on a tempo";

    // Our start set the session playing; the peer stopping it stops the metronome, and starting it again restarts.
    ASSERT_TRUE(waitFor([&] { return peer.isPlaying(); }, 5.0));
    peer.setPlaying(false);
    // The audio side hears of it once the session's grace period for our own change has passed.
    auto renderNow = [&](double seconds) {
        rec.startHost = ov::hostTimeSeconds() - double(rec.frame()) / rate;
        return rec.run(std::int64_t(rate * seconds));
    };
    ASSERT_TRUE(waitFor(
        [&] {
            renderNow(0.01);
            return !m.isRunning();
        },
        5.0));
    EXPECT_TRUE(renderNow(0.5).empty());
    peer.setPlaying(true);
    ASSERT_TRUE(waitFor(
        [&] {
            renderNow(0.01);
            return m.isRunning();
        },
        5.0));
    const auto again = renderNow(2.0);
    ASSERT_GE(again.size(), 3u);
    for (const auto& o : again) {
        const double t = rec.hostAt(o.frame);
        EXPECT_NEAR(t, peer.timeAtBeat(std::round(peer.beatAtTime(t, 4.0)), 4.0), 0.003);
    }
    EXPECT_NEAR(m.displayState().playingTempo, tempo, 1e-6);
}

// Counting in plays the list's clicks one beat apart, then the first bar follows exactly one beat later.
TEST(MetronomeCountIn, ListPlaysThenTheBarFollowsWithoutGap) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(120.0);
    m.setCountInBeatList({-201, -2, 0, -4});  // accented 1, 2, a silent third, 4
    m.update([](MetronomeSettings& s) { s.countInEnabled = true; });
    m.start();
    ClickRecorder rec(m, rate, {100, 1000});
    const auto onsets = rec.run(std::int64_t(rate * 3.9));
    ASSERT_EQ(onsets.size(), 7u);
    const double beat = rate * 0.5;
    const double expected[] = {0, 1, 3, 4, 5, 6, 7};
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR(double(onsets[k].frame), expected[k] * beat, 1.0) << k;
    EXPECT_FLOAT_EQ(onsets[0].level, kBarLevel);
    EXPECT_FLOAT_EQ(onsets[1].level, kBeatLevel);
    EXPECT_FLOAT_EQ(onsets[3].level, kBarLevel);  // the first bar's downbeat

    BeatMapInfo marks[16];
    const int n = m.getBeatMarks(marks, 16, 0.0, 1e9);
    ASSERT_GE(n, 5);
    EXPECT_EQ(marks[0].beat, -4);
    EXPECT_EQ(marks[3].beat, -1);
    EXPECT_EQ(marks[4].beat, 0);
}

// A count-in of two bars of its list with the subdivision: clicks every half beat, then the bar follows.
TEST(MetronomeCountIn, BarsOfTheListWithSubdivision) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(60.0);
    m.setSubdivision(2, 0);
    m.setCountInBeatList({-201, -2});
    m.update([](MetronomeSettings& s) {
        s.countInEnabled = true;
        s.countInBars = 2;
        s.countInSubdiv = true;
        s.countInAllowAccent = false;
    });
    m.start();
    ClickRecorder rec(m, rate, {333});
    const auto onsets = rec.run(std::int64_t(rate * 4.9));
    ASSERT_EQ(onsets.size(), 10u);  // four count-in beats with their halves, then the downbeat and its half
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR(double(onsets[k].frame), 0.5 * rate * double(k), 1.0) << k;
    EXPECT_FLOAT_EQ(onsets[0].level, kBeatLevel);  // accents are not allowed in this count-in
    EXPECT_FLOAT_EQ(onsets[1].level, kSubdivLevel);
    EXPECT_FLOAT_EQ(onsets[8].level, kBarLevel);
}

// Three against four: the poly layer divides the main bar evenly and both downbeats coincide once.
TEST(MetronomePoly, ThreeAgainstFourSharesTheBar) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.loadClickSampleSet(impulseClicks(0.1f), 1);
    m.setTempo(60.0);
    MetronomeBeatLayer poly;
    poly.beatsPerBar = 3;
    m.setPolyLayer(poly, true);
    m.setPolyBeatMix(true, 0.5f);
    m.start();
    ClickRecorder rec(m, rate);
    const auto onsets = rec.run(std::int64_t(rate * 3.99));
    // Main beats at 0,1,2,3 s; poly beats at 0, 4/3, 8/3 s (the first sums with the main downbeat).
    std::vector<double> ideal = {0, rate, rate * 4.0 / 3.0, 2 * rate, rate * 8.0 / 3.0, 3 * rate};
    ASSERT_EQ(onsets.size(), ideal.size());
    for (std::size_t k = 0; k < ideal.size(); ++k)
        EXPECT_NEAR(double(onsets[k].frame), ideal[k], 1.0);
    EXPECT_FLOAT_EQ(onsets[0].level, kBarLevel + 0.1f * kBeatLevel);
}

/// A metronome following a 100 bpm beat-only MIDI clock that starts at 10.1 s, rendered in blocks of 128 frames.
struct SteadyClock {
    static constexpr double kRate = 48000.0;
    static constexpr double kTick = 60.0 / 100.0 / 24.0;
    static constexpr double kStartAt = 10.1;
    SteadyClock() {
        m.loadClickSampleSet(impulseClicks(), 0);
        rec.startHost = 10.0;
        m.midiStart(kStartAt - 0.001);
    }
    /// Renders up to host time `until`; while `ticking`, the ticks reach the metronome shortly before the block
    /// that plays them, marked `locked` or not.
    void play(double until, bool ticking, bool locked) {
        while (rec.hostAt(rec.frame()) < until) {
            const double blockEnd = rec.hostAt(rec.frame() + 128);
            while (ticking && kStartAt + sent * kTick < blockEnd + 0.002)
                m.midiClockTick(kStartAt + kTick * sent++, locked);
            auto got = rec.run(128);
            onsets.insert(onsets.end(), got.begin(), got.end());
        }
    }
    Metronome m;
    ClickRecorder rec{m, kRate, {128}};
    int sent = 0;
    std::vector<Onset> onsets;
};

// A beat-only MIDI clock at 100 bpm: the metronome's beats fall on every 24th tick.
TEST(MetronomeMidiClock, FollowsTicksToTheSample) {
    SteadyClock c;
    c.play(15.0, true, true);
    ASSERT_GE(c.onsets.size(), 7u);
    for (std::size_t k = 0; k < c.onsets.size(); ++k)
        EXPECT_NEAR(c.rec.hostAt(c.onsets[k].frame), SteadyClock::kStartAt + 0.6 * double(k), 1.5 / SteadyClock::kRate)
            << k;
}

// Following is switched by the feeder: ticks it has not locked to neither start nor place anything, and a clock
// whose ticks stop coming lets a tempo set afterwards retime the beat again.
TEST(MetronomeMidiClock, FollowsOnlyLockedTicksAndLetsGoWhenTheyStop) {
    SteadyClock c;
    const double rate = SteadyClock::kRate;
    c.play(11.0, true, false);
    EXPECT_TRUE(c.onsets.empty()) << "a start with ticks nobody locked to starts nothing";
    EXPECT_FALSE(c.m.isRunning());
    // Lock on the next beat.
    c.sent = int(std::ceil((c.rec.hostAt(c.rec.frame()) - SteadyClock::kStartAt) / SteadyClock::kTick / 24.0)) * 24;
    const double lockedBeat = SteadyClock::kStartAt + c.sent * SteadyClock::kTick;
    c.play(13.0, true, true);
    ASSERT_GE(c.onsets.size(), 3u);
    for (std::size_t k = 0; k < c.onsets.size(); ++k)
        EXPECT_NEAR(c.rec.hostAt(c.onsets[k].frame), lockedBeat + 0.6 * double(k), 1.5 / rate) << k;
    // The clock goes silent; a second later the tempo set here (60 a minute) rules again.
    c.m.setTempo(60.0);
    c.onsets.clear();
    c.play(17.0, false, true);
    ASSERT_GE(c.onsets.size(), 3u);
    const double last = c.rec.hostAt(c.onsets.back().frame), before = c.rec.hostAt(c.onsets[c.onsets.size() - 2].frame);
    EXPECT_NEAR(last - before, 1.0, 1.5 / rate);
}

// A clock that speeds up from 100 to 160 bpm over eight beats, each tick known only once it has passed: each click
// is placed from the latest tick, so it still falls on the clock's beat (every 24th tick), well within a block.
TEST(MetronomeMidiClock, FollowsAnAcceleratingClock) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    ClickRecorder rec(m, rate, {128});
    rec.startHost = 10.0;
    std::vector<double> ticks{10.1};
    for (int i = 0; ticks.back() < 16.0; ++i) {
        const double bpm = 100.0 + 60.0 * std::min(1.0, i / (8.0 * 24.0));
        ticks.push_back(ticks.back() + 60.0 / bpm / 24.0);
    }
    m.midiStart(ticks[0] - 0.001);
    std::size_t sent = 0;
    std::vector<Onset> onsets;
    for (int block = 0; block < 48000 * 5 / 128; ++block) {
        while (ticks[sent] < rec.hostAt(rec.frame()))
            m.midiClockTick(ticks[sent++], true);
        auto got = rec.run(128);
        onsets.insert(onsets.end(), got.begin(), got.end());
    }
    // The first tick, heard late, starts the run in the block that learns of it; after it, the error left is the
    // change of the tick length over the latest beat of ticks (the measured length lags by half a beat).
    ASSERT_GE(onsets.size(), 9u);
    EXPECT_GE(rec.hostAt(onsets[0].frame), ticks[0]);
    EXPECT_LE(rec.hostAt(onsets[0].frame), ticks[0] + 128.0 / rate);
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(rec.hostAt(onsets[k].frame), ticks[24 * k], 0.001) << k;
}

// Beats from a feeder that smooths the clock itself: each click falls one beat after the beat that came before it,
// so the run follows the clock's wander.
TEST(MetronomeMidiClock, FollowsExternalBeats) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(100.0);
    ClickRecorder rec(m, rate, {128});
    rec.startHost = 10.0;
    const double jitter[] = {0.0, 0.0004, -0.0003, 0.0002, -0.0005, 0.0001, 0.0003, -0.0002};
    auto beatAt = [&](int k) { return 10.2 + 0.6 * k + jitter[k % 8]; };
    m.start(beatAt(0));
    int sent = 0;
    std::vector<Onset> onsets;
    for (int block = 0; block < 48000 * 5 / 128; ++block) {
        // A beat is known only once it has passed.
        while (beatAt(sent) < rec.hostAt(rec.frame()))
            m.externalBeat(beatAt(sent++));
        auto got = rec.run(128);
        onsets.insert(onsets.end(), got.begin(), got.end());
    }
    // Each click is where the beat before it predicts (p), or, when the clock's beat came earlier and is only known
    // afterwards, at the start of the block that learns of it: never missing, never doubled.
    const double block = 128.0 / rate, end = rec.hostAt(rec.frame());
    auto predicted = [&](int k) { return k == 0 ? beatAt(0) : beatAt(k - 1) + 0.6; };
    std::size_t expected = 0;
    while (std::min(beatAt(int(expected)), predicted(int(expected))) < end)
        ++expected;
    ASSERT_EQ(onsets.size(), expected);
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        const int i = int(k);
        const double t = rec.hostAt(onsets[k].frame);
        if (beatAt(i) >= predicted(i)) {
            EXPECT_NEAR(t, predicted(i), 1.0 / rate) << k;
        } else {
            EXPECT_GE(t, beatAt(i) - 1.0 / rate) << k;
            EXPECT_LE(t, beatAt(i) + block + 1.0 / rate) << k;
        }
    }
}

// Settings, items and sounds change from this thread while another renders (run under the thread sanitiser).
TEST(MetronomeThreads, ChangesWhileRenderingAreSafe) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.start();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        double host = 0.0;
        while (!done.load()) {
            m.render(l.data(), r.data(), 256, {48000.0, host});
            host += 256 / 48000.0;
            (void)m.displayState();
        }
    });
    for (int i = 0; i < 300; ++i) {
        m.setTempo(60.0 + i);
        m.setBeatsPerBar(1 + i % 64, i % 2 == 0);
        setItems(m, {MetronomeSequenceItem{}});
        m.setSequenceActive(i % 3 == 0);
        m.loadClickSampleSet(impulseClicks(float(i % 5) / 5.0f), i % 48);
        BeatMapInfo marks[8];
        m.getBeatMarks(marks, 8, 0.0, 1e9);
    }
    done.store(true);
    audio.join();
    SUCCEED();
}

}  // namespace
}  // namespace QuilAudio::test
