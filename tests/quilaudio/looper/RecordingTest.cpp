// Takes written by the looper's writer thread: exact samples, a file that survives a kill, and a full disk.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LooperTestFiles.h"
#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/looper/WavRecordingFile.h"
#include "support/RealtimeGuard.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

using namespace QuilAudio;
using looper_test::Audio;

namespace {

// Each test posts start and stop commands to a looper, plays the audio callback by feeding it
// noise in blocks, waits until the writer is idle and compares the file with the noise bit for bit
// or value for value. Commands take effect on the audio side at a block, so a posted stop is
// usually followed by a few throwaway frames, which must not show up in the file. Tests that need
// a process killed or short of disk space run the looper in a forked child and judge the file from
// the parent. One test bypasses the looper and checks the file format itself.
constexpr int kRate = 48000;
// Block sizes as devices hand them out, 127-frame callbacks included.
constexpr std::array<int, 7> kBlocks = {127, 256, 1, 512, 333, 64, 480};

/// Feeds `audio` (one or two channels) to the looper as the audio callback would, in blocks of changing size.
void feed(AudioPlayRecLooper& looper, const Audio& audio, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    // `to` is clamped to the length, so the default means "to the end", and a `from` at or past
    // the end feeds nothing.
    const std::size_t frames = std::min(audio.frames(), to);
    // Both buffers are allocated before any RealtimeScope opens, so the helper's own allocation is
    // not counted against the looper. 512 is the largest entry of kBlocks; a larger entry there
    // needs larger buffers here.
    std::vector<float> left(512), right(512);
    std::size_t at = from;
    for (std::size_t b = 0; at < frames; ++b) {
        // The last block is cut to what remains. 1000 frames go in as 127, 256, 1, 512 and then
        // 104 instead of 333. The pattern starts again at 127 with each call.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(kBlocks[b % kBlocks.size()]), frames - at);
        for (std::size_t i = 0; i < n; ++i) {
            left[i] = audio.samples[(at + i) * static_cast<std::size_t>(audio.channels)];
            // For mono, channels - 1 is 0, so the right buffer repeats the left one; for stereo it
            // is the second sample of the interleaved frame.
            right[i] = audio.samples[(at + i) * static_cast<std::size_t>(audio.channels) + (audio.channels - 1)];
        }
        // The scope lasts for one pass of the loop and so covers the recordSamples call, as a real
        // callback would.
        ov::test::RealtimeScope realtime;
        looper.recordSamples(left.data(), right.data(), static_cast<int>(n));
        at += n;
    }
}

// An empty path makes a nameless RecordStart, which takes its name from the session folder and
// base name.
LooperCommand command(LooperCommandType type, std::string path = {}) {
    LooperCommand c;
    c.type = type;
    c.path = std::move(path);
    return c;
}

}  // namespace

// The parameter is the channel count.
class RecordingChannels : public ::testing::TestWithParam<int> {};

