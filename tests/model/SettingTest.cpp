#include "model/Setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/OVConfig.h"

namespace ov {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Setting, NumbersAreBroughtIntoTheRangeAndWhatCannotBeKeptIsRefused) {
    struct Case {
        double given;
        bool kept;
        double stored;  ///< the value afterwards, starting from 1
    };
    const Case cases[] = {
        {1.5, true, 1.5}, {0.5, true, 0.5},   {2.0, true, 2.0},   {0.1, true, 0.5},    {-3.0, true, 0.5},
        {7.0, true, 2.0}, {kNaN, false, 1.0}, {kInf, false, 1.0}, {-kInf, false, 1.0},
    };
    for (const auto& c : cases) {
        Setting<double> ratio{"ratio", 1.0, 0.5, 2.0};
        EXPECT_EQ(ratio.set(c.given), c.kept) << c.given;
        EXPECT_EQ(ratio.get(), c.stored) << c.given;
    }

    Setting<std::int32_t> octave{"octave", 4, 0, 9};
    octave.set(12);
    EXPECT_EQ(octave, 9);
    octave.set(-1);
    EXPECT_EQ(octave, 0);

    // Codes outside the enum are refused; masks and texts take any value, a text through its filter.
    Setting<TempoPopupMode> mode{"mode", TempoPopupMode::Wheel};
    EXPECT_FALSE(mode.set(static_cast<TempoPopupMode>(77)));
    EXPECT_EQ(mode, TempoPopupMode::Wheel);
    EXPECT_TRUE(mode.set(TempoPopupMode::Slider));
    EXPECT_EQ(mode, TempoPopupMode::Slider);
    Setting<std::uint64_t> mask{"mask", 1};
    mask.set(~std::uint64_t{0});
    EXPECT_EQ(mask, ~std::uint64_t{0});
    Setting<std::string> file{"file", "", plainFileName};
    file.set("../elsewhere/score.pdf");
    EXPECT_EQ(file, "score.pdf");
}

TEST(Setting, ListenersAreToldOncePerRealChange) {
    Setting<double> ratio{"ratio", 1.0, 0.5, 2.0};
    int told = 0;
    double seen = 0;
    auto c = ratio.onChange([&] {
        ++told;
        seen = ratio.get();  // the new value is in place
    });
    ratio.set(1.25);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(seen, 1.25);
    ratio.set(1.25);  // equal
    ratio.set(kNaN);  // refused
    EXPECT_EQ(told, 1);
    ratio.set(9.0);
    ratio.set(5.0);  // brought to the maximum it already holds
    EXPECT_EQ(told, 2);
    ratio.reset();
    EXPECT_EQ(told, 3);
    EXPECT_EQ(ratio, ratio.defaultValue());
}

TEST(Setting, AConnectionAndItsSettingMayEndInEitherOrder) {
    int told = 0;
    auto setting = std::make_unique<Setting<bool>>("flag", false);
    SettingConnection outlives = setting->onChange([&] { ++told; });
    {
        SettingConnection shortLived = setting->onChange([&] { told += 100; });
        EXPECT_TRUE(shortLived.connected());
    }
    setting->set(true);
    EXPECT_EQ(told, 1);
    setting.reset();
    EXPECT_FALSE(outlives.connected());
    outlives.reset();  // nothing left to disconnect from

    // A moved connection takes the listener with it; the one moved from is empty.
    Setting<bool> flag{"flag", false};
    SettingConnection first = flag.onChange([&] { ++told; });
    SettingConnection second = std::move(first);
    EXPECT_FALSE(first.connected());
    flag.set(true);
    EXPECT_EQ(told, 2);
    second = SettingConnection();
    flag.set(false);
    EXPECT_EQ(told, 2);
}

