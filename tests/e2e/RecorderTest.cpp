// Takes on the real program and a real sound server: a tone played into the microphone is recorded, played back
// through the engine at its pitch, and at half speed with its pitch kept, and after SIGTERM the practice diary
// holds the session, the tone and the take; a take cut off by SIGKILL keeps its header up to the last whole second,
// so that it plays that far, and kills at random moments while it records, imports or saves lose no more than that;
// a disk that fills up during a take stops it with a message and keeps what was written.
// OV_KILL_SEED and OV_KILL_ROUNDS choose a longer run of the killing test by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/PrivateMounts.h"
#include "e2e/RunningApp.h"
#include "e2e/StoredDiary.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

namespace ov::test {
namespace {

constexpr int kRate = 48000;
constexpr double kToneHz = 442.0;

std::uint32_t le(const std::vector<char>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

/// A WAV file as its header describes it: only the frames that its "data" chunk's size counts, mono (the first
/// channel), from 16-bit integer or 32-bit float samples.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
};

Wav readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return wav;
    int format = 0, bits = 0;
    for (std::size_t i = 12; i + 8 <= b.size();) {
        const std::string id(b.data() + i, 4);
        const std::uint32_t size = le(b, i + 4, 4);
        if (id == "fmt ") {
            format = static_cast<int>(le(b, i + 8, 2));
            wav.channels = static_cast<int>(le(b, i + 10, 2));
            wav.rate = static_cast<int>(le(b, i + 12, 4));
            bits = static_cast<int>(le(b, i + 22, 2));
        } else if (id == "data" && wav.channels > 0) {
            const std::size_t frameBytes = static_cast<std::size_t>(wav.channels) * (bits / 8);
            const std::size_t end = std::min<std::size_t>(b.size(), i + 8 + size);
            for (std::size_t j = i + 8; j + frameBytes <= end; j += frameBytes) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, b.data() + j, 4);
                    wav.samples.push_back(v);
                } else if (format == 1 && bits == 16) {
                    wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(le(b, j, 2))) / 32768.0f);
                }
            }
            break;
        }
        i += 8 + size + (size & 1);
    }
    return wav;
}

/// A mono WAV file at the server's rate: 16-bit integers, or 32-bit floats as the takes are.
void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, bool asFloat) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const std::uint32_t width = asFloat ? 4 : 2;
    const auto bytes = static_cast<std::uint32_t>(samples.size()) * width;
    out.write("RIFF", 4);
    put(36 + bytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(asFloat ? 3 : 1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * width, 4);
    put(width, 2);
    put(8 * width, 2);
    out.write("data", 4);
    put(bytes, 4);
    for (float v : samples) {
        std::uint32_t word = 0;
        if (asFloat)
            std::memcpy(&word, &v, 4);
        else
            word = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
        put(word, static_cast<int>(width));
    }
}

std::vector<float> tone(double hz, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return x;
}

/// What follows the first 10 ms that sound.
std::vector<float> fromOnset(const std::vector<float>& x) {
    constexpr std::size_t kStep = kRate / 100;
    for (std::size_t i = 0; i + kStep <= x.size(); i += kStep)
        if (std::any_of(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(i + kStep),
                        [](float v) { return std::abs(v) >= 0.05f; }))
            return {x.begin() + static_cast<std::ptrdiff_t>(i), x.end()};
    return {};
}

/// From the first to the last 10 ms that sound.
double soundingSeconds(const std::vector<float>& x) {
    constexpr std::size_t kStep = kRate / 100;
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i + kStep <= x.size(); i += kStep) {
        float peak = 0.0f;
        for (std::size_t j = i; j < i + kStep; ++j)
            peak = std::max(peak, std::abs(x[j]));
        if (peak < 0.05f) continue;
        first = std::min(first, i);
        last = i + kStep;
    }
    return last > first ? static_cast<double>(last - first) / kRate : 0.0;
}

/// The takes in the recordings folder, oldest first.
std::vector<std::filesystem::path> takes(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder / "Recordings", ec))
        if (e.path().extension() == ".wav" && e.path().stem() != "slow") out.push_back(e.path());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return out;
}

void sleepFor(double seconds) {
    waitUntil(seconds, [] { return false; });
}

/// The middle of what is heard: `seconds` from `skip` on.
std::vector<float> part(const std::vector<float>& x, double skip, double seconds) {
    const auto from = std::min(x.size(), static_cast<std::size_t>(skip * kRate));
    const auto to = std::min(x.size(), from + static_cast<std::size_t>(seconds * kRate));
    return {x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to)};
}