TEST_P(RecordingChannels, TakeHoldsExactlyTheSamplesThatCameIn) {
    ov::test::TempDir dir;
    const int channels = GetParam();
    // 144077 frames fit neither the block pattern nor a whole second, so a tail lost at the end of
    // the take would show in the length.
    const Audio in = looper_test::noise(3 * kRate + 77, channels, kRate, 7);
    AudioPlayRecLooper looper(kRate, "rec");
    looper.setChannelCount(channels);
    const auto path = dir / "take.wav";
    // The violation count outlives a single test, so it is cleared before the part that is
    // measured.
    ov::test::resetRealtimeViolations();

    looper.postCommand(command(LooperCommandType::RecordStart, path.string()));
    EXPECT_TRUE(looper.isRecording());
    feed(looper, in, 0, in.frames() / 2);
    // The length is checked while the take is still open and without waiting for the writer: 72038
    // frames at 48000 Hz are about 1.5008 s.
    EXPECT_NEAR(looper.getCurrentChunkSeconds(), static_cast<double>(in.frames() / 2) / kRate, 1e-9);
    feed(looper, in, in.frames() / 2);
    // The 100 frames fed after this come from another seed. If any of them got into the take, the
    // frame count and the comparison below would fail.
    looper.postCommand(command(LooperCommandType::RecordStop));
    // The audio side ends the take at its next block.
    feed(looper, looper_test::noise(100, channels, kRate, 9));
    // The file may be read only once the writer has finished with it, so a timeout ends the test
    // here.
    ASSERT_TRUE(looper.waitUntilIdle(10.0));

    EXPECT_FALSE(looper.isRecording());
    EXPECT_EQ(looper.getCurrentChunkSeconds(), 0.0);
    EXPECT_EQ(looper.getLastRecordedFile(), path.string());
    EXPECT_EQ(looper.lastRecordError(), "");
    EXPECT_EQ(looper.droppedRecordFrames(), 0u);
    EXPECT_EQ(ov::test::realtimeViolations().total(), 0u);
    const Audio out = looper_test::readSoundFile(path);
    EXPECT_EQ(out.channels, channels);
    EXPECT_EQ(out.sampleRate, kRate);
    // This has to be fatal: the memcmp below reads as many bytes from `out` as `in` holds and
    // would run past a shorter result.
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_EQ(0, std::memcmp(out.samples.data(), in.samples.data(), in.samples.size() * sizeof(float)));
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, RecordingChannels, ::testing::Values(1, 2));

TEST(Recording, TakesInARowGoToTheirOwnFilesAndNamelessOnesAreNamedInTheSession) {
    ov::test::TempDir dir;
    AudioPlayRecLooper looper(kRate, "rec");
    // Different seeds and lengths (24000 and 16000 frames) make it visible if audio ends up in the
    // wrong file.
    const Audio a = looper_test::noise(kRate / 2, 1, kRate, 1);
    const Audio b = looper_test::noise(kRate / 3, 1, kRate, 2);

    // Without a session folder a nameless take does nothing.
    looper.postCommand(command(LooperCommandType::RecordStart));
    EXPECT_FALSE(looper.isRecording());

    looper.setSessionPath(dir.path().string());
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "first.wav").string()));
    feed(looper, a);
    looper.postCommand(command(LooperCommandType::RecordStop));
    feed(looper, looper_test::noise(10, 1, kRate));
    // The base name is set before the start because the name is settled when the start is posted.
    // Nothing waits for the writer first, so the earlier take may still be on its way to disk.
    looper.setBaseName("Session");
    looper.postCommand(command(LooperCommandType::RecordStart));
    // The chosen name contains the time, so the test cannot predict it and asks for it here,
    // before any block is fed.
    const std::string named = looper.getLastRecordedFile();
    feed(looper, b);
    looper.postCommand(command(LooperCommandType::RecordStop));
    feed(looper, looper_test::noise(10, 1, kRate));
    ASSERT_TRUE(looper.waitUntilIdle(10.0));

    EXPECT_EQ(looper_test::readSoundFile(dir / "first.wav").samples, a.samples);
    const std::string name = std::filesystem::path(named).filename().string();
    // "Session_YYYY-MM-DD_HH.MM.SS.wav"
    ASSERT_EQ(name.size(), std::string("Session_2026-01-01_00.00.00.wav").size()) << name;
    // The expected length is 31: 8 for the prefix, 19 for date and time, 4 for the extension. The
    // fatal check above also keeps the substr calls in range.
    EXPECT_EQ(name.substr(0, 8), "Session_");
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    EXPECT_EQ(std::filesystem::path(named).parent_path(), dir.path());
    EXPECT_EQ(looper_test::readSoundFile(named).samples, b.samples);
}

