/*
 * Tests the peak and pitch caches made from sound files, and the envelope folded from them for
 * drawing. A test either writes a WAV, has the wrapper build a cache and reads it back, or
 * assembles cache bytes by hand, so that the loader is tested apart from the writer. Both kinds of
 * cache are a RIFF file of little-endian fields; with nothing before it the cache chunk starts at
 * byte 12 and its points at 12 + 132 = 144, stored frame by frame with the channels interleaved.
 * The absolute offsets in the checks follow from that layout.
 */
#include "media/WaveformEnvelope.h"
#include "media/WaveformPeakGenWrap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using Kind = WaveformPeakGenWrap::Kind;

// Appends the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
// Reads back what put32 writes, starting from the highest byte. The cast to unsigned char matters:
// a byte of 0xFF in a signed char would widen to 0xFFFFFFFF and spoil the upper bits. The caller
// must know that four bytes exist at `at`, so the tests assert the file's size first.
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// A file that can't be opened comes back as an empty string, so a size check has to precede any
// indexing into the result.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A 32-bit float WAV file; `sample(frame, channel)` gives the samples.
void writeWav(const fs::path& p, int channels, int frames, int rate, const std::function<float(int, int)>& sample) {
    // The samples are gathered first because the header in front of them states their length
    // twice.
    std::string data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const float v = sample(f, c);
            // Copying the bits into an integer lets put32 fix the byte order of the float as well.
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put32(data, bits);
        }
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make the 36.
    put32(s, static_cast<std::uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 3);  // IEEE float
    put16(s, static_cast<std::uint16_t>(channels));
    put32(s, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame. For stereo at 48000 Hz these are 384000 and 8.
    put32(s, static_cast<std::uint32_t>(rate * channels * 4));
    put16(s, static_cast<std::uint16_t>(channels * 4));
    put16(s, 32);
    s += "data";
    put32(s, static_cast<std::uint32_t>(data.size()));
    writeAll(p, s + data);
}

/// A cache file written by hand, independent of the writer. `points` is the raw point data.
struct CacheLayout {
    std::string id = "levl";
    // The defaults describe a mono 8-bit peak file without points. A test changes just the fields
    // it is about, and must keep `frames` in step with `points` itself, since nothing here derives
    // one from the other.
    std::uint32_t format = 1, pointsPerValue = 1, blockSize = 150, channels = 1, frames = 0, offset = 132;
    std::uint32_t sampleRate = 44100;
    std::string points;
    int chunksBefore = 0;
    std::string stamp = "2026:01:02:03:04:05:000";
};
// Lays out the fields exactly as given, even contradictory ones, which is how the refusal tests
// get their broken files. Only the RIFF size, the chunk size and the padding are computed.
std::string cacheBytes(const CacheLayout& c) {
    std::string s = "RIFF";
    put32(s, 0);
    s += "WAVE";
    for (int i = 0; i < c.chunksBefore; ++i) {
        s += "junk";
        // An odd size makes the reader account for the pad byte: each such chunk takes 8 + 3 + 1 =
        // 12 bytes, and a reader that skipped only three would look for the next id one byte
        // early.
        put32(s, 3);
        s += std::string(4, 'x');  // three bytes and the pad byte
    }
    const std::size_t chunk = s.size();
    s += c.id;
    // The chunk size covers header and points without the id and the size field, hence the 8. With
    // 294 one-byte points it is 132 + 294 - 8 = 418.
    put32(s, static_cast<std::uint32_t>(c.offset + c.points.size() - 8));
    for (std::uint32_t v : {0u, c.format, c.pointsPerValue, c.blockSize, c.channels, c.frames, 0xFFFFFFFFu, c.offset})
        put32(s, v);
    std::string stamp = c.stamp;
    // The stamp field has a fixed width of 28 bytes. Shorter text is filled with zeros, so the
    // sample rate after it stays at chunk offset 68.
    stamp.resize(28, '\0');
    s += stamp;
    put32(s, c.sampleRate);
    s += std::string(56, '\0');
    // The fields above take 128 bytes, so the usual offset of 132 adds four zeros. An offset of 64
    // cuts the header short instead. A huge offset is written in the header but not padded out, as
    // that would need gigabytes.
    if (c.offset <= 4096) s.resize(chunk + c.offset, '\0');
    s += c.points;
    // The total is known only now, so the zero written at byte 4 is replaced.
    const std::uint32_t riff = static_cast<std::uint32_t>(s.size() - 8);
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(4 + i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    return s;
}
std::string floats(std::initializer_list<float> v) {
    std::string s;
    for (float f : v) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(s, bits);
    }
    return s;
}

