// Trimming a range out of a take: the container its name says, the length and fades asked for, and a replace that
// leaves the old take or the new one whole even when the process is killed half-way.

#include "media/AudioTrim.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/FolderContents.h"
#include "support/LevelWav.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

/// Runs a command and returns what it printed, trimmed.
std::string run(const std::string& command) {
    std::string out = test::commandOutput(command + " 2>/dev/null");
    // Command-line tools end their output with a newline; stripping it lets the tests compare
    // against plain words such as "wav".
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
// Single quotes keep the shell from splitting a path at spaces, so the path itself must hold no
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

/// A 16-bit stereo 44.1 kHz WAVE of `seconds` holding a constant level of one half, by the sound-file library.
std::vector<float> readLeft(const fs::path& path, SF_INFO* infoOut = nullptr) {
    // libsndfile needs the format field zeroed before it opens a file for reading, hence the empty
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // A file that can't be opened gives an empty vector and leaves `infoOut` untouched, so a
    // caller that zeroed its own info sees 0 frames.
    if (!f) return {};
    std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> left;
    // Samples are interleaved, so frame i begins at i * channels: for stereo the left channel is
    // at 0, 2, 4 and so on.
    for (sf_count_t i = 0; i < info.frames; ++i)
        left.push_back(all[static_cast<std::size_t>(i * info.channels)]);
    if (infoOut) *infoOut = info;
    return left;
}

// googletest builds a new fixture for each test, so no test finds another's files and the
// numbering of output names starts afresh.
struct Trim : ::testing::Test {
    test::TempDir dir;
};

TEST_F(Trim, ATwoSecondLoopBecomesATwoSecondFileWithLinearFadesAtBothEnds) {
    const fs::path take = dir / "Take.wav";
    ASSERT_TRUE(test::writeLevelWav(take, 5.0, 2));
    // The name is chosen by what is already in the folder: `_trim` first, then `_trim_1` and
    // `_trim_2` further down, as each cut is written.
    const fs::path out = trimOutputPath(take);
    EXPECT_EQ(out, dir / "Take_trim.wav");
    std::string error;
    ASSERT_EQ(trimSound(take, out, 1.0, 3.0, {}, &error), TranscodeStatus::Done) << error;
    EXPECT_NEAR(std::stod(run("soxi -D " + quoted(out))), 2.0, 0.001);
    EXPECT_EQ(run("soxi -t " + quoted(out)), "wav");
    EXPECT_EQ(run("soxi -b " + quoted(out)), "16") << "the take's own sample format";

    const std::vector<float> s = readLeft(out);
    // Two seconds at 44100 Hz are 88200 frames. This must stop the test on failure, as the indices
    // below rely on that length. The 0.2 s fade spans 8820 frames, so at frame 4410 the gain is
    // one half and the level of 0.5 reads 0.25.
    ASSERT_EQ(s.size(), 88200u);
    EXPECT_NEAR(s.front(), 0.0f, 1e-3);
    EXPECT_NEAR(s[4410], 0.25f, 1e-3) << "half-way through the 0.2 s fade in";
    EXPECT_NEAR(s[8820], 0.5f, 1e-3);
    EXPECT_NEAR(s[44100], 0.5f, 1e-3);
    EXPECT_NEAR(s[88200 - 4410], 0.25f, 1e-3);
    EXPECT_NEAR(s.back(), 0.0f, 1e-3);

    // Half a second or less is cut without fades.
    const fs::path shortCut = trimOutputPath(take);
    EXPECT_EQ(shortCut, dir / "Take_trim_1.wav");
    // The range is exactly half a second, the longest that still goes without fades: 22050 frames,
    // at full level from the first to the last.
    ASSERT_EQ(trimSound(take, shortCut, 1.0, 1.5, {}, &error), TranscodeStatus::Done) << error;
    const std::vector<float> t = readLeft(shortCut);
    ASSERT_EQ(t.size(), 22050u);
    EXPECT_NEAR(t.front(), 0.5f, 1e-3);
    EXPECT_NEAR(t.back(), 0.5f, 1e-3);
    EXPECT_EQ(trimOutputPath(take), dir / "Take_trim_2.wav");
}

TEST_F(Trim, EveryKindIsWrittenInTheContainerItsNameSays) {
    struct Case {
        const char* ext;
        // Compared as a whole string with ffprobe's format name, which for .m4a is the list of the
        // entire MP4 family.
        const char* container;  ///< as the media tools name it
    };
    const fs::path wav = dir / "Source.wav";
    ASSERT_TRUE(test::writeLevelWav(wav, 4.0, 2, 0.3f));
    for (const Case& c : {Case{".aif", "aiff"}, Case{".aiff", "aiff"}, Case{".caf", "caf"}, Case{".mp3", "mp3"},
                          Case{".m4a", "mov,mp4,m4a,3gp,3g2,mj2"}}) {
        const fs::path source = dir / (std::string("Take") + c.ext);
        const std::string ext = c.ext;
        // The compressed sources come from the program's own encoders, the others from sox. As sox
        // prints nothing on success, `&& echo ok` turns its exit status into text that can be
        // compared.
        if (ext == ".mp3")
            ASSERT_EQ(encodeMp3(wav, source), TranscodeStatus::Done);
        else if (ext == ".m4a")
            ASSERT_EQ(encodeCompressed(wav, source), TranscodeStatus::Done);
        else
            ASSERT_EQ(run("sox " + quoted(wav) + " " + quoted(source) + " && echo ok"), "ok");
        const fs::path out = trimOutputPath(source);
        std::string error;
        ASSERT_EQ(trimSound(source, out, 0.5, 2.5, {}, &error), TranscodeStatus::Done) << c.ext << ": " << error;
        EXPECT_EQ(out.extension(), c.ext);
        EXPECT_EQ(run("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " + quoted(out)),
                  c.container)
            << c.ext;
        const double seconds =
            std::stod(run("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + quoted(out)));
        EXPECT_NEAR(seconds, 2.0, 0.06) << c.ext;  // the compressed ones carry an encoder's frame of padding
    }
}

TEST_F(Trim, WhatCantBeTrimmedFailsAndLeavesNothingBehind) {
    const fs::path take = dir / "Take.wav";
    ASSERT_TRUE(test::writeLevelWav(take, 2.0, 2));
    std::ofstream(dir / "Clip.mov") << "not sound";
    std::ofstream(dir / "Taken.wav") << "someone's file";
    struct Case {
        fs::path source, output;
        double start, stop;
    };
    // In order: a source that isn't sound, an output name already in use, an empty range, a
    // reversed range, an output extension unlike the source's, and a source that doesn't exist.
    for (const Case& c :
         {Case{dir / "Clip.mov", dir / "Clip_trim.mov", 0.0, 1.0}, Case{take, dir / "Taken.wav", 0.0, 1.0},
          Case{take, dir / "Take_trim.wav", 1.5, 1.5}, Case{take, dir / "Take_trim.wav", 1.0, 0.5},
          Case{take, dir / "Take_trim.txt", 0.0, 1.0}, Case{dir / "Missing.wav", dir / "Missing_trim.wav", 0.0, 1.0}}) {
        // Declared inside the loop so that a message left by one case can't satisfy the check for
        // the next.
        std::string error;
        EXPECT_EQ(trimSound(c.source, c.output, c.start, c.stop, {}, &error), TranscodeStatus::Failed) << c.output;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"Clip.mov", "Take.wav", "Taken.wav"}));
    EXPECT_EQ(test::fileContents(dir / "Taken.wav"), "someone's file");

    // A cancelled trim too.
    EXPECT_EQ(trimSound(take, dir / "Take_trim.wav", 0.0, 2.0, [](double) { return false; }),
              TranscodeStatus::Cancelled);
    // The progress callback returned false, which cancels the trim; still three names means no
    // partial output stayed.
    EXPECT_EQ(test::namesIn(dir.path()).size(), 3u);
}

/// A child process replaces a take with a trim of it and is killed at a random moment; the take is then the old
/// one or the new one, whole. OV_TRIM_KILL_ROUNDS sets how many rounds (50 by default).
TEST_F(Trim, AReplaceKilledAtAnyMomentLeavesTheOldTakeOrTheNewOneWhole) {
    const char* env = std::getenv("OV_TRIM_KILL_ROUNDS");
    // `atoi` gives 0 for text that isn't a number, and `max` lifts that to 1, so at least one
    // round runs.
    const int rounds = env ? std::max(1, std::atoi(env)) : 50;
    const fs::path take = dir / "Take.wav";
    // The two lengths differ, 1323000 frames against 882000 (5 s to 25 s), so the frame count
    // alone tells which take survived.
    constexpr sf_count_t kOld = 44100 * 30, kNew = 44100 * 20;
    // The whole trim is written under another name before the take is touched; a failed trim
    // returns before the swap.
    auto replace = [&] {
        const fs::path temp = replacementPath(take);
        if (trimSound(take, temp, 5.0, 25.0) != TranscodeStatus::Done) return false;
        return replaceAtomically(temp, take);
    };
    // How long one replace takes, to spread the kills over it.
    ASSERT_TRUE(test::writeLevelWav(take, 30.0, 2));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(replace());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    std::mt19937 random(std::random_device{}());
    // Delays reach one and a half times the measured duration: if a replace took 40 ms, kills fall
    // between 0 and 60 ms, so some can land after the swap.
    std::uniform_int_distribution<long> when(0, took.count() * 3 / 2);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < rounds; ++round) {
        // A killed child may leave its half-written replacement behind, so each round clears the
        // folder and starts from a new take.
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        ASSERT_TRUE(test::writeLevelWav(take, 30.0, 2));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // `_exit` ends the child without running the destructors and exit handlers it inherited
        // from the test process.
        if (child == 0) ::_exit(replace() ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        ::kill(child, SIGKILL);
        // The take is read only once the child is reaped and can no longer write. A child that
        // finished before the kill stays a zombie until here, so its pid can't have passed to
        // another process.
        int status = 0;
        ::waitpid(child, &status, 0);
        SF_INFO info{};
        const std::vector<float> left = readLeft(take, &info);
        // An unreadable take leaves 0 frames, which matches neither length and fails the round.
        ASSERT_TRUE(info.frames == kOld || info.frames == kNew) << "round " << round << ": " << info.frames;
        ASSERT_EQ(static_cast<sf_count_t>(left.size()), info.frames);
        // The new take starts silent from its fade in and is at full level in the middle; the old
        // one has no fade and starts at 0.5.
        if (info.frames == kNew) {
            EXPECT_NEAR(left.front(), 0.0f, 1e-3);
            EXPECT_NEAR(left[static_cast<std::size_t>(kNew / 2)], 0.5f, 1e-3);
            ++sawNew;
        } else {
            EXPECT_NEAR(left.front(), 0.5f, 1e-3);
            ++sawOld;
        }
    }
    // The tallies are printed, not checked, because where the kills fall is down to chance.
    std::printf("replace took %lld us; %d rounds left the old take, %d the new one\n",
                static_cast<long long>(took.count()), sawOld, sawNew);
}

}  // namespace
}  // namespace ov
