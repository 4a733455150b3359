/*
 * Holds the real ui/ sources to the rules of ScreenCheck.h, and tries the checker itself on small
 * source trees. The first test scans OV_SOURCE_ROOT and fails on whatever the allowance list
 * leaves over. The others write made-up sources into the fixture's temporary folder, scan it with
 * findScreenBreaches and, but for the last, compare the result with a set of file, line and rule.
 * The samples are text for the checker to read and are not compiled, so they may use names
 * declared nowhere. Expected lines follow the newlines in the literals: a line added inside a
 * sample shifts the numbers after it.
 */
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
const std::vector<ScreenAllowance> kNotYetConverted = {};

TEST(ScreenRules, ScreensWriteSettingsAndNothingElse) {
    const std::vector<ScreenBreach> left = unallowed(findScreenBreaches(OV_SOURCE_ROOT), kNotYetConverted);
    EXPECT_TRUE(left.empty()) << describe(left);
}

class ScreenRulesFixture : public TreeFixture {
protected:
    // Scans the tree as it stands at the call, so the samples must be written first. The breach's
    // text is dropped, and the set removes order and repeats: two breaches of one rule on one line
    // become one entry, while two rules broken on one line stay two.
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
    write("ui/shell/Pages.cpp",
          "#include \"app/TunerAppDelegate.h\"\n"                               // 1: the shell may
          "Ctx c{std::as_const(app.engine()), app.audioPolicy()};\n"            // 2: reads
          "auto& e = app.writableEngine();\n"                                   // 3
          "auto& f = const_cast<QuilAudio::AudioMixEngine&>(app.engine());\n"   // 4
          "Diary d{app.writableStatsManager(), app.statsManager()};\n"          // 5: the shell hands it out
          "auto& t = app.writableObjects().mainTuner();\n"                      // 6
          "auto& u = const_cast<QuilAudio::AudioTuner&>(app.mainTuner());\n");  // 7
    write("ui/stats/Diary.cpp",
          "void n() { app.writableStatsManager().resetDatabase(); }\n"                      // 1
          "void o() { const_cast<StatsManager&>(app.statsManager()).rebuildStreaks(); }\n"  // 2
          "int p() { return app.statsManager().sessionCount(); }\n");                       // 3: a read
    // Writes like those above give no entry from app/, because the scan covers ui/ alone.
    write("app/Applier.cpp", "void m() { engine().reverbSendLevel = 0.5f; app.writableEngine().setTempo(90); }\n");

    // The sets are compared whole, so a read reported by mistake fails the test just as a missed
    // write does.
    const std::set<std::tuple<std::string, int, ScreenRule>> expected = {
        {"ui/tuner/Page.cpp", 1, WholeApplication}, {"ui/tuner/Page.cpp", 2, EngineWrite},
        {"ui/tuner/Page.cpp", 3, EngineWrite},      {"ui/tuner/Page.cpp", 4, EngineWrite},
        {"ui/tuner/Page.cpp", 5, ManualRefresh},    {"ui/tuner/Page.cpp", 6, ManualRefresh},
        {"ui/tuner/Page.cpp", 7, ManualRefresh},    {"ui/tuner/Page.cpp", 14, EngineWrite},
        {"ui/shell/Pages.cpp", 3, EngineWrite},     {"ui/shell/Pages.cpp", 4, EngineWrite},
        {"ui/shell/Pages.cpp", 6, EngineWrite},     {"ui/shell/Pages.cpp", 7, EngineWrite},
        {"ui/stats/Diary.cpp", 1, StoreWrite},      {"ui/stats/Diary.cpp", 2, StoreWrite},
    };
    EXPECT_EQ(found(), expected) << describe(findScreenBreaches(m_root));
}

