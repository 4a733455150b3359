/*
 * Feeds synthetic signals (sines, square waves, single impulses, NaN) to the limiter, compressor,
 * reverb, delay, decimator and overdrive, and checks the samples that come out. The reverb reads
 * input buffers and writes separate output buffers, while the other effects overwrite the left and
 * right buffers they are given. Apart from the decimator, an effect is prepared at the common rate
 * before its first block. Effects keep state from call to call, so a test builds a fresh object or
 * resets it when cases must not influence each other. Most checks read the left channel only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quilaudio/effects/Dynamics.h"
#include "quilaudio/effects/InsertEffects.h"
#include "quilaudio/effects/Revmodel.h"

using namespace QuilAudio;

namespace {

constexpr double kRate = 48000.0;

// The phase comes from the frame index rather than a running sum, so two sines of one frequency
// stay in phase at the same index whatever their amplitudes. The gap test relies on this when it
// swaps a loud sine for a quiet one.
std::vector<float> sine(double hz, float amplitude, std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return x;
}

// Hands the buffers over in place, in consecutive pieces. The last piece may be shorter: 48000
// frames in blocks of 127 give 377 full blocks and one of 121. The length is taken from l, so r
// must be at least as long.
template <typename F>
void inBlocks(std::vector<float>& l, std::vector<float>& r, int block, F&& process) {
    for (std::size_t at = 0; at < l.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), l.size() - at));
        process(l.data() + at, r.data() + at, n);
    }
}

// A `to` of 0 means the end of the vector; any other value must not exceed its size. A NaN sample
// leaves the peak unchanged because the comparison inside std::max is false, so finiteness has to
// be tested separately.
float peakOf(const std::vector<float>& x, std::size_t from = 0, std::size_t to = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < (to ? to : x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

}  // namespace

TEST(PeakLimiter, NeverExceedsTheCeilingAndLeavesQuietSoundAlone) {
    PeakLimiter limiter;
    limiter.prepare(kRate);
    limiter.setCeilingDb(-1.0f);
    // -1 dB is a gain of about 0.891, so amplitudes 4 and 1 have to be reduced while 0.5 takes the
    // branch that expects an unchanged signal.
    const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
    for (const float amplitude : {4.0f, 1.0f, 0.5f}) {
        // One limiter serves all three amplitudes; without the reset, delayed frames and gain
        // reduction from the louder run would reach into the next.
        limiter.reset();
        auto l = sine(997.0, amplitude, 48000), r = l;
        const auto original = l;
        inBlocks(l, r, 127, [&](float* a, float* b, int n) { limiter.process(a, b, n); });
        EXPECT_LE(peakOf(l), ceiling + 1e-6f) << amplitude;
        if (amplitude < ceiling) {
            // Only delayed by the look-ahead.
            const auto delay = static_cast<std::size_t>(PeakLimiter::kLookAheadSeconds * kRate);
            for (std::size_t i = delay; i < l.size(); i += 101)
                ASSERT_NEAR(l[i], original[i - delay], 1e-6f);
        }
    }
    std::vector<float> nan(64, std::nanf("")), other(64, 0.0f);
    // Processing is in place, so the second call receives the first one's output. It also pushes
    // out frames still held in the look-ahead, where a stored NaN would otherwise go unnoticed.
    limiter.process(nan.data(), other.data(), 64);
    limiter.process(nan.data(), other.data(), 64);
    for (float v : nan)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Compressor, ReducesLevelAboveTheThresholdByTheRatio) {
    struct Case {
        float inputDb, thresholdDb, ratio, expectedDb;
    };
    // Above the threshold the expected level is threshold + (input - threshold) / ratio: -18 + 12
    // / 4 = -15 and -12 + 12 / 2 = -6. The middle case lies below its threshold and must keep its
    // level.
    for (const Case c :
         {Case{-6.0f, -18.0f, 4.0f, -15.0f}, Case{-24.0f, -18.0f, 4.0f, -24.0f}, Case{0.0f, -12.0f, 2.0f, -6.0f}}) {
        Compressor comp;
        comp.prepare(kRate);
        comp.thresholdDb = c.thresholdDb;
        comp.ratio = c.ratio;
        // A square wave: its peak level is steady, so the detector settles.
        std::vector<float> l(48000), r;
        const float a = std::pow(10.0f, c.inputDb / 20.0f);
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = (i / 48) % 2 ? a : -a;
        r = l;
        inBlocks(l, r, 256, [&](float* x, float* y, int n) { comp.process(x, y, n); });
        // Only the last 8000 frames are measured, which leaves the attack at the start out of the
        // peak.
        EXPECT_NEAR(20.0f * std::log10(peakOf(l, 40000)), c.expectedDb, 0.3f) << c.inputDb;
    }
}

TEST(Dynamics, SilenceBetweenSoundsChangesNothingButTheTimeItTakes) {
    // Between two loud bursts, digital silence (which both skip) and a level far below their floor (which they
    // process frame by frame) must leave both recovering alike: the second burst comes out the same.
    // The gap is shorter than the release times, so that the second, quieter burst meets gains still on their way
    // back.
    constexpr std::size_t kGapFrom = 12032, kGapTo = 14592;
    // Each run builds its own compressor and limiter, so the value filling the gap is the only
    // difference between the two results.
    const auto run = [](float gap) {
        PeakLimiter limiter;
        limiter.prepare(kRate);
        Compressor comp;
        comp.prepare(kRate);
        auto l = sine(997.0, 3.0f, 48000);
        const auto quiet = sine(997.0, 0.5f, 48000);
        // The gap runs from frame 47 * 256 to frame 57 * 256, so with blocks of 256 it consists of
        // ten whole blocks and none mixes gap and sound.
        for (std::size_t i = kGapFrom; i < l.size(); ++i)
            l[i] = i < kGapTo ? gap : quiet[i];
        auto r = l;
        inBlocks(l, r, 256, [&](float* a, float* b, int n) {
            comp.process(a, b, n);
            limiter.process(a, b, n);
        });
        return l;
    };
    const auto skipped = run(0.0f);
    const auto processed = run(1e-30f);
    // The first block of the gap is left out because the limiter's look-ahead still delivers the
    // end of the loud burst there.
    for (std::size_t i = kGapFrom + 256; i < kGapTo; i += 97)
        ASSERT_EQ(skipped[i], 0.0f) << i;
    for (std::size_t i = kGapTo; i < skipped.size(); i += 7)
        ASSERT_NEAR(skipped[i], processed[i], 1e-4f) << i;
}

TEST(Revmodel, BothEnginesRingOutAndFollowTheirSettings) {
    for (const bool zita : {true, false}) {
        // Returns the energy of the first and second half-second of the impulse response. With dry
        // at 0 the impulse itself does not count, only what the reverb makes of it.
        const auto tail = [&](float room, bool active) {
            revmodel reverb;
            reverb.prepare(kRate);
            ReverbParams p;
            p.roomsize = room;
            p.zitamode = zita;
            p.active = active;
            p.dry = 0.0f;
            reverb.setParams(p);
            std::vector<float> inL(96000, 0.0f), inR(96000, 0.0f), outL(96000, 0.0f), outR(96000, 0.0f);
            inL[0] = inR[0] = 1.0f;
            // 96000 is 375 * 256, so the fixed block size never runs past the buffers.
            for (std::size_t at = 0; at < inL.size(); at += 256)
                reverb.process(inL.data() + at, inR.data() + at, outL.data() + at, outR.data() + at, 256);
            for (float v : outL)
                EXPECT_TRUE(std::isfinite(v));
            // Energy in the second half-second after the impulse, relative to the first.
            double early = 0.0, late = 0.0;
            for (std::size_t i = 0; i < 24000; ++i)
                early += outL[i] * outL[i];
            for (std::size_t i = 24000; i < 48000; ++i)
                late += outL[i] * outL[i];
            return std::pair{early, late};
        };
        const auto [smallEarly, smallLate] = tail(0.1f, true);
        const auto [largeEarly, largeLate] = tail(0.9f, true);
        EXPECT_GT(smallEarly, 0.0) << zita;
        // Comparing late to early energy cancels any difference in overall loudness between the
        // two room sizes.
        EXPECT_GT(largeLate / largeEarly, smallLate / smallEarly) << zita;  // a larger room rings longer
        const auto [offEarly, offLate] = tail(0.5f, false);
        // Both energies are sums of squares, so a total of zero means that each sample in that
        // second is zero.
        EXPECT_EQ(offEarly + offLate, 0.0) << zita;
    }
}

TEST(Revmodel, MuteEmptiesTheTail) {
    revmodel reverb;
    reverb.prepare(kRate);
    std::vector<float> in(4800, 0.0f), outL(4800, 0.0f), outR(4800, 0.0f);
    in[0] = 1.0f;
    reverb.process(in.data(), in.data(), outL.data(), outR.data(), 4800);
    reverb.mute();
    std::fill(in.begin(), in.end(), 0.0f);
    // Clears the first pass's output so that the peak below reflects only what is produced after
    // the mute.
    std::fill(outL.begin(), outL.end(), 0.0f);
    reverb.process(in.data(), in.data(), outL.data(), outR.data(), 4800);
    EXPECT_EQ(peakOf(outL), 0.0f);
}

TEST(DelayEffect, EchoesAtItsTimeWithFeedback) {
    DelayEffect delay;
    delay.time = 0.25f;  // before prepare: no glide from another time
    delay.prepare(kRate);
    delay.enabled = true;
    delay.feedback = 0.5f;
    delay.mix = 1.0f;
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    l[0] = r[0] = 1.0f;
    inBlocks(l, r, 256, [&](float* a, float* b, int n) { delay.process(a, b, n); });
    // 0.25 s is 12000 frames. The first echo returns at full level because mix is 1, and each
    // later one is halved by the feedback: 1, 0.5, 0.25.
    EXPECT_NEAR(l[12000], 1.0f, 1e-4f);
    EXPECT_NEAR(l[24000], 0.5f, 1e-4f);
    EXPECT_NEAR(l[36000], 0.25f, 1e-4f);
    EXPECT_NEAR(l[6000], 0.0f, 1e-6f);
}

TEST(InsertEffects, DecimatorAndOverdriveShapeAndAreBypassedWhenOff) {
    Decimator dec;
    Overdrive drive;
    drive.prepare(kRate);
    auto l = sine(440.0, 0.9f, 4800), r = l;
    const auto original = l;
    dec.process(l.data(), r.data(), 4800);
    drive.process(l.data(), r.data(), 4800);
    // An exact comparison: a disabled effect may not alter even the last bit.
    EXPECT_EQ(l, original);  // both off

    dec.enabled = true;
    dec.bits = 2.0f;
    dec.rateDivisor = 1.0f;
    dec.process(l.data(), r.data(), 4800);
    // Multiples of 0.5 are the only values allowed, so doubling a sample must give a whole number.
    for (float v : l)
        EXPECT_NEAR(v * 2.0f, std::round(v * 2.0f), 1e-6f);  // four levels a polarity, two above zero

    drive.enabled = true;
    drive.driveDb = 30.0f;
    drive.levelDb = -6.0f;
    auto x = sine(220.0, 0.9f, 9600), y = x;
    drive.process(x.data(), y.data(), 9600);
    // The -6 dB output level is a gain of about 0.501, which bounds the peak. The next check wants
    // more than 0.4 in the second half, so a nearly silent output fails too.
    EXPECT_LE(peakOf(x), std::pow(10.0f, -6.0f / 20.0f) + 1e-4f);
    EXPECT_GT(peakOf(x, 4800), 0.4f);
}

// During the predelay the output is silent although a sound is waiting inside, so a reverb that
// judged by its output alone would fall asleep and lose it.
TEST(Revmodel, SleepsOnlyOnceItsTailIsGoneAndWakesForTheNextSound) {
    for (const bool zita : {true, false}) {
        revmodel reverb;
        reverb.prepare(kRate);
        ReverbParams p;
        p.zitamode = zita;
        p.roomsize = 0.2f;
        p.predelay = revmodel::kMaxPredelaySeconds;  // the longest a sound waits silently inside
        p.dry = 0.0f;
        reverb.setParams(p);
        const std::size_t n = 10 * 48000;
        std::vector<float> in(n, 0.0f), outL(n, 0.0f), outR(n, 0.0f);
        in[0] = 1.0f;
        // The second impulse comes 5 s after the first, at frame 240000, which is the middle of a
        // block; waking must therefore work for a sound that does not start on a block's first
        // frame.
        in[n / 2] = 1.0f;
        const auto predelay = static_cast<std::size_t>(revmodel::kMaxPredelaySeconds * kRate);
        bool sleptBetween = false;
        for (std::size_t at = 0; at < n; at += 256) {
            reverb.process(in.data() + at, in.data() + at, outL.data() + at, outR.data() + at, 256);
            // Looks at blocks starting between 2.5 s and 5 s; being asleep after a single one of
            // them is enough.
            if (at > n / 4 && at < n / 2) sleptBetween = sleptBetween || reverb.asleep();
        }
        // The first sound reverberates after its predelay, although nothing came out before.
        EXPECT_EQ(peakOf(outL, 0, predelay - 256), 0.0f) << zita;
        EXPECT_GT(peakOf(outL, predelay, predelay + 24000), 1e-3f) << zita;
        // Seconds later the short tail has gone and the reverb sleeps, adding nothing.
        EXPECT_TRUE(sleptBetween) << zita;
        EXPECT_LT(peakOf(outL, n / 2 - 48000, n / 2), 1e-6f) << zita;
        // The next sound wakes it and rings as the first did.
        EXPECT_NEAR(peakOf(outL, n / 2 + predelay, n / 2 + predelay + 24000), peakOf(outL, predelay, predelay + 24000),
                    1e-4f)
            << zita;
    }
}