class Takes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
        for (const char* tool : {"paplay", "parecord"})
            if (findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        OV_REQUIRE_SERVER(server);
        writeWav(home / "tone.wav", tone(kToneHz, 14.0), false);
    }

    /// What the program plays for `seconds` after `--action startPlayback`, recorded from the sink's monitor.
    std::vector<float> playBack(App& app, double seconds, const std::string& name) {
        const auto wav = home / (name + ".wav");
        ChildProcess capture;
        EXPECT_TRUE(capture.start(
            {findProgram("parecord").string(), "--device=" + std::string(PulseServer::kSinkName) + ".monitor",
             "--channels=1", "--rate=48000", "--format=s16le", "--file-format=wav", wav.string()},
            {}, home / (name + ".log")));
        sleepFor(0.3);
        EXPECT_EQ(app.launchAgain({"--action", "startPlayback"}), 0);
        sleepFor(seconds);
        EXPECT_EQ(app.launchAgain({"--action", "stopPlayback"}), 0);
        capture.stop();
        return readWav(wav).samples;
    }

    /// The program running, the tone coming into the microphone, and a second later a take started.
    void startTake(App& app, ChildProcess& tone) {
        ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
        ASSERT_TRUE(tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                                (home / "tone.wav").string()},
                               {}, home / "paplay.log"));
        sleepFor(1.0);
        startAsked = Clock::now();
        ASSERT_EQ(app.launchAgain({"--action", "startRecording"}), 0);
        startTaken = Clock::now();
    }
    /// Stops the take, and says how long it can be: from the end of the start's launch to the stop's, at least,
    /// and from the start's beginning to the stop's end, at most.
    std::pair<double, double> stopTake(App& app) {
        const auto stopAsked = Clock::now();
        EXPECT_EQ(app.launchAgain({"--action", "stopRecording"}), 0);
        const auto stopTaken = Clock::now();
        const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
        return {seconds(stopAsked - startTaken), seconds(stopTaken - startAsked)};
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point startAsked, startTaken;

    PulseServer server{kRate};
    TempDir home;
};

TEST_F(Takes, AToneIsRecordedAndPlaysBackAtItsPitchAndAtHalfSpeedWithItsPitchKept) {
    App app(home);
    ChildProcess tone;
    startTake(app, tone);
    if (HasFatalFailure()) return;
    sleepFor(10.0);
    const auto [shortest, longest] = stopTake(app);
    tone.wait();
    const std::filesystem::path recordings = app.documents();
    ASSERT_TRUE(waitUntil(5.0, [&] { return takes(recordings).size() == 1; })) << app.log("app.log");
    const std::filesystem::path take = takes(recordings).front();
    // The take holds the ten seconds, and the tone as it came in.
    ASSERT_TRUE(waitUntil(5.0, [&] { return readWav(take).seconds() > 9.5; })) << readWav(take).seconds();
    const Wav recorded = readWav(take);
    // Start and stop each come through a later launch, whose start-up (slow under the sanitizers) moves them: the
    // take lasts from one to the other, give or take a block of the sound server.
    EXPECT_GE(recorded.seconds(), shortest - 0.1);
    EXPECT_LE(recorded.seconds(), longest + 0.1);
    EXPECT_NEAR(centsBetween(measureFrequency(part(recorded.samples, 2.0, 4.0), kRate, kToneHz), kToneHz), 0.0, 1.0);

    // As recorded: the take loops, since takes loop unless their settings say otherwise.
    const std::vector<float> same = playBack(app, 4.0, "same");
    const std::vector<float> sameHeard = fromOnset(same);
    ASSERT_GT(sameHeard.size(), static_cast<std::size_t>(3 * kRate)) << app.log("app.log");
    // Two and a half seconds from when it is heard, so that one late block of the sound server on a busy machine
    // can't move the reading by a cent.
    EXPECT_NEAR(centsBetween(measureFrequency(part(sameHeard, 0.5, 2.5), kRate, kToneHz), kToneHz), 0.0, 1.0);

    // At half speed: three seconds of the take, beside it with playback settings of their own, last six.
    const std::filesystem::path slowTake = take.parent_path() / "slow.wav";
    writeWav(slowTake, part(recorded.samples, 2.0, 3.0), true);
    {
        std::ofstream side(take.parent_path() / ".slow.plist");
        side << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>looping</key><false/><key>stretch_ratio</key><real>2.0</real>"
                "<key>pitch_offset</key><real>0.0</real></dict></plist>\n";
    }
    ASSERT_EQ(app.launchAgain({slowTake.string()}), 0);
    // As a user would: the take's length and end are known a moment after it is opened.
    sleepFor(2.0);
    const std::vector<float> slow = playBack(app, 7.5, "slow");
    EXPECT_NEAR(soundingSeconds(slow), 6.0, 0.3);
    EXPECT_NEAR(centsBetween(measureFrequency(part(fromOnset(slow), 1.0, 4.0), kRate, kToneHz), kToneHz), 0.0, 2.0);

    // After SIGTERM the diary holds the session, the tone as the tuner heard it, and the take, which is still in
    // the recordings folder as it was.
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
    const std::filesystem::path db = recordings / ".stats.db";
    EXPECT_GE(countRows(db, "sessions"), 1);
    const auto kept = storedRows(db, "SELECT duration, mode FROM recording_stats");
    ASSERT_EQ(kept.size(), 1u) << "the take is not in the diary";
    EXPECT_NEAR(kept[0][0], recorded.seconds(), 1.0);
    EXPECT_EQ(kept[0][1], 0.0) << "not kept as a microphone take";
    // A4 at A = 440 is note 69, and 442 Hz lies 1200 × log2(442 / 440) cents above it.
    const auto note = storedRows(db,
                                 "SELECT avg_offset, duration FROM note_history WHERE note = 69 ORDER BY duration "
                                 "DESC LIMIT 1");
    ASSERT_EQ(note.size(), 1u) << "the tone is not in the diary";
    EXPECT_NEAR(note[0][0], 1200.0 * std::log2(kToneHz / 440.0), 1.0);
    EXPECT_GT(note[0][1], 5.0);
    EXPECT_GE(countRows(db, "tunegroup_history"), 1);
    EXPECT_EQ(readWav(take).samples, recorded.samples);
}

