#include <gtest/gtest.h>

#include "base/XmlDocument.h"
#include "model/PresetMaps.h"

using namespace ov;

namespace {

MetroPreset presetOf(std::initializer_list<std::pair<Meter, int>> meters, double tempo) {
    MetroPreset p;
    p.meterMap.clear();
    for (auto [meter, bars] : meters) {
        MetroMeterMapInfo m;
        m.meter = meter;
        m.barcount = bars;
        p.meterMap.push_back(m);
    }
    p.tempoMap.front().tempo = tempo;
    p.recalculate();
    return p;
}

/// Taps `count` times, `interval` seconds apart, from `start`; returns the tempo map's tempi after each tap.
std::vector<std::vector<double>> tapSeries(TempoTapRecorder& r, MetroPreset& p, double start, double interval,
                                           int count, TapRecordOptions options = {}) {
    std::vector<std::vector<double>> maps;
    for (int k = 0; k < count; ++k) {
        r.tap(p, start + k * interval, false, options);
        std::vector<double> tempi;
        for (const auto& e : p.tempoMap)
            tempi.push_back(e.tempo);
        maps.push_back(tempi);
    }
    return maps;
}

}  // namespace

TEST(PresetMaps, TempoModesSetTheFirstEntryAsTheSegmentsShowIt) {
    MetroPreset p = presetOf({{Meter::fromCode(202).value(), 8}}, 100);
    setTempoMode(p, 1);
    EXPECT_EQ(tempoModeOf(p.tempoMap.front()), 1);
    EXPECT_EQ(p.tempoMap.front().transition_end_beat, 2);
    EXPECT_EQ(p.tempoMap.front().transition_len, 3);  // a ramp over the first bar of 3/4
    setTempoMode(p, 2);
    EXPECT_EQ(tempoModeOf(p.tempoMap.front()), 2);
    EXPECT_EQ(p.tempoMap.front().transition_end_beat, 0);
    setTempoMode(p, 0);
    EXPECT_EQ(tempoModeOf(p.tempoMap.front()), 0);
    EXPECT_EQ(p.tempoMap.front().transition_len, 0);
    const MetroPreset before = p;
    setTempoMode(p, 3);
    EXPECT_TRUE(p.sameStoredValues(before));
}

TEST(PresetMaps, AnInsertedChangeLiesHalfwayToTheNext) {
    for (auto [transition, start, end, len] :
         {std::tuple{TempoTransition::Beats, 8, 12, 5}, std::tuple{TempoTransition::Jump, 12, 12, 0}}) {
        MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 100);
        p.tempoMap.front().transition = transition;
        p.tempoMap.front().transition_end_beat = 7;
        MetroTempoMapInfo next;
        next.tempo = 140;
        next.transition = TempoTransition::Beats;
        next.transition_start = 16;
        next.transition_end_beat = 20;
        p.tempoMap.push_back(next);
        ASSERT_EQ(insertTempoEntry(p, 0), 1);
        ASSERT_EQ(p.tempoMap.size(), 3u);
        const MetroTempoMapInfo& e = p.tempoMap[1];
        EXPECT_EQ(e.transition_start, start);
        EXPECT_EQ(e.transition_end_beat, end);
        EXPECT_EQ(e.transition_len, len);
        EXPECT_DOUBLE_EQ(e.tempo, 100);
        EXPECT_EQ(insertTempoEntry(p, 3), -1);
    }
}

TEST(PresetMaps, DeletionKeepsOneEntryAndClearingKeepsTheFirst) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 100);
    EXPECT_FALSE(removeTempoEntry(p, 0));
    insertTempoEntry(p, 0);
    insertTempoEntry(p, 1);
    ASSERT_EQ(p.tempoMap.size(), 3u);
    p.tempoMap.front().transition_end_beat = 3;
    EXPECT_TRUE(removeTempoEntry(p, 1));
    EXPECT_EQ(p.tempoMap.size(), 2u);
    clearTempoMap(p);
    ASSERT_EQ(p.tempoMap.size(), 1u);
    EXPECT_EQ(p.tempoMap.front().transition_end_beat, 0);

    EXPECT_FALSE(removeMeterEntry(p, 0));
    p.meterMap.front().barcount = 8;
    ASSERT_EQ(insertMeterEntry(p, 0), 1);
    EXPECT_EQ(p.meterMap[1].barcount, 1);
    EXPECT_EQ(p.meterMap[1].meter, p.meterMap[0].meter);
    EXPECT_EQ(p.total_beats, 36);
    EXPECT_TRUE(removeMeterEntry(p, 0));
    EXPECT_EQ(p.total_beats, 4);
}