// Gives each test its own directory and a wrapper set to one peak per 150 samples, the block size
// behind the point counts expected below. The directory is declared before the wrapper, so it is
// destroyed after it and outlives any file the wrapper still has mapped.
class CacheTest : public ::testing::Test {
protected:
    test::TempDir dir;
    WaveformPeakGenWrap wrap{1};
    void SetUp() override { wrap.setTimeDecimation(150); }
};

// ---- writing ----

TEST_F(CacheTest, MonoPeakFileHasOnePointPerWholeBlockAndTheHeaderOfItsLength) {
    // Block j of 150 samples holds a single spike of height j / 293 (the last at exactly 1.0), its sign
    // alternating; the 100 samples after the last whole block give no point.
    const fs::path audio = dir / "take.wav", peak = dir / "take.wav.peak";
    writeWav(audio, 1, 44200, 44100, [](int f, int) {
        const int block = f / 150;
        // One sample per block is non-zero, so a writer that looked at only some samples, or
        // shifted its blocks by more than a few dozen, would miss spikes or count them in the
        // wrong block.
        if (f % 150 != 70) return 0.0f;
        // The 100 left-over samples form block 294 and hold a spike too, at sample 44170; the min
        // keeps it at 1.0. If the writer made a point of the partial block, the file would be one
        // byte longer.
        return (block % 2 ? -1.0f : 1.0f) * static_cast<float>(std::min(block, 293)) / 293.0f;
    });
    // An empty pitch path asks for peaks alone. The ".building" name checked next is where a build
    // in progress is kept, and it must be gone after success.
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {audio}));
    EXPECT_FALSE(fs::exists(dir / "take.wav.peak.building"));

    const std::string s = readAll(peak);
    // 144 bytes of header and 294 one-byte points. It is an assertion because the reads below
    // index into the string.
    ASSERT_EQ(s.size(), 438u);
    EXPECT_EQ(s.substr(0, 4), "RIFF");
    EXPECT_EQ(get32(s, 4), 430u);
    EXPECT_EQ(s.substr(8, 8), "WAVElevl");
    EXPECT_EQ(get32(s, 16), 132u + 294u - 8u);
    EXPECT_EQ(get32(s, 24), 1u);    // format: 8-bit
    EXPECT_EQ(get32(s, 32), 150u);  // block size
    EXPECT_EQ(get32(s, 36), 1u);    // channels
    EXPECT_EQ(get32(s, 40), 294u);  // frames
    EXPECT_EQ(get32(s, 44), 0xFFFFFFFFu);
    EXPECT_EQ(get32(s, 48), 132u);
    EXPECT_EQ(s[52 + 4], ':');
    // Character 19 of the stamp is the colon before the milliseconds. The explicit length 5 keeps
    // the terminating zero in the comparison.
    EXPECT_EQ(s.substr(52 + 19, 5), std::string(":000\0", 5));
    EXPECT_EQ(get32(s, 80), 44100u);
    // Points are absolute values scaled by 255 and cut off, not rounded: block 146 gives 146 / 293
    // * 255 = 127.06, stored as 127, although its neighbours' spikes have the opposite sign.
    for (int j = 0; j < 294; ++j)
        EXPECT_EQ(static_cast<unsigned char>(s[144 + static_cast<std::size_t>(j)]),
                  static_cast<unsigned>(static_cast<float>(std::min(j, 293)) / 293.0f * 255.0f))
            << "block " << j;

    ASSERT_TRUE(wrap.loadCachedPeakFile(peak, false));
    EXPECT_EQ(wrap.cachedPeakCount(), 294);
    EXPECT_EQ(wrap.cachedTimeDecimation(), 150);
    EXPECT_EQ(wrap.cachedSampleRate(), 44100);
}

TEST_F(CacheTest, SixteenBitPeaksClipAboveOne) {
    const fs::path audio = dir / "loud.wav", peak = dir / "loud.wav.peak";
    writeWav(audio, 1, 600, 48000, [](int f, int) { return f < 150 ? 1.5f : f < 300 ? 0.5f : 0.0f; });
    wrap.setWriteShortPeaks(true);
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {audio}));
    const std::string s = readAll(peak);
    // 600 samples make four points of two bytes each.
    ASSERT_EQ(s.size(), 144u + 4 * 2);
    EXPECT_EQ(get32(s, 24), 2u);
    const auto point = [&](int i) {
        return static_cast<unsigned>(static_cast<unsigned char>(s[144 + 2 * i])) |
               (static_cast<unsigned>(static_cast<unsigned char>(s[145 + 2 * i])) << 8);
    };
    // 1.5 is held at full scale instead of wrapping round, and 0.5 * 65535 = 32767.5 is cut off to
    // 32767.
    EXPECT_EQ(point(0), 65535u);
    EXPECT_EQ(point(1), 32767u);
    EXPECT_EQ(point(2), 0u);
}