TEST_F(ScreenRulesFixture, NamesEveryWayPastTheGroupDocumentAndLeavesItsOwnCallsAlone) {
    write("ui/metronome/Strip.cpp",
          "auto& g = const_cast<OVConfig&>(m_config).getCurrentMetroGroup();\n"   // 1
          "void a() { config.getCurrentMetroGroup().loop_presets = true; }\n"     // 2
          "void b() { m_config.automatePreset.usetempo = true; }\n"               // 3
          "void c() { config->basicAutomatePreset.overrideDuration = false; }\n"  // 4
          "void d() { m_config.metroGroups[0].name = \"x\"; }\n"                  // 5
          "MetroPreset& e() { return m_config.activeAutomatePreset(); }\n"        // 6
          "void f() { c.basicGroup.random_sound = true; }\n"                      // 7
          "void g() { m_config.getMetroGroup(2).name = \"y\"; }\n"                // 8
          "void h() { groups.editGroup(i, GroupEditKind::Options, edit); }\n"     // 9: the document's edit
          "bool i() { return groups.currentGroup().loop_presets; }\n"             // 10: its reading
          "bool j() { return groups.automation().usetempo; }\n"                   // 11
          "int k() { return basicGroupIndex + automatePresetCount; }\n"           // 12: other names
          "// m_config.getCurrentMetroGroup().loop_presets = false;\n"            // 13: a comment
          "void l() { m_config.insertMetroGroup(0); }\n");                        // 14
    // The shell gets no exemption from this rule, unlike the include and the statistics store.
    write("ui/shell/Wiring.cpp", "void m() { app.globals().config.basicGroup.name = \"y\"; }\n");

    std::set<std::tuple<std::string, int, ScreenRule>> expected = {{"ui/shell/Wiring.cpp", 1, GroupAccess}};
    for (int line : {1, 2, 3, 4, 5, 6, 7, 8, 14})
        expected.insert({"ui/metronome/Strip.cpp", line, GroupAccess});
    EXPECT_EQ(found(), expected) << describe(findScreenBreaches(m_root));
}

TEST_F(ScreenRulesFixture, NamesACallIntoTheApplicationAfterAHandleWriteByAnyNameAndEveryRawFieldWrite) {
    // These two files tell the checker what is a setting. tempo and flag come from the list in
    // OVSettings.inc, and metro_topcount is a Setting member declared in OVConfig.h itself.
    // avMode, the plain int beside it, is the raw field of the samples below.
    write("model/OVSettings.inc", "OV_SETTING(Tempo, tempo, Tempo(), 20, 400)\nOV_SETTING(bool, flag, false)\n");
    write("model/OVConfig.h",
          "    Setting<std::int32_t> metro_topcount{\"metro_topcount\", 4};\n    int avMode = 0;\n");
    write("ui/metronome/Grid.cpp",
          "void a() {\n"                                                              // 1
          "    m_config.tempo.set(Tempo(90));\n"                                      // 2
          "    m_controller.applyWhatever();\n"                                       // 3: a refresh, by whatever name
          "}\n"                                                                       // 4
          "void b() { beatSetting.set(1); if (m_parts.edited) m_parts.edited(); }\n"  // 5: on one line
          "void c() { m_controller.setSubdivision(s); m_config.flag.set(true); }\n"   // 6: a command, then a write
          "void d() {\n"                                                              // 7
          "    config.flag.set(true);\n"                                              // 8
          "    if (m_controller.isRunning()) show();\n"                               // 9: a question
          "    app.metronome().loadedClickSet(0);\n"                                  // 10: metronome() is no question
          "}\n"                                                                       // 11
          "void e() {\n"                                                              // 12
          "    { c.flag.set(true); }\n"                                               // 13: the block that wrote ends
          "    m_controller.start();\n"                                               // 14
          "}\n"                                                                       // 15
          "void f() { m_config.avMode = 1; m_services.config.avMode += 2; }\n"        // 16
          "void g(OVConfig& cfg) { ++cfg.avMode; cfg.reverb.active = true; }\n"       // 17
          "void h() { m_config.metro_topcount.set(3); m_config.tempo = other.tempo; }\n"              // 18: handles
          "void i() { cfg.avMode = 1; item->disclosure = true; bool x = m_config.avMode == 1; }\n");  // 19
    std::set<std::tuple<std::string, int, ScreenRule>> expected;
    for (int line : {3, 5, 10})
        expected.insert({"ui/metronome/Grid.cpp", line, ManualRefresh});
    // Each of these lines holds two writes but makes one entry, since the set keeps a file, line
    // and rule once.
    for (int line : {16, 17})
        expected.insert({"ui/metronome/Grid.cpp", line, RawConfigWrite});
    EXPECT_EQ(found(), expected) << describe(findScreenBreaches(m_root));
}