TEST(PresetMaps, AnEndBeatStaysBetweenItsNeighbours) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 100);
    insertTempoEntry(p, 0);  // halfway: beat 16
    insertTempoEntry(p, 1);  // halfway to the end: beat 24
    setTempoEntryEndBeat(p, 1, 30);
    EXPECT_EQ(p.tempoMap[1].transition_end_beat, p.tempoMap[2].transition_end_beat - 1);
    setTempoEntryEndBeat(p, 2, 0);
    EXPECT_EQ(p.tempoMap[2].transition_end_beat, p.tempoMap[1].transition_end_beat + 1);
}

TEST(PresetMaps, TapRecordingAveragesTheTapsAlone) {
    // 4/4 and every bar: taps 2 and 3 only average, tap 4 writes. The old tempo of 60 is no tap.
    for (int rounding : {0, 5}) {
        MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 60);
        TempoTapRecorder r;
        r.tap(p, 10.0, false, {});  // arms
        ASSERT_TRUE(r.armed());
        const auto maps = tapSeries(r, p, 11.0, 0.5, 8, {0, rounding});
        for (int k : {0, 1, 2})
            EXPECT_EQ(maps[std::size_t(k)], std::vector<double>{60}) << k;
        EXPECT_EQ(maps[3], std::vector<double>{120});
        EXPECT_EQ(maps[7], std::vector<double>{120});  // steady taps keep what they wrote
    }
}

TEST(PresetMaps, ALaterBarAtAnotherTempoWritesAChange) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 60);
    TempoTapRecorder r;
    r.tap(p, 1.0, false, {});
    tapSeries(r, p, 2.0, 0.5, 4);                  // bar 1 at 120
    tapSeries(r, p, 4.0, 60.0 / 90, 12, {0, 10});  // then 90, rounded to 10
    ASSERT_GE(p.tempoMap.size(), 2u);
    EXPECT_DOUBLE_EQ(p.tempoMap.front().tempo, 120);
    EXPECT_DOUBLE_EQ(p.tempoMap.back().tempo, 90);
    EXPECT_GT(p.tempoMap.back().transition_end_beat, 0);
}

TEST(PresetMaps, APauseStartsANewSeries) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 60);
    TempoTapRecorder r;
    r.tap(p, 1.0, false, {1, 0});
    tapSeries(r, p, 2.0, 0.5, 3, {1, 0});  // every beat: 120 from the second tap
    EXPECT_DOUBLE_EQ(p.tempoMap.front().tempo, 120);
    const MetroPreset before = p;
    // 3.5 s later: the interval across the pause is no tap, so the first tap of the new series writes nothing.
    EXPECT_FALSE(r.tap(p, 2.0 + 1.0 + 3.5, false, {1, 0}));
    EXPECT_TRUE(p.sameStoredValues(before));
}

TEST(PresetMaps, TappingPastTheEndLengthensTheMeterAndStops) {
    for (bool beatsOnly : {false, true}) {
        MetroPreset p = presetOf({{Meter::kFourFour, 1}}, 60);
        p.meterMap.front().beatsonly = beatsOnly;
        p.meterMap.front().topcount = 4;
        p.recalculate();
        TempoTapRecorder r;
        r.tap(p, 1.0, false, {1, 0});
        tapSeries(r, p, 2.0, 0.5, 10, {1, 0});
        EXPECT_GT(p.total_beats, r.tapBeat()) << beatsOnly;
        EXPECT_GE(p.meterMap.front().barcount, 2) << beatsOnly;
    }
}

TEST(PresetMaps, APressWhileTheMetronomeRunsDoesNotArm) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 60);
    TempoTapRecorder r;
    EXPECT_FALSE(r.tap(p, 1.0, true, {}));
    EXPECT_FALSE(r.armed());
}

