// Ten years of daily practice through the store's own write path, then the queries a month's calendar page makes
// and a rebuild of every streak. Prints each figure beside its target; exits non-zero when one is missed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "stats/StatsManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Timestamps here are in seconds and every day is a fixed 86,400 s. The fill and the query windows
// both step by this value, so they stay aligned with each other.
constexpr double kDay = 86400.0;
constexpr int kYears = 10;
constexpr int kDays = kYears * 365;
constexpr int kGroupsPerDay = 10;
constexpr int kNotesPerGroup = 30;
constexpr double kMonthTargetMs = 50.0;
constexpr double kStreakTargetMs = 1000.0;
constexpr int kRepeats = 9;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in the order they were
// measured. It needs at least one sample. For 9 samples it returns index 4 of the sorted copy, and
// for an even count the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "ov-bench-stats";
    // Deletes the folder with everything in it, including one named on the command line, so pass
    // only a scratch folder. Starting empty keeps rows of an earlier run out of the counts and
    // timings.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const double first = 1'500'000'000.0;
    // Sets the store's clock one day slot after the last one filled (index 3649), so the whole
    // history lies in the past.
    ov::ManualWallClock wall(first + kDays * kDay);
    // Pins the process to one time zone before the store exists, so local-time day boundaries do
    // not depend on the machine.
    setenv("TZ", "UTC", 1);

    ov::StatsManager store(false, wall);
    if (!store.openDatabase(folder / ".stats.db")) {
        std::fprintf(stderr, "cannot open the database in %s\n", folder.c_str());
        return 2;
    }

    // The fixed seed repeats the same pitches and offsets from run to run, which keeps timings
    // comparable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-30.0f, 30.0f);
    std::uniform_int_distribution<int> pitch(48, 84);
    long long notes = 0;
    const auto fillStart = Clock::now();
    for (int day = 0; day < kDays; ++day) {
        // Skips days 16, 33, 50 and so on, 214 of the 3,650. That leaves runs of at most 16 days
        // and 3,436 written days, or 1,030,800 note rows.
        if (day % 17 == 16) continue;  // a day off now and then, so there are many streaks
        const double morning = first + day * kDay + 8 * 3600.0;
        store.writeSession({morning, 5400, 1800, 1200, 900, 1500, 0, -1});
        for (int g = 0; g < kGroupsPerDay; ++g) {
            QuilAudio::TuneGroupStats group;
            // Groups start 300 s apart and last 240 s, so they do not overlap. The tenth ends at
            // morning + 2,940 s, before the metronome run at + 3,600 s.
            group.timestamp = morning + g * 300.0;
            group.duration = 240.0f;
            group.activeDuration = 200.0f;
            group.inTuneRatio = 0.6f;
            group.outTuneRatio = 0.3f;
            group.farOutTuneRatio = 0.1f;
            group.temperament = "Equal";
            group.outputType = 1;
            for (int n = 0; n < kNotesPerGroup; ++n) {
                QuilAudio::TuneNoteStats note;
                note.note = pitch(random);
                note.meanOffset = offset(random);
                note.meanAbsOffset = std::abs(note.meanOffset);
                note.duration = 1.5f;
                // The last note starts 232 s into the group and ends at 233.5 s, inside the
                // group's 240 s.
                note.firstTimestamp = group.timestamp + n * 8.0;
                note.inTuneRatio = 0.6f;
                group.notes.push_back(note);
            }
            store.writeTuneGroup(group);
            notes += kNotesPerGroup;
        }
        ov::ToneGenGroupStats tones;
        tones.timestamp = morning + 4000;
        tones.duration = 60;
        tones.instrument = "Piano";
        tones.temperament = "Equal";
        tones.notes = {{60, 1.0f, morning + 4000}, {64, 1.0f, morning + 4001}};
        store.writeToneGenGroup(tones);
        store.writeMetronomeRun({morning + 3600, 900, 96, "4/4", 1, 1, false});
        store.writeRecording({morning + 5000, 120, 0});
    }
    const double fillMs = msSince(fillStart);
    std::printf("database: %d days, %lld note rows, written in %.1f s\n", kDays, notes, fillMs / 1000.0);

    // One calendar month near the end and one in the middle of the history, every query the calendar makes.
    const char* names[] = {"tune groups", "notes",      "tone generator", "metronome",
                           "sessions",    "recordings", "timed events"};
    // Must equal the length of both names and queries, which are also matched by index. A missing
    // entry in queries would be an empty std::function, and calling it throws.
    constexpr int kQueries = 7;
    std::vector<double> monthMs, perQuery[kQueries];
    for (int r = 0; r < kRepeats; ++r) {
        // Even rounds take the last 31 days (from day 3619), odd rounds 31 days from day 1825.
        // With 9 rounds, the median covers five samples of the first window and four of the
        // second.
        const double start = first + (r % 2 ? kDays / 2 : kDays - 31) * kDay;
        const double end = start + 31 * kDay;
        ov::TuneGroupSummary tune;
        ov::NoteSummaryList perNote;
        ov::ToneGenSummary tones;
        ov::MetStatsAggrResults metro;
        ov::SessionStatsAggrResults sessions;
        ov::RecStatsAggrResults recordings;
        std::vector<ov::TimedEventInfo> events;
        const std::function<bool()> queries[kQueries] = {
            [&] { return store.queryTuneGroupSummary(tune, start, end); },
            [&] { return store.queryNoteSummary(perNote, start, end, 0.0f); },
            [&] { return store.queryToneGenSummary(tones, start, end); },
            [&] { return store.queryMetronomeSummary(metro, start, end); },
            [&] { return store.querySessionSummary(sessions, start, end); },
            [&] { return store.queryRecordingSummary(recordings, start, end); },
            [&] { return store.queryTimedEvents(events, start, end); },
        };
        double total = 0.0;
        for (int q = 0; q < kQueries; ++q) {
            const auto t = Clock::now();
            if (!queries[q]()) {
                std::fprintf(stderr, "%s query failed\n", names[q]);
                return 2;
            }
            perQuery[q].push_back(msSince(t));
            total += perQuery[q].back();
        }
        monthMs.push_back(total);
        // Guards against timing queries over missing data. Days off are 17 apart, so 31 days hold
        // at most two of them. Both windows contain 29 practice days, or 290 groups, against the
        // 280 required here.
        if (tune.count < 28 * kGroupsPerDay) {
            std::fprintf(stderr, "the month holds too few groups (%d)\n", tune.count);
            return 2;
        }
    }
    for (int q = 0; q < kQueries; ++q)
        std::printf("  %-15s %6.2f ms\n", names[q], median(perQuery[q]));

    std::vector<double> streakMs;
    ov::StreakInfo longest;
    for (int r = 0; r < 3; ++r) {
        const auto t = Clock::now();
        if (!store.rebuildStreaks()) {
            std::fprintf(stderr, "streak rebuild failed\n");
            return 2;
        }
        streakMs.push_back(msSince(t));
    }
    // Read once after the last rebuild, outside the timed part, only to report the figure.
    store.queryLongestStreak(longest);

    const double month = median(monthMs), streaks = median(streakMs);
    std::printf("month summary (all calendar queries, median of %d): %.2f ms (target < %.0f ms) %s\n", kRepeats, month,
                kMonthTargetMs, month < kMonthTargetMs ? "met" : "missed");
    std::printf("streak rebuild (median of 3, longest %d days): %.1f ms (target < %.0f ms) %s\n", longest.dayCount,
                streaks, kStreakTargetMs, streaks < kStreakTargetMs ? "met" : "missed");
    store.closeDatabase();
    // Runs after the database is closed, so its files are no longer in use. Setting OV_BENCH_KEEP
    // to any value, even an empty one, keeps the folder. The early returns with code 2 also leave
    // it in place.
    if (!std::getenv("OV_BENCH_KEEP")) std::filesystem::remove_all(folder);
    return month < kMonthTargetMs && streaks < kStreakTargetMs ? 0 : 1;
}