TEST_F(CacheTest, ChannelsOfSeveralFilesAreNumberedInOrderAndShortOnesPaddedWithZeros) {
    // A four-channel file (more than a stereo read buffer) and a mono one half as long.
    const fs::path a = dir / "quad.wav", b = dir / "mono.wav", peak = dir / "both.peak";
    writeWav(a, 4, 3000, 44100, [](int, int c) { return 0.2f * static_cast<float>(c + 1); });
    writeWav(b, 1, 1500, 44100, [](int, int) { return -1.0f; });
    // The missing file in the middle is skipped without taking a channel number, so the mono file
    // becomes channel 4, right after the quad file's 0 to 3.
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {a, fs::path(dir / "missing.wav"), b}));
    ASSERT_TRUE(wrap.loadCachedPeakFile(peak, false));
    ASSERT_EQ(wrap.cachedChannelCount(), 5);
    // The longest file sets the length: 3000 / 150 = 20 points. The mono file fills 10 and reads
    // as zero from there on.
    ASSERT_EQ(wrap.cachedPeakCount(), 20);
    const std::vector<unsigned> expected = {51, 102, 153, 204};
    std::vector<float> v(20);
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(wrap.getCachedMags(0, 20, c, v.data()), 20);
        for (float x : v)
            EXPECT_FLOAT_EQ(x, static_cast<float>(expected[static_cast<std::size_t>(c)]) / 255.0f);
    }
    ASSERT_EQ(wrap.getCachedMags(0, 20, 4, v.data()), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(i)], i < 10 ? 1.0f : 0.0f) << i;
}

TEST_F(CacheTest, ChannelsBeyondEightAreLeftOut) {
    const fs::path a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav", peak = dir / "many.peak";
    writeWav(a, 5, 300, 44100, [](int, int ch) { return 0.1f * static_cast<float>(ch + 1); });
    // The first file takes channels 0 to 4, so this one fits with three of its six. Its levels
    // continue the series, which lets one formula check all eight.
    writeWav(b, 6, 300, 44100, [](int, int ch) { return 0.1f * static_cast<float>(ch + 6); });
    writeWav(c, 1, 3000, 44100, [](int, int) { return 1.0f; });
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {a, b, c}));
    ASSERT_TRUE(wrap.loadCachedPeakFile(peak, false));
    ASSERT_EQ(wrap.cachedChannelCount(), 8);
    // The third file alone would have given 20 points; 300 / 150 = 2 shows that its length is
    // ignored along with its channel.
    EXPECT_EQ(wrap.cachedPeakCount(), 2);  // the long file took no part
    for (int ch = 0; ch < 8; ++ch) {
        float v = -1.0f;
        ASSERT_EQ(wrap.getCachedMags(1, 1, ch, &v), 1);
        EXPECT_FLOAT_EQ(v, std::floor(0.1f * static_cast<float>(ch + 1) * 255.0f) / 255.0f) << ch;
    }
}

TEST_F(CacheTest, NothingToReadFails) {
    writeAll(dir / "noise.wav", "not audio at all");
    EXPECT_FALSE(wrap.generateCachedFiles(dir / "x.peak", {}, {dir / "noise.wav", dir / "absent.wav"}));
    EXPECT_FALSE(fs::exists(dir / "x.peak"));
    EXPECT_FALSE(wrap.generateCachedFiles({}, {}, {dir / "noise.wav"}));
}

TEST_F(CacheTest, AShortWriteFailsAndLeavesNoCache) {
    const fs::path audio = dir / "long.wav", peak = dir / "long.wav.peak";
    writeWav(audio, 1, 441000, 44100, [](int f, int) { return std::sin(0.01f * static_cast<float>(f)); });
    writeAll(peak, "");  // the placeholder the shell makes before a build

    // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error that the writer can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again afterwards.
    rlimit small = old;
    small.rlim_cur = 1000;  // the 2940-point file cannot be written whole
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = wrap.generateCachedFiles(peak, {}, {audio});
    // The limit holds for the whole process, so it is put back before any check can fail and leave
    // the test early.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(dir / "long.wav.peak.building"));
    EXPECT_EQ(fs::file_size(peak), 0u);  // what was there stays; it cannot be mapped, so it is built again
    EXPECT_FALSE(wrap.isLoaded());
    EXPECT_FALSE(wrap.loadCachedPeakFile(peak, false));
}