// A length counted in bars stays a count of bars: the normalisation puts the end on the last beat of those bars,
// across meter changes and past the meter map's end, and what follows starts after it.
TEST(PresetMaps, ATransitionCountedInBarsEndsWithItsLastBar) {
    const Meter four = Meter::kFourFour, three = Meter::fromCode(202).value();
    struct Row {
        std::vector<std::pair<Meter, int>> meters;
        int start, bars;
        int end;
    } rows[] = {
        {{{four, 8}}, 0, 4, 15}, {{{four, 2}, {three, 2}}, 0, 3, 10},  // 4 + 4 + 3 beats
        {{{four, 1}}, 0, 3, 11},                                       // past the end, bars of the last meter
        {{{four, 8}}, 0, 0, 3},                                        // no length: one bar
        {{{three, 4}}, 4, 2, 8},                                       // from inside a bar, to the end of the second
    };
    for (const Row& r : rows) {
        MetroPreset p = presetOf({}, 100);
        p.meterMap.clear();
        for (auto [meter, bars] : r.meters) {
            MetroMeterMapInfo m;
            m.meter = meter;
            m.barcount = bars;
            p.meterMap.push_back(m);
        }
        MetroTempoMapInfo& t = p.tempoMap.front();
        t.transition = TempoTransition::Bars;
        t.transition_start = r.start;
        t.transition_len = r.bars;
        t.transition_end_beat = r.bars - 1;  // as the files keep it
        MetroTempoMapInfo later;
        later.transition = TempoTransition::Beats;
        later.transition_start = 1;
        later.transition_end_beat = r.end + 2;
        p.tempoMap.push_back(later);
        p.recalculate();
        SCOPED_TRACE(r.end);
        EXPECT_EQ(p.tempoMap[0].transition_len, std::max(r.bars, 1));
        EXPECT_EQ(p.tempoMap[0].transition_end_beat, r.end);
        EXPECT_EQ(p.transitionBeats(p.tempoMap[0]), r.end - r.start + 1);
        EXPECT_EQ(p.tempoMap[1].transition_start, r.end + 1);
        // Normalised again, nothing moves.
        const MetroPreset once = p;
        p.normalizeTempoMap();
        EXPECT_TRUE(p.sameStoredValues(once));
    }
}

// A file that keeps a bar-counted ramp's end one short of its count, as the files have, is read by its bars.
TEST(PresetMaps, ARampOverBarsIsReadByItsBars) {
    XmlDocument doc;
    ASSERT_TRUE(doc.parseMemory(R"(<MetroPreset usetempo="1">
        <TempoMap><MetroTempoMapInfo starting_tempo="80" tempo="160" transition="2" transition_len="4"
                                     transition_end_beat="3"/></TempoMap>
        <MeterMap><MetroMeterMapInfo meter="203" topcount="4" barcount="2"/>
                  <MetroMeterMapInfo meter="202" topcount="3" barcount="4"/></MeterMap></MetroPreset>)"));
    const MetroPreset p = MetroPreset::fromXml(*doc.root());
    EXPECT_EQ(p.tempoMap[0].transition_len, 4);
    EXPECT_EQ(p.tempoMap[0].transition_end_beat, 13);  // 4 + 4 + 3 + 3 beats
}

// The editor's length and unit controls write the first entry so that the next normalisation keeps what they show.
TEST(PresetMaps, TheFirstTransitionKeepsTheLengthAndUnitChosen) {
    MetroPreset p = presetOf({{Meter::kFourFour, 8}}, 160);
    setTempoMode(p, 1);
    setFirstTransitionLength(p, 6);
    EXPECT_EQ(p.tempoMap[0].transition, TempoTransition::Beats);
    EXPECT_EQ(p.tempoMap[0].transition_len, 6);
    EXPECT_EQ(p.tempoMap[0].transition_end_beat, 5);

    setFirstTransitionUnit(p, true);  // one bar, as beats it was more than one
    EXPECT_EQ(p.tempoMap[0].transition, TempoTransition::Bars);
    EXPECT_EQ(p.tempoMap[0].transition_len, 1);
    setFirstTransitionLength(p, 4);
    EXPECT_EQ(p.tempoMap[0].transition_len, 4);
    EXPECT_EQ(p.tempoMap[0].transition_end_beat, 15);
    p.recalculate();
    EXPECT_EQ(p.tempoMap[0].transition_len, 4);

    // Moved by its end (the map's drag, the end-beat field), it takes the bars up to the beat.
    setTempoEntryEndBeat(p, 0, 21);
    EXPECT_EQ(p.tempoMap[0].transition_len, 6);
    EXPECT_EQ(p.tempoMap[0].transition_end_beat, 23);

    setFirstTransitionUnit(p, false);
    EXPECT_EQ(p.tempoMap[0].transition, TempoTransition::Beats);
    EXPECT_EQ(p.tempoMap[0].transition_len, 4);

    // A change of the tempo before keeps being one in either unit.
    setTempoMode(p, 2);
    setFirstTransitionUnit(p, true);
    EXPECT_EQ(p.tempoMap[0].tempo_style, TempoStyle::Relative);
    EXPECT_EQ(p.tempoMap[0].transition, TempoTransition::Bars);
    // A steady tempo has no unit to count in.
    setTempoMode(p, 0);
    const MetroPreset steady = p;
    setFirstTransitionUnit(p, true);
    EXPECT_TRUE(p.sameStoredValues(steady));
}