TEST_F(Takes, ATakeCutOffBySigkillPlaysUpToItsLastSecond) {
    App app(home);
    ChildProcess tone;
    startTake(app, tone);
    if (HasFatalFailure()) return;
    sleepFor(5.0);
    app.kill();
    tone.stop();
    const std::vector<std::filesystem::path> found = takes(app.documents());
    ASSERT_EQ(found.size(), 1u);
    const Wav cut = readWav(found.front());
    EXPECT_EQ(cut.rate, kRate);
    EXPECT_GE(cut.seconds(), 4.0);
    EXPECT_LE(cut.seconds(), 5.5);
    EXPECT_NEAR(centsBetween(measureFrequency(part(cut.samples, 1.0, 3.0), kRate, kToneHz), kToneHz), 0.0, 1.0);
}

// The sound server restarted in the middle of a take: the take ends where the sound stopped, with no gap spliced
// in, the user is told, and the sound that comes once the server is back goes into a new take.
TEST_F(Takes, ASoundServerRestartEndsTheTakeThereAndANewOneTakesUpTheSoundWhenItReturns) {
    App app(home);
    ChildProcess tone;
    startTake(app, tone);
    if (HasFatalFailure()) return;
    sleepFor(3.0);
    tone.stop();
    ASSERT_TRUE(server.restart()) << server.problem();
    ChildProcess again;
    ASSERT_TRUE(again.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                             (home / "tone.wav").string()},
                            {}, home / "paplay-again.log"));
    const std::filesystem::path recordings = app.documents();
    ASSERT_TRUE(waitUntil(20.0, [&] { return takes(recordings).size() == 2; })) << app.log("app.log");
    EXPECT_NE(app.log("app.log").find("The sound stopped during the take"), std::string::npos) << app.log("app.log");
    sleepFor(4.0);
    ASSERT_EQ(app.launchAgain({"--action", "stopRecording"}), 0);
    again.stop();
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");

    const std::vector<std::filesystem::path> found = takes(recordings);
    ASSERT_EQ(found.size(), 2u);
    const Wav before = readWav(found[0]), after = readWav(found[1]);
    // The first take holds the three seconds of tone before the restart (its start came through a later
    // launch) and nothing of the silence after it: what sounds lasts as long as the take.
    EXPECT_NEAR(before.seconds(), 3.0, 1.0);
    EXPECT_NEAR(soundingSeconds(before.samples), before.seconds(), 0.2);
    EXPECT_NEAR(centsBetween(measureFrequency(part(before.samples, 0.5, 1.5), kRate, kToneHz), kToneHz), 0.0, 1.0);
    EXPECT_GT(after.seconds(), 3.0);
    EXPECT_NEAR(centsBetween(measureFrequency(part(after.samples, 1.0, 2.0), kRate, kToneHz), kToneHz), 0.0, 1.0);
}

