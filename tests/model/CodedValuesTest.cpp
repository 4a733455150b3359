/*
 * Pins down which meter and subdivision codes and which tempos the model accepts, and what becomes
 * of them in a set list file. The catalogue in MeterSubdivInfo is the reference: isKnownCode has
 * to agree with it over a whole range of numbers. The last test writes a preset as text, reads it
 * back, then damages the text to see the defaults step in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "model/Meter.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetronomePresetGroup.h"
#include "model/Subdivision.h"
#include "model/Tempo.h"

namespace ov {
namespace {

TEST(CodedValues, MeterCodesAreTheCataloguesAndNoOthers) {
    // The fallback 202 is not in the list, so a refused code shows up as a mismatch.
    for (int code :
         {0, 100, 115, 200, 203, 215, 300, 303, 396, 398, 400, 408, 418, 420, 430, 450, 460, 462, 465, 501, 516})
        EXPECT_EQ(Meter::fromCode(code).value_or(Meter(202)).code(), code) << code;
    // Mostly the direct neighbours of valid runs: 115 is known and 116 is not, 396 and 398 are
    // known and 397 is not.
    for (int code : {-1, 1, 99, 116, 199, 216, 299, 304, 397, 409, 417, 421, 461, 466, 500, 517, 999, 203000})
        EXPECT_FALSE(Meter::fromCode(code)) << code;
    // Every meter of the menu, and the free meter, and nothing else.
    const MeterSubdivInfo info;
    std::set<int> menu(info.meterCodes.begin(), info.meterCodes.end());
    menu.insert(0);
    for (int code = -5; code < 1000; ++code)
        EXPECT_EQ(Meter::isKnownCode(code), menu.count(code) == 1) << code;
}

TEST(CodedValues, SubdivisionCodesAreThoseWithARhythm) {
    for (int code : {102, 104, 110, 460, 465, 603, 650, 721})
        EXPECT_EQ(Subdivision::fromCode(code).value_or(Subdivision(106)).code(), code) << code;
    for (int code : {-1, 0, 1, 103, 108, 462, 999})
        EXPECT_FALSE(Subdivision::fromCode(code)) << code;
    const MeterSubdivInfo info;
    // Known means that a rhythm exists for the code under meter 203.
    for (int code = -5; code < 1000; ++code)
        EXPECT_EQ(Subdivision::isKnownCode(code), info.rhythmForSubdiv(code, 203) != nullptr) << code;
}

TEST(CodedValues, TempoKeepsToItsRange) {
    for (double bpm : {1.0, 40.5, 120.0, 1000.0})
        EXPECT_EQ(Tempo::checked(bpm).value_or(Tempo()).bpm(), bpm) << bpm;
    const double inf = std::numeric_limits<double>::infinity();
    // Both limits belong to the range, so the refused values start just beyond them, at 0.999 and
    // 1000.001.
    for (double bpm : {0.0, 0.999, -120.0, 1000.001, std::nan(""), inf, -inf})
        EXPECT_FALSE(Tempo::checked(bpm)) << bpm;
    EXPECT_EQ(Tempo::clamped(0.2).bpm(), Tempo::kMinBpm);
    EXPECT_EQ(Tempo::clamped(5000).bpm(), Tempo::kMaxBpm);
    // NaN has no nearer limit, so it becomes the default tempo.
    EXPECT_EQ(Tempo::clamped(std::nan("")).bpm(), Tempo::kDefaultBpm);
    static_assert(Tempo::checked(Tempo::kMaxBpm).has_value() && !Tempo::checked(Tempo::kMaxBpm + 1).has_value());
}

// Codes go to the file as the plain numbers they are, come back as they went, and a code the catalogue lacks comes
// back as the entry's default.
TEST(CodedValues, CodesRoundTripThroughTheSetListFile) {
    MetronomePresetGroup g;
    MetroPreset p(465, 460);
    p.polyMeterMap.front().meter = 0;
    p.polyMeterMap.front().subdiv = 721;
    g.addPreset(p);
    const std::string text = g.toText();
    EXPECT_NE(text.find(R"(meter="465" subdiv="460")"), std::string::npos) << text;
    MetronomePresetGroup back;
    ASSERT_TRUE(back.loadFromText(text));
    EXPECT_TRUE(back.sameStoredValues(g));
    EXPECT_EQ(back.toText(), text);

    std::string damaged = text;
    // The lengths 11 and 12 cover the attribute with its quotes. Code 466 is a number the
    // catalogue lacks, -3x no number at all; the load still succeeds and the undamaged subdivision
    // 460 survives.
    damaged.replace(damaged.find(R"(meter="465")"), 11, R"(meter="466")");
    damaged.replace(damaged.find(R"(subdiv="721")"), 12, R"(subdiv="-3x")");
    ASSERT_TRUE(back.loadFromText(damaged));
    EXPECT_EQ(back.getPreset(0).meterMap.front().meter.code(), Meter::kDefaultCode);
    EXPECT_EQ(back.getPreset(0).meterMap.front().subdiv.code(), 460);
    EXPECT_EQ(back.getPreset(0).polyMeterMap.front().subdiv.code(), Subdivision::kDefaultCode);
}

}  // namespace
}  // namespace ov