TEST(Recording, AStopAndANewStartBetweenTwoBlocksEndTheTakeAndBeginTheNext) {
    ov::test::TempDir dir;
    AudioPlayRecLooper looper(kRate, "rec");
    const Audio a = looper_test::noise(kRate / 4, 1, kRate, 3);
    const Audio b = looper_test::noise(kRate / 5, 1, kRate, 4);
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "a.wav").string()));
    feed(looper, a);
    // The audio side sees the stop and the next start only together, at its next block.
    looper.postCommand(command(LooperCommandType::RecordStop));
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "b.wav").string()));
    EXPECT_EQ(looper.getLastRecordedFile(), (dir / "b.wav").string());
    // The first block of `b` is the one at which both commands are seen. It belongs wholly to the
    // second take, so neither file may gain or lose a frame at the seam.
    feed(looper, b);
    looper.postCommand(command(LooperCommandType::RecordStop));
    feed(looper, looper_test::noise(10, 1, kRate));
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    EXPECT_EQ(looper_test::readSoundFile(dir / "a.wav").samples, a.samples);
    EXPECT_EQ(looper_test::readSoundFile(dir / "b.wav").samples, b.samples);
    EXPECT_TRUE(looper.lastRecordError().empty()) << looper.lastRecordError();
}

TEST(Recording, AStopBeforeTheFirstBlockLeavesNoTakeBehind) {
    ov::test::TempDir dir;
    AudioPlayRecLooper looper(kRate, "rec");
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "never.wav").string()));
    looper.postCommand(command(LooperCommandType::RecordStop));
    // No block has been fed, so the looper must become idle without any help from the audio side.
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    EXPECT_FALSE(looper.isRecording());
    // The next take gets its own path, not the one that never started.
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "next.wav").string()));
    feed(looper, looper_test::noise(1000, 1, kRate));
    looper.postCommand(command(LooperCommandType::RecordStop));
    feed(looper, looper_test::noise(10, 1, kRate));
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    EXPECT_FALSE(std::filesystem::exists(dir / "never.wav"));
    EXPECT_EQ(looper_test::readSoundFile(dir / "next.wav").frames(), 1000u);
}

TEST(Recording, AKilledRecorderLeavesAFilePlayableUpToItsLastSecond) {
    // The parent opens the directory and the pipe before the fork so that both processes share
    // them.
    ov::test::TempDir dir;
    const auto path = dir / "killed.wav";
    const Audio in = looper_test::noise(static_cast<std::size_t>(3.8 * kRate), 1, kRate, 3);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The looper is built after the fork, inside the child, because fork carries over only the
    // calling thread and a writer thread started earlier would not exist there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        AudioPlayRecLooper looper(kRate, "killed");
        looper.postCommand(command(LooperCommandType::RecordStart, path.string()));
        feed(looper, in);
        // Tell the parent once everything handed over is in the file; the take stays open.
        const off_t expected = WavRecordingFile::kHeaderBytes + static_cast<off_t>(in.samples.size() * sizeof(float));
        // The wait is limited to about 5 s. After that the byte is sent anyway, and the parent's
        // frame check decides.
        for (int i = 0; i < 5000; ++i) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && st.st_size >= expected) break;
            usleep(1000);
        }
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        // pause returns after a handled signal, hence the loop. The child never leaves this block,
        // so the looper's destructor does not run and cannot finish the file.
        for (;;)
            pause();
    }
    // With the parent's copy of the write end closed, a child that dies early hangs up the pipe,
    // and poll returns at once instead of after 20 s.
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    // SIGKILL cannot be caught, so no cleanup runs in the child. The waitpid below makes sure it
    // is gone before the file is read.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);

    const Audio out = looper_test::readSoundFile(path);
    // The header is refreshed every half second of audio, so that with what the writer had not taken yet no more
    // than the last second is lost.
    EXPECT_LE(out.frames(), in.frames());
    // The child waited for all samples to reach the file, so only the header's lag is allowed for
    // here: of 182400 frames at least 182400 - 24000 = 158400 must be readable.
    ASSERT_GE(out.frames(), in.frames() - kRate / 2);
    EXPECT_EQ(0, std::memcmp(out.samples.data(), in.samples.data(), out.samples.size() * sizeof(float)));
}