std::uint32_t envNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

/// Files that a write cut short would leave: hidden temporaries, part files and unfinished trims.
std::vector<std::string> unfinishedFiles(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with('.') && (name.find(".tmp") != std::string::npos || name.ends_with(".part") ||
                                      name.find(".trimmed") != std::string::npos))
            out.push_back(name);
    }
    return out;
}

// Killed at random moments while a take is recorded, while a long track is imported, or while a changed setting
// is saved (a second after the change, or with the practice diary on the way out after SIGTERM), the program finds
// at its next start every take readable and counted up to at most a second before the kill, every imported track
// whole or absent, no half-written file left, the practice diary intact and the tempo the one from before the
// change or after it.
TEST_F(Takes, KilledAtRandomMomentsItLosesNothingButTheLastSecond) {
    std::mt19937 rng(envNumber("OV_KILL_SEED", 20261229));
    const std::uint32_t rounds = envNumber("OV_KILL_ROUNDS", 9);
    // A long track from elsewhere: copying it into the recordings takes a while.
    const std::filesystem::path track = home / "Long Track.wav";
    writeWav(track, tone(330.0, 100.0), true);
    const std::string trackBytes = bytesOf(track);
    App app(home);
    std::vector<double> tempos{120.0};
    std::map<std::filesystem::path, double> cut;  // each take cut by a kill, and how long it had run by then
    int imports = 0, wholeImports = 0, leftBehind = 0;
    double importSeconds = 0.0;  // how long a later launch that imports the track takes, measured in the first round
    for (std::uint32_t round = 0; round <= rounds; ++round) {
        const std::string log = "round-" + std::to_string(round) + ".log";
        ASSERT_TRUE(app.start(log)) << "round " << round << ": the program did not come up:\n" << app.log(log);
        SCOPED_TRACE("round " + std::to_string(round));

        const std::filesystem::path recordings = app.documents() / "Recordings";
        EXPECT_EQ(unfinishedFiles(recordings), std::vector<std::string>{}) << "left by a kill and not cleared";
        EXPECT_EQ(unfinishedFiles(app.documents()), std::vector<std::string>{});
        for (const auto& [take, ranSeconds] : cut) {
            const Wav w = readWav(take);
            EXPECT_EQ(w.rate, kRate) << take << " can't be read";
            EXPECT_GE(w.seconds(), ranSeconds - 1.0) << take << " lost more than its last second";
            EXPECT_LE(58 + 4 * w.samples.size(), std::filesystem::file_size(take)) << take;
        }
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(recordings, ec))
            if (e.path().filename().string().starts_with("Long Track")) {
                EXPECT_EQ(bytesOf(e.path()), trackBytes) << e.path() << " is not the whole track";
                ++wholeImports;
                std::filesystem::remove(e.path(), ec);  // seen; the disk is not filled with copies
            }
        const std::filesystem::path db = app.documents() / ".stats.db";
        if (std::filesystem::exists(db)) {
            EXPECT_EQ(storedText(db, "PRAGMA integrity_check"), "ok");
            EXPECT_GE(countRows(db, "sessions"), 0) << "the diary can't be read";
        }
        const auto metro = app.ask(QStringLiteral("getMetro"));
        ASSERT_TRUE(metro.has_value());
        const double now = metro->value(QStringLiteral("tempo")).toDouble();
        EXPECT_TRUE(std::find(tempos.begin(), tempos.end(), now) != tempos.end())
            << "tempo " << now << " is neither the one before nor the one after";
        tempos = {now};
        if (round == rounds) break;

        const auto start = std::chrono::steady_clock::now();
        switch (round % 4) {
            case 0: {  // in the middle of a take, after one second or several
                const auto before = takes(app.documents());
                ASSERT_EQ(app.launchAgain({"--action", "startRecording"}), 0);
                const auto started = std::chrono::steady_clock::now();
                sleepFor(std::uniform_real_distribution<double>(0.3, 3.5)(rng));
                app.kill();
                const double ran = secondsSince(started);
                const auto after = takes(app.documents());
                ASSERT_EQ(after.size(), before.size() + 1) << "no take was started";
                cut[after.back()] = ran;
                break;
            }
            case 1: {  // while a track is copied into the recordings: the later launch waits for that
                if (importSeconds == 0.0) {
                    ASSERT_EQ(app.launchAgain({track.string()}), 0);
                    importSeconds = secondsSince(start);
                }
                ChildProcess later;
                ASSERT_TRUE(
                    later.start({executable().string(), track.string()}, app.environment(), home / "later.log"));
                ++imports;
                sleepFor(std::uniform_real_distribution<double>(0.0, importSeconds)(rng));
                app.kill();
                leftBehind += !unfinishedFiles(app.documents() / "Recordings").empty();
                // A launch that lost its program takes its place; it goes the same way.
                later.kill();
                break;
            }
            default: {  // while a changed setting is saved: a second after the change, or on the way out
                const double next = 60.0 + round;
                app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), next}});
                ASSERT_TRUE(waitUntil(5.0, [&] {
                    const auto m = app.ask(QStringLiteral("getMetro"));
                    return m && m->value(QStringLiteral("tempo")).toDouble() == next;
                }));
                tempos.push_back(next);
                if (round % 4 == 2) {
                    sleepFor(std::uniform_real_distribution<double>(0.9, 1.2)(rng) - secondsSince(start));
                    app.kill();
                } else {
                    // Everything is saved after SIGTERM, the diary's session with it, within a few milliseconds.
                    app.terminateThenKill(std::uniform_real_distribution<double>(0.0, 0.06)(rng));
                }
                break;
            }
        }
    }
    EXPECT_EQ(app.terminate(), 0);
    std::printf(
        "%u rounds: %zu takes cut, %d imports killed (%d in the middle of the copy; a whole one takes %.2f s), "
        "%d tracks came in whole\n",
        rounds, cut.size(), imports, leftBehind, importSeconds, wholeImports);
}

