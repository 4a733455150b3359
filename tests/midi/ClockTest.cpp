/*
 * Checks the MIDI clock in both directions: the ticks sent out for a tempo, and the tempo worked
 * out from ticks that come in. The sending tests drive MidiClockOut through ClockRun, which
 * advances a simulated time by the wait the clock asks for, so ten minutes of output need no real
 * waiting. The following tests feed stamped ticks straight into MidiEngineBridge or
 * ClockTickSmoother, and the stamps carry the timing. For the uneven stamps of an audio system, a
 * tick list with a known tempo change is first rounded up to cycle ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Clock.h"
#include "midi/ClockTickSmoother.h"
#include "midi/MidiClockOut.h"
#include "midi/MidiEngineBridge.h"
#include "midi/OSCManager.h"

namespace QuilAudio {
namespace {

constexpr double kTempo = 120.0;
constexpr double kBeat = 60.0 / kTempo;
constexpr double kTick = kBeat / 24.0;

/// Runs the clock-out passes over simulated time, as its thread would, and keeps what they emit.
struct ClockRun {
    MidiClockOut clock;
    std::vector<RTevent> events;
    std::vector<double> emittedAt;
    double now = 0.0;

    void passUntil(double end, const std::function<std::optional<MetronomePhase>(double)>& metronome = {},
                   int beatsPerBar = 4) {
        while (now < end) {
            const double wait =
                clock.pass(now, metronome ? metronome(now) : std::nullopt, beatsPerBar, [&](const RTevent& e) {
                    events.push_back(e);
                    emittedAt.push_back(now);
                });
            // A pass says how long it wants to sleep. When it asks for nothing, kPassInterval is
            // used instead, so that simulated time moves on and the loop can end. `now` is kept
            // between calls, so a second call carries on from the first.
            now += wait > 0.0 ? wait : MidiClockOut::kPassInterval;
        }
    }
    std::vector<double> ticks() const {
        std::vector<double> out;
        for (const auto& e : events)
            if (e.type == RTeventType::ClockTick) out.push_back(e.time);
        return out;
    }
};

TEST(MidiClockOut, TenMinutesAtOneTwentyStayOnTheMetronomesBeats) {
    ClockRun run;
    const double reference = 1000.0;
    run.now = reference - 0.01;
    run.clock.setEnabled(true);
    run.clock.change(kTempo, reference, false);
    // An ideal metronome in 4/4 that started its first bar at the reference time.
    const auto metronome = [&](double now) {
        // The phase is the part of the bar still to come: 1 on the downbeat, 0.75 one beat later.
        // Before the reference it is slightly above 1, as fmod keeps the sign: -0.02 beats give
        // 1.005.
        const double beats = (now - reference) / kBeat;
        return MetronomePhase{1.0 - std::fmod(beats, 4.0) / 4.0, 4};
    };
    run.passUntil(reference + 600.0, metronome);

    const auto ticks = run.ticks();
    ASSERT_GE(ticks.size(), 28800u);
    // Each tick is compared with its own place on the grid, not with its neighbour, so slow drift
    // adds up and shows. A lost or doubled tick would put the rest off by 20.8 ms, far beyond the
    // 0.1 ms allowed.
    double worst = 0.0;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        worst = std::max(worst, std::fabs(ticks[i] - (reference + i * kTick)));
    EXPECT_LT(worst, 1e-4) << "seconds off the grid of 24 ticks a beat";
    EXPECT_NEAR(ticks[24 * 1200], reference + 1200 * kBeat, 1e-4) << "beat 1200, ten minutes in";
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        if (run.events[i].type != RTeventType::ClockTick) continue;
        EXPECT_GE(run.events[i].time, run.emittedAt[i] - 1e-9) << "queued ahead of its time";
        ASSERT_LE(run.events[i].time, run.emittedAt[i] + MidiClockOut::kLookAhead + 1e-9);
    }
}

TEST(MidiClockOut, ATempoGivenJustAfterItsBeatStartsWithTheNextTickAndAStart) {
    ClockRun run;
    const double t = 50.0;
    // The tempo arrives 10 ms after its beat, so the tick at 50.0 has passed. The next is at
    // 50.0208, and Start has to precede it: it is expected at 50.004, some 16.8 ms before that
    // tick.
    run.now = t + 0.010;
    run.clock.setEnabled(true);
    run.clock.change(kTempo, t, false);
    run.passUntil(run.now + 0.001);
    ASSERT_GE(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].type, RTeventType::Start);
    EXPECT_NEAR(run.events[0].time, t + 0.004, 1e-9);
    EXPECT_EQ(run.events[1].type, RTeventType::ClockTick);
    EXPECT_NEAR(run.events[1].time, t + kTick, 1e-9);
}

TEST(MidiClockOut, SwitchedOnLaterItJoinsTheGridWithoutABurst) {
    ClockRun run;
    const double reference = 10.0;
    run.now = reference;
    run.clock.change(kTempo, reference, false);
    run.passUntil(reference + 300.0);  // output off: nothing goes out
    EXPECT_TRUE(run.events.empty());
    run.clock.setEnabled(true);
    // The grid ran on for 14400 ticks while output was off. None of them may be made up for now:
    // what comes out must begin near this moment and still lie on the grid laid by the reference.
    const double switchedOn = run.now;
    run.passUntil(run.now + 0.001);
    const auto ticks = run.ticks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 4u) << "only the ticks of one look-ahead";
    EXPECT_GE(ticks.front(), switchedOn - MidiClockOut::kLookAhead);
    const double onGrid = (ticks.front() - reference) / kTick;
    EXPECT_NEAR(onGrid, std::round(onGrid), 1e-6);
}

TEST(MidiClockOut, TempoZeroStopsAndBarsOfNoBeatsDivideNothing) {
    ClockRun run;
    run.now = 1.0;
    run.clock.setEnabled(true);
    run.clock.change(kTempo, 1.0, false);
    // The bar length is 0 both in the phase and in beatsPerBar, two values that could end up as
    // divisors. One second at 120 BPM should still give about 48 finite tick times.
    run.passUntil(
        2.0,
        [](double) {
            return MetronomePhase{0.5, 0};
        },
        0);
    const auto ticks = run.ticks();
    ASSERT_GT(ticks.size(), 40u);
    for (const double t : ticks)
        ASSERT_TRUE(std::isfinite(t));
    EXPECT_NEAR(ticks[1] - ticks[0], kTick, 1e-9);

    run.clock.change(0.0, 0.0, false);
    run.events.clear();
    run.passUntil(3.0);
    EXPECT_TRUE(run.ticks().empty());
    run.clock.change(0.0, 0.0, false);
    // The list is not emptied again, so the single event expected also covers the pass up to 3.0:
    // tempo 0 alone sends no Stop, the request does.
    run.clock.requestStop();
    run.passUntil(3.1);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].type, RTeventType::Stop);
}

TEST(MidiClockOut, AStopWhileOutputIsOffSendsNothing) {
    ClockRun run;
    run.clock.requestStop();
    // This pass meets the request while output is off; enabling the clock afterwards must not
    // bring out the old Stop.
    run.passUntil(0.1);
    run.clock.setEnabled(true);
    run.passUntil(0.2);
    EXPECT_TRUE(run.events.empty());
}

TEST(MidiClockFollow, AClockAtTheConfiguredTempoLocksOnItsFirstTick) {
    OSCManager manager;
    std::atomic<double> configured{120.0};
    MidiEngineBridge bridge(manager, MidiBridgeContext{.configuredTempo = &configured});
    double t = ov::hostTimeSeconds();
    bridge.clockStart(t);
    // A single tick has no predecessor to measure from, so the exact 120 has to come from the
    // configured tempo.
    bridge.clockTick(t);
    EXPECT_DOUBLE_EQ(bridge.followedTempo(), 120.0);
    EXPECT_TRUE(bridge.isClockSyncActive());
    bridge.clockStop(t);
    EXPECT_FALSE(bridge.isClockSyncActive()) << "a stopped clock is not followed";
}

TEST(MidiClockFollow, ASlightlyFasterClockIsFollowedFinely) {
    OSCManager manager;
    std::atomic<double> configured{120.0};
    MidiEngineBridge bridge(manager, MidiBridgeContext{.configuredTempo = &configured});
    const double interval = 60.0 / (120.5 * 24.0);
    double t = 100.0;
    bridge.clockStart(t);
    for (int i = 0; i < 24 * 8; ++i, t += interval)
        bridge.clockTick(t);
    EXPECT_NEAR(bridge.clockFollowTempo(), 120.5, 0.01);
    EXPECT_NEAR(bridge.timeStretchScale(), 120.0 / 120.5, 1e-4);
}

TEST(MidiClockFollow, WhileARecordingPlaysAJumpInTempoIsAdoptedAtMostOnceInFourSeconds) {
    OSCManager manager;
    std::atomic<double> configured{120.0};
    std::atomic<bool> playing{true};
    MidiEngineBridge bridge(manager, MidiBridgeContext{.configuredTempo = &configured, .recordingPlaying = &playing});
    double t = 100.0;
    bridge.clockStart(t);
    // Twelve beats at 140 last about 5.1 s, longer than the four seconds between adoptions, so the
    // jump has time to be taken.
    for (int i = 0; i < 24 * 12; ++i, t += 60.0 / (140.0 * 24.0))
        bridge.clockTick(t);
    const double adopted = bridge.followedTempo();
    EXPECT_NEAR(adopted, 140.0, 1.0);
    for (int i = 0; i < 24 * 4; ++i, t += 60.0 / (100.0 * 24.0))
        bridge.clockTick(t);  // 2.4 s at 100
    EXPECT_DOUBLE_EQ(bridge.followedTempo(), adopted);
}

/// True tick times of a clock at 90 BPM for four beats, then 140 for eight, from t = 1000 s.
std::vector<double> ninetyThenOneForty() {
    std::vector<double> ticks;
    double t = 1000.0;
    for (int i = 0; i < 24 * 4; ++i, t += 60.0 / (90.0 * 24.0))
        ticks.push_back(t);
    // `t` has already moved on by a 90 BPM interval, so tick 96 lies 27.8 ms after tick 95, and
    // the first short gap of 17.9 ms ends at tick 97.
    for (int i = 0; i < 24 * 8; ++i, t += 60.0 / (140.0 * 24.0))
        ticks.push_back(t);
    return ticks;
}

/// A system that stamps each message with the end of the audio cycle it came in (frames at 48 kHz); 0: exactly.
double stamped(double t, int cycleFrames) {
    if (cycleFrames == 0) return t;
    const double cycle = cycleFrames / 48000.0;
    // Rounding up means that a stamp is not earlier than its tick. With 256 frames a cycle is 5.33
    // ms; a tick at 1.0 s is 187.5 cycles in and gets the end of cycle 188, about 2.7 ms late.
    return std::ceil(t / cycle) * cycle;
}

TEST(MidiClockFollow, TicksStampedByTheAudioCycleAreEvenedOutAndATempoChangeIsTakenAtOnce) {
    struct Case {
        int cycleFrames;
        double settledSpread;  // once a beat has passed since the start or the change
    };
    for (const Case c : {Case{0, 1e-6}, Case{64, 0.0005}, Case{256, 0.0012}}) {
        SCOPED_TRACE(c.cycleFrames);
        const double cycle = c.cycleFrames / 48000.0;
        ClockTickSmoother smoother;
        const auto ticks = ninetyThenOneForty();
        const int change = 24 * 4;
        // Stamped late by half a cycle on average, the ticks stay that late: like a latency, that changes
        // neither their spacing nor the tempo. What counts is how far each strays from that.
        std::vector<double> lateness;
        for (double t : ticks)
            lateness.push_back(smoother.smooth(stamped(t, c.cycleFrames)) - t);
        // Largest minus smallest lateness over the ticks from `from` up to but not including `to`;
        // a constant delay gives 0.
        const auto spread = [&](int from, int to) {
            const auto [low, high] = std::minmax_element(lateness.begin() + from, lateness.begin() + to);
            return *high - *low;
        };
        // The first 24 ticks after the start and after the change are left out of the tight bound.
        // The check over the whole run holds them to a wider one, a cycle plus 1 ms.
        EXPECT_LE(spread(24, change), c.settledSpread);
        EXPECT_LE(spread(change + 24, int(ticks.size())), c.settledSpread);
        EXPECT_LE(spread(0, int(ticks.size())), cycle + 0.001)
            << "no tick strays more than its stamp, also at the change";
        for (double late : lateness)
            ASSERT_GE(late, -0.001) << "no tick is placed before it was sent";
    }
}

TEST(MidiClockFollow, TheTempoAdoptedFromACycleStampedClockIsTheClocksTempo) {
    OSCManager manager;
    std::atomic<double> configured{90.0};
    std::vector<double> adopted;
    MidiEngineBridge bridge(manager, MidiBridgeContext{.configuredTempo = &configured,
                                                       .adoptTempo = [&](double bpm) { adopted.push_back(bpm); }});
    const auto ticks = ninetyThenOneForty();
    bridge.clockStart(ticks.front());
    std::size_t adoptedBeforeChange = 0;
    for (int i = 0; i < int(ticks.size()); ++i) {
        bridge.clockTick(stamped(ticks[i], 256));
        // Adoptions up to tick 144 may still mix both tempos, so only later ones are judged. The
        // ASSERT_LT below keeps that loop from passing with nothing to check.
        if (i == 24 * 4 + 2 * 24) adoptedBeforeChange = adopted.size();  // two beats into the new tempo
    }
    ASSERT_LT(adoptedBeforeChange, adopted.size());
    for (std::size_t i = adoptedBeforeChange; i < adopted.size(); ++i)
        EXPECT_NEAR(adopted[i], 140.0, 0.2) << "adoption " << i;
    EXPECT_NEAR(bridge.clockFollowTempo(), 140.0, 0.2);
}

}  // namespace
}  // namespace QuilAudio