TEST(Recording, AFullDiskEndsTheTakeWithAnErrorAndKeepsWhatWasWritten) {
    ov::test::TempDir dir;
    const auto path = dir / "full.wav";
    const Audio in = looper_test::noise(3 * kRate, 1, kRate, 5);
    // Room for the header and 1.5 s of mono audio.
    const off_t limit = WavRecordingFile::kHeaderBytes + static_cast<off_t>(kRate * 3 / 2 * sizeof(float));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills a process that writes past its size limit. Ignored, it lets the
        // write fail with an error, which is what the looper has to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // The limit applies to the whole process and cannot be raised again without privileges,
        // which is one reason to set it in a child.
        setrlimit(RLIMIT_FSIZE, &r);
        AudioPlayRecLooper looper(kRate, "full");
        looper.postCommand(command(LooperCommandType::RecordStart, path.string()));
        int code = 0;
        // Twelve rounds of 12000 frames. The first six fill the 72000 frames that fit, and the
        // seventh runs into the limit.
        for (std::size_t at = 0; at < in.frames(); at += kRate / 4) {
            feed(looper, in, at, at + kRate / 4);
            // The writer catches up before the next quarter second, as it would in real time.
            const off_t expected =
                WavRecordingFile::kHeaderBytes + static_cast<off_t>((at + kRate / 4) * sizeof(float));
            // recordRequested turns false once the take has been given up, which ends the wait
            // early; the file will never reach `expected` after that.
            for (int i = 0; i < 2000 && looper.recordRequested(); ++i) {
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && st.st_size >= expected) break;
                usleep(1000);
            }
        }
        feed(looper, in, 0, 10);
        // A failed expectation in the child would not reach the parent's test result, so each
        // check sets its own bit of the exit code. An exit code of 5, for example, means 1 and 4
        // together.
        if (!looper.waitUntilIdle(10.0)) code |= 1;
        if (looper.recordRequested()) code |= 2;
        if (looper.lastRecordError().empty()) code |= 4;
        // _exit runs no destructors or exit handlers, so the child's copy of `dir` is not
        // destroyed while the parent still needs the folder.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // This fails if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: writer hung, 2: still recording, 4: no error";

    const Audio out = looper_test::readSoundFile(path);
    ASSERT_EQ(out.frames(), static_cast<std::size_t>(kRate * 3 / 2));
    EXPECT_EQ(0, std::memcmp(out.samples.data(), in.samples.data(), out.samples.size() * sizeof(float)));
}

/// What `command` prints on its standard output and error.
std::string outputOf(const std::string& command) { return ov::test::commandOutput(command + " 2>&1"); }

