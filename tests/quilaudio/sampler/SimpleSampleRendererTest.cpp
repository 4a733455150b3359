/*
 * Drives the sample renderer through its public calls and checks the audio by level, pitch and
 * timing, then checks how sample sets and patches are read from files written to a temporary
 * folder. The sound tests share one path: a set is loaded into a layer, a short run lets the
 * renderer take it up, notes are started, and the channel buffers of a further run are measured.
 * Stops and set changes also need a run before their effect can be seen, which is why short runs
 * stand between the calls. Frame positions in the checks assume the renderer's default rate is
 * 48000 Hz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

using namespace QuilAudio;

namespace {

struct Rendered {
    std::vector<float> left, right;
};

// Renders the next stretch of the renderer's output, carrying on from the previous run, so
// successive calls form one continuous timeline. The last block is shortened to fit: 0.01 s at
// 48000 Hz is 480 frames, rendered as 256 and then 224.
Rendered run(SimpleSampleRenderer& r, double seconds, int block = 256) {
    const auto frames = static_cast<std::size_t>(seconds * r.sampleRate());
    Rendered out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - at));
        r.render(out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

// Covers the half-open range from `from` up to but not including `to`. The range must hold at
// least one frame, since its length is the divisor, and must lie within the buffer.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Each test starts with a looping 440 Hz sine already taken up on layer 0. Without the short run
// in SetUp the set would still be pending at the first startNote. Layer 1 is left empty, which the
// refusal test relies on.
struct Renderer : ::testing::Test {
    void SetUp() override {
        r.loadSampleSet(test::sineSet(440.0), 0);
        run(r, 0.01);
    }
    SimpleSampleRenderer r;
};

}  // namespace

TEST_F(Renderer, ThirtyTwoVoicesThenRefuses) {
    // On a new renderer the first notes get ids equal to their slots, counting from 0. That holds
    // only until a slot is used again.
    for (int i = 0; i < SimpleSampleRenderer::kMaxVoices; ++i)
        EXPECT_EQ(r.startNote(0, false, -1, 0, 60 + i % 12, -30.0f, 1.0f, 0.0f, 0.0f), i);
    EXPECT_EQ(r.startNote(0, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f), -1);
    const Rendered out = run(r, 0.1);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(r.stopNote(3, true));
    run(r, 0.05);
    EXPECT_FALSE(r.isVoiceActive(3));
    const int again = r.startNote(0, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f);
    // The id carries more than the slot number: the new note sits in slot 3 but must not be called
    // 3, or the ended note's id would reach it. Code that needs the slot has to go through
    // voiceSlot.
    EXPECT_EQ(SimpleSampleRenderer::voiceSlot(again), 3);
    EXPECT_NE(again, 3);
}

// A note that took the slot of an ended one, from either thread, is out of reach of the ended note's id.
TEST_F(Renderer, AnEndedNotesIdDoesNotReachTheNoteInItsSlot) {
    // With a single voice the drone can only go into the slot the old note left, so the reuse
    // under test is certain to happen.
    r.setVoiceCount(1);
    const int old = r.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_GE(old, 0);
    run(r, 0.02);
    ASSERT_TRUE(r.stopNote(old, true));
    run(r, 0.05);
    ASSERT_FALSE(r.isVoiceActive(old));

    const int drone = r.startNoteFromAudio(69.0, -6.0f, 1.0f, 0.0f, 0);
    ASSERT_GE(drone, 0);
    EXPECT_NE(drone, old);
    // The calls treat an ended note's id differently: a stop returns false and a query fails, but
    // a pitch bend returns true and is then ignored. The renders that follow show that none of
    // them touched the drone.
    EXPECT_FALSE(r.stopNote(old, true));
    EXPECT_TRUE(r.setVoicePitchBend(old, 12.0f));  // accepted, and no effect on the drone
    r.stopNoteFromAudio(old, 0);
    double note = 0.0;
    EXPECT_FALSE(r.getVoiceNote(old, note));
    const Rendered out = run(r, 0.2);
    EXPECT_TRUE(r.isVoiceActive(drone));
    // The sine peaks at 0.5, which is 0.25 RMS per channel when panned to the centre; at -6 dB
    // that leaves about 0.125. A drone that had been stopped would fall below the limit, and one
    // bent by 12 semitones would measure 1200 cents off.
    EXPECT_GT(rms(out.left, out.left.size() / 2, out.left.size()), 0.1);
    const std::vector<float> tail(out.left.begin() + static_cast<std::ptrdiff_t>(out.left.size() / 2), out.left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, r.sampleRate(), 440.0), 440.0), 0.0, 1.0);

    r.stopNoteFromAudio(drone, 0);
    run(r, 0.05);
    EXPECT_FALSE(r.isVoiceActive(drone));
    const int next = r.startNote(0, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NE(next, drone);
    EXPECT_FALSE(r.stopNote(drone, false));
    EXPECT_TRUE(r.stopNote(next, false));
}

// A drone note started in the block that a new instrument arrives in plays on the new instrument: the set change
// ends only the notes of the old one.
TEST_F(Renderer, ANoteStartedFromAudioAsANewSetArrivesSoundsOnIt) {
    // No run comes between loading and starting, so the set change and the drone meet in the same
    // first block. If the change ended whatever was sounding on the layer, the drone would be cut
    // as it began.
    r.loadSampleSet(test::sineSet(220.0), 0);
    const int drone = r.startNoteFromAudio(57.0, -6.0f, 1.0f, 0.0f, 0);
    ASSERT_GE(drone, 0);
    const Rendered out = run(r, 0.2);
    EXPECT_TRUE(r.isVoiceActive(drone));
    const std::vector<float> tail(out.left.begin() + static_cast<std::ptrdiff_t>(out.left.size() / 2), out.left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, r.sampleRate(), 220.0), 220.0), 0.0, 1.0);
}

TEST_F(Renderer, RefusesBadLayersSamplesAndIndexes) {
    EXPECT_EQ(r.startNote(2, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(r.startNote(-1, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(r.startNote(1, false, -1, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f), -1);  // layer 1 holds nothing
    EXPECT_EQ(r.startNote(0, false, 5, 0, 60, 0.0f, 1.0f, 0.0f, 0.0f), -1);   // no sample 5
    EXPECT_FALSE(r.stopNote(0, false));                                       // idle
    EXPECT_FALSE(r.stopNote(99, false));
    // Setters check only that the id is in range, whereas stopNote and getVoiceNote also need a
    // sounding note. A true result from setVoiceNote therefore doesn't mean a note was changed.
    EXPECT_TRUE(r.setVoiceNote(4, 62.0));  // in range, idle: no effect
    EXPECT_FALSE(r.setVoiceNote(-1, 62.0));
    double note = 0.0;
    EXPECT_FALSE(r.getVoiceNote(4, note));
    EXPECT_FALSE(r.setVoicePitchBend(-1, 1.0f));
}

TEST_F(Renderer, GlidesToANewNoteWithoutANewAttack) {
    const int v = r.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, 0.0f, 0.0f);
    run(r, 0.2);
    ASSERT_TRUE(r.setVoiceNote(v, 71.0));
    double note = 0.0;
    // Read before anything more is rendered, so this is the note being glided to, not the pitch
    // reached so far.
    ASSERT_TRUE(r.getVoiceNote(v, note));
    EXPECT_EQ(note, 71.0);
    const Rendered out = run(r, 1.0);
    // Only the last half second is measured, when the glide must be over: note 71 is two semitones
    // above 440 Hz, or 493.883 Hz, and 0.05 cents there is about 0.014 Hz.
    std::vector<float> tail(out.left.end() - 24000, out.left.end());
    const double hz = ov::test::measureFrequency(tail, 48000.0, 493.883, 30.0);
    EXPECT_NEAR(ov::test::centsBetween(hz, 493.883301), 0.0, 0.05);
    // No new attack: the level never dipped during the glide.
    for (std::size_t at = 0; at + 960 <= out.left.size(); at += 960)
        EXPECT_GT(rms(out.left, at, at + 960), 0.1);
}

TEST_F(Renderer, ReferenceBendAndDetuneMoveThePitch) {
    // Each case moves one control and leaves the others neutral, so a failure points to that
    // control. Bend, master bend and detune are all in semitones: a detune of 0.5 raises 440 Hz to
    // about 452.9 Hz, and a master bend of -2 lowers it to about 392 Hz.
    struct Case {
        double reference;
        float bend, master, detune;
        double expectedHz;
    };
    const Case cases[] = {
        {442.0, 0.0f, 0.0f, 0.0f, 442.0},
        {440.0, 1.0f, 0.0f, 0.0f, 440.0 * std::exp2(1.0 / 12.0)},
        {440.0, 0.0f, -2.0f, 0.0f, 440.0 * std::exp2(-2.0 / 12.0)},
        {440.0, 0.0f, 0.0f, 0.5f, 440.0 * std::exp2(0.5 / 12.0)},
    };
    for (const Case& c : cases) {
        // A new renderer for each case, since the reference frequency and master bend belong to
        // the renderer and would otherwise carry over into the next case.
        SimpleSampleRenderer s;
        s.loadSampleSet(test::sineSet(440.0), 0);
        s.setReferenceFrequency(c.reference);
        s.setMasterPitchBend(c.master);
        run(s, 0.01);
        const int v = s.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, c.detune, 0.0f);
        s.setVoicePitchBend(v, c.bend);
        const Rendered out = run(s, 0.6);
        std::vector<float> tail(out.left.end() - 19200, out.left.end());
        EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, 48000.0, c.expectedHz, 20.0), c.expectedHz),
                    0.0, 0.05)
            << c.reference << " " << c.bend << " " << c.master << " " << c.detune;
    }
}

TEST_F(Renderer, EnvelopeAttackReleaseAndPan) {
    r.attackTime = 0.1f;
    r.releaseTime = 0.1f;
    const int v = r.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0.0f, 1.0f);  // hard right
    const Rendered a = run(r, 0.3);
    // Compares the first 480 frames, 10 ms into a 100 ms attack, with the stretch from 0.2 to 0.3
    // s, where the attack is over.
    EXPECT_LT(rms(a.right, 0, 480), rms(a.right, 9600, 14400) * 0.2);  // still rising in the first 10 ms
    EXPECT_LT(rms(a.left, 0, a.left.size()), 1e-6);
    r.stopNote(v, false);
    const Rendered b = run(r, 0.2);
    EXPECT_GT(rms(b.right, 0, 480), 0.1);       // still sounding at the release's start
    EXPECT_LT(rms(b.right, 5760, 6240), 1e-6);  // silent after the release time (0.12 s on)
    EXPECT_FALSE(r.isVoiceActive(v));
}

// A note on a sample of a choke group cuts off the group's other notes; notes outside the group ring on.
TEST(RendererGroups, ChokeGroupCutsOffTheOthersOfItsGroup) {
    // Group 0 means no group: with it both notes ring on, while with group 1 the second note ends
    // the first.
    for (int group : {0, 1}) {
        SCOPED_TRACE(group);
        // Works on a copy so that the set can be edited. The duplicated sample gives the discrete
        // set two entries, and the notes below pick them by index, 0 and 1.
        auto set = std::make_shared<SampleSet>(*test::sineSet(440.0));
        set->discrete = true;
        set->samples.push_back(set->samples.front());
        for (auto& sample : set->samples)
            sample.chokeGroup = group;
        SimpleSampleRenderer r;
        r.loadSampleSet(set, 0);
        run(r, 0.01);
        const int first = r.startNote(0, false, 0, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f);
        run(r, 0.05);
        const int second = r.startNote(0, false, 1, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f);
        run(r, 0.05);
        EXPECT_EQ(r.isVoiceActive(first), group == 0);
        EXPECT_TRUE(r.isVoiceActive(second));
    }
}

// A humanising set starts each note up to its time late and up to its level softer, by chance.
TEST(RendererGroups, HumanisingSpreadsStartsAndLevelsWithinTheirBounds) {
    auto set = std::make_shared<SampleSet>(*test::sineSet(440.0));
    set->humanizeSeconds = 0.02;
    set->humanizeDb = 6.0;
    SimpleSampleRenderer r;
    r.loadSampleSet(set, 0);
    run(r, 0.01);
    std::vector<double> starts, peaks;
    for (int k = 0; k < 24; ++k) {
        const int v = r.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f);
        const auto out = run(r, 0.08);
        std::size_t i = 0;
        // The start is the first frame that isn't practically silent. A note that never sounds
        // runs the index to the end and gives 0.08 s, which fails the upper bound below.
        while (i < out.left.size() && std::fabs(out.left[i]) < 1e-6f)
            ++i;
        starts.push_back(double(i) / 48000.0);
        float peak = 0.0f;
        // The second half begins 40 ms in, later than the latest allowed start of 20 ms, so even
        // the most delayed note is measured at full level.
        for (std::size_t j = out.left.size() / 2; j < out.left.size(); ++j)  // well after the attack
            peak = std::max(peak, std::fabs(out.left[j]));
        peaks.push_back(peak);
        r.stopNote(v, true);
        // Lets the stopped note die away before the next begins. Any remainder would be taken for
        // an immediate start.
        run(r, 0.05);
    }
    const auto [earliest, latest] = std::minmax_element(starts.begin(), starts.end());
    const auto [softest, loudest] = std::minmax_element(peaks.begin(), peaks.end());
    EXPECT_GE(*earliest, 0.0);
    // Two frames of slack, since a sine rising from zero may need a moment to pass the silence
    // threshold. The lower limits on both spreads make sure that variation takes place at all: a
    // renderer that ignored the settings would keep within the upper ones.
    EXPECT_LE(*latest, 0.02 + 2.0 / 48000.0);
    EXPECT_GT(*latest - *earliest, 0.005);
    EXPECT_LE(20.0 * std::log10(*loudest / *softest), 6.0 + 0.1);
    EXPECT_GT(20.0 * std::log10(*loudest / *softest), 1.0);
}

TEST_F(Renderer, OneShotVoiceEndsByItself) {
    SimpleSampleRenderer s;
    // A sine of 0.1 s that doesn't loop: it is still playing after 0.05 s and must have freed its
    // voice by 0.15 s without a stop.
    s.loadSampleSet(test::sineSet(440.0, false, 0.1), 0);
    run(s, 0.01);
    const int v = s.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f);
    run(s, 0.05);
    EXPECT_TRUE(s.isVoiceActive(v));
    run(s, 0.1);
    EXPECT_FALSE(s.isVoiceActive(v));
}

TEST_F(Renderer, VibratoSwingsByItsDepthAtItsRate) {
    r.setAutoVibratoEnabled(true);
    r.setAutoVibratoDepth(0.5f);  // semitones
    r.setAutoVibratoRate(30.0f);  // 5 Hz
    r.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, 0.0f, 0.0f);
    const Rendered out = run(r, 1.5);
    // Measure the pitch in short windows: it swings about +-50 cents around A.
    double lowest = 1e9, highest = -1e9;
    // A window of 2400 frames is 50 ms, a quarter of a 5 Hz swing, so it averages the pitch around
    // the peak and reads about 45 cents instead of 50. The tolerance of 12 leaves room for this.
    // Windows overlap by half so that one falls close to each extreme.
    for (std::size_t at = 24000; at + 2400 <= out.left.size(); at += 1200) {
        std::vector<float> w(out.left.begin() + static_cast<std::ptrdiff_t>(at),
                             out.left.begin() + static_cast<std::ptrdiff_t>(at + 2400));
        const double c = ov::test::centsBetween(ov::test::measureFrequency(w, 48000.0, 440.0, 80.0), 440.0);
        lowest = std::min(lowest, c), highest = std::max(highest, c);
    }
    EXPECT_NEAR(highest, 50.0, 12.0);
    EXPECT_NEAR(lowest, -50.0, 12.0);
}

TEST_F(Renderer, NewSetReleasesTheLayerAndMissingSetIsSilent) {
    const int v = r.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f);
    run(r, 0.05);
    r.unloadSampleSet(0);
    const Rendered out = run(r, 0.05);
    EXPECT_FALSE(r.isVoiceActive(v));
    // Exact silence from the first frame of the run: unloading cuts the note at once and leaves no
    // release tail. The layer then refuses new notes.
    EXPECT_EQ(rms(out.left, 0, out.left.size()), 0.0);
    EXPECT_EQ(r.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f), -1);
}

TEST(SampleSetFiles, CorruptMissingOrEscapingSetsAreRefused) {
    ov::test::TempDir dir;
    const auto folder = dir.path() / "Bad.vrel";
    std::filesystem::create_directories(folder);
    // Overwrites the file if it exists, so each step below replaces the description left by the
    // one before and the order of the steps matters.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    SampleSetInfo info{"Bad", "Instrument", folder};
    std::string error;
    EXPECT_FALSE(SampleSet::load(info, error));  // no description
    EXPECT_FALSE(error.empty());
    write("SampleSet.xml", R"(<SampleSet name="Bad"><Sample name="a" file="a.wav" root="60"/></SampleSet>)");
    write("a.wav", "RIFF\x24\x00\x00\x00WAVEfmt garbage that is not audio");
    EXPECT_FALSE(SampleSet::load(info, error));  // corrupt audio
    write("SampleSet.xml", R"(<SampleSet name="Bad"><Sample name="a" file="../a.wav" root="60"/></SampleSet>)");
    EXPECT_FALSE(SampleSet::load(info, error));  // a path out of the folder
    write("SampleSet.xml", R"(<SampleSet name="Bad"><Sample name="a" file="a.esf" root="60"/></SampleSet>)");
    write("a.esf", "enciphered");
    EXPECT_FALSE(SampleSet::load(info, error));  // an enciphered sample
    // The reason must be named here, because a sample that is enciphered is to be told apart from
    // one that is merely corrupt.
    EXPECT_NE(error.find("enciphered"), std::string::npos);
    write("SampleSet.xml", "<SampleSet");
    EXPECT_FALSE(SampleSet::load(info, error));  // broken XML

    SampleSetManager manager;
    manager.setSearchFolders({dir.path(), dir.path() / "missing"});
    manager.scanSampleSets();
    EXPECT_EQ(manager.find("Nothing"), nullptr);
    std::vector<std::string> names{"kept"};
    // A category with no sets returns false and leaves the caller's list as it was. The folder
    // still holds the set with broken XML, so this also shows that such a set isn't indexed, and
    // that a missing search folder doesn't upset the scan.
    EXPECT_FALSE(manager.getSampleSetsInCategory("Instrument", names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(PatchConfigManagerFiles, FactoryOrderCategoriesAndUserOverride) {
    ov::test::TempDir dir;
    const auto factory = dir.path() / "DefaultPresets", user = dir.path() / "Presets";
    std::filesystem::create_directories(factory);
    const auto patch = [](const char* name, const char* category, int order) {
        PatchConfig p;
        p.name = name;
        p.sampleset_name = name;
        p.category = category;
        p.order = order;
        return p;
    };
    ASSERT_TRUE(PatchConfigManager::writePatch(factory / "b.vrelpatch", patch("Oboe", "Woodwind", 2)));
    ASSERT_TRUE(PatchConfigManager::writePatch(factory / "a.vrelpatch", patch("Flute", "Woodwind", 2)));
    ASSERT_TRUE(PatchConfigManager::writePatch(factory / "c.vrelpatch", patch("Tuba", "Brass", 1)));
    std::ofstream(factory / "d.vrelpatch") << "<PatchConfig";  // unreadable: skipped
    PatchConfigManager m;
    m.loadPatches(factory, user);
    // The order number decides first, which puts Tuba (1) ahead although its file is last. Flute
    // and Oboe tie at 2 and come out alphabetically, which is also the order of their file names.
    EXPECT_EQ(m.factoryOrder(), (std::vector<std::string>{"Tuba", "Flute", "Oboe"}));
    EXPECT_EQ(m.categories().at("Woodwind"), (std::set<std::string>{"Flute", "Oboe"}));
    EXPECT_EQ(m.find("Piano"), nullptr);
    ASSERT_TRUE(m.find("Oboe"));
    // Neither field was set by the test, so these are PatchConfig's defaults, kept through writing
    // and reading.
    EXPECT_EQ(m.find("Oboe")->min_pitch, 12.0f);
    EXPECT_EQ(m.find("Oboe")->drag_pitch_mode, DragPitchMode::Retrigger);

    PatchConfig mine = patch("Oboe", "Favourites", 0);
    mine.drag_pitch_mode = DragPitchMode::Glide;
    mine.release_time = 0.25f;
    // Saves to the user folder given to loadPatches, which the test has not created itself. The
    // second manager then reads everything from disk, so the comparison covers the whole round
    // trip.
    ASSERT_TRUE(m.savePatch(mine));
    PatchConfigManager again;
    again.loadPatches(factory, user);
    ASSERT_TRUE(again.find("Oboe"));
    EXPECT_EQ(*again.find("Oboe"), mine);
    EXPECT_EQ(again.categories().count("Woodwind"), 1u);
    // The user's Oboe replaces the factory one entirely, category included: filed under
    // Favourites, it must no longer be listed under Woodwind.
    EXPECT_EQ(again.categories().at("Woodwind"), std::set<std::string>{"Flute"});
}