TEST(Setting, AListenerMayDisconnectItselfWhileItIsTold) {
    Setting<std::int32_t> count{"count", 0, 0, 100};
    std::vector<std::string> told;
    SettingConnection once;
    once = count.onChange([&] {
        told.push_back("once");
        once.reset();
    });
    auto always = count.onChange([&] { told.push_back("always"); });
    count.set(1);
    count.set(2);
    EXPECT_EQ(told, (std::vector<std::string>{"once", "always", "always"}));

    // One that disconnects a later one spares it this turn's call.
    std::vector<std::string> order;
    Setting<bool> flag{"flag", false};
    SettingConnection later;
    auto earlier = flag.onChange([&] {
        order.push_back("earlier");
        later.reset();
    });
    later = flag.onChange([&] { order.push_back("later"); });
    flag.set(true);
    EXPECT_EQ(order, std::vector<std::string>{"earlier"});
}

TEST(Setting, ABatchTellsEachChangedSettingOnceWithEveryValueInPlace) {
    Setting<double> tempo{"tempo", 120.0, 10.0, 400.0};
    Setting<std::int32_t> meter{"meter", 203, 0, 1000};
    std::vector<std::pair<double, int>> seen;
    SettingWatch watch([&] { seen.emplace_back(tempo.get(), meter.get()); }, tempo, meter);
    {
        const SettingBatch batch;
        tempo.set(90.0);
        meter.set(304);
        tempo.set(91.0);
        {
            const SettingBatch inner;
            meter.set(305);
        }
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<double, int>>{{91.0, 305}, {91.0, 305}}));
    watch.reset();
    tempo.set(100.0);
    EXPECT_EQ(seen.size(), 2u);
}

/// Counts, for each stored setting of a configuration, how often its listeners were told.
struct ChangeLog {
    explicit ChangeLog(OVSettings& s) {
#define OV_SETTING(type, name, ...) connections.push_back(s.name.onChange([this] { told.push_back(#name); }));
#include "model/OVSettings.inc"
#undef OV_SETTING
    }
    std::vector<std::string> told;
    std::vector<SettingConnection> connections;
};

TEST(Setting, CopyingARecordCopiesValuesButNoListeners) {
    OVConfig original;
    original.tempo.set(90.0);
    ChangeLog log(original);
    OVConfig copy = original;
    EXPECT_EQ(copy.tempo->bpm(), 90.0);
    copy.tempo.set(60.0);
    copy.setDefaults();
    EXPECT_TRUE(log.told.empty());
    EXPECT_EQ(original.tempo->bpm(), 90.0);

    // Assigning one record to another tells the target's listeners of the values that differ.
    static_cast<OVSettings&>(original) = copy;
    EXPECT_EQ(log.told, std::vector<std::string>{"tempo"});
}

TEST(Setting, LoadingAConfigurationTellsExactlyTheSettingsThatChanged) {
    OVConfig c;
    c.tempo.set(90.0);
    ChangeLog log(c);
    // The reference comes before the tempo in the file.
    std::optional<double> tempoSeenWithReference;
    auto watch = c.reference_freq.onChange([&] { tempoSeenWithReference = c.tempo->bpm(); });
    // A new tempo and reference; a key equal to the one held; a transposition out of range, which falls back to
    // the default it already has; a flag missing from the file.
    ASSERT_TRUE(c.loadConfigText(
        "<OVConfig tempo=\"72\" reference_freq=\"415\" key_note=\"60\" transposenote=\"40\" no_such=\"1\"/>"));
    std::sort(log.told.begin(), log.told.end());
    EXPECT_EQ(log.told, (std::vector<std::string>{"reference_freq", "tempo"}));
    EXPECT_EQ(tempoSeenWithReference, 72.0);  // the whole file is in place before anyone hears of it

    log.told.clear();
    c.setDefaults();
    std::sort(log.told.begin(), log.told.end());
    EXPECT_EQ(log.told, (std::vector<std::string>{"reference_freq", "tempo"}));
}

}  // namespace
}  // namespace ov