TEST_F(CacheTest, RebuildingAFileLeavesAReaderOfTheOldOneIntact) {
    const fs::path audio = dir / "t.wav", peak = dir / "t.wav.peak";
    writeWav(audio, 1, 1500, 44100, [](int, int) { return 0.6f; });
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {audio}));
    WaveformPeakGenWrap reader(1);
    ASSERT_TRUE(reader.loadCachedPeakFile(peak, false));

    writeWav(audio, 1, 300, 44100, [](int, int) { return 0.2f; });
    // The new cache is shorter, 2 points against 10, and has another level. Had the old file been
    // overwritten in place, the reader's mapping would show the change.
    ASSERT_TRUE(wrap.generateCachedFiles(peak, {}, {audio}));
    std::vector<float> v(10);
    ASSERT_EQ(reader.getCachedMags(0, 10, 0, v.data()), 10);
    // Still the old level, 0.6 * 255 = 153. Only loading again brings in the new file.
    EXPECT_FLOAT_EQ(v[9], 153.0f / 255.0f);
    ASSERT_TRUE(reader.loadCachedPeakFile(peak, false));
    EXPECT_EQ(reader.cachedPeakCount(), 2);
}

// ---- pitch ----

TEST_F(CacheTest, PitchFileHoldsNoteNumbersAtA440AndZeroForSilence) {
    // Two seconds of A4 on the left and of E5 on the right at 48 kHz, then one second of silence on both.
    constexpr int kRate = 48000;
    const fs::path audio = dir / "tone.wav", pitch = dir / "tone.wav.pitch";
    writeWav(audio, 2, 3 * kRate, kRate, [](int f, int c) {
        // Seven semitones above A4, note 69, is note 76.
        const double hz = c == 0 ? 440.0 : 440.0 * std::pow(2.0, 7.0 / 12.0);
        return f < 2 * kRate ? static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * f / kRate)) : 0.0f;
    });
    // Deliberately not the file's rate: the cache must record 48000 from the audio, and the
    // fallback must not replace it.
    wrap.setFallbackSampleRate(44100);
    ASSERT_TRUE(wrap.generateCachedFiles({}, pitch, {audio}));
    ASSERT_TRUE(wrap.loadCachedPitchFile(pitch, false));
    EXPECT_EQ(wrap.cachedPitchChannelCount(), 2);
    EXPECT_EQ(wrap.cachedPitchTimeDecimation(), 2048);
    EXPECT_EQ(wrap.cachedPitchSampleRate(), kRate);
    const int steps = wrap.cachedPitchCount();
    // 144000 / 2048 is about 70 steps. The tolerance leaves room for how the analysis treats the
    // ends.
    EXPECT_NEAR(steps, 3 * kRate / 2048, 4);

    const std::string s = readAll(pitch);
    EXPECT_EQ(s.substr(12, 4), "pita");
    EXPECT_EQ(get32(s, 24), 4u);
    EXPECT_EQ(get32(s, 28), 2u);
    // Each step holds two floats for each of two channels, 16 bytes in all.
    EXPECT_EQ(s.size(), 144u + static_cast<std::size_t>(steps) * 2 * 2 * 4);

    // Steps well inside the tone and the silence; times are taken at the pitch file's own rate.
    for (const auto& [seconds, left, right] : {std::tuple{1.0, 69.0, 76.0}, {1.5, 69.0, 76.0}, {2.8, 0.0, 0.0}}) {
        float p = -1.0f, t = 0.0f;
        ASSERT_EQ(wrap.getCachedPitchAtTime(seconds, 0, &p, &t), 1);
        EXPECT_NEAR(p, left, 0.05) << seconds;
        if (left > 0.0) {
            EXPECT_GT(t, 0.0f);
        }
        ASSERT_EQ(wrap.getCachedPitchAtTime(seconds, 1, &p), 1);
        EXPECT_NEAR(p, right, 0.05) << seconds;
    }
}

// A movie's sound, which the sound-file library can't read, has its caches as a take's: the media tools make a
// movie of a half-level 440 Hz tone, and its peaks and pitch read as the tone's.
TEST_F(CacheTest, AMoviesSoundIsCachedAsATakesIs) {
    const fs::path movie = dir / "take.mov", peak = dir / "take.mov.peak", pitch = dir / "take.mov.pitch";
    test::commandOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x90:rate=30 -f lavfi -i "
        "'aevalsrc=0.5*sin(2*PI*440*t):s=48000' -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-c:a aac -b:a 192k '" +
        movie.string() + "' 2>/dev/null");
    // The command's output isn't looked at, so this is where a failed or missing ffmpeg shows.
    ASSERT_TRUE(fs::exists(movie));
    ASSERT_TRUE(wrap.generateCachedFiles(peak, pitch, {movie}));
    ASSERT_TRUE(wrap.loadCachedPeakFile(peak, false));
    EXPECT_EQ(wrap.cachedSampleRate(), 48000);
    // 640 points, give or take 32, which is a tenth of a second: AAC coding may pad or trim the
    // ends.
    EXPECT_NEAR(wrap.cachedPeakCount(), 2 * 48000 / 150, 48000 / 150 / 10);
    std::vector<float> mags(20);
    // Point 300 lies about 0.94 s in, away from the ends. A period of 440 Hz is 109 samples, so
    // every block of 150 contains a full swing and its peak comes near 0.5.
    ASSERT_EQ(wrap.getCachedMags(300, 20, 0, mags.data()), 20);
    for (float m : mags)
        EXPECT_NEAR(m, 0.5f, 0.05f);
    ASSERT_TRUE(wrap.loadCachedPitchFile(pitch, false));
    float p = -1.0f;
    ASSERT_EQ(wrap.getCachedPitchAtTime(1.0, 0, &p), 1);
    EXPECT_NEAR(p, 69.0f, 0.05f);
}

