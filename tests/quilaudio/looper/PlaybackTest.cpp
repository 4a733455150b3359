// Playback through the read-ahead: every format, rate conversion, locating, loops without a click or a gap,
// time-stretch and pitch shift, and files that are not what they claim.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "LooperFixture.h"
#include "LooperTestFiles.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

using namespace QuilAudio;
using looper_test::Audio;
using looper_test::render;

namespace {

// The engine's rate. Files written at this rate need no conversion, which is what lets tests
// compare output and source sample by sample.
constexpr int kRate = 48000;

// Largest jump between neighbouring samples, the measure of a click. The start is raised to 1
// because each step looks one sample back; fewer than two samples give 0.
float maxStep(const std::vector<float>& x, std::size_t from = 1) {
    float m = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < x.size(); ++i)
        m = std::max(m, std::abs(x[i] - x[i - 1]));
    return m;
}

std::vector<float> channel(const Audio& a, int c) {
    std::vector<float> out(a.frames());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = a.samples[i * static_cast<std::size_t>(a.channels) + static_cast<std::size_t>(c)];
    return out;
}

bool allFinite(const looper_test::Rendered& r) {
    for (std::size_t i = 0; i < r.left.size(); ++i)
        if (!std::isfinite(r.left[i]) || !std::isfinite(r.right[i])) return false;
    return true;
}

}  // namespace

// One file to write and play. The format picks both the writer and the way of checking: sample by
// sample if it is set, by pitch and level if it is 0, where the tolerance goes unused.
struct FormatCase {
    const char* file;
    int format;        // SF_FORMAT_* for the sound-file library, 0 for the compressed ones
    double tolerance;  // largest sample difference for lossless formats
};

class PlaybackFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PlaybackFormats, PlaysTheFileAtTheEngineRate) {
    const FormatCase& fc = GetParam();
    ov::test::TempDir dir;
    const Audio in = looper_test::sine(440.0, 1.0, kRate, 2);
    const auto path = dir / fc.file;
    if (fc.format)
        looper_test::writeSoundFile(path, in, fc.format);
    else
        looper_test::writeCompressed(path, in);

    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, path.string())) << looper.lastLoadError();
    EXPECT_EQ(looper.clipSampleRate(), kRate);
    looper.setPlayRequested(true);
    // Half the file is enough and keeps the end of the clip, where playback stops by itself, out
    // of this test.
    const auto out = render(looper, in.frames() / 2);
    ASSERT_TRUE(allFinite(out));
    const std::vector<float> left = channel(in, 0), right = channel(in, 1);
    if (fc.format) {
        EXPECT_EQ(looper.lengthFrames(), static_cast<double>(in.frames()));
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_NEAR(out.left[i], left[i], fc.tolerance) << i;
            ASSERT_NEAR(out.right[i], right[i], fc.tolerance) << i;
        }
    } else {
        // Encoders pad a little; the pitch and the level stay.
        EXPECT_NEAR(looper.lengthFrames(), static_cast<double>(in.frames()), 0.06 * kRate);
        // Leaves out the first 4096 frames, so silence or a ramp that the encoder puts at the
        // start does not disturb the measurements.
        const std::vector<float> middle(out.left.begin() + 4096, out.left.end());
        EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(middle, kRate, 440.0), 440.0), 0.0, 1.0);
        double sum = 0.0;
        for (float v : middle)
            sum += static_cast<double>(v) * v;
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(std::sqrt(sum / static_cast<double>(middle.size())), 0.5 / std::sqrt(2.0), 0.03);
    }
    EXPECT_NEAR(looper.filePosition(), static_cast<double>(in.frames() / 2), 1e-9);
}

