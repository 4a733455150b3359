/*
 * Checks how a preset and its group become what the metronome plays: layers, tempo segments, a
 * list of count codes and a count-in length. The layer and tempo tests go through build, which
 * runs configMetroState on a preset and returns the filled item; the preset is passed by reference
 * because that step also writes masks back into it. Count lists come from configBeatCountInList,
 * which takes a count-in and a preset and needs no item. For the count-in length, configItemCounts
 * runs on an item that configMetroState has already filled. Beats, pulses and mask bits are
 * numbered from zero throughout.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/metronome/SequenceItemBuilder.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"

namespace ov {
namespace {

using Set = std::set<std::int32_t>;

// Each call starts from a fresh item, so state passes from one call to the next only through p: a
// second build of the same preset sees the masks as the first one left them.
QuilAudio::MetronomeSequenceItem build(MetroPreset& p) {
    QuilAudio::MetronomeSequenceItem item;
    configMetroState(item, p);
    return item;
}

struct LayerCase {
    const char* what;
    Meter meter;
    Subdivision subdiv;
    // Bit n stands for beat n of the meter, not for a position in the layer: under a triplet
    // subdivision one bit covers three positions.
    std::uint64_t beatMask;
    int beats, pulses;
    // beatScale is the number of layer beats in one beat of the tempo: at 120 BPM that beat lasts
    // 0.5 s, so a scale of 3 gives positions of 1/6 s. The count-in has a scale of its own because
    // it may step differently; the triplet rows expect 3 for the beats but 1 for the count-in.
    double beatScale, countInScale;
    bool triplet;
    // Positions that give no click. A row lists silent beats only up to the bar's end, but silent
    // pulses in full.
    Set silentBeats, silentPulses;
};

class MainLayer : public ::testing::TestWithParam<LayerCase> {};

TEST_P(MainLayer, FromMeterSubdivisionAndMask) {
    const LayerCase& c = GetParam();
    MetroPreset p(c.meter, c.subdiv);
    p.meterMap.front().beatmask64 = c.beatMask;
    const auto item = build(p);
    // The sizes are asserted before front() is used, which is undefined on an empty vector. A poly
    // layer is expected in every row, as a new preset already has an entry in its poly meter map.
    ASSERT_EQ(item.mLayers.size(), 1u);
    ASSERT_EQ(item.mPolyLayers.size(), 1u);
    const auto& l = item.mLayers.front();
    EXPECT_EQ(l.beatsPerBar, c.beats);
    EXPECT_EQ(l.pulsesPerBeat, c.pulses);
    EXPECT_DOUBLE_EQ(l.beatScale, c.beatScale);
    EXPECT_DOUBLE_EQ(l.countInScale, c.countInScale);
    EXPECT_EQ(l.tripletLayer, c.triplet);
    // Silent positions past the bar's end never play; compare those inside it.
    Set inside;
    for (int b : l.silentBeats)
        if (b < l.beatsPerBar) inside.insert(b);
    EXPECT_EQ(inside, c.silentBeats);
    // Pulses are compared unfiltered, unlike the beats: the 403 row expects pulse 1 in the set
    // although its layer has one pulse a beat, number 0.
    EXPECT_EQ(l.silentPulses, c.silentPulses);
}

// Codes the catalogue lacks never reach a preset: read from a set list they are its defaults, four quarters.
TEST(MainLayerFromFile, UnknownCodesPlayTheDefaults) {
    MetronomePresetGroup g;
    ASSERT_TRUE(
        g.loadFromText(R"(<MetroPresetGroup><MetroPreset><MeterMap>)"
                       R"(<MetroMeterMapInfo meter="999" subdiv="999"/></MeterMap></MetroPreset></MetroPresetGroup>)"));
    MetroPreset& p = g.getPreset(0);
    // The codes are read back before build runs, which shows that loading has already replaced 999
    // and that the builder is handed valid codes.
    EXPECT_EQ(p.meterMap.front().meter.code(), 203);
    EXPECT_EQ(p.meterMap.front().subdiv.code(), 104);
    const auto item = build(p);
    ASSERT_EQ(item.mLayers.size(), 1u);
    EXPECT_EQ(item.mLayers.front().beatsPerBar, 4);
    EXPECT_EQ(item.mLayers.front().pulsesPerBeat, 1);
}

constexpr std::uint64_t kAll = ~std::uint64_t{0};

// In the triplet rows the four quarters become 4 x 3 = 12 positions. Quarter triplets sound on
// every second one, so the odd positions are silent; half triplets sound on 0, 4 and 8. Clearing
// mask bit 1 silences the whole second quarter, positions 3 to 5; 3 and 5 were silent already, so
// only 4 is new in the set. In 7/8 as 2+2+3 the last group holds positions 4, 5 and 6, and its
// middle is 5.
INSTANTIATE_TEST_SUITE_P(
    Codes, MainLayer,
    ::testing::Values(LayerCase{"four quarters", 203, 104, kAll, 4, 1, 1.0, 1.0, false, {}, {}},
                      LayerCase{"6/8 one click a group", 301, 105, kAll, 6, 1, 3.0, 3.0, false, {1, 2, 4, 5}, {}},
                      LayerCase{"quarter triplets", 203, 460, kAll, 12, 1, 3.0, 1.0, true, {1, 3, 5, 7, 9, 11}, {}},
                      LayerCase{"quarter triplets, beat 1 off",
                                203,
                                460,
                                kAll & ~std::uint64_t{2},
                                12,
                                1,
                                3.0,
                                1.0,
                                true,
                                {1, 3, 4, 5, 7, 9, 11},
                                {}},
                      LayerCase{
                          "half triplets", 203, 465, kAll, 12, 1, 3.0, 1.0, true, {1, 2, 3, 5, 6, 7, 9, 10, 11}, {}},
                      LayerCase{"sixteenths with rests", 203, 224, kAll, 4, 4, 1.0, 1.0, false, {}, {0, 2, 3}},
                      LayerCase{"eighth meter keeps one pulse for 400", 301, 400, kAll, 6, 1, 3.0, 3.0, false, {}, {}},
                      LayerCase{"sixteenth meter 650 gives four", 504, 650, kAll, 4, 4, 1.0, 1.0, false, {}, {}},
                      LayerCase{"7/8 as 2+2+3 silences the middle", 403, 401, kAll, 7, 1, 3.0, 3.0, false, {5}, {1}}));

// The same preset is built twice, with the flag set in between. The first build accents beat 0
// alone; the second adds the start of the second group, beat 3, and stores the result in the
// preset as 0b1001, which is bits 0 and 3.
TEST(SequenceItemBuilder, GroupStartsBecomeAccentsOnlyAfterAMeterChange) {
    MetroPreset p(301, 105);
    EXPECT_EQ(build(p).mLayers.front().accentBeats, Set{0});
    EXPECT_EQ(p.meterMap.front().accentmask64, 1u);
    p.meterMap.front().use_default_accents = true;
    const auto item = build(p);
    EXPECT_EQ(item.mLayers.front().accentBeats, (Set{0, 3}));
    EXPECT_EQ(p.meterMap.front().accentmask64, 0b1001u);
    // The reduced beat mask is written back: beats 1, 2, 4, 5 are gone.
    EXPECT_EQ(p.meterMap.front().beatmask64 & 0x3f, 0b001001u);
}

// The silence goes into the layer alone. Were it written back to the preset's mask, as a
// subdivision's silent beats are, the pattern would be lost once usemetbeats was turned on again.
TEST(SequenceItemBuilder, WithoutMetronomeBeatsEveryBeatIsSilentAndTheMasksStay) {
    MetroPreset p(203, 104);
    p.usemetbeats = false;
    // The item is kept in a named local because l refers into it; a reference into build's
    // temporary would dangle after the statement.
    const auto item = build(p);
    const auto& l = item.mLayers.front();
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(l.silentBeats.count(b)) << b;
    EXPECT_TRUE(l.accentBeats.empty());
    EXPECT_EQ(p.meterMap.front().beatmask64, ~std::uint64_t{0});
}

// With nothing but the note base given, an eighth yields a scale of 3; an explicit beatscale of
// 1.5 then wins over that derived value.
TEST(SequenceItemBuilder, EntryValuesOverrideTheCatalogue) {
    MetroPreset p(203, 104);
    auto& e = p.meterMap.front();
    e.beatsonly = true;
    e.topcount = 7;
    e.notebase = NoteBase::Eighth;
    EXPECT_EQ(build(p).mLayers.front().beatsPerBar, 7);
    EXPECT_DOUBLE_EQ(build(p).mLayers.front().beatScale, 3.0);
    EXPECT_EQ(build(p).mLayers.front().noteBase, 8);
    e.beatscale = 1.5;
    EXPECT_DOUBLE_EQ(build(p).mLayers.front().beatScale, 1.5);

    MetroPreset q(203, 104);
    // 202 is a bar of three quarters, so a result of 5 can come only from topcount. The entry's
    // beatsonly is left at its default here.
    q.polyMeterMap.front().meter = 202;
    q.polyMeterMap.front().topcount = 5;
    EXPECT_EQ(build(q).mPolyLayers.front().beatsPerBar, 5);
}

// A segment is either absolute, with start and end tempo and an adjustment of 0, or relative, with
// only the adjustment and both tempos 0; a relative first entry leaves the item's tempo at 0 too.
// All inputs are set in every row, so the zeros show which ones the style ignores.
TEST(SequenceItemBuilder, TempoSegmentsByTransitionAndStyle) {
    struct Case {
        TempoTransition transition;
        TempoStyle style;
        int len;
        int kind, expectLen;
        double startTempo, endTempo, adjustment, itemTempo;
    };
    // A Beats transition of length 0 takes the bar's length, 4 beats in 203, while a length of 6
    // is kept. A jump stays at 0. The segment columns of the first row are not compared, as that
    // case yields no segment.
    const Case cases[] = {
        {TempoTransition::Jump, TempoStyle::Absolute, 0, 0, 0, 90.0, 140.0, 0.0, 140.0},
        {TempoTransition::Beats, TempoStyle::Absolute, 0, 1, 4, 90.0, 140.0, 0.0, 140.0},
        {TempoTransition::Beats, TempoStyle::Absolute, 6, 1, 6, 90.0, 140.0, 0.0, 140.0},
        {TempoTransition::Beats, TempoStyle::Relative, 0, 5, 4, 0.0, 0.0, 7.0, 0.0},
        {TempoTransition::Jump, TempoStyle::Relative, 0, 0, 0, 0.0, 0.0, 7.0, 0.0},
        {TempoTransition(5), TempoStyle::Absolute, 3, 3, 3, 90.0, 140.0, 0.0, 140.0},
    };
    for (const Case& c : cases) {
        MetroPreset p(203, 104);
        auto& t = p.tempoMap.front();
        t.transition = c.transition;
        t.tempo_style = c.style;
        t.transition_len = c.len;
        t.starting_tempo = 90.0;
        t.tempo = 140.0;
        t.tempo_adj = 7.0;
        t.transition_anchor = TransitionAnchor::End;
        const auto item = build(p);
        // Ten times the transition plus the style. The two absolute Beats rows share a number and
        // differ only in length.
        SCOPED_TRACE(int(c.transition) * 10 + int(c.style));
        if (c.transition == TempoTransition::Jump && c.style == TempoStyle::Absolute) {
            // A jump where the item begins is only its tempo, which the player may change while it plays.
            EXPECT_TRUE(item.mTempoSegments.empty());
            EXPECT_DOUBLE_EQ(item.mTempo, c.itemTempo);
            continue;
        }
        ASSERT_EQ(item.mTempoSegments.size(), 1u);
        const auto& s = item.mTempoSegments.front();
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.lengthBeats, c.expectLen);
        EXPECT_EQ(s.anchored, 1);
        EXPECT_DOUBLE_EQ(s.startTempo, c.startTempo);
        EXPECT_DOUBLE_EQ(s.endTempo, c.endTempo);
        EXPECT_DOUBLE_EQ(s.adjustment, c.adjustment);
        EXPECT_DOUBLE_EQ(item.mTempo, c.itemTempo);
    }
}

// A later change of tempo plays where it stands: the item starts at the first entry's tempo, also when that
// entry, a jump where the item begins, is no segment of its own.
TEST(SequenceItemBuilder, TheFirstEntryGivesTheTempoAndLaterOnesChangeIt) {
    MetroPreset p(203, 104);
    p.tempoMap.front().tempo = 120.0;
    MetroTempoMapInfo later;
    later.tempo = 90.0;
    // Starting at beat 10 rather than at the item's beginning is what makes this entry a segment,
    // so two entries give a single one.
    later.transition_start = later.transition_end_beat = 10;
    p.tempoMap.push_back(later);
    const auto item = build(p);
    EXPECT_DOUBLE_EQ(item.mTempo, 120.0);
    ASSERT_EQ(item.mTempoSegments.size(), 1u);
    EXPECT_EQ(item.mTempoSegments.front().startBeat, 10);
    EXPECT_DOUBLE_EQ(item.mTempoSegments.front().endTempo, 90.0);
}

// Without a meter there is no bar to lend its length, so the ramp falls to 1 beat and not to 0.
// The tempo map is left filled and still gives its segment.
TEST(SequenceItemBuilder, EmptyMeterMapGivesNoLayersAndRampsOfOneBeat) {
    MetroPreset p(203, 104);
    p.meterMap.clear();
    p.polyMeterMap.clear();
    p.tempoMap.front().transition = TempoTransition::Beats;
    const auto item = build(p);
    EXPECT_TRUE(item.mLayers.empty());
    EXPECT_TRUE(item.mPolyLayers.empty());
    EXPECT_EQ(item.mTempoSegments.front().lengthBeats, 1);
}

// Count codes: negative clicks, the word in the magnitude, +100 a spoken accent, +200 an accented click.
struct CountCase {
    const char* what;
    Meter meter;
    Subdivision subdiv;
    double tempo;
    CountUnit unit;
    // Used for beats and eighths alike; the unit decides which applies. Bars ignores it: the 6/8
    // rows give 4 here and expect six codes.
    int beatcount;
    std::uint64_t beatMask, accentMask, voiceMask, voiceAccentMask;
    bool useSubdiv, forceQuarter;
    // One word per count; 0 keeps the ordinary number.
    std::vector<std::int32_t> voiceElements;
    std::vector<std::int32_t> expected;
};

class CountInList : public ::testing::TestWithParam<CountCase> {};

// Meter, subdivision and tempo come from the preset, everything else from the count-in. The tempo
// matters because 6/8 is counted in eighths at 120 and in groups from just above it.
TEST_P(CountInList, Codes) {
    const CountCase& c = GetParam();
    MetroPreset p(c.meter, c.subdiv);
    p.tempoMap.front().tempo = c.tempo;
    MetroCountIn in;
    in.unit = c.unit;
    in.beatcount = c.beatcount;
    in.eighthcount = c.beatcount;
    in.beatmask64 = c.beatMask;
    in.accentmask = c.accentMask;
    in.voicemask64 = c.voiceMask;
    in.voiceaccentmask = c.voiceAccentMask;
    in.use_subdiv = c.useSubdiv;
    in.force_beat_quarter = c.forceQuarter;
    in.VoiceElements = c.voiceElements;
    EXPECT_EQ(configBeatCountInList(in, p), c.expected);
}

// Clears bit 2, the third count, which the row names call 2.
constexpr std::uint64_t kNoBit2 = kAll & ~std::uint64_t{4};
// Without a word, a click is -1000 and an accented one -2000; a count with neither word nor click
// is 0, and a word without a click is positive. So -201 is word 1 with an accented click and -102
// is word 2 with a spoken accent. A custom word replaces the whole magnitude: 5 on the accented
// first count gives -5, not -205. Two beats of 6/8 fill six places, three eighths each, and the
// subdivision decides which places in between click; forced to quarters, every count is a place of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountInList,
    ::testing::Values(
        CountCase{
            "bar of 4/4", 203, 104, 120, CountUnit::Bars, 4, kAll, 1, kAll, 0, false, false, {}, {-201, -2, -3, -4}},
        CountCase{"voice accent",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kAll,
                  2,
                  false,
                  false,
                  {},
                  {-201, -102, -3, -4}},
        CountCase{"no voice on 2",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kNoBit2,
                  0,
                  false,
                  false,
                  {},
                  {-201, -2, -1000, -4}},
        CountCase{"no voice nor beat on 2",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kNoBit2,
                  1,
                  kNoBit2,
                  0,
                  false,
                  false,
                  {},
                  {-201, -2, 0, -4}},
        CountCase{"accent without voice",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  5,
                  kNoBit2,
                  0,
                  false,
                  false,
                  {},
                  {-201, -2, -2000, -4}},
        CountCase{"spoken not clicked",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll & ~std::uint64_t{2},
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {},
                  {-201, 2, -3, -4}},
        CountCase{"custom words",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {5, 0, 502, 0},
                  {-5, -2, -502, -4}},
        CountCase{"clicks only",
                  203,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  0,
                  0,
                  false,
                  false,
                  {},
                  {-2000, -1000, -1000, -1000}},
        CountCase{"6/8 slow counts every eighth",
                  301,
                  104,
                  120,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {},
                  {-201, -2, -3, -4, -5, -6}},
        CountCase{"6/8 fast counts the groups",
                  301,
                  104,
                  120.0001,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {},
                  {-201, 1000, 1000, -2, 1000, 1000}},
        CountCase{"6/8 beats with subdivision",
                  301,
                  400,
                  120,
                  CountUnit::Beats,
                  2,
                  kAll,
                  1,
                  kAll,
                  0,
                  true,
                  false,
                  {},
                  {-201, -1000, -1000, -2, -1000, -1000}},
        CountCase{"6/8 beats, 401 rests the middle",
                  301,
                  401,
                  120,
                  CountUnit::Beats,
                  2,
                  kAll,
                  1,
                  kAll,
                  0,
                  true,
                  false,
                  {},
                  {-201, 0, -1000, -2, 0, -1000}},
        CountCase{"6/8 beats, 105 rests between",
                  301,
                  105,
                  120,
                  CountUnit::Beats,
                  2,
                  kAll,
                  1,
                  kAll,
                  0,
                  true,
                  false,
                  {},
                  {-201, 0, 0, -2, 0, 0}},
        CountCase{"6/8 beats as quarters",
                  301,
                  400,
                  120,
                  CountUnit::Beats,
                  4,
                  kAll,
                  1,
                  kAll,
                  0,
                  true,
                  true,
                  {},
                  {-201, -2, -3, -4}},
        CountCase{"8/8 fast: the short last group says 1",
                  430,
                  104,
                  140,
                  CountUnit::Bars,
                  4,
                  kAll,
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {},
                  {-201, 1000, 1000, -2, 1000, 1000, -1, 1000}},
        CountCase{"eighths",
                  203,
                  104,
                  120,
                  CountUnit::Eighths,
                  8,
                  kAll,
                  1,
                  kAll,
                  0,
                  false,
                  false,
                  {},
                  {-201, -2, -3, -4, -5, -6, -7, -8}}));

// The floor must be an exact zero: plain conversion of -90 dB would leave about 0.00003. Above it
// the gain is 10^(dB/20), so -6 gives 10^-0.3 = 0.501187.
TEST(CountLevel, DecibelsToGain) {
    EXPECT_EQ(countLevelGain(-90.0f), 0.0f);
    EXPECT_EQ(countLevelGain(-96.0f), 0.0f);
    EXPECT_NEAR(countLevelGain(-6.0f), 0.501187f, 1e-5f);
    EXPECT_FLOAT_EQ(countLevelGain(0.0f), 1.0f);
}

// One item serves both presets, and configMetroState runs again before each configItemCounts, so
// the layers belong to the preset being counted. The length is replaced, not added to: 6 becomes
// 4.
TEST(ItemCounts, CountInLengthFollowsTheNoteValue) {
    MetronomePresetGroup g;
    g.countIn.unit = CountUnit::Beats;
    g.countIn.beatcount = 2;
    MetroPreset compound(301, 104);
    QuilAudio::MetronomeSequenceItem item;
    configMetroState(item, compound);
    configItemCounts(item, compound, g);
    EXPECT_EQ(item.mCountInUnit, 1);
    EXPECT_EQ(item.mCountInBeats, 6);  // two dotted quarters of three eighths

    g.countIn.unit = CountUnit::Eighths;
    g.countIn.eighthcount = 4;
    MetroPreset half(103, 104);
    configMetroState(item, half);
    configItemCounts(item, half, g);
    // Eighths are counted one by one, so 4 stays 4, whereas each of the beats above was multiplied
    // by three.
    EXPECT_EQ(item.mCountInBeats, 4);
    EXPECT_DOUBLE_EQ(item.mLayers.front().countInScale, 2.0);
}

}  // namespace
}  // namespace ov