TEST_F(CacheTest, PitchReadsByStepAndByTime) {
    // Two channels, three steps: channel 1's values of step 0 are the third and fourth floats.
    CacheLayout c;
    c.id = "pita";
    c.format = 4;
    c.pointsPerValue = 2;
    c.blockSize = 2048;
    c.channels = 2;
    c.frames = 22;
    c.sampleRate = 44100;
    // A step is a pair for channel 0 followed by a pair for channel 1. The note rises by one per
    // step, so the value read tells which step it came from.
    for (int i = 0; i < 22; ++i)
        c.points += floats({60.0f + static_cast<float>(i), 1.0f, 70.0f + static_cast<float>(i), 2.5f});
    writeAll(dir / "p.pitch", cacheBytes(c));
    // A peak file at another rate must not change how time maps to steps.
    CacheLayout peak;
    // This file has no points, yet it loads. If its rate were used, second 1.0 would fall in step
    // 8000 / 2048 = 3 and read 63 instead of 81.
    peak.sampleRate = 8000;
    writeAll(dir / "p.peak", cacheBytes(peak));
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "p.peak", false));
    ASSERT_TRUE(wrap.loadCachedPitchFile(dir / "p.pitch", false));

    float p[4], t[4];
    ASSERT_EQ(wrap.getCachedPitches(0, 4, 1, p, t), 4);
    EXPECT_EQ(p[0], 70.0f);
    EXPECT_EQ(t[0], 2.5f);
    EXPECT_EQ(p[3], 73.0f);
    // A request past the end is cut to what is left, steps 20 and 21. A start at the end, an
    // unknown channel or a negative start gives 0.
    EXPECT_EQ(wrap.getCachedPitches(20, 4, 0, p), 2);
    EXPECT_EQ(wrap.getCachedPitches(22, 1, 0, p), 0);
    EXPECT_EQ(wrap.getCachedPitches(0, 1, 2, p), 0);
    EXPECT_EQ(wrap.getCachedPitches(-1, 1, 0, p), 0);

    ASSERT_EQ(wrap.getCachedPitchAtTime(1.0, 0, p, t), 1);  // 44100 / 2048 = 21.5
    // 21.5 is cut down to step 21, the last one, which holds 60 + 21.
    EXPECT_EQ(p[0], 81.0f);
    EXPECT_EQ(wrap.getCachedPitchAtTime(-0.5, 0, p), 0);
    EXPECT_EQ(wrap.getCachedPitchAtTime(5.0, 0, p), 0);
    // Nor does having no peak file at all.
    wrap.closeCachedPeakFile();
    ASSERT_EQ(wrap.getCachedPitchAtTime(1.0, 0, p), 1);
    EXPECT_EQ(p[0], 81.0f);
}

// ---- loading ----