// Float files must come back exactly. The integer formats may be off by two steps: 2^-22 for 24
// bits and 2^-14 for 16 bits. The test name is the extension, as substr(2) drops the "a.", so two
// cases can't share one.
INSTANTIATE_TEST_SUITE_P(EveryFormat, PlaybackFormats,
                         ::testing::Values(FormatCase{"a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
                                           FormatCase{"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0 / (1 << 22)},
                                           FormatCase{"a.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0.0},
                                           FormatCase{"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / (1 << 14)},
                                           FormatCase{"a.mp3", 0, 0.0}, FormatCase{"a.m4a", 0, 0.0}),
                         [](const auto& info) { return std::string(info.param.file).substr(2); });

TEST(Playback, AFileAtAnotherRateIsConvertedToTheEngineRateWithItsPitch) {
    ov::test::TempDir dir;
    const Audio in = looper_test::sine(1000.0, 1.0, 44100, 1);
    looper_test::writeSoundFile(dir / "cd.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, (dir / "cd.wav").string()));
    EXPECT_EQ(looper.clipSampleRate(), 44100.0);
    // One second stays one second: 44100 frames in the file count as 48000 frames at the engine's
    // rate. Lengths and positions are in engine frames.
    EXPECT_EQ(looper.lengthFrames(), std::floor(44100.0 * kRate / 44100.0));
    looper.setPlayRequested(true);
    const auto out = render(looper, kRate / 2);
    // The first 1000 frames are left out so that the converter's start does not count in the
    // measurement.
    const std::vector<float> middle(out.left.begin() + 1000, out.left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(middle, kRate, 1000.0), 1000.0), 0.0, 0.05);
    // A poor converter keeps the pitch but adds tones that are not in the source; this bounds the
    // strongest of them.
    EXPECT_LT(ov::test::strongestNonHarmonicDb(middle, kRate, 1000.0), -70.0);
    EXPECT_NEAR(looper.filePosition(), kRate / 2, 1e-9);
}

TEST(Playback, LocatingStartsAtThatFrameAndTheEndStopsPlayback) {
    ov::test::TempDir dir;
    // With noise, a start that is off by even one frame gives different samples and fails the
    // exact comparison; a tone could hide that.
    const Audio in = looper_test::noise(20000, 1, kRate, 4);
    looper_test::writeSoundFile(dir / "n.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, (dir / "n.wav").string()));
    {
        // Locating is done from the audio callback in use, so it is held to the same realtime
        // rules as rendering.
        ov::test::RealtimeScope realtime;
        looper.locateFile(12345.0);
    }
    EXPECT_EQ(looper.filePosition(), 12345.0);
    looper.setPlayRequested(true);
    // From 12345 the clip has 7655 frames left, so the last 2345 of these 10000 must be silent,
    // and the position must stay at the clip's end instead of running on.
    const auto out = render(looper, 10000);
    for (std::size_t i = 0; i < 20000 - 12345; ++i)
        ASSERT_EQ(out.left[i], in.samples[12345 + i]) << i;
    for (std::size_t i = 20000 - 12345; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], 0.0f) << i;
    EXPECT_FALSE(looper.playing());
    EXPECT_EQ(looper.filePosition(), 20000.0);
}

TEST(Playback, ALoopOfWholePeriodsRepeatsTheSignalUnchanged) {
    ov::test::TempDir dir;
    // 500 Hz: 96 frames a period; the loop holds 50 periods, so its seam joins the signal to itself.
    const Audio in = looper_test::sine(500.0, 1.0, kRate, 1);
    looper_test::writeSoundFile(dir / "s.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, (dir / "s.wav").string()));
    constexpr std::size_t start = 4800, length = 4800;
    looper.setLoop(true, start, length);
    looper.setPlayRequested(true);
    // 4800 frames up to the loop, three passes of 4800 and 1000 more make 20200. The position must
    // therefore be 1000 frames into the loop, at 5800.
    const auto out = render(looper, start + 3 * length + 1000);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        const std::size_t source = i < start ? i : start + (i - start) % length;
        // Compared with a small tolerance, since blending two equal signals at the seam may still
        // round.
        ASSERT_NEAR(out.left[i], in.samples[source], 2e-6) << i;
    }
    EXPECT_NEAR(looper.filePosition(), start + 1000, 1e-9);
}

// The read-ahead runs on this thread, so the order of the two sides is the test's. A loop set while stopped makes
// the audio side read again from where it stopped; a locate that follows wins, whatever the read-ahead was doing.
TEST(Playback, ALoopSetWhileStoppedIsReadAgainFromTheStopOrFromALocate) {
    ov::test::TempDir dir;
    const Audio in = looper_test::noise(30000, 1, kRate, 5);
    looper_test::writeSoundFile(dir / "n.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // With ReadAhead::Caller the commands and the reading happen inside readAheadOnce, so the load
    // below takes effect in that call and needs no waiting.
    AudioPlayRecLooper looper(kRate, "play", AudioPlayRecLooper::ReadAhead::Caller);
    looper.postCommand(looper_test::loadCommand((dir / "n.wav").string()));
    looper.readAheadOnce();
    ASSERT_TRUE(looper.fileLoaded());
    std::vector<float> left(3000), right(3000);
    // Stands for one audio callback. The buffer is cleared first, so samples left from an earlier
    // call can't pass as new output.
    auto play = [&](int frames) {
        std::fill(left.begin(), left.end(), 0.0f);
        ov::test::RealtimeScope realtime;
        looper.renderFile(left.data(), right.data(), frames);
    };
    auto expectSource = [&](std::size_t from, int frames) {
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(left[static_cast<std::size_t>(i)], in.samples[from + static_cast<std::size_t>(i)])
                << from << "+" << i;
    };

    looper.setPlayRequested(true);
    play(1000);
    expectSource(0, 1000);
    looper.setPlayRequested(false);
    // A callback without a play request. It must not move the position: playback is later expected
    // to go on from frame 1000.
    play(127);

    // Stopped at 1000, with the ring full of what followed it: the loop's change is read again from 1000.
    looper.setLoop(true, 4800, 4837);
    // A callback has to run between the two read-ahead passes. The first pass takes in the new
    // loop, the callback asks for the reread, and the second pass fills the ring.
    looper.readAheadOnce();
    play(127);
    looper.readAheadOnce();
    EXPECT_TRUE(looper.playbackReady(2000));
    looper.setPlayRequested(true);
    play(2000);
    // Frames 1000 to 2999 lie before the loop's start at 4800, so the plain file is expected and
    // the position ends at 3000.
    expectSource(1000, 2000);
    EXPECT_EQ(looper.filePosition(), 3000.0);

    // Stopped again; a new loop, and at once a locate to its start: play begins there.
    looper.setPlayRequested(false);
    play(127);
    looper.setLoop(true, 9600, 4837);
    // This time no callback runs before the locate, so the locate arrives while the reread for the
    // loop is still open. Had the old stop position won, the output would start at 3000 instead of
    // 9600.
    looper.readAheadOnce();
    {
        ov::test::RealtimeScope realtime;
        looper.locateFile(9600.0);
    }
    looper.readAheadOnce();
    EXPECT_TRUE(looper.playbackReady(2000));
    looper.setPlayRequested(true);
    play(2000);
    expectSource(9600, 2000);
    EXPECT_EQ(looper.filePosition(), 11600.0);
}

// A loop over a 500 Hz sine, whose period is 96 frames; the length decides how badly the two ends
// fit together.
struct SeamCase {
    const char* name;
    std::size_t start, length;
    float stepFactor;  // the largest step at the seam, against the signal's own largest step
};

class LoopSeam : public ::testing::TestWithParam<SeamCase> {};

TEST_P(LoopSeam, JoinsWithoutAClickOrAGap) {
    const SeamCase& sc = GetParam();
    ov::test::TempDir dir;
    const Audio in = looper_test::sine(500.0, 1.0, kRate, 1);
    looper_test::writeSoundFile(dir / "s.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, (dir / "s.wav").string()));
    looper.setLoop(true, static_cast<double>(sc.start), static_cast<double>(sc.length));
    {
        // Starting at the loop's own start puts the whole run inside the loop, so the check of
        // positions below holds from the first block on.
        ov::test::RealtimeScope realtime;
        looper.locateFile(static_cast<double>(sc.start));
    }
    looper.setPlayRequested(true);
    const auto out = render(looper, 4 * sc.length);
    const float signalStep = maxStep(in.samples);
    // In OffPeriod a bare cut would jump from about 0.354 at the loop's last frame to 0 at its
    // first, roughly eleven times the sine's own largest step of about 0.033. A factor of 1.2
    // therefore passes only if the ends are blended.
    EXPECT_LE(maxStep(out.left), sc.stepFactor * signalStep);
    // No frame is left out: an underrun or a missed chunk would leave a run of silence.
    int zeros = 0, longest = 0;
    for (float v : out.left) {
        zeros = v == 0.0f ? zeros + 1 : 0;
        longest = std::max(longest, zeros);
    }
    // The sine itself touches exactly 0 for one frame at a crossing, so a single zero is allowed
    // and two in a row are not.
    EXPECT_LE(longest, 1);
    // The end is exclusive: after the loop's last frame the position must already read as the
    // start.
    for (double p : out.positions) {
        EXPECT_GE(p, static_cast<double>(sc.start));
        EXPECT_LT(p, static_cast<double>(sc.start + sc.length));
    }
}

// The short loop of 200 frames is smaller than several of the render blocks. A block of 512 frames
// passes its seam at least twice, so more than one wrap within a single call is covered.
INSTANTIATE_TEST_SUITE_P(
    Seams, LoopSeam,
    ::testing::Values(SeamCase{"OffPeriod", 4800, 4800 + 37, 1.2f},      // a quarter period out: a crossfade
                      SeamCase{"HalfPeriodOut", 4800, 4800 + 48, 1.2f},  // opposite phase across the seam
                      SeamCase{"FromTheClipStart", 0, 4800 + 37, 2.0f},  // no room before the start: a short dip
                      SeamCase{"Short", 1000, 200, 1.2f}),
    [](const auto& info) { return std::string(info.param.name); });

// The ratio stretches time, so 2.0 means half speed, and the clip advances 1 / ratio frames for
// each output frame. The expected pitch follows from the cents alone.
struct StretchCase {
    const char* name;
    double ratio, cents;
    double expectedHz;
    double advancePerFrame;
};

class Stretching : public ::testing::TestWithParam<StretchCase> {};

TEST_P(Stretching, ChangesSpeedAndPitchApart) {
    const StretchCase& sc = GetParam();
    ov::test::TempDir dir;
    // Four seconds are 192000 frames. The fastest case uses up 48000 * 1.25 = 60000 of them, so
    // the end of the clip is never reached.
    const Audio in = looper_test::sine(440.0, 4.0, kRate, 1);
    looper_test::writeSoundFile(dir / "s.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "play");
    ASSERT_TRUE(looper_test::load(looper, (dir / "s.wav").string()));
    looper.setTimeStretchScale(sc.ratio);
    looper.setPitchCents(sc.cents);
    // How many clip frames an output block uses up: at a ratio of 0.8, 1000 output frames take
    // 1250.
    EXPECT_NEAR(looper.fileFramesFor(1000), 1000.0 / sc.ratio, 1e-9);
    looper.setPlayRequested(true);
    const auto out = render(looper, kRate);
    ASSERT_TRUE(allFinite(out));
    // Measures the second half only, once the stretcher has settled.
    const std::vector<float> tail(out.left.begin() + kRate / 2, out.left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, kRate, sc.expectedHz), sc.expectedHz), 0.0,
                3.0);
    EXPECT_NEAR(looper.filePosition(), kRate * sc.advancePerFrame, 1.0);
    double sum = 0.0;
    for (float v : tail)
        sum += static_cast<double>(v) * v;
    // The level may move more than in plain playback, but a stretcher that fades out or cancels
    // itself would fail.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(tail.size())), 0.5 / std::sqrt(2.0), 0.1);
}

// Pitch goes by 2^(cents / 1200): -500 cents take 440 Hz down to about 329.6 Hz, and 1200 cents
// double it. FasterAndLower changes both at once and in opposite directions, so mixing up the two
// settings would show.
INSTANTIATE_TEST_SUITE_P(Ratios, Stretching,
                         ::testing::Values(StretchCase{"HalfSpeed", 2.0, 0.0, 440.0, 0.5},
                                           StretchCase{"FasterAndLower", 0.8, -500.0,
                                                       440.0 * std::pow(2.0, -5.0 / 12.0), 1.25},
                                           StretchCase{"OctaveUp", 1.0, 1200.0, 880.0, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Playback, AClipInMemoryPlaysLikeAFileAndUnloadingSilencesIt) {
    AudioPlayRecLooper looper(kRate, "play");
    auto clip = std::make_shared<MemoryClip>();
    // The clip is at the engine's rate, so its samples must come out unchanged.
    clip->samples = looper_test::noise(5000, 1, kRate, 8).samples;
    clip->sampleRate = kRate;
    LooperCommand load;
    load.type = LooperCommandType::Load;
    load.clip = clip;
    looper.postCommand(load);
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    ASSERT_TRUE(looper.fileLoaded());
    EXPECT_EQ(looper.lengthFrames(), 5000.0);
    looper.setPlayRequested(true);
    auto out = render(looper, 3000);
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], clip->samples[i]);

    LooperCommand unload;
    unload.type = LooperCommandType::Unload;
    looper.postCommand(unload);
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    EXPECT_FALSE(looper.fileLoaded());
    EXPECT_EQ(looper.lengthFrames(), 0.0);
    // Play was never switched off, so the silence has to come from the clip being gone.
    out = render(looper, 1000);
    for (float v : out.left)
        ASSERT_EQ(v, 0.0f);
}

// ---- files that are not what they claim ----

struct CorruptCase {
    const char* name;
    const char* file;
    // A plain function pointer: named functions fit, and so do lambdas without captures, but a
    // lambda that captures would not compile.
    std::string (*bytes)();
    bool refused;  // false: it may play what it holds, but only finite samples
};

namespace {

// Builds a 44-byte WAV header for 32-bit samples; format 3 is IEEE float. The data size is only
// what the header claims. The caller appends the bytes, and may append fewer or none to make a
// damaged file.
std::string wavHeader(std::uint32_t dataBytes, std::uint16_t format = 3, std::uint16_t channels = 1,
                      std::uint32_t rate = 48000) {
    std::string h = "RIFF";
    // RIFF numbers are little-endian, so the low byte goes first: 48000, or 0xBB80, is written as
    // 80 BB 00 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        h.push_back(static_cast<char>(v));
        h.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's head make 36, plus the data.
    put32(36 + dataBytes);
    h += "WAVEfmt ";
    put32(16);
    put16(format);
    put16(channels);
    put32(rate);
    put32(rate * channels * 4);
    put16(static_cast<std::uint16_t>(channels * 4));
    put16(32);
    h += "data";
    put32(dataBytes);
    return h;
}

std::string randomBytes() {
    std::string s(8192, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // while. The fixed start gives the same bytes on each run, so a failure can be repeated.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A well-formed file whose contents are the problem: three of every four samples are NaN or
// infinite. A reader has no cause to refuse it by its header, so the samples themselves must be
// dealt with.
std::string nanFloats() {
    std::string s = wavHeader(4000 * 4);
    const float values[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.25f};
    for (int i = 0; i < 4000; ++i)
        s.append(reinterpret_cast<const char*>(&values[i % 4]), 4);
    return s;
}

}  // namespace

class CorruptFiles : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptFiles, AreRefusedOrGiveOnlyFiniteSamples) {
    const CorruptCase& cc = GetParam();
    ov::test::TempDir dir;
    const auto path = dir / cc.file;
    {
        // The inner scope closes the stream, so the bytes are in the file before the looper opens
        // it.
        std::ofstream f(path, std::ios::binary);
        const std::string bytes = cc.bytes();
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    AudioPlayRecLooper looper(kRate, "play");
    looper.postCommand(looper_test::loadCommand(path.string()));
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    if (cc.refused) {
        EXPECT_FALSE(looper.fileLoaded());
        EXPECT_NE(looper.lastLoadError(), "");
        EXPECT_EQ(looper.lengthFrames(), 0.0);
    }
    // Refused files go through this too: asking to play with nothing loaded must also give finite
    // output. The loop is longer than any clip here, so its bounds have to be fitted to what the
    // file holds.
    looper.setLoop(true, 0.0, 100000.0);
    looper.setPlayRequested(true);
    const auto out = render(looper, 20000);
    EXPECT_TRUE(allFinite(out));
}

// ZeroChannels has a frame size of 0 bytes, a trap for code that divides by it to count frames.
// DataCutShort claims 48000 samples but holds 4000 bytes, which is 1000. NotFinite and
// DataCutShort may load, so they are judged by their output alone.
INSTANTIATE_TEST_SUITE_P(
    Damaged, CorruptFiles,
    ::testing::Values(
        CorruptCase{"Empty", "e.wav", [] { return std::string(); }, true},
        CorruptCase{"NoiseAsWav", "n.wav", randomBytes, true}, CorruptCase{"NoiseAsMp3", "n.mp3", randomBytes, true},
        CorruptCase{"NoiseAsM4a", "n.m4a", randomBytes, true}, CorruptCase{"NoiseAsFlac", "n.flac", randomBytes, true},
        CorruptCase{"HeaderWithoutData", "h.wav", [] { return wavHeader(0); }, true},
        CorruptCase{"ZeroChannels", "z.wav", [] { return wavHeader(400, 3, 0) + std::string(400, '\0'); }, true},
        CorruptCase{"DataCutShort", "c.wav", [] { return wavHeader(48000 * 4) + std::string(4000, '\x10'); }, false},
        CorruptCase{"NotFinite", "f.wav", nanFloats, false},
        CorruptCase{"TextAsAiff", "t.aiff", [] { return std::string("FORM not really an aiff file"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Playback, AMissingFileIsRefused) {
    AudioPlayRecLooper looper(kRate, "play");
    EXPECT_FALSE(looper_test::load(looper, "/nonexistent/take.wav"));
    EXPECT_NE(looper.lastLoadError(), "");
}

TEST(Playback, TheAudioSideNeitherAllocatesNorBlocksWhileEverythingChanges) {
    ov::test::TempDir dir;
    // A file at 44100 Hz brings rate conversion into the run as well, together with stretching,
    // looping and recording.
    const Audio in = looper_test::sine(440.0, 2.0, 44100, 2);
    looper_test::writeSoundFile(dir / "s.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioPlayRecLooper looper(kRate, "rt");
    ASSERT_TRUE(looper_test::load(looper, (dir / "s.wav").string()));
    looper.setChannelCount(2);
    LooperCommand record;
    record.type = LooperCommandType::RecordStart;
    record.path = (dir / "take.wav").string();
    looper.postCommand(record);
    // Reset after loading and starting the take, so the count covers just the callbacks below.
    ov::test::resetRealtimeViolations();
    looper.setPlayRequested(true);
    std::vector<float> l(512), r(512);
    for (int block = 0; block < 400; ++block) {
        // The control thread changes loop, speed and pitch while the callback runs.
        looper.setLoop(block % 50 < 25, 1000.0 + block, 20000.0 - block);
        looper.setTimeStretchScale(1.0 + 0.01 * (block % 30));
        looper.setPitchCents((block % 7) * 50.0);
        // Gives 64 to 511 frames, which stays within the 512 of the buffers.
        const int n = 64 + (block * 37) % 448;
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        // Opened after the control calls and the buffer fills, and closed at the end of each pass,
        // so only the audio side's work is held to the realtime rules.
        ov::test::RealtimeScope realtime;
        looper.renderFile(l.data(), r.data(), n);
        looper.recordSamples(l.data(), r.data(), n);
        // Locates at blocks 0, 97, 194, 291 and 388. The last three aim at 97000 and beyond, past
        // the clip's 96000 engine frames, so targets outside the clip are covered too.
        if (block % 97 == 0) looper.locateFile(500.0 * block);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(l[static_cast<std::size_t>(i)]) && std::isfinite(r[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(ov::test::realtimeViolations().total(), 0u);
    looper.postCommand(LooperCommand{LooperCommandType::RecordStop, {}, {}, -1});
    // One more callback after the stop lets the audio side see it before the wait begins.
    looper.recordSamples(l.data(), r.data(), 16);
    EXPECT_TRUE(looper.waitUntilIdle(10.0));
}
