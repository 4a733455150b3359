/*
 * Tests OVConfig through the table of setting descriptions in OVSettings::fields(), which gives
 * the name of a setting and the functions that turn it into text and assign it from text.
 * configWithEveryValueChanged uses that table to build a configuration far from the defaults,
 * which the save, load, reset and refusal tests start from. The remaining tests load small
 * hand-written XML elements and look at single settings. The reverb is compared separately, since
 * comparing the OVSettings part alone doesn't stand for it.
 */
#include "model/OVConfig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/ScopedLocale.h"
#include "support/TempDir.h"

namespace ov {
namespace {

// Assigns every setting a valid value other than its default, through its own description, so that a round trip
// covers each one. The candidate texts reach every kind: flags, codes, numbers in range, text.
OVConfig configWithEveryValueChanged() {
    OVConfig config;
    const OVConfig defaults;
    // Tried in order until one sticks. A setting that none of these can change fails the check in
    // EverySettingSurvivesSaveAndLoad, so a new kind of setting may need a candidate of its own.
    const char* candidates[] = {
        "Ständchen “Ü” 音", "0", "1", "2", "3", "5", "8", "-1", "0.25", "12", "20", "127", "300"};
    for (const auto& f : OVSettings::fields()) {
        const std::string original = f.text(f, defaults);
        for (const char* candidate : candidates) {
            // A refused candidate and one that equals the default both lead on to the next. The
            // tempo, for example, refuses 0 and takes 1.
            if (f.assign(f, config, candidate, defaults) && f.text(f, config) != original) break;
        }
    }
    // The group is copied out, edited and put back whole with set.
    ReverbParams reverb = config.reverb;
    reverb.room_size = 0.8f;
    reverb.zitamode = false;
    config.reverb.set(reverb);
    return config;
}

// A changed default reaches existing users too: a file without the attribute leaves the value of a
// fresh configuration as it is.
TEST(Config, DefaultsAreWhatANewUserGets) {
    const OVConfig c;
    EXPECT_TRUE(c.plot_pitch_staff);
    EXPECT_TRUE(c.check_for_news);
    EXPECT_FALSE(c.haptics_enabled);
    EXPECT_EQ(c.doc_overlay_opacity, 0.5f);
    EXPECT_TRUE(c.doc_overlay_2up);
    EXPECT_TRUE(c.doc_overlay_autohide);
    EXPECT_EQ(c.doc_overlay_fname, "");
    EXPECT_EQ(c.last_news_check_time, 0.0);
    EXPECT_EQ(c.last_news_update_time, 0.0);
    EXPECT_EQ(c.reference_freq, 440.0);
    EXPECT_EQ(c.key_note, 60.0f);
    EXPECT_EQ(c.custom_temperament, "Just / Pure");
    EXPECT_EQ(c.notation_type_name, "English");
    EXPECT_EQ(c.tempo->bpm(), 120.0);
    EXPECT_EQ(c.metro_meter_code, 203);
    EXPECT_EQ(c.metro_subdiv_code, 104);
    // All 64 bits are set here, while accentmask has just the lowest one.
    EXPECT_EQ(c.beatmask, ~std::uint64_t{0});
    EXPECT_EQ(c.accentmask, 1u);
    EXPECT_EQ(c.video_quality_mode_new, VideoQuality::High);
    EXPECT_EQ(c.show_streaks_mode, StreaksMode::OnceADay);
    EXPECT_EQ(c.tempo_popup_mode, TempoPopupMode::Wheel);
    EXPECT_EQ(c.scale_name, "Major");
    EXPECT_EQ(c.tone_octave, 4);
    EXPECT_EQ(c.waveform_decimation, 768.0f);
    EXPECT_EQ(c.reverb->wet, 0.15f);
}

TEST(Config, EachSettingHasOneAttributeOfItsOwn) {
    // Two settings under one name would read and write the same attribute; insert reports the
    // second one with false.
    std::set<std::string_view> names;
    for (const auto& f : OVSettings::fields())
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Guards the loops over fields(), which would pass without checking anything if the table were
    // empty.
    EXPECT_GT(names.size(), 200u);
    const auto* timbre = OVSettings::findField("timbre_limit");
    ASSERT_NE(timbre, nullptr);
    EXPECT_EQ(timbre->lo, 1.0);
    EXPECT_EQ(timbre->hi, 16.0);
    EXPECT_EQ(OVSettings::findField("no_such_setting"), nullptr);
}

TEST(Config, SetDefaultsUndoesEveryChange) {
    OVConfig c = configWithEveryValueChanged();
    // Shows that there is something to undo before setDefaults runs.
    ASSERT_FALSE(static_cast<const OVSettings&>(c) == OVSettings{});
    c.setDefaults();
    EXPECT_TRUE(static_cast<const OVSettings&>(c) == OVSettings{});
    EXPECT_TRUE(c.reverb == ReverbParams{});
}

TEST(Config, EverySettingSurvivesSaveAndLoad) {
    const OVConfig saved = configWithEveryValueChanged();
    // Every setting really differs from its default, so a setting that is not written would show.
    const OVConfig defaults;
    for (const auto& f : OVSettings::fields())
        EXPECT_NE(f.text(f, saved), f.text(f, defaults)) << f.name;

    test::TempDir dir;
    ASSERT_TRUE(saved.saveConfig(dir / ".config.xml"));
    OVConfig loaded;
    ASSERT_TRUE(loaded.loadConfig(dir / ".config.xml"));
    EXPECT_TRUE(static_cast<const OVSettings&>(loaded) == static_cast<const OVSettings&>(saved));
    EXPECT_TRUE(loaded.reverb == saved.reverb);
}

TEST(Config, NumbersDontFollowTheLocale) {
    OVConfig saved = configWithEveryValueChanged();
    // 442.125 is exact in binary and has a decimal point to get wrong; 0.3f is not exact, so its
    // text needs enough digits to give back the same float.
    saved.reference_freq.set(442.125);
    saved.doc_overlay_opacity.set(0.3f);
    std::string text;
    {
        // German writes a decimal comma. The text is written and read inside this block, then read
        // once more after it, so neither direction may depend on the locale in force.
        test::ScopedLocale german("de_DE.UTF-8");
        if (!german.available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        text = saved.configText();
        EXPECT_NE(text.find("reference_freq=\"442.125\""), std::string::npos);
        OVConfig loaded;
        ASSERT_TRUE(loaded.loadConfigText(text));
        EXPECT_TRUE(static_cast<const OVSettings&>(loaded) == static_cast<const OVSettings&>(saved));
    }
    OVConfig loaded;
    ASSERT_TRUE(loaded.loadConfigText(text));
    EXPECT_EQ(loaded.reference_freq, 442.125);
}

// Values that index fixed tables, or that no screen could use, take the default when a file holds them.
struct RefusedValue {
    const char* attribute;
    const char* text;
};
class RefusedValues : public ::testing::TestWithParam<RefusedValue> {};

TEST_P(RefusedValues, TakeTheDefault) {
    const auto& [attribute, text] = GetParam();
    // Starting from changed values matters: a missing attribute keeps its value, so a refused one
    // must be seen to go back to the default, not merely to be left alone.
    OVConfig c = configWithEveryValueChanged();
    const OVConfig defaults;
    const std::string xml = std::string("<OVConfig ") + attribute + "=\"" + text + "\"/>";
    // A refused value doesn't make the load fail.
    ASSERT_TRUE(c.loadConfigText(xml));
    // Settings have different types, so they are compared through their text form. The attribute
    // has to match a field's name for the comparison to take place.
    for (const auto& f : OVSettings::fields()) {
        if (f.name == attribute) {
            EXPECT_EQ(f.text(f, c), f.text(f, defaults)) << attribute << "=" << text;
        }
    }
}

// Besides numbers just out of range, the list holds ones too large for their type (1e400 for a
// double, 99999999999 for a 32-bit integer), NaN and infinity, words, and a code with a fraction.
INSTANTIATE_TEST_SUITE_P(
    Config, RefusedValues,
    ::testing::Values(RefusedValue{"damp_mode", "3"}, RefusedValue{"damp_mode", "-1"},
                      RefusedValue{"wind_damp_mode", "nan"}, RefusedValue{"string_damp_mode", "7"},
                      RefusedValue{"skill_mode", "4"}, RefusedValue{"skill_mode_voice", "99999999999"},
                      RefusedValue{"active_plot", "5"}, RefusedValue{"piano_key_width_mode", "4"},
                      RefusedValue{"notation_type", "3"}, RefusedValue{"notation_type", "24"},
                      RefusedValue{"tone_play_type", "inf"}, RefusedValue{"last_used_page", "9"},
                      RefusedValue{"metro_notebase", "3"}, RefusedValue{"reference_freq", "nan"},
                      RefusedValue{"reference_freq", "inf"}, RefusedValue{"reference_freq", "-440"},
                      RefusedValue{"wind_damp_avg", "1e400"}, RefusedValue{"doc_overlay_opacity", "-0.5"},
                      RefusedValue{"tempo", "0"}, RefusedValue{"tap_tempo_average", "0"},
                      RefusedValue{"round_tap_tempo_record", "2"}, RefusedValue{"key_note", "x"},
                      RefusedValue{"check_for_news", "maybe"}, RefusedValue{"polybeat_mix_mode", "2"},
                      // Codes the catalogue lacks, and tempos outside the tempo's range.
                      RefusedValue{"metro_meter_code", "150"}, RefusedValue{"metro_meter_code", "999"},
                      RefusedValue{"polymetercode", "-1"}, RefusedValue{"last_main_metro_meter_code", "217"},
                      RefusedValue{"metro_subdiv_code", "108"}, RefusedValue{"polysubdiv_code", "0"},
                      RefusedValue{"last_main_metro_subdiv_code", "203.5"}, RefusedValue{"tempo", "1000.5"},
                      RefusedValue{"tempo", "nan"}),
    [](const ::testing::TestParamInfo<RefusedValue>& info) {
        // Test names must be unique and may hold just letters, digits and underscores. The
        // attribute repeats and the text can contain a minus or a point, so the index tells the
        // cases apart.
        std::string name = std::string(info.param.attribute) + "_" + std::to_string(info.index);
        return name;
    });

// Meters, subdivisions and the tempo are kept as the catalogue codes and the beats a minute the file holds.
TEST(Config, MetersSubdivisionsAndTheTempoKeepTheirStoredForm) {
    OVConfig c;
    ASSERT_TRUE(
        c.loadConfigText("<OVConfig tempo=\"72.5\" metro_meter_code=\"0\" metro_subdiv_code=\"460\" "
                         "polymetercode=\"405\" polysubdiv_code=\"624\"/>"));
    EXPECT_EQ(c.tempo->bpm(), 72.5);
    EXPECT_TRUE(c.metro_meter_code->isFree());
    EXPECT_EQ(c.metro_subdiv_code, 460);
    EXPECT_EQ(c.polymetercode, 405);
    EXPECT_EQ(c.polysubdiv_code, 624);
    const std::string text = c.configText();
    // The last two attributes were not in the loaded text; they are written with their defaults,
    // 203 and 104.
    for (const char* attribute :
         {"tempo=\"72.5\"", "metro_meter_code=\"0\"", "metro_subdiv_code=\"460\"", "polymetercode=\"405\"",
          "polysubdiv_code=\"624\"", "last_main_metro_meter_code=\"203\"", "last_main_metro_subdiv_code=\"104\""})
        EXPECT_NE(text.find(attribute), std::string::npos) << attribute;
}

TEST(Config, OverlayFileNameKeepsOnlyAPlainName) {
    // What follows the last slash or backslash is kept. If that is "..", or holds a control
    // character, the name becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"score.pdf", "score.pdf"},
        {"../../home/me/.ssh/id_rsa", "id_rsa"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\Noten für Bläser.pdf", "Noten für Bläser.pdf"},
        {"..", ""},
        {"dir/..", ""},
        {"bad&#10;name.pdf", ""},
    };
    for (const auto& [stored, kept] : cases) {
        OVConfig c;
        // The stored text goes in unescaped, so &#10; reaches the parser as a character reference
        // and arrives as a line break.
        ASSERT_TRUE(c.loadConfigText(std::string("<OVConfig doc_overlay_fname=\"") + stored + "\"/>"));
        EXPECT_EQ(c.doc_overlay_fname, kept) << stored;
    }
}

TEST(Config, MissingAttributesKeepTheirValuesAndUnknownOnesAreIgnored) {
    OVConfig c;
    // 90 differs from the default of 120, so a load that reset missing settings would show.
    c.tempo.set(90.0);
    ASSERT_TRUE(c.loadConfigText("<OVConfig reference_freq=\"415\" no_such_setting=\"1\"/>"));
    EXPECT_EQ(c.reference_freq, 415.0);
    EXPECT_EQ(c.tempo->bpm(), 90.0);
}

TEST(Config, OldDailyGoalIsTakenOverWithFifteenMeaningNone) {
    // The old attribute counts when the new one is absent: 30 is kept and 15 turns into 0. With
    // both present the new one wins, giving 45.
    const std::pair<const char*, int> cases[] = {
        {"<OVConfig daily_goal_minutes=\"30\"/>", 30},
        {"<OVConfig daily_goal_minutes=\"15\"/>", 0},
        {"<OVConfig daily_goal_minutes=\"30\" daily_goal_minutes_new=\"45\"/>", 45},
    };
    for (const auto& [xml, minutes] : cases) {
        OVConfig c;
        ASSERT_TRUE(c.loadConfigText(xml));
        EXPECT_EQ(c.daily_goal_minutes_new, minutes) << xml;
    }
}

}  // namespace
}  // namespace ov