TEST_F(CacheTest, PeakReadsScaleAndConvertToDecibels) {
    CacheLayout c;
    c.format = 2;
    c.channels = 2;
    c.frames = 3;
    // Interleaved, so channel 0 reads 65535, 32768, 0 and channel 1 reads 0, 655, 65535.
    for (std::uint16_t v : {65535, 0, 32768, 655, 0, 65535})
        put16(c.points, v);
    writeAll(dir / "s.peak", cacheBytes(c));
    CacheLayout b;
    b.frames = 2;
    // The length is given because the literal begins with a zero byte and would otherwise make an
    // empty string.
    b.points = std::string("\x00\xFF", 2);
    writeAll(dir / "b.peak", cacheBytes(b));

    float v[10];
    // Reading before any file is loaded is allowed and yields no points.
    EXPECT_EQ(wrap.getCachedMags(0, 1, 0, v), 0);
    EXPECT_EQ(wrap.cachedPeakCount(), 0);
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "s.peak", false));
    ASSERT_EQ(wrap.getCachedMags(0, 3, 0, v), 3);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 32768.0f / 65535.0f);
    EXPECT_EQ(wrap.getCachedMags(2, 10, 1, v), 1);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_EQ(wrap.getCachedMags(3, 1, 0, v), 0);
    EXPECT_EQ(wrap.getCachedMags(0, 1, 2, v), 0);
    // The conversion is done on reading, so it takes effect on the file already mapped. Half scale
    // gives about -6.02 dB.
    wrap.setLogScale(true);
    ASSERT_EQ(wrap.getCachedMags(0, 2, 0, v), 2);
    EXPECT_NEAR(v[0], 0.0f, 1e-5);
    EXPECT_NEAR(v[1], 20.0 * std::log10(32768.0 / 65535.0), 1e-4);

    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "b.peak", false));
    ASSERT_EQ(wrap.getCachedMags(0, 2, 0, v), 2);
    // Zero has no logarithm; it reads as -120 dB.
    EXPECT_FLOAT_EQ(v[0], -120.0f);
    EXPECT_NEAR(v[1], 0.0f, 1e-5);
    wrap.closeCachedPeakFile();
    EXPECT_FALSE(wrap.isLoaded());
    EXPECT_EQ(wrap.getCachedMags(0, 1, 0, v), 0);
    EXPECT_EQ(wrap.cachedTimeDecimation(), 150);  // of the last file mapped
}

TEST_F(CacheTest, LoadTakesOnlyTheFieldsItNeeds) {
    CacheLayout c;
    c.stamp = "whatever was written here";
    c.sampleRate = 0;
    // The most chunks accepted before the cache chunk; the refusal test below uses one more.
    c.chunksBefore = 21;
    c.frames = 1;
    c.points = "\x80";
    writeAll(dir / "ok.peak", cacheBytes(c));
    wrap.setFallbackSampleRate(22050);
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "ok.peak", false));
    // A rate of 0 in the header counts as unknown and gives way to the fallback.
    EXPECT_EQ(wrap.cachedSampleRate(), 22050);
    EXPECT_EQ(wrap.loadedPeakFileName(), dir / "ok.peak");
}

TEST_F(CacheTest, BadFilesAreRefusedAndLeaveNothingMapped) {
    // Starts from a file that would load, four points in four frames, and spoils one aspect of it,
    // so that a refusal points to the check under test.
    const auto with = [](const std::function<void(CacheLayout&)>& change) {
        CacheLayout c;
        c.frames = 4;
        c.points = "\x01\x02\x03\x04";
        change(c);
        return cacheBytes(c);
    };
    std::string notRiff = with([](CacheLayout&) {});
    notRiff[0] = 'X';
    std::string notWave = with([](CacheLayout&) {});
    notWave[8] = 'X';
    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", Kind::Peak, ""},
        {"not RIFF", Kind::Peak, notRiff},
        {"not WAVE", Kind::Peak, notWave},
        {"22 chunks before", Kind::Peak, with([](CacheLayout& c) { c.chunksBefore = 22; })},
        {"other kind", Kind::Pitch, with([](CacheLayout&) {})},
        {"short header", Kind::Peak, with([](CacheLayout&) {}).substr(0, 12 + 100)},
        {"pitch of one point per value", Kind::Pitch, with([](CacheLayout& c) {
             // Right id and format, but `pointsPerValue` stays at 1 where a pitch file needs 2.
             c.id = "pita";
             c.format = 4;
             c.points = floats({60, 1, 61, 2});
             c.frames = 2;
         })},
        {"more frames than held", Kind::Peak, with([](CacheLayout& c) { c.frames = 5; })},
        {"more channels than held", Kind::Peak, with([](CacheLayout& c) {
             // Two channels of three frames need six points and four are there, though three
             // frames alone would fit.
             c.channels = 2;
             c.frames = 3;
         })},
        {"no channels", Kind::Peak, with([](CacheLayout& c) { c.channels = 0; })},
        {"nine channels", Kind::Peak, with([](CacheLayout& c) {
             c.channels = 9;
             // With no frames the points can't run past the end, so the channel count itself has
             // to be the cause. The huge offset below is isolated in the same way.
             c.frames = 0;
         })},
        {"zero block size", Kind::Peak, with([](CacheLayout& c) { c.blockSize = 0; })},
        {"points beyond the end", Kind::Peak, with([](CacheLayout& c) {
             c.offset = 0x7FFFFFF0;
             c.frames = 0;
         })},
        {"points inside the header", Kind::Peak, with([](CacheLayout& c) { c.offset = 64; })},
    };
    CacheLayout good;
    good.frames = 1;
    good.points = "\x10";
    writeAll(dir / "good.peak", cacheBytes(good));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good file is mapped first each time, so a refused peak file must also drop what was
        // loaded before.
        ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "good.peak", false));
        writeAll(dir / "bad", c.bytes);
        const bool loaded = c.kind == Kind::Peak ? wrap.loadCachedPeakFile(dir / "bad", false)
                                                 : wrap.loadCachedPitchFile(dir / "bad", false);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(c.kind == Kind::Peak ? wrap.isLoaded() : wrap.isPitchLoaded());
        // Loading a pitch file doesn't touch the peak file, so in the pitch cases the good one
        // keeps its name.
        EXPECT_TRUE(wrap.loadedPeakFileName().empty() || c.kind == Kind::Pitch);
    }
    EXPECT_FALSE(wrap.loadCachedPeakFile(dir / "absent.peak", false));
}