// A take is a float file with the chunks the RIFF rules ask of it: sox and FFmpeg read it without a word of
// warning, with its rate, channels and length; a take in the earlier header form (no extension size, no `fact`)
// still opens with every sample.
TEST(Recording, TakesAreReadWithoutAWarningAndTakesOfTheEarlierFormStillOpen) {
    ov::test::TempDir dir;
    const Audio in = looper_test::noise(kRate + 11, 2, kRate, 3);
    const auto path = dir / "take.wav";
    {
        // The block closes the file and ends the object's life before other programs read it.
        WavRecordingFile file;
        ASSERT_TRUE(file.create(path, 2, kRate));
        ASSERT_TRUE(file.write(in.samples.data(), static_cast<std::int64_t>(in.frames())));
        ASSERT_TRUE(file.close());
    }
    const std::string quoted = "'" + path.string() + "'";
    const std::string sox = outputOf("soxi " + quoted);
    // Standard error is part of the output, so a shell's "not found" message lands here and the
    // check is skipped on machines without the tool.
    if (!sox.empty() && sox.find("not found") == std::string::npos) {
        EXPECT_EQ(sox.find("WARN"), std::string::npos) << sox;
        EXPECT_NE(sox.find("48011 samples"), std::string::npos) << sox;
        EXPECT_NE(sox.find("32-bit Floating Point PCM"), std::string::npos) << sox;
    }
    const std::string probe = outputOf(
        "ffprobe -v warning -show_entries stream=codec_name,channels,sample_rate,"
        "duration_ts -of compact " +
        quoted);
    if (!probe.empty() && probe.find("not found") == std::string::npos) {
        // The comparison is for the whole output, so a single warning line makes it fail. The
        // fields come in ffprobe's own order, not the order requested.
        EXPECT_EQ(probe, "stream|codec_name=pcm_f32le|sample_rate=48000|channels=2|duration_ts=48011\n");
    }
    const Audio out = looper_test::readSoundFile(path);
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_EQ(0, std::memcmp(out.samples.data(), in.samples.data(), in.samples.size() * sizeof(float)));

    // The earlier form: a 16-byte `fmt ` chunk straight before `data`.
    std::vector<std::uint8_t> old(44);
    // Writes the low `bytes` bytes of `v` with the lowest first, as RIFF requires. 48000 is 0xBB80
    // and becomes 80 BB 00 00.
    auto put = [&old](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            old[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto dataBytes = static_cast<std::uint32_t>(in.samples.size() * sizeof(float));
    std::memcpy(old.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus 48011 * 2 * 4 =
    // 384088 bytes of samples.
    put(4, 36 + dataBytes, 4);
    std::memcpy(old.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    // Format code 3 stands for IEEE float samples.
    put(20, 3, 2);
    put(22, 2, 2);
    put(24, kRate, 4);
    // Bytes per second: a stereo frame of 32-bit floats takes 8 bytes, the same 8 that follows as
    // the block size.
    put(28, kRate * 8, 4);
    put(32, 8, 2);
    put(34, 32, 2);
    std::memcpy(old.data() + 36, "data", 4);
    put(40, dataBytes, 4);
    const auto* samples = reinterpret_cast<const std::uint8_t*>(in.samples.data());
    old.insert(old.end(), samples, samples + dataBytes);
    const auto oldPath = dir / "old.wav";
    FILE* f = std::fopen(oldPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), f), old.size());
    std::fclose(f);
    std::string error;
    const auto reader = AudioFileReader::open(oldPath, &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->channels(), 2);
    EXPECT_EQ(reader->lengthFrames(), static_cast<std::int64_t>(in.frames()));
    // The buffer is sized in samples, two per frame, while read takes and returns frames.
    std::vector<float> back(in.samples.size());
    EXPECT_EQ(reader->read(back.data(), static_cast<std::int64_t>(in.frames())),
              static_cast<std::int64_t>(in.frames()));
    EXPECT_EQ(0, std::memcmp(back.data(), in.samples.data(), in.samples.size() * sizeof(float)));
}

TEST(Recording, AnUncreatableTakeIsRefusedWithAnError) {
    ov::test::TempDir dir;
    AudioPlayRecLooper looper(kRate, "rec");
    looper.postCommand(command(LooperCommandType::RecordStart, (dir / "missing" / "folder" / "x.wav").string()));
    const Audio block = looper_test::noise(256, 1, kRate);
    // The audio side goes on delivering blocks until the writer has given the take up.
    for (int i = 0; i < 5000 && looper.recordRequested(); ++i) {
        feed(looper, block);
        usleep(1000);
    }
    // One more block after the writer has given up lets the audio side leave the take as well
    // before idleness is checked.
    feed(looper, block);
    ASSERT_TRUE(looper.waitUntilIdle(10.0));
    EXPECT_FALSE(looper.isRecording());
    EXPECT_NE(looper.lastRecordError(), "");
}
