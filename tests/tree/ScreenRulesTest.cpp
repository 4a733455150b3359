#include "ScreenCheck.h"
#include "TreeFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace ov::tree {
namespace {

using enum ScreenRule;

// Files not yet converted, each with the rule it still breaks. A converted file leaves the list (the check says
// when an entry covers nothing any more).
const std::vector<ScreenAllowance> kNotYetConverted = {
    // The metronome page and its screens.
    {"ui/metronome/MetronomePage.cpp", WholeApplication},
    {"ui/metronome/MetronomePages.cpp", WholeApplication},
    {"ui/metronome/MetronomePopovers.cpp", WholeApplication},
    {"ui/metronome/MetronomeSidePanels.cpp", WholeApplication},
    {"ui/metronome/PresetMeters.cpp", WholeApplication},
    {"ui/metronome/RhythmChoosers.cpp", WholeApplication},
    {"ui/metronome/TempoControls.cpp", WholeApplication},
    {"ui/metronome/displays/BeatDisplayWiring.cpp", WholeApplication},
    {"ui/metronome/screens/AutomationEditor.cpp", WholeApplication},
    {"ui/metronome/screens/CountInEditor.cpp", WholeApplication},
    {"ui/metronome/screens/CountSoundChooser.cpp", WholeApplication},
    {"ui/metronome/screens/MasterTempoAdjustController.cpp", WholeApplication},
    {"ui/metronome/screens/MetronomeOptions.cpp", WholeApplication},
    {"ui/metronome/screens/MetronomeScreens.cpp", WholeApplication},
    {"ui/metronome/screens/MetronomeSoundChooser.cpp", WholeApplication},
    {"ui/metronome/screens/PolyrhythmEditor.cpp", WholeApplication},
    {"ui/metronome/screens/TapTempoOptionsViewController.cpp", WholeApplication},
    {"ui/metronome/screens/TransportItem.cpp", WholeApplication},
};

TEST(ScreenRules, ScreensWriteSettingsAndNothingElse) {
    const std::vector<ScreenBreach> left = unallowed(findScreenBreaches(OV_SOURCE_ROOT), kNotYetConverted);
    EXPECT_TRUE(left.empty()) << describe(left);
}

class ScreenRulesFixture : public TreeFixture {
protected:
    std::set<std::tuple<std::string, int, ScreenRule>> found() const {
        std::set<std::tuple<std::string, int, ScreenRule>> result;
        for (const ScreenBreach& b : findScreenBreaches(m_root))
            result.insert({b.file, b.line, b.rule});
        return result;
    }
};

TEST_F(ScreenRulesFixture, NamesEachWriteAndRefreshAndLeavesReadsAndSettingsAlone) {
    write("ui/tuner/Page.cpp",
          "#include \"app/TunerAppDelegate.h\"\n"                         // 1
          "void a() { m_app.engine().reverbSendLevel = 0.5f; }\n"         // 2
          "void b() { app.engine().metronome().setPan(false, 0.1f); }\n"  // 3
          "void c() { m_app.mainTuner().m_groupGapTime.store(1.0f); }\n"  // 4
          "void d() { m_app.updateViewStates(); }\n"                      // 5
          "void e() { m_delegate->updatePageIcons(); }\n"                 // 6
          "void f() { m_app.tuning().configureDetectors(48000.0); }\n"    // 7
          "void g() { config.reference_freq.set(442.0); }\n"              // 8: a setting, through its handle
          "bool h() { return m_app.engine().outputOnly == true; }\n"      // 9: a read
          "void i() { updateViewStates(); tabs.updatePageIcons(); }\n"    // 10: the page's and the tab bar's own
          "// m_app.engine().inputChannel = 2;\n"                         // 11: a comment
          "/* m_app.updateViewStates();\n"                                // 12
          "   m_app.engine().setInstrumentLevel(0); */ int j;\n"          // 13
          "const char* k = \"// \"; void l() { m_app.engine().setInstrumentLevel(-6.0f); }\n");  // 14
    write("ui/shell/Pages.cpp", "#include \"app/TunerAppDelegate.h\"\n");
    write("app/Applier.cpp", "void m() { engine().reverbSendLevel = 0.5f; }\n");

    const std::set<std::tuple<std::string, int, ScreenRule>> expected = {
        {"ui/tuner/Page.cpp", 1, WholeApplication}, {"ui/tuner/Page.cpp", 2, EngineWrite},
        {"ui/tuner/Page.cpp", 3, EngineWrite},      {"ui/tuner/Page.cpp", 4, EngineWrite},
        {"ui/tuner/Page.cpp", 5, ManualRefresh},    {"ui/tuner/Page.cpp", 6, ManualRefresh},
        {"ui/tuner/Page.cpp", 7, ManualRefresh},    {"ui/tuner/Page.cpp", 14, EngineWrite},
    };
    EXPECT_EQ(found(), expected) << describe(findScreenBreaches(m_root));
}

TEST_F(ScreenRulesFixture, AnAllowanceCoversItsFileAndRuleAndMustStillBeNeeded) {
    write("ui/sounds/Page.cpp", "#include \"app/TunerAppDelegate.h\"\nvoid a() { m_app.updateViewStates(); }\n");
    const std::vector<ScreenBreach> breaches = findScreenBreaches(m_root);
    const std::vector<ScreenBreach> left =
        unallowed(breaches, {{"ui/sounds/Page.cpp", WholeApplication}, {"ui/sounds/Other.cpp", EngineWrite}});
    ASSERT_EQ(left.size(), 2u) << describe(left);
    EXPECT_EQ(left[0].rule, ManualRefresh);  // the same file, another rule
    EXPECT_EQ(left[0].line, 2);
    EXPECT_EQ(left[1].file, "ui/sounds/Other.cpp");  // allowed, but nothing to allow
    EXPECT_EQ(left[1].line, 0);
}

}  // namespace
}  // namespace ov::tree