// ---- following a growing file ----

TEST_F(CacheTest, AGrowingFileIsReadUpToItsPublishedFrames) {
    // A file that grows by hand, its header updated as the writer does, read as a growing mapping.
    CacheLayout c;
    c.frames = 200;
    // 300 points are in the file but the header publishes 200. The header decides, even though the
    // bytes after it could be read.
    for (int i = 0; i < 300; ++i)
        c.points.push_back(static_cast<char>(i % 200));
    writeAll(dir / "g.peak", cacheBytes(c));
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "g.peak", true));
    EXPECT_EQ(wrap.cachedPeakCount(), 200);
    std::vector<float> v(300);
    // Points 150 to 199; the rest of the request isn't published yet.
    EXPECT_EQ(wrap.getCachedMags(150, 300, 0, v.data()), 50);
    EXPECT_FLOAT_EQ(v[49], 199.0f / 255.0f);
    EXPECT_EQ(wrap.getCachedMags(200, 1, 0, v.data()), 0);
}

TEST_F(CacheTest, AReaderFollowsTheFilesAsTheyAreBuilt) {
    // The main thread reads while another builds; every value it sees is one the finished file also holds,
    // and the counts it sees never go back.
    const fs::path audio = dir / "grow.wav", peak = dir / "grow.wav.peak", pitch = dir / "grow.wav.pitch";
    // Channel 1 alternates between 1.0 and 0.25 from block to block, so a point's expected value
    // follows from whether its index is odd. Unfinished or misplaced points would stand out.
    writeWav(audio, 2, 30 * 44100, 44100, [](int f, int c) { return c == 0 ? 0.5f : (f / 150) % 2 ? 1.0f : 0.25f; });
    wrap.setPeakCount(4096);
    std::atomic<bool> done{false};
    bool built = false;
    std::thread builder([&] {
        built = wrap.generateCachedFiles(peak, pitch, {audio});
        done.store(true);
    });
    int lastCount = 0, reads = 0;
    std::vector<float> v(256);
    while (!done.load()) {
        const int count = wrap.cachedPeakCount();
        EXPECT_GE(count, lastCount);
        lastCount = count;
        const int first = std::max(0, count - 200);
        // Asks for up to 56 points more than the count just read, so the read also runs into the
        // edge of what is published while the builder moves it.
        const int n = wrap.getCachedMags(first, 256, 1, v.data());
        for (int i = 0; i < n; ++i) {
            const float expected = (first + i) % 2 ? 1.0f : 63.0f / 255.0f;
            // The tolerance is a quarter of one 8-bit step, so only the exact stored value passes;
            // 0.25 is stored as 63.
            if (std::abs(v[static_cast<std::size_t>(i)] - expected) > 0.25f / 255.0f) {
                ADD_FAILURE() << "point " << first + i << " reads " << v[static_cast<std::size_t>(i)];
                break;
            }
        }
        float p;
        // The value isn't checked; the call has pitch reads run alongside the build. The max keeps
        // the start at 0 while there are no steps yet.
        wrap.getCachedPitches(std::max(0, wrap.cachedPitchCount() - 1), 1, 0, &p);
        ++reads;
    }
    // `built` is a plain bool written by the other thread, so it may be read only after the join.
    builder.join();
    ASSERT_TRUE(built);
    EXPECT_FALSE(wrap.isRecordingPeaks());
    EXPECT_GT(reads, 0);
    ASSERT_TRUE(wrap.loadCachedPeakFile(peak, false));
    // 1323000 samples / 150 = 8820 points.
    EXPECT_EQ(wrap.cachedPeakCount(), 30 * 44100 / 150);
    ASSERT_TRUE(wrap.loadCachedPitchFile(pitch, false));
    EXPECT_GT(wrap.cachedPitchCount(), 600);
}

// ---- the envelope a view draws ----