// The data folder fills up during a take: the take stops at once with a clear message, and what was written until
// then stays a whole take of the tone; the program runs on.
TEST_F(Takes, AFullDiskStopsATakeWithAClearMessageAndKeepsWhatWasWritten) {
    if (!namespacesAllowed()) GTEST_SKIP() << "no user and mount namespaces here";
    App app(home);
    const std::filesystem::path data = app.dataHome();
    const std::filesystem::path kept = home / "kept";
    std::filesystem::create_directories(data);
    ChildProcess tone;
    ASSERT_TRUE(tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                            (home / "tone.wav").string()},
                           {}, home / "paplay.log"));
    // A take of mono floats needs 192 kB a second: this folder is full after a few. A later launch would not find
    // the program behind its private data folder, so the take starts with the program.
    ASSERT_TRUE(app.start("full.log", {"--action", "startRecording"},
                          inNamespace("mount -t tmpfs -o size=1m tmpfs " + quoted(data),
                                      "cp -a " + quoted(data / "orvalta") + " " + quoted(kept))))
        << app.log("full.log");
    ASSERT_TRUE(waitUntil(12.0, [&] { return app.log("full.log").find("Recording Stopped") != std::string::npos; }))
        << app.log("full.log");
    EXPECT_NE(app.log("full.log")
                  .find("The take can't be written: No space left on device. What was recorded until then is kept."),
              std::string::npos)
        << app.log("full.log");
    EXPECT_TRUE(app.ask(QStringLiteral("getTuner")).has_value()) << "the tuner does not answer";
    tone.stop();
    EXPECT_EQ(app.terminate(), 0) << app.log("full.log");
    // The one cause is told in that one alert: the take's playback settings and the settings that could not be
    // saved either, which come after it, are folded into it, not alerts of their own.
    const std::string log = app.log("full.log");
    for (const char* other : {"Playback settings not saved: ", "Settings Can't Be Saved: "}) {
        EXPECT_EQ(log.find(std::string("\n") + other), std::string::npos) << other << "came as an alert of its own:\n"
                                                                          << log;
        EXPECT_NE(log.find(std::string("(told with \"Recording Stopped\") ") + other), std::string::npos) << log;
    }

    const std::vector<std::filesystem::path> found = takes(kept / "Documents");
    ASSERT_EQ(found.size(), 1u);
    const Wav cut = readWav(found.front());
    EXPECT_EQ(cut.rate, kRate);
    // Its header (RIFF, `fmt ` with its extension size, `fact`, `data`: 58 bytes) counts every frame in the file.
    EXPECT_EQ(std::filesystem::file_size(found.front()), 58 + 4 * cut.samples.size());
    EXPECT_GT(cut.seconds(), 2.0);
    EXPECT_NEAR(centsBetween(measureFrequency(part(cut.samples, 0.5, 1.5), kRate, kToneHz), kToneHz), 0.0, 1.0);
}

}  // namespace
}  // namespace ov::test
