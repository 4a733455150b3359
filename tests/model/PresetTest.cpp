/*
 * Checks metronome presets, drone exercises, their groups and the configuration that holds them,
 * mostly by building a value, running one operation and comparing the results with figures worked
 * out by hand. The three builders at the top nest: a group takes presets and a preset takes an
 * exercise, each filled with values far from the defaults so that a field lost on the way to disk
 * shows up. The save and load tests pass these through XML and compare both sides with
 * sameStoredValues. The other tests cover the arithmetic along the meter and tempo maps, the
 * repair of odd input, and references that must stay valid while lists change.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/OVConfig.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

namespace ov {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

// Builds an exercise with three events at two positions, one key change and one dynamics entry, so
// that each container of the sequence has something to carry through a file.
DroneSequencePreset richExercise(const std::string& name) {
    DroneSequencePreset e;
    e.name = name;
    e.default_tempo = 72.5;
    e.enable_drones = true;
    e.drone_main_level = -6.0f;
    e.DroneIntervalList = {0, -12, 7};
    e.autoScale.scale_name = "Dorian";
    e.autoScale.scale = QuilAudio::ScaleInfo::fromSemitones("Dorian", {2, 3, 5, 7, 9, 10});
    e.autoScale.NoteLengthList = {2, 3, 3};
    e.autoScale.HarmonicSeriesList = {0, 1, 2};
    e.autoScale.first_note_length_id = 1;
    e.sequence.repeat_count = 3;
    e.sequence.auto_trans_mode = 2;
    e.sequence.auto_trans_value = -1;
    // The same scale as above in another form: cents instead of semitones, and with the root and
    // the octave included, so step 2 becomes 200 and 10 becomes 1000.
    e.sequence.scale = {"Dorian", {0, 200, 300, 500, 700, 900, 1000, 1200}};
    DroneNote n;
    n.note = 62.5f;
    // A third has no finite binary or decimal form, so text with too few digits would read back as
    // a different length.
    n.lenBeat = 1.0 / 3.0;
    n.fermata = true;
    e.sequence.events.emplace(DroneNotePos{0, 0.0}, n);
    n.note = 66.0f;
    // The key equals that of the note before. Both must stay, so the container has to accept equal
    // keys; one with unique keys would silently drop this note, and the count of 3 checked after
    // loading would fail.
    e.sequence.events.emplace(DroneNotePos{0, 0.0}, n);  // a chord
    // A note below 0 is a rest. The variable is reused, so the rest also keeps the length of a
    // third and the fermata.
    n.note = -1.0f;
    e.sequence.events.emplace(DroneNotePos{1, 2.25}, n);
    e.sequence.keys[{0, 0.0}] = {2, true, true, 1};
    e.sequence.dynamics[{1, 0.5}] = {0.5, 1.0, 4.0};
    return e;
}

// Builds a preset with two tempo entries, two meter entries and one poly meter entry. Both styles
// of tempo entry and both a coded and a free meter take part, so a round trip covers each kind.
MetroPreset richPreset(const std::string& name) {
    MetroPreset p(402, 401);
    p.name = name;
    p.usetempo = true;
    p.tempo_adjust_ratio = 0.85;
    p.tempoMap.front().tempo = 96.0;
    MetroTempoMapInfo ramp;
    ramp.tempo_style = TempoStyle::Relative;
    ramp.transition = TempoTransition::Beats;
    ramp.tempo_adj = -12.5;
    ramp.transition_end_beat = 28;
    p.tempoMap.push_back(ramp);
    p.meterMap.front().beatmask64 = 0x8000'0000'0000'0005u;  // a top bit that no signed 64-bit text holds
    p.meterMap.front().VoiceElements = {1, 500, 0, 12};
    MetroMeterMapInfo free;
    free.meter = 0;
    free.beatsonly = true;
    free.topcount = 7;
    free.notebase = NoteBase::Eighth;
    free.barcount = 3;
    free.bardur = 0.875;
    p.meterMap.push_back(free);
    p.polyMeterMap.front().topcount = 5;
    p.bar_silence_enabled = true;
    p.bar_silence_mode = BarSilenceMode::Varying;
    p.random_beat_silence_ratio = 0.1f;
    p.poly_beat_mixmod = PolyMixMode::PolyOnly;
    p.usedrone = true;
    p.drone = richExercise("Drone of " + name);
    p.countInDrone.name = "Einzähler";
    // Must come after the last change to the maps, since totals such as total_beats are stored
    // fields and do not follow an edit of a map by themselves.
    p.recalculate();
    return p;
}

// Names with umlauts, a check mark and Japanese characters are there on purpose: they break if the
// text is not kept as UTF-8 from end to end.
MetronomePresetGroup richGroup(const std::string& name) {
    MetronomePresetGroup g;
    g.name = name;
    g._id = "doc-1";
    g._ownername = "Zoë Ångström";
    g._timestamp = 1767225600;
    g.countin_type = CountInType::EachBar;
    g.metro_countin_level = -3.5f;
    g.RandomSamplesets = {"Woodblock", "Clave ✓"};
    g.countIn.unit = CountUnit::Eighths;
    g.countIn.voicemask64 = 0xffff'0000'0000'0000u;
    g.countIn.VoiceElements = {3, 2, 1};
    g.addPreset(richPreset("Étude 1"));
    g.addPreset(richPreset("練習 2"));
    g.presets.back().linked = true;
    // Runs after the linked flag is set, because that flag decides whether a preset opens a new
    // section or continues the one before.
    g.renumberPresets();
    return g;
}

TEST(MetroPreset, NewPresetHoldsOneEntryOfEachMap) {
    const MetroPreset p(301, 110);
    ASSERT_EQ(p.tempoMap.size(), 1u);
    ASSERT_EQ(p.meterMap.size(), 1u);
    ASSERT_EQ(p.polyMeterMap.size(), 1u);
    EXPECT_EQ(p.meterMap.front().meter, 301);
    EXPECT_EQ(p.meterMap.front().subdiv, 110);
    EXPECT_EQ(p.tempoMap.front().tempo_style, TempoStyle::Absolute);
    EXPECT_EQ(p.tempo_adjust_ratio, 1.0);
    EXPECT_TRUE(p.usemetbeats);
    EXPECT_FALSE(p.usevoice);
    // One bar of 6/8, the meter with code 301, so a beat is an eighth here and not a quarter.
    EXPECT_EQ(p.total_beats, 6);
    EXPECT_EQ(p.overallTimeLimit, 60.0);
    EXPECT_EQ(p.overallBarLimit, 16);
}

TEST(MetronomePresetGroup, NewGroupAndCountIn) {
    const MetronomePresetGroup g;
    EXPECT_EQ(g.name, "");
    EXPECT_EQ(g.countin_type, CountInType::Start);
    EXPECT_TRUE(g.loop_presets && g.eighth_equals_eighth && g.accent_allowed && g.drone_enabled);
    EXPECT_EQ(g.range_start, -1);
    EXPECT_EQ(g.range_end, -1);
    EXPECT_EQ(g.current_preset, 0);
    const MetroCountIn c(203, 104);
    EXPECT_EQ(c.unit, CountUnit::Bars);
    EXPECT_EQ(c.beatcount, 4);
    EXPECT_EQ(c.barcount, 1);
    // Code 203 is 4/4: 4 beats of a quarter are 8 eighths.
    EXPECT_EQ(c.eighthcount, 8);
    EXPECT_EQ(c.voicemask64, ~std::uint64_t{0});
    EXPECT_TRUE(c.allow_accent);
    EXPECT_EQ(c.sampleset_name, "Female");
    EXPECT_EQ(c.word_sampleset_name, "WordsFemale");
    EXPECT_TRUE(c.VoiceElements.empty());
}

TEST(MetroPreset, BeatsBarsAndEntriesAlongTheMeterMap) {
    MetroPreset p(203, 104);
    p.meterMap.front().barcount = 2;  // beats 0..7 in 4/4
    MetroMeterMapInfo m;
    m.meter = 301;  // 6/8, beats 8..13
    p.meterMap.push_back(m);
    // The totals are stored, so they must be brought up to date after the map edits: 2 bars of 4
    // plus 1 bar of 6 make 14 beats in 3 bars.
    p.updateTotals();
    EXPECT_EQ(p.total_beats, 14);
    EXPECT_EQ(p.total_bar_count, 3);
    EXPECT_EQ(p.getBeatsPerBarAtBeat(7), 4);
    EXPECT_EQ(p.getBeatsPerBarAtBeat(8), 6);
    EXPECT_EQ(p.getMeterEntryAtBeat(9), 1);
    // A beat past the end belongs to the last entry and is not an error.
    EXPECT_EQ(p.getMeterEntryAtBeat(500), 1);
    int bar = -1, beat = -1;
    // Bars and beats count from 0. Bars 0 and 1 take beats 0 to 7, so beat 10 lies in bar 2, at 10
    // - 8 = 2.
    p.getBarAndBeat(10, bar, beat);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(beat, 2);
    // Beat 14 is the first one after the end. Here the answer is bar 0, beat 0, unlike the entry
    // lookup, which stays on the last entry.
    p.getBarAndBeat(14, bar, beat);
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(beat, 0);
    int start = 0, end = 0;
    // The range is half open: 14 is the first beat that no longer belongs to the entry.
    p.getMeterEntryBeatRange(1, start, end);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 14);
    p.meterMap.clear();
    // With no map left there is still a usable bar length of 4, while the entry index says -1, so
    // callers must check the index before using it.
    EXPECT_EQ(p.getBeatsPerBarAtBeat(0), 4);
    EXPECT_EQ(p.getMeterEntryAtBeat(0), -1);
}

TEST(MetroPreset, NormalizeKeepsTransitionsInOrder) {
    MetroPreset p;
    p.tempoMap.clear();
    auto entry = [](TempoTransition t, int start, int end) {
        MetroTempoMapInfo e;
        e.transition = t;
        e.transition_start = start;
        e.transition_end_beat = end;
        return e;
    };
    p.tempoMap = {entry(TempoTransition::Beats, 0, 7), entry(TempoTransition::Beats, 4, 15),
                  entry(TempoTransition::Jump, 99, 20), entry(TempoTransition::Beats, 0, 10)};
    // Works from front to back, each entry limited by the one before. The end beat counts as part
    // of the ramp, so 0 to 7 has length 8. The second entry asks for start 4, is moved to 8, and
    // has 15 - 8 + 1 = 8 beats left. The last one ends at 10, before the jump at 20, so it shrinks
    // to length 0 at its own end; the entries are not sorted.
    p.normalizeTempoMap();
    EXPECT_EQ(p.tempoMap[0].transition_start, 0);
    EXPECT_EQ(p.tempoMap[0].transition_len, 8);
    EXPECT_EQ(p.tempoMap[1].transition_start, 8);  // raised past the first end
    EXPECT_EQ(p.tempoMap[1].transition_len, 8);
    EXPECT_EQ(p.tempoMap[2].transition_start, 20);  // a jump sits at its end
    EXPECT_EQ(p.tempoMap[2].transition_len, 0);
    EXPECT_EQ(p.tempoMap[3].transition_start, 10);  // ends before it could start
    EXPECT_EQ(p.tempoMap[3].transition_len, 0);
}

TEST(MetroPreset, TransitionLengthFollowsTheFirstMeterEntry) {
    MetroPreset p(203, 104);
    p.meterMap.front().barcount = 3;
    p.updateTransitionLength();
    // 3 bars of 4 beats.
    EXPECT_EQ(p.tempoMap.front().transition_len, 12);
    EXPECT_EQ(p.tempoMap.front().transition_end_beat, 12);

    // A ramp from 60 to 120 BPM (6 BPM a second) filling 10 s: bars of 4 s (then 84 BPM), 2.86 s (101.1 BPM),
    // 2.37 s (115.4 BPM) make 9.23 s, so a fourth bar (2.08 s) is needed.
    p.usetimelimit = true;
    p.timelimit = 10.0;
    p.tempoMap.front().starting_tempo = 60.0;
    p.tempoMap.front().tempo = 120.0;
    p.updateTransitionLength();
    // With the time limit on, barcount is a result and no longer an input: the 3 set above is
    // overwritten. The bar that crosses the limit is kept whole, hence 4 bars and 4 * 4 = 16
    // beats.
    EXPECT_EQ(p.meterMap.front().barcount, 4);
    EXPECT_EQ(p.tempoMap.front().transition_end_beat, 16);

    // A relative entry gets no length from this method, even though the time limit is still on.
    p.tempoMap.front().tempo_style = TempoStyle::Relative;
    p.updateTransitionLength();
    EXPECT_EQ(p.tempoMap.front().transition_len, 0);
}

TEST(MetroPreset, ScaleTempoMovesAbsoluteTemposAndRelativeChanges) {
    MetroPreset p = richPreset("x");
    p.tempoMap.front().starting_tempo = 80.0;
    p.scaleTempo(1.5);
    // 96 * 1.5, 80 * 1.5 and -12.5 * 1.5 are all exact in binary, so plain equality is enough
    // here.
    EXPECT_EQ(p.tempoMap[0].tempo, 144.0);
    EXPECT_EQ(p.tempoMap[0].starting_tempo, 120.0);
    EXPECT_EQ(p.tempoMap[1].tempo_adj, -18.75);
}

TEST(MetroPreset, ImportedPresetIsRepaired) {
    // No maps at all, and a free meter of 0 beats, as a shared or hand-made file may have.
    const char* xml = R"(<MetroPresetGroup name="Imported">
        <MetroPreset name="empty"/>
        <MetroPreset name="no beats"><MeterMap>
          <MetroMeterMapInfo meter="0" beatsonly="1" topcount="0" barcount="0"/>
        </MeterMap></MetroPreset>
      </MetroPresetGroup>)";
    MetronomePresetGroup g;
    ASSERT_TRUE(g.loadFromText(xml));
    ASSERT_EQ(g.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& p = g.getPreset(i);
        EXPECT_EQ(p.tempoMap.size(), 1u);
        // Stops the test rather than just noting a failure, because front() on an empty vector
        // below would be undefined behaviour.
        ASSERT_GE(p.meterMap.size(), 1u);
        EXPECT_GE(p.polyMeterMap.size(), 1u);
        EXPECT_GE(p.meterMap.front().beatsPerBar(), 1);
        EXPECT_GE(p.meterMap.front().barcount, 1);
        EXPECT_GT(p.total_beats, 0);
        EXPECT_GT(p.getBeatsPerBarAtBeat(0), 0);
    }
}

TEST(MetroPreset, OnlyOldThirtyTwoBitMasksAreTakenOver) {
    MetronomePresetGroup g;
    ASSERT_TRUE(g.loadFromText(R"(<MetroPresetGroup><MetroPreset><MeterMap>
        <MetroMeterMapInfo meter="203" beatmask="13" accentmask="-1" voicemask="2"/>
        <MetroMeterMapInfo meter="203" beatmask="13" beatmask64="255"/>
      </MeterMap></MetroPreset></MetroPresetGroup>)"));
    const auto& map = g.getPreset(0).meterMap;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].beatmask64, 13u);
    // The old mask is taken as a 32-bit pattern and widened with zeros. Widening -1 as a signed
    // number would set all 64 bits and accent beats 32 to 63 as well.
    EXPECT_EQ(map[0].accentmask64, 0xffffffffu);
    EXPECT_EQ(map[0].voicemask64, 2u);
    // When both attributes are there, the 64-bit one wins and the old 13 is ignored.
    EXPECT_EQ(map[1].beatmask64, 255u);
}

TEST(MetroPreset, BarDurationReadsItsDefaultAndRefusesWhatIsOutsideItsRange) {
    // A beats-only bar lasts from no bar at all (an empty exercise's) up to 1000 bars; an absent value is one bar.
    const std::pair<const char*, double> cases[] = {{"", 1.0},
                                                    {R"(bardur="0")", 0.0},
                                                    {R"(bardur="2.5")", 2.5},
                                                    {R"(bardur="1000")", 1000.0},
                                                    {R"(bardur="-1")", 1.0},
                                                    {R"(bardur="1000.5")", 1.0},
                                                    {R"(bardur="nan")", 1.0},
                                                    {R"(bardur="inf")", 1.0}};
    // Both limits, 0 and 1000, are accepted. A value outside is replaced by the default of 1 and
    // not moved to the nearest limit, so 1000.5 gives 1. NaN needs care in such a check: each
    // comparison with it is false, so a test for "below 0 or above 1000" alone would let it
    // through.
    for (const auto& [attribute, expected] : cases) {
        MetronomePresetGroup g;
        ASSERT_TRUE(g.loadFromText(std::string(R"(<MetroPresetGroup><MetroPreset><MeterMap><MetroMeterMapInfo )") +
                                   attribute + R"( beatsonly="1"/></MeterMap></MetroPreset></MetroPresetGroup>)"))
            << attribute;
        EXPECT_EQ(g.getPreset(0).meterMap.front().bardur, expected) << attribute;
        // What is read is written so that it reads the same again.
        MetronomePresetGroup again;
        ASSERT_TRUE(again.loadFromText(g.toText()));
        EXPECT_TRUE(again.sameStoredValues(g)) << attribute;
    }
}

TEST(MetronomePresetGroup, ExportedGroupSurvivesSaveAndLoad) {
    const MetronomePresetGroup saved = richGroup("Set list „Frühling“");
    test::TempDir dir;
    const auto path = dir / "Frühling.ovtmetgroup";
    {
        // In a German locale the C library writes 72.5 as 72,5. The braces limit the locale to the
        // save, so numbers written with a comma would be read back wrongly afterwards.
        test::ScopedLocale german("de_DE.UTF-8");
        ASSERT_TRUE(saved.saveToFile(path));
    }
    MetronomePresetGroup loaded;
    ASSERT_TRUE(loaded.loadFromFile(path));
    EXPECT_TRUE(loaded.sameStoredValues(saved));
    EXPECT_EQ(loaded.getPreset(0).meterMap.front().beatmask64, 0x8000'0000'0000'0005u);
    // Two notes of the chord and the rest; a lost chord note would leave 2.
    EXPECT_EQ(loaded.getPreset(1).drone.sequence.events.size(), 3u);
    EXPECT_FALSE(saved.saveToFile(""));
}

TEST(MetronomePresetGroup, RenumberingCountsSectionsAndBars) {
    MetronomePresetGroup g;
    for (int bars : {2, 3, 4, 1}) {
        MetroPreset p;
        p.meterMap.front().barcount = bars;
        p.updateTotals();
        g.addPreset(p);
    }
    g.getPreset(2).linked = true;
    // A linked preset shares the start bar and section of the one before and only raises the
    // index. Starts are 1, then 1 + 2 = 3, then 3 again for the linked preset, then 3 + 3 = 6: the
    // linked preset's own 4 bars do not move the next section.
    g.renumberPresets();
    const double starts[] = {1, 3, 3, 6};
    const int sections[] = {1, 2, 2, 3};
    const int indexes[] = {1, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.getPreset(i).start_bar, starts[i]) << i;
        EXPECT_EQ(g.getPreset(i).section_number, sections[i]) << i;
        EXPECT_EQ(g.getPreset(i).section_index, indexes[i]) << i;
    }
    // The second argument is an end that is not included, so (0, 2) misses the linked preset 2 and
    // (2, 3) finds it. An end of -1 does not make the range empty.
    EXPECT_TRUE(g.hasLinkedPreset(0, -1));
    EXPECT_TRUE(g.hasLinkedPreset(2, 3));
    EXPECT_FALSE(g.hasLinkedPreset(3, 4));
    EXPECT_FALSE(g.hasLinkedPreset(0, 2));
}

TEST(MetronomePresetGroup, EditingPresetsKeepsOthersInPlace) {
    MetronomePresetGroup g;
    g.addPreset(MetroPreset(203, 104));
    // This reference is held across the inserts and the removal below, so the group must not move
    // its presets in memory. Presets held by value in a std::vector would break that.
    MetroPreset& first = g.getPreset(0);
    first.name = "first";
    EXPECT_EQ(g.insertPreset(0, MetroPreset(202, 104)), 0);
    // An index outside the list appends, and the return value tells where the preset really went.
    EXPECT_EQ(g.insertPreset(-5, MetroPreset(201, 104)), 2);
    EXPECT_EQ(first.name, "first");  // still the same object
    EXPECT_EQ(&g.getPreset(1), &first);
    EXPECT_EQ(g.getPreset(99).meterMap.front().meter, 203);  // the fallback preset
    EXPECT_EQ(&g.getPreset(-1), &g.fallback);
    // There are 3 presets, so 3 is just past the end: removal refuses it and changes nothing.
    EXPECT_FALSE(g.removePreset(3));
    EXPECT_TRUE(g.removePreset(0));
    EXPECT_EQ(&g.getPreset(0), &first);
    // The group is its own source, so the list grows while it is being read. The number of presets
    // to copy has to be settled first, or a loop up to the current end would never finish: 2
    // presets become exactly 4.
    g.appendPresets(g);
    EXPECT_EQ(g.count(), 4);
}

TEST(OVConfig, GroupsKeepTheirAddressesWhileOthersAreAdded) {
    OVConfig c;
    MetronomePresetGroup& current = c.getCurrentMetroGroup();  // creates "Default"
    EXPECT_EQ(current.name, "Default");
    // Each insert at the front pushes the first group back by one, so after 50 of them it is found
    // at index 50, still at the same address.
    for (int i = 0; i < 50; ++i)
        c.insertMetroGroup(0).name = "g" + std::to_string(i);
    EXPECT_EQ(current.name, "Default");
    EXPECT_EQ(&c.getMetroGroup(50), &current);
    DroneSequencePresetGroup& drones = c.getCurrentDroneGroup();
    for (int i = 0; i < 50; ++i)
        c.insertDroneGroup(0);
    EXPECT_EQ(&c.getDroneGroup(50), &drones);
}

TEST(OVConfig, CurrentAndIndexedGroups) {
    OVConfig c;
    // There is no group yet, so index 7 points nowhere. Asking for the current group creates
    // "Default" and also puts the stored index back to 0.
    c.current_met_group.set(7);
    EXPECT_EQ(c.getCurrentMetroGroup().name, "Default");
    EXPECT_EQ(c.current_met_group, 0);
    // 99 is past the end, so the group is appended and gets index 1.
    c.insertMetroGroup(99).name = "second";
    // A start value that no lookup here returns, so the check proves that the index was written.
    int used = -2;
    EXPECT_EQ(c.getMetroGroup(1, &used).name, "second");
    EXPECT_EQ(used, 1);
    EXPECT_EQ(c.getMetroGroup(-1, &used).name, "Default");  // -1 is the basic group only while it is in use
    EXPECT_EQ(used, 0);
    c.use_basic_met.set(true);
    EXPECT_EQ(&c.getMetroGroup(-1, &used), &c.basicGroup);
    EXPECT_EQ(&c.getCurrentMetroGroup(), &c.basicGroup);
    EXPECT_EQ(&c.activeAutomatePreset(), &c.basicAutomatePreset);
    // Only indexes 0 and 1 exist. The result stays 0, so 5 is not moved to the last group.
    c.setCurrentMetroGroupIndex(5);
    EXPECT_EQ(c.current_met_group, 0);
    c.setCurrentMetroGroupIndex(1);
    EXPECT_EQ(c.current_met_group, 1);
    EXPECT_TRUE(c.removeMetroGroup(1));
    // The first removal left a single group, so index 1 no longer exists.
    EXPECT_FALSE(c.removeMetroGroup(1));
}

TEST(OVConfig, UniqueGroupNames) {
    OVConfig c;
    c.insertMetroGroup(0).name = "Warm-up";
    c.insertMetroGroup(1).name = "Warm-up (1)";
    c.insertMetroGroup(2).name = "Warm-up (3)";
    // The lowest free number is taken: 1 and 3 are in use, so it is 2 and not 4. A name nobody
    // uses comes back without a number.
    EXPECT_EQ(c.uniqueMetroGroupName("Warm-up"), "Warm-up (2)");
    EXPECT_EQ(c.uniqueMetroGroupName("Scales"), "Scales");
    c.insertDroneGroup(0).name = "Tonleitern";
    EXPECT_EQ(c.uniqueDroneGroupName("Tonleitern"), "Tonleitern (1)");
    auto& imported = c.getImportedExercisesGroup("Imported Exercises");
    // The second call must find the group by its name. Creating another would give a new address
    // and a count of 3 below.
    EXPECT_EQ(&c.getImportedExercisesGroup("Imported Exercises"), &imported);
    EXPECT_EQ(c.droneGroupCount(), 2);
}

TEST(OVConfig, PresetFilesSurviveSaveAndLoad) {
    OVConfig saved;
    saved.insertMetroGroup(0) = richGroup("Üben");
    saved.insertMetroGroup(1) = richGroup("Konzert");
    saved.basicGroup.addPreset(richPreset("basic"));
    saved.automatePreset = richPreset("automation");
    saved.automatePreset.overallTimeLimit = 754.25;
    saved.basicAutomatePreset.useOverallTimeLimit = true;
    auto& drones = saved.insertDroneGroup(0);
    drones.name = "Tonleitern";
    drones.addPreset(richExercise("C-Dur"));
    drones.addPreset(richExercise("日本"));
    // A group without any exercises must survive as well, and not vanish because it is empty.
    saved.insertDroneGroup(1).name = "leer";
    saved.current_seq_group.set(1);
    saved.droneSequencePreset = richExercise("Sounds page");

    test::TempDir dir;
    {
        test::ScopedLocale german("de_DE.UTF-8");
        ASSERT_TRUE(saved.saveMetPresets(dir / ".met_presets.xml"));
        ASSERT_TRUE(saved.saveDronePresets(dir / ".drone_presets.xml"));
        ASSERT_TRUE(saved.saveAutomatePresets(dir / ".automate_presets.xml"));
    }
    OVConfig loaded;
    ASSERT_TRUE(loaded.loadMetPresets(dir / ".met_presets.xml"));
    ASSERT_TRUE(loaded.loadDronePresets(dir / ".drone_presets.xml"));
    ASSERT_EQ(loaded.metroGroupCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(loaded.getMetroGroup(i).sameStoredValues(saved.getMetroGroup(i)));
    EXPECT_TRUE(loaded.basicGroup.sameStoredValues(saved.basicGroup));
    // The automation file has not been read into this object, so both automation presets must come
    // from the files loaded above.
    EXPECT_TRUE(loaded.automatePreset.sameStoredValues(saved.automatePreset));
    EXPECT_TRUE(loaded.basicAutomatePreset.sameStoredValues(saved.basicAutomatePreset));
    ASSERT_EQ(loaded.droneGroupCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(loaded.getDroneGroup(i).sameStoredValues(saved.getDroneGroup(i)));
    EXPECT_TRUE(loaded.droneSequencePreset.sameStoredValues(saved.droneSequencePreset));
    EXPECT_EQ(loaded.current_seq_group, 1);

    // A fresh object, so that values already filled in from the other files cannot hide a failure
    // of this one.
    OVConfig automation;
    ASSERT_TRUE(automation.loadAutomatePresets(dir / ".automate_presets.xml"));
    EXPECT_EQ(automation.automatePreset.overallTimeLimit, 754.25);
    EXPECT_TRUE(automation.basicAutomatePreset.useOverallTimeLimit);
}

TEST(DroneSequencePreset, ExportedExerciseAndGroupSurviveSaveAndLoad) {
    test::TempDir dir;
    // The characters & < and > have a meaning in XML, so the name comes back intact only if they
    // are escaped on writing.
    const DroneSequencePreset saved = richExercise("Quinten & Quarten <schnell>");
    ASSERT_TRUE(saved.saveToFile(dir / "x.ovtex"));
    DroneSequencePreset loaded;
    ASSERT_TRUE(loaded.loadFromFile(dir / "x.ovtex"));
    EXPECT_TRUE(loaded.sameStoredValues(saved));
    EXPECT_EQ(loaded.autoScale.scale, saved.autoScale.scale);
    EXPECT_EQ(loaded.displayName(), "Quinten & Quarten <schnell>");
    EXPECT_EQ(DroneSequencePreset{}.displayName(), "Exercise");
    EXPECT_FALSE(saved.saveToFile(""));

    DroneSequencePresetGroup group;
    group.name = "Gruppe";
    group._collid = "c";
    group.addPreset(saved);
    group.fallback.name = "spare";
    ASSERT_TRUE(group.saveToFile(dir / "g.ovtexgroup"));
    DroneSequencePresetGroup back;
    ASSERT_TRUE(back.loadFromFile(dir / "g.ovtexgroup"));
    EXPECT_TRUE(back.sameStoredValues(group));
    EXPECT_EQ(back.current_index, -1);
}

TEST(DroneSequencePresetGroup, EditingKeepsTheOrder) {
    DroneSequencePresetGroup g;
    auto named = [](const char* n) {
        DroneSequencePreset p;
        p.name = n;
        return p;
    };
    g.addPreset(named("a"));
    EXPECT_EQ(g.insertPreset(0, named("b")), 0);
    // Past the end means append, which gives the order b, a, c.
    EXPECT_EQ(g.insertPreset(7, named("c")), 2);
    EXPECT_EQ(g.getPreset(0).name, "b");
    EXPECT_EQ(g.getPreset(2).name, "c");
    EXPECT_EQ(&g.getPreset(3), &g.fallback);
    EXPECT_FALSE(g.removePreset(-1));
    EXPECT_TRUE(g.removePreset(0));
    EXPECT_EQ(g.getPreset(0).name, "a");
}

TEST(DroneSequencePreset, EventsAtImpossiblePositionsAreDropped) {
    DroneSequencePreset p;
    ASSERT_TRUE(p.loadFromText(R"(<DroneSequencePreset><DroneSequence repeat_count="0" auto_trans_mode="9">
        <Note bar="0" beat="1" note="60"/><Note bar="-1" beat="0" note="61"/><Note bar="0" beat="nan" note="62"/>
        <Note bar="0" note="63"/><Note bar="0" beat="2" note="nan" lenBeat="-3"/>
      </DroneSequence></DroneSequencePreset>)"));
    // A bad position drops the note, a bad value does not. Of the five, bar -1, beat NaN and the
    // missing beat are dropped; the notes at beats 1 and 2 stay. A NaN in a sorted key would also
    // break the ordering of the container, since it compares false with everything.
    ASSERT_EQ(p.sequence.events.size(), 2u);
    // Events are sorted by position, so the last is the one at beat 2, whose note and length were
    // both refused.
    const auto& last = p.sequence.events.rbegin()->second;
    EXPECT_EQ(last.note, -1.0f);  // refused values take the defaults
    EXPECT_EQ(last.lenBeat, 1.0);
    EXPECT_EQ(p.sequence.repeat_count, 1);
    EXPECT_EQ(p.sequence.auto_trans_mode, 0);
}

TEST(DroneSequencePreset, NoteLengthPatterns) {
    using P = std::vector<PatternNote>;
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(0), (P{{4.0, false}}));
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(3), (P{{0.5, false}}));
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(158), (P{{0.5, false}, {0.5, false}}));
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(217), (P{{0.75, false}, {0.25, false}}));
    // The same lengths as 217, with only the flag of the first entry different. Flagged entries
    // still take up their time, as the sums below count them in.
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(226), (P{{0.75, true}, {0.25, false}}));
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(170), (P{{0.75, false}, {0.25, true}}));
    EXPECT_EQ(DroneSequencePreset::noteLengthPattern(556).size(), 3u);  // 3 + 3 + 2 sixteenths over two beats
    // Unknown codes give an empty pattern, not a default one, so callers must be ready for no
    // notes.
    EXPECT_TRUE(DroneSequencePreset::noteLengthPattern(7).empty());
    EXPECT_TRUE(DroneSequencePreset::noteLengthPattern(99999).empty());
    // Every pattern of the exercise lists fills exactly its beats.
    for (int code : {158, 159, 161, 170, 216, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227,
                     300, 301, 302, 303, 304, 305, 306, 307, 550, 551, 552, 553, 554, 555, 556}) {
        const auto notes = DroneSequencePreset::noteLengthPattern(code);
        ASSERT_FALSE(notes.empty()) << code;
        double total = 0.0;
        for (const auto& n : notes)
            total += n.beats;
        // The tolerance is for lengths such as thirds, whose binary values need not add up to
        // exactly 1. Code 556 is the exception with 3 + 3 + 2 = 8 sixteenths, which is 2 beats.
        EXPECT_NEAR(total, code == 556 ? 2.0 : 1.0, 1e-9) << code;
    }
}

TEST(DroneSequencePreset, HarmonicPartials) {
    // Index i stands for harmonic i + 1, at 12 * log2(i + 1) semitones above the base, rounded to
    // a whole one: the third harmonic lies at 19.02 and gives 19, the seventh at 33.69 and gives
    // 34.
    const int expected[] = {0, 12, 19, 24, 28, 31, 34, 36, 38, 40, 42, 43, 44, 46, 47, 48};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(harmonicPartialOffset(i, 36.0f), 36.0f + expected[i]) << i;
    // Only 0 to 15 are known partials; on either side the base note comes back unchanged.
    EXPECT_EQ(harmonicPartialOffset(16, 36.0f), 36.0f);
    EXPECT_EQ(harmonicPartialOffset(-1, 36.0f), 36.0f);
}

}  // namespace
}  // namespace ov