TEST_F(ScreenRulesFixture, ACollaboratorIsOneByTheNameItsDeclarationGivesItAndTheSessionIsHeldLikeTheConfiguration) {
    // avMode is a Setting here, while the test before declares it as a plain int of the
    // configuration. The declaration in the scanned tree decides, not the name. scratch is the raw
    // field of this struct.
    write("app/SessionState.h",
          "struct SessionState {\n    Setting<RecorderMode> avMode{\"avMode\", RecorderMode::Closed};\n"
          "    std::vector<int> scratch;\n};\n");
    write("app/voices/ToneVoices.h", "class ToneVoices final : public QObject {\n};\nclass AudioSessionPolicy {};\n");
    write("ui/common/Shared.h", "struct StripServices {\n    ToneVoices& guideVoices;\n};\n");
    write("ui/common/Strip.h",
          "class Strip {\n    ToneVoices& m_voices;\n    const AudioSessionPolicy& m_audio;\n"
          "    QWidget* m_row;\n};\n");
    write(
        "ui/common/Strip.cpp",
        "void a() {\n"                                                                           // 1
        "    m_session.avMode.set(RecorderMode::Video);\n"                                       // 2
        "    m_voices.stopNote(29, false);\n"                                                    // 3: its own member
        "}\n"                                                                                    // 4
        "void b(ToneVoices* voices) { session.avMode.set(x); voices->stopAll(); }\n"             // 5: a parameter
        "void c() { m_services.sessionState.avMode.set(x); m_services.guideVoices.play(1); }\n"  // 6: a shared record's
        "void d() { m_session.avMode.set(x); m_audio.refresh(); m_row->update(); }\n"            // 7: const; a widget
        "void e() { m_session.scratch = {}; m_services.sessionState.scratch.push_back(1); }\n"   // 8: a raw field
        "void f() { m_voices.stopNote(1); m_session.avMode.set(x); }\n");                        // 9: before the write
    std::set<std::tuple<std::string, int, ScreenRule>> expected;
    for (int line : {3, 5, 6})
        expected.insert({"ui/common/Strip.cpp", line, ManualRefresh});
    expected.insert({"ui/common/Strip.cpp", 8, RawConfigWrite});
    EXPECT_EQ(found(), expected) << describe(findScreenBreaches(m_root));
}

TEST_F(ScreenRulesFixture, AnAllowanceCoversItsFileAndRuleAndMustStillBeNeeded) {
    write("ui/sounds/Page.cpp", "#include \"app/TunerAppDelegate.h\"\nvoid a() { m_app.updateViewStates(); }\n");
    const std::vector<ScreenBreach> breaches = findScreenBreaches(m_root);
    const std::vector<ScreenBreach> left =
        unallowed(breaches, {{"ui/sounds/Page.cpp", WholeApplication}, {"ui/sounds/Other.cpp", EngineWrite}});
    // ASSERT ends the test here on a wrong count, because the checks below index both elements.
    // They also fix the order: uncovered breaches first, then unused allowances.
    ASSERT_EQ(left.size(), 2u) << describe(left);
    EXPECT_EQ(left[0].rule, ManualRefresh);  // the same file, another rule
    EXPECT_EQ(left[0].line, 2);
    EXPECT_EQ(left[1].file, "ui/sounds/Other.cpp");  // allowed, but nothing to allow
    EXPECT_EQ(left[1].line, 0);
}

}  // namespace
}  // namespace ov::tree
