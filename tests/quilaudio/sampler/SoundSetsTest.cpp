// Sample sets as the metronome and the set index use them: click and voice loading at the engine's rate,
// archived sets unpacked on demand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "base/UnzipArchive.h"
#include "quilaudio/metronome/MetronomeSounds.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "support/TempDir.h"

using namespace QuilAudio;
namespace fs = std::filesystem;

namespace {

// Scans the sample sets of the build tree. Without OV_BUILD_DIR the path starts at the relative
// folder "build", so the result then depends on the working directory.
SampleSetManager factory() {
    const char* build = std::getenv("OV_BUILD_DIR");
    SampleSetManager m;
    m.setSearchFolders({fs::path(build ? build : "build") / "share" / "orvalta" / "SampleSets"});
    m.scanSampleSets();
    return m;
}

/// Frames of silence (below 1 % of the peak) before the sound begins.
std::size_t attackFrame(const ClickSample& s) {
    float peak = 0.0f;
    for (float v : s.frames)
        peak = std::max(peak, std::fabs(v));
    std::size_t i = 0;
    // The comparison is strict, so a sample of pure silence has a peak of 0, stops the loop at
    // once and gives 0 rather than its length.
    while (i < s.frames.size() && std::fabs(s.frames[i]) < 0.01f * peak)
        ++i;
    return i;
}

}  // namespace

TEST(FactoryMetronomeSounds, ClicksAndWordsLoadAtTheEngineRateAndStartOnTheBeat) {
    const SampleSetManager m = factory();
    ASSERT_TRUE(m.find("Click"));
    // The name must be one the scan has found, because the result of find is dereferenced here. A
    // failed load is reported with EXPECT, as ASSERT returns without a value and cannot be used in
    // a lambda that returns one.
    const auto load = [&](const char* name) {
        std::string error;
        auto set = SampleSet::load(*m.find(name), error);
        EXPECT_TRUE(set) << error;
        return set;
    };
    for (const double rate : {44100.0, 48000.0}) {
        std::vector<std::string> clickSets;
        ASSERT_TRUE(m.getSampleSetsInCategory("Metronome", clickSets));
        for (const std::string& name : clickSets) {
            const auto clicks = clickSetFrom(*load(name.c_str()), rate);
            ASSERT_TRUE(clicks) << name;
            for (const auto& s : clicks->sounds) {
                ASSERT_FALSE(s.empty()) << name;
                // The limit is cut to whole frames: 0.002 * 44100 is 88.2, so the attack must come
                // before frame 88.
                EXPECT_LT(attackFrame(s), static_cast<std::size_t>(0.002 * rate)) << name;
            }
        }
        for (const char* name : {"Female", "Male"}) {
            const auto voice = countVoiceFrom(*load(name), rate);
            ASSERT_TRUE(voice) << name;
            for (int bank = 0; bank < VoiceSampleSet::kBanks; ++bank)
                for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
                    const ClickSample* word = voice->number(n, bank);
                    ASSERT_TRUE(word && !word->empty()) << n;
                    // The word begins at its onset, the instant that falls on the beat: no more than 3 ms of
                    // silence after it.
                    EXPECT_LE(word->onset, static_cast<int>(0.01 * rate));
                    // Counted from the start of the data, so the onset is added: with an onset of
                    // 100 at 44100 Hz the sum is 232.3 and the attack must come before frame 232.
                    EXPECT_LT(attackFrame(*word), static_cast<std::size_t>(word->onset + 0.003 * rate))
                        << name << " " << n << " bank " << bank;
                }
        }
        for (const char* name : {"WordsFemale", "WordsMale"}) {
            const auto cues = cueVoiceFrom(*load(name), rate);
            ASSERT_TRUE(cues) << name;
            for (int c = 0; c < VoiceSampleSet::kCueWords; ++c)
                ASSERT_TRUE(cues->cue(c) && !cues->cue(c)->empty()) << name << " " << c;
        }
    }
}

TEST(SampleSetArchives, AnArchivedSetIsUnpackedWhenPrepared) {
    ov::test::TempDir dir;
    const fs::path zipPath = dir.path() / "Pack.zip";
    {
        ov::ZipWriter zip(zipPath);
        ASSERT_TRUE(zip.isOpen());
        ASSERT_TRUE(zip.addBytes("Pack/SampleSet.xml", R"(<SampleSet name="Pack" category="Metronome"/>)"));
        ASSERT_TRUE(zip.finish());
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // scan.
    std::ofstream(dir.path() / "Broken.zip") << "not a zip";
    SampleSetManager m;
    m.setSearchFolders({dir.path()});
    m.scanSampleSets();
    ASSERT_TRUE(m.find("Pack"));
    EXPECT_TRUE(m.prepareSampleSet(*m.find("Pack")));
    // The entry Pack/SampleSet.xml ends up directly in Pack.vrel beside the archive, without its
    // leading Pack folder.
    EXPECT_TRUE(fs::exists(dir.path() / "Pack.vrel" / "SampleSet.xml"));
    // The scan lists a .zip by its file name even when it is no archive; the failure shows only
    // when the set is prepared.
    ASSERT_TRUE(m.find("Broken"));
    EXPECT_FALSE(m.prepareSampleSet(*m.find("Broken")));
}
