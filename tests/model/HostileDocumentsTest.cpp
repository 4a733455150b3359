// Seeded hostile set lists, exercise groups and exercises handed to the readers, and every exercise that loads
// written as a score: nothing may crash or hang, what loads saves and loads again the same, and a score is
// engraved or refused with a reason. OV_HOSTILE_SEED and OV_HOSTILE_SECONDS choose a longer run by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "base/FileIO.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "model/ScoreConversion.h"
#include "model/ScoreEngraving.h"
#include "support/HostileDocuments.h"

namespace ov {
namespace {

/// A document that takes longer than this to read and write out is a hang to the user: two seconds, and one more
/// for every 5 MB of it (some of them are huge). Unoptimised sanitizer builds run ten times as long.
double hangSeconds(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double kSlower = 10.0;
#else
    constexpr double kSlower = 1.0;
#endif
    return kSlower * (2.0 + double(bytes) / 5e6);
}

double envSeconds(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v ? std::strtod(v, nullptr) : fallback;
}

/// Writes an exercise as the score screen does when an exercise screen asks for its score.
void engrave(const DroneSequencePreset& exercise, float durationScale, int repeats) {
    MusicXMLConversionOptions options;
    options.durationScale = durationScale;
    options.repeats = repeats;
    options.title = exercise.name;
    const ScoreSource source = ScoreSource::fromExercise(exercise, nullptr);
    const score::Score written = MusicXMLConversion::convertToScore(source, options);
    const auto page = score::engraveForPages(written, score::ScoreSettings{}, "credit");
    EXPECT_TRUE(page.score || !page.error.empty()) << "a score refused without a reason";
    const auto screen = score::engraveForScreen(written, score::ScoreSettings{}, 800, 600);
    EXPECT_TRUE(screen.score || !screen.error.empty()) << "a score refused without a reason";
    EXPECT_FALSE(MusicXMLConversion::convertDroneSequence(source, options).empty());
}

TEST(HostileDocuments, ReadersAndTheEngraverHoldAgainstThem) {
    const char* seedText = std::getenv("OV_HOSTILE_SEED");
    const std::uint32_t seed = seedText ? std::uint32_t(std::strtoul(seedText, nullptr, 10)) : 20261230u;
    test::HostileDocuments make(seed);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(envSeconds("OV_HOSTILE_SECONDS", 3.0));
    // OV_HOSTILE_DUMP names the start of the file name a document that hangs is kept under.
    int round = 0;
    const auto timed = [&](const std::string& text, auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, hangSeconds(text.size())) << "a document of " << text.size() << " bytes";
        if (const char* dump = std::getenv("OV_HOSTILE_DUMP"); dump && seconds >= hangSeconds(text.size()))
            writeFileAtomically(std::string(dump) + std::to_string(round) + ".xml", text);
    };
    for (; std::chrono::steady_clock::now() < deadline; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        const std::string setList = make.setList();
        timed(setList, [&] {
            MetronomePresetGroup group;
            if (!group.loadFromText(setList)) return;
            const std::string once = group.toText();
            MetronomePresetGroup again;
            ASSERT_TRUE(again.loadFromText(once));
            EXPECT_EQ(again.toText(), once);
        });
        const std::string exerciseGroup = make.exerciseGroup();
        timed(exerciseGroup, [&] {
            DroneSequencePresetGroup group;
            if (!group.loadFromText(exerciseGroup)) return;
            const std::string once = group.toText();
            DroneSequencePresetGroup again;
            ASSERT_TRUE(again.loadFromText(once));
            EXPECT_EQ(again.toText(), once);
        });
        const std::string exercise = make.exercise();
        timed(exercise, [&] {
            DroneSequencePreset read;
            if (!read.loadFromText(exercise)) return;
            const std::string once = read.toText();
            DroneSequencePreset again;
            ASSERT_TRUE(again.loadFromText(once));
            EXPECT_EQ(again.toText(), once);
            engrave(read, float(exerciseDurationScale(read)), read.sequence.repeatCycle());
        });
    }
    EXPECT_GT(round, 0);
}

}  // namespace
}  // namespace ov