TEST_F(CacheTest, TheEnvelopeTakesEveryWholeGroupAndLeavesOutAPartialLastOne) {
    CacheLayout c;
    c.frames = 10;
    for (int v : {10, 200, 30, 40, 50, 60, 255, 80, 90, 250})
        c.points += static_cast<char>(v);
    writeAll(dir / "e.peak", cacheBytes(c));
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "e.peak", false));

    // A count of -1 means up to the end. Each level is the largest of its three points: 200 of 10,
    // 200, 30, then 60, then 255.
    const WaveformEnvelope e = buildEnvelope(wrap, 0, 0, -1, 3, -0.2f);
    ASSERT_EQ(e.levels.size(), 3u) << "nine points in three groups; the tenth is not drawn";
    EXPECT_FLOAT_EQ(e.levels[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(e.levels[1], 60.0f / 255.0f);
    EXPECT_FLOAT_EQ(e.levels[2], 1.0f);
    EXPECT_FALSE(e.clipped(0));
    EXPECT_TRUE(e.clipped(2));

    // Exactly one group, less than a group, a start inside a group, a count that ends early: each ends.
    struct Case {
        int first, count, thinning;
        std::size_t groups;
        int firstPoint;
    };
    for (const Case& k : {Case{0, 3, 3, 1, 0}, Case{0, 2, 3, 0, 0}, Case{4, -1, 3, 2, 3}, Case{0, -1, 10, 1, 0},
                          Case{0, -1, 11, 0, 0}, Case{0, 5, 1, 5, 0}, Case{10, -1, 1, 0, 10}}) {
        // Groups are aligned to multiples of the thinning, not to the requested start: first 4
        // with thinning 3 moves back to point 3, and points 3 to 9 then make two whole groups. So
        // scrolling doesn't change which points share a group.
        const WaveformEnvelope g = buildEnvelope(wrap, 0, k.first, k.count, k.thinning, -0.2f);
        EXPECT_EQ(g.levels.size(), k.groups) << k.first << " " << k.count << " " << k.thinning;
        EXPECT_EQ(g.firstPoint, k.firstPoint) << k.first << " " << k.count << " " << k.thinning;
    }
    EXPECT_TRUE(buildEnvelope(wrap, 1, 0, -1, 1, -0.2f).levels.empty()) << "no such channel";
}

TEST_F(CacheTest, DecibelPointsBelowTheFloorLieOnTheCentreLine) {
    CacheLayout c;
    c.format = 2;
    c.frames = 3;
    for (std::uint16_t v : {std::uint16_t{0}, std::uint16_t{65}, std::uint16_t{65535}})
        put16(c.points, v);
    writeAll(dir / "d.peak", cacheBytes(c));
    ASSERT_TRUE(wrap.loadCachedPeakFile(dir / "d.peak", false));
    wrap.setLogScale(true);
    const WaveformEnvelope e = buildEnvelope(wrap, 0, 0, -1, 1, -0.2f);
    ASSERT_EQ(e.levels.size(), 3u);
    EXPECT_EQ(e.levels[0], 0.0f);  // −120 dB
    EXPECT_EQ(e.levels[1], 0.0f);  // about −60 dB
    EXPECT_FLOAT_EQ(e.levels[2], 1.0f);
    // On the decibel scale this equals 1 - 0.2 / 50, as if the height ran from -50 dB at 0 to 0 dB
    // at 1, which also puts the -60 dB point on the line.
    EXPECT_NEAR(e.clipLevel, 0.996f, 1e-6);
    EXPECT_FLOAT_EQ(envelopeClipLevel(false, -0.2f), 0.99f);
}

TEST(EnvelopeThinning, IsPointsPerDevicePixelAndRefusesAZoomThatDrawsNothing) {
    struct Case {
        // 44100 / 150 is 294 points a second. Divided by zoom times scale this gives 9.19 for 32
        // and 4.59 for 64, rounded to 9 and 5. The result is at least 1 and at most 100000000; a
        // zero, negative or NaN zoom, or a zero rate or block, gives 0.
        double zoom, scale, rate;
        int block, thinning;
    };
    for (const Case& c : {Case{32, 1, 44100, 150, 9}, Case{32, 2, 44100, 150, 5}, Case{1000, 1, 44100, 150, 1},
                          Case{0.01, 1, 44100, 150, 29400}, Case{0, 1, 44100, 150, 0}, Case{-5, 1, 44100, 150, 0},
                          Case{std::nan(""), 1, 44100, 150, 0}, Case{32, 1, 0, 150, 0}, Case{32, 1, 44100, 0, 0},
                          Case{1e-300, 1, 44100, 150, 100000000}})
        EXPECT_EQ(envelopeThinning(c.zoom, c.scale, c.rate, c.block), c.thinning) << c.zoom << " " << c.rate;
}

}  // namespace
}  // namespace ov
