/*
 * Checks the temperaments of QuilUtility from their interval tables to the files that carry them.
 * The factory ones are compared with published cents or with pure ratios, then selected by name
 * and applied to notes through applyTemperament. User temperaments are added, replaced and removed
 * in memory, and the file tests send them through a property list and a JSON export and back. Each
 * test builds its own QuilUtility, so a selection or a user list doesn't reach the next test; the
 * locale is process-wide and has to be put back by the test that changes it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <clocale>
#include <cmath>
#include <fstream>
#include <thread>

#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

namespace QuilAudio {
namespace {

using Cents = std::array<double, 12>;

// An octave, ratio 2, is 1200 cents; a pure fifth, ratio 1.5, comes to about 701.955.
double ratioCents(double r) { return 1200.0 * std::log2(r); }

// Published tables of each temperament, in cents above C (the literature gives three decimals).
struct Published {
    const char* name;
    const char* shortname;
    // Absolute positions above C, one for each pitch class. getInterval gives something else, the
    // distance from the equal-tempered note in semitones, so a comparison has to convert.
    Cents cents;
};

// Rows are looked up by name, so their order here doesn't matter, but name and short name must
// match the catalogue to the letter.
const Published kPublished[] = {
    {"Werckmeister III",
     "Werck3",
     {0, 90.225, 192.180, 294.135, 390.225, 498.045, 588.270, 696.090, 792.180, 888.270, 996.090, 1092.180}},
    {"Werckmeister IV",
     "Werck4",
     {0, 82.405, 196.090, 294.135, 392.180, 498.045, 588.270, 694.135, 784.360, 890.225, 1003.910, 1086.315}},
    {"Werckmeister V",
     "Werck5",
     {0, 96.090, 203.910, 300.000, 396.090, 503.910, 600.000, 701.955, 792.180, 900.000, 1001.955, 1098.045}},
    {"Kirnberger III",
     "Kirn",
     {0, 90.225, 193.157, 294.135, 386.314, 498.045, 590.224, 696.578, 792.180, 889.735, 996.090, 1088.269}},
    {"Vallotti",
     "Vall",
     {0, 94.135, 196.090, 298.045, 392.180, 501.955, 592.180, 698.045, 796.090, 894.135, 1000.000, 1090.225}},
    {"Young's Well Temperament",
     "Young",
     {0, 90.225, 196.090, 294.135, 392.180, 498.045, 588.270, 698.045, 792.180, 894.135, 996.090, 1090.225}},
    {"Kellner Bach",
     "Kell",
     {0, 90.225, 194.526, 294.135, 389.052, 498.045, 588.270, 697.263, 792.180, 891.789, 996.090, 1091.007}},
    {"Barnes Bach",
     "Barn",
     {0, 94.135, 196.090, 298.045, 392.180, 501.955, 592.180, 698.045, 796.090, 894.135, 1000.000, 1094.135}},
    {"Meantone 1/4 Comma",
     "Mean",
     {0, 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735, 1006.843, 1082.892}},
    {"Meantone 1/3 Comma",
     "Mean1/3",
     {0, 63.504, 189.572, 315.641, 379.145, 505.214, 568.717, 694.786, 758.290, 884.359, 1010.428, 1073.931}},
    {"Pythagorean",
     "Pythag",
     {0, 113.685, 203.910, 294.135, 407.820, 498.045, 611.730, 701.955, 815.640, 905.865, 996.090, 1109.775}},
    {"Pythagorean Just",
     "PyJust",
     {0, 90.225, 203.910, 294.135, 384.360, 498.045, 588.270, 701.955, 792.180, 905.865, 996.090, 1086.315}},
};

TEST(TemperamentTest, FactoryTemperamentsMatchThePublishedTables) {
    QuilUtility u;
    for (const Published& p : kPublished) {
        const PitchTemperament* t = u.getDefaultTemperament(p.name);
        ASSERT_NE(t, nullptr) << p.name;
        EXPECT_EQ(t->shortname, p.shortname);
        // -1 is also what is reported with no temperament selected; the stretched fifths, tested
        // further down, have 9 instead.
        EXPECT_EQ(t->anchor, -1) << p.name;
        for (int pc = 0; pc < 12; ++pc) {
            // Both sides are offsets from equal temperament in cents. For C sharp in Werckmeister
            // III the table gives 90.225 - 100 = -9.775, so the interval should be about -0.09775.
            // The tables are rounded to three decimals, which alone can cost 0.0005.
            EXPECT_NEAR(t->getInterval(pc) * 100.0, p.cents[size_t(pc)] - 100.0 * pc, 0.002) << p.name << " " << pc;
        }
    }
}

// The two tunings differ in the tritone, 45/32 against 7/5, and in the minor seventh, 16/9 against
// 7/4. The points after the numerators keep the divisions from being done in integers, where 16 /
// 15 would be 1.
TEST(TemperamentTest, JustTuningsAreTheirRatios) {
    const std::pair<const char*, std::array<double, 12>> cases[] = {
        {"Just / Pure",
         {1, 16. / 15, 9. / 8, 6. / 5, 5. / 4, 4. / 3, 45. / 32, 3. / 2, 8. / 5, 5. / 3, 16. / 9, 15. / 8}},
        {"Harmonic Just / Pure",
         {1, 16. / 15, 9. / 8, 6. / 5, 5. / 4, 4. / 3, 7. / 5, 3. / 2, 8. / 5, 5. / 3, 7. / 4, 15. / 8}},
    };
    QuilUtility u;
    for (const auto& [name, ratios] : cases) {
        const PitchTemperament* t = u.getDefaultTemperament(name);
        ASSERT_NE(t, nullptr) << name;
        for (int pc = 0; pc < 12; ++pc) {
            // The expected value is computed and not taken from a rounded table, so the tolerance
            // can be tighter than for the published ones.
            EXPECT_NEAR(t->getInterval(pc) * 100.0, ratioCents(ratios[size_t(pc)]) - 100.0 * pc, 1e-4) << name << pc;
        }
    }
}

TEST(TemperamentTest, StretchedFifthsLieOnAWhateverTheRoot) {
    QuilUtility u;
    ASSERT_TRUE(u.setTemperament("Stretched Perfect 5ths"));
    EXPECT_EQ(u.getTemperamentShortName(), "Perfect 5ths");
    // 9 is the pitch class of A, as in 69 % 12.
    EXPECT_EQ(u.getTemperamentDefaultAnchor(), 9);
    // About 1.955 cents. C at 48 lies three fifths below A at 69, so it should come out 5.865
    // cents low, at 47.94135.
    const double fifth = ratioCents(1.5) - 700.0;  // what a pure fifth gains on an equal one
    // Strings tuned in pure fifths from A: E one fifth up, D, G and C one, two and three down.
    const std::pair<int, double> cases[] = {{69, 0}, {76, fifth}, {62, -fifth}, {55, -2 * fifth}, {48, -3 * fifth}};
    // Root 9 agrees with the default anchor and the other two don't. Equal results for all three
    // show that the anchor wins over the root that is passed in.
    for (float root : {9.0f, 0.0f, 2.0f}) {
        for (auto [note, cents] : cases) {
            // Floats between 64 and 128 are about 7.6e-6 apart, so this tolerance is hardly more
            // than one step.
            EXPECT_NEAR(u.applyTemperament(float(note), root), note + cents / 100.0, 1e-5) << note << " root " << root;
        }
    }
}

TEST(TemperamentTest, CatalogueNamesAndSelection) {
    QuilUtility u;
    const auto names = u.getTemperaments();
    // front() below needs a list that isn't empty, so a wrong size ends the test.
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names.front(), "Just / Pure");
    for (const char* n : {"Pythagorean", "Werckmeister III", "Vallotti", "Stretched Perfect 5ths", "Rousseau II"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    }
    EXPECT_EQ(u.getTemperament(), "");
    EXPECT_EQ(u.getTemperamentDefaultAnchor(), -1);
    EXPECT_FLOAT_EQ(u.applyTemperament(66.3f, 2), 66.3f);  // no temperament: unchanged, not even rounded

    ASSERT_TRUE(u.setTemperament("Just / Pure"));
    // F# is the major third above D: rounded note plus the pure third's offset, whatever the fraction.
    const float third = float((ratioCents(1.25) - 400.0) / 100.0);
    // 66.3 and 65.7 both round to 66, whose pitch class 6 is four above root 2. Roots 14 and -10
    // are the same pitch class as 2, so a root outside 0 to 11 has to be wrapped, the negative one
    // too. The result is near 65.86314 for the two upper notes.
    EXPECT_NEAR(u.applyTemperament(66.3f, 2), 66 + third, 1e-5);
    EXPECT_NEAR(u.applyTemperament(65.7f, 14), 66 + third, 1e-5);
    EXPECT_NEAR(u.applyTemperament(54.0f, -10), 54 + third, 1e-5);

    // A name that isn't found must leave the earlier selection in force.
    EXPECT_FALSE(u.setTemperament("No Such"));
    EXPECT_EQ(u.getTemperament(), "Just / Pure");
    EXPECT_EQ(u.getTemperamentShortName(), "Just");

    // User temperaments come first in the search.
    u.addUserTemperament("Vallotti", "Mine", std::vector<float>(12, 0.25f));
    ASSERT_TRUE(u.setTemperament("Vallotti"));
    EXPECT_EQ(u.getTemperamentShortName(), "Mine");
    EXPECT_NEAR(u.applyTemperament(61, 0), 61.25f, 1e-6);
    // Editing the current one retunes at once.
    u.addUserTemperament("Vallotti", "Mine", std::vector<float>(12, -0.1f));
    // There is no setTemperament between the edit and this call, so the replaced entry has to
    // reach the temperament in use by itself.
    EXPECT_NEAR(u.applyTemperament(61, 0), 60.9f, 1e-6);
}

TEST(TemperamentTest, AnalysisThreadSeesWholeTemperaments) {
    // The detector applies the temperament on its own thread while the main thread switches it: every result must
    // be the note under one complete temperament, never a mix.
    QuilUtility u;
    u.addUserTemperament("Up", "U", std::vector<float>(12, 0.25f));
    u.addUserTemperament("Down", "D", std::vector<float>(12, -0.25f));
    // Selected before the thread starts: with no temperament the note would come back as 61.2 and
    // be counted as bad.
    ASSERT_TRUE(u.setTemperament("Up"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread analysis([&] {
        while (!stop.load()) {
            const float v = u.applyTemperament(61.2f, 0);
            // 61.2 rounds to 61, and the two offsets give 61.25 or 60.75. Both are exact in
            // binary, so comparing floats with != is right here.
            if (v != 61.25f && v != 60.75f) bad.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i)
        u.setTemperament(i % 2 ? "Up" : "Down");
    // The flag has to be set before the join, as the thread's loop has no other way to end. bad is
    // read after the join, when no more counts can come.
    stop = true;
    analysis.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(TemperamentTest, UserListEditing) {
    QuilUtility u;
    for (const char* n : {"A", "B", "C", "D"})
        u.addUserTemperament(n, n, {0.1f, 0.2f});
    // Two intervals were given; the missing ones are filled with 0.
    EXPECT_EQ(u.getUserTemperament("B")->intervals[1], 0.2f);
    EXPECT_EQ(u.getUserTemperament("B")->intervals[2], 0.0f);
    // An empty interval list is accepted as well, and the entry keeps its place between A and C.
    u.addUserTemperament("B", "b2", {});  // replaces in place
    EXPECT_EQ(u.getUserTemperaments(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(u.getUserTemperament("B")->shortname, "b2");
    EXPECT_TRUE(u.removeUserTemperament("C"));
    EXPECT_FALSE(u.removeUserTemperament("C"));
    // With C gone the list is A, B, D. The indexes mean positions before the call: 0 is A and 2 is
    // D, even though removing A moves D to 1. 7 and -1 are out of range and ignored, and the
    // second 2 must not remove anything further.
    u.removeUserTemperaments({0, 7, 2, -1, 2});
    EXPECT_EQ(u.getUserTemperaments(), (std::vector<std::string>{"B"}));
}

// Gives each test a directory of its own to write to.
class TemperamentFileTest : public ::testing::Test {
protected:
    // Binary mode stores the bytes as given, without newline translation. The temporary stream
    // closes at the end of the statement, so the file is complete when the caller loads it.
    void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    ov::test::TempDir m_dir;
};

TEST_F(TemperamentFileTest, ExportLoadAndStoreRoundTrip) {
    QuilUtility u;
    u.addUserTemperament("Mine", "Min", {0, -0.1f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f});
    u.addUserTemperament("Other", "Oth", std::vector<float>(12, -0.03f));
    const auto exported = m_dir / "export.ovtemp";
    // Index 1 is "Other"; 5 is out of range and skipped, so the file holds a single temperament.
    ASSERT_TRUE(u.exportUserTemperaments({1, 5}, exported));

    // Appending brings "Other" in a second time, renamed.
    ASSERT_TRUE(u.loadUserTemperaments(exported, true));
    EXPECT_EQ(u.getUserTemperaments(), (std::vector<std::string>{"Mine", "Other", "Other (2)"}));
    // "Other" and "Other (2)" are both taken by now, so the number has to move on to 3.
    ASSERT_TRUE(u.loadUserTemperaments(exported, true));
    EXPECT_EQ(u.getUserTemperaments().back(), "Other (3)");
    // Exact equality: a value such as -0.03f must survive being written as text and read back
    // without losing a bit.
    EXPECT_EQ(u.getUserTemperament("Other (3)")->intervals, u.getUserTemperament("Other")->intervals);

    const auto plist = m_dir / ".temperaments.plist";
    ASSERT_TRUE(u.storeUserTemperaments(plist));
    QuilUtility v;
    ASSERT_TRUE(v.loadUserTemperaments(plist, false));
    EXPECT_EQ(v.userTemperaments(), u.userTemperaments());

    // Without append the file replaces the list.
    ASSERT_TRUE(v.loadUserTemperaments(exported, false));
    EXPECT_EQ(v.getUserTemperaments(), (std::vector<std::string>{"Other"}));

    // Nothing valid to export: refused, no file.
    EXPECT_FALSE(u.exportUserTemperaments({-1, 9}, m_dir / "none.ovtemp"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.ovtemp"));
}

TEST_F(TemperamentFileTest, NumbersDoNotFollowTheLocale) {
    // Copied into a string because a later setlocale may overwrite the text the returned pointer
    // refers to.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // A setlocale that fails changes nothing, so skipping here leaves no locale to restore.
    if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no locale with a decimal comma";
    QuilUtility u;
    u.addUserTemperament("Comma", "C", std::vector<float>(12, 0.25f));
    // The results are only collected while the German locale is active. An ASSERT at this point
    // could return early and leave the decimal comma, with 0.25 printed as 0,25, in force for the
    // tests that follow.
    const bool stored = u.storeUserTemperaments(m_dir / "t.plist");
    const bool exported = u.exportUserTemperaments({0}, m_dir / "t.ovtemp");
    QuilUtility fromPlist, fromJson;
    const bool loadedPlist = fromPlist.loadUserTemperaments(m_dir / "t.plist", false);
    const bool loadedJson = fromJson.loadUserTemperaments(m_dir / "t.ovtemp", false);
    std::setlocale(LC_ALL, old.c_str());
    ASSERT_TRUE(stored && exported && loadedPlist && loadedJson);
    EXPECT_EQ(fromPlist.userTemperaments(), u.userTemperaments());
    EXPECT_EQ(fromJson.userTemperaments(), u.userTemperaments());
}

TEST_F(TemperamentFileTest, JsonFromElsewhereIsRead) {
    write(m_dir / "a.ovtemp", R"({"temperaments": [{"name": "Ext", "intervals": [0,1,0,0,0,0,0,0,0,0,0,-0.5]}]})");
    QuilUtility u;
    ASSERT_TRUE(u.loadUserTemperaments(m_dir / "a.ovtemp", false));
    const PitchTemperament* t = u.getUserTemperament("Ext");
    ASSERT_NE(t, nullptr);
    // This name has just three characters and is taken whole.
    EXPECT_EQ(t->shortname, "Ext");  // missing short name: the first four characters
    EXPECT_EQ(t->intervals[1], 1.0f);
    EXPECT_EQ(t->intervals[11], -0.5f);
    EXPECT_EQ(t->anchor, -1);
}

TEST_F(TemperamentFileTest, MalformedFilesAreRefusedAndChangeNothing) {
    // A valid interval list, so that in the entries that use it the name alone is at fault.
    const std::string twelve = "[0,0,0,0,0,0,0,0,0,0,0,0]";
    // Opens the document as far as the first entry; the cases append the entry's keys and the
    // closing tags.
    const std::string plistHead =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>temperaments</key><array><dict>)";
    // 1e300 is a proper JSON number but far beyond the range of a float, about 3.4e38. In "one bad
    // of two" the first entry is valid and must still not be taken in: a file is accepted whole or
    // not at all. The last case gives its length, 8 + 3 = 11 bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not json", "{\"temperaments\": [ {\"name\": \"x\", "},
        {"no list", R"({"other": []})"},
        {"list is no array", R"({"temperaments": {}})"},
        {"entry no object", R"({"temperaments": [3]})"},
        {"no name", R"({"temperaments": [{"intervals": )" + twelve + "}]}"},
        {"empty name", R"({"temperaments": [{"name": "", "intervals": )" + twelve + "}]}"},
        {"name not text", R"({"temperaments": [{"name": 5, "intervals": )" + twelve + "}]}"},
        {"eleven intervals", R"({"temperaments": [{"name": "x", "intervals": [0,0,0,0,0,0,0,0,0,0,0]}]})"},
        {"interval text", R"({"temperaments": [{"name": "x", "intervals": [0,0,"a",0,0,0,0,0,0,0,0,0]}]})"},
        {"interval huge", R"({"temperaments": [{"name": "x", "intervals": [0,0,1e300,0,0,0,0,0,0,0,0,0]}]})"},
        {"one bad of two",
         R"({"temperaments": [{"name": "ok", "intervals": )" + twelve + R"(}, {"name": "bad", "intervals": []}]})"},
        {"plist garbage", "<?xml version=\"1.0\"?><plist><dict><key>temperaments</key><array>"},
        {"plist no intervals", plistHead + "<key>name</key><string>x</string></dict></array></dict></plist>"},
        {"plist interval text", plistHead + "<key>name</key><string>x</string><key>intervals</key><array>" +
                                    "<string>1</string></array></dict></array></dict></plist>"},
        {"binary junk", std::string("bplist00\x01\x02\x03", 11)},
    };
    QuilUtility u;
    u.addUserTemperament("Keep", "K", std::vector<float>(12, 0.1f));
    const auto before = u.userTemperaments();
    for (const auto& [what, text] : cases) {
        const auto path = m_dir / "bad.ovtemp";
        write(path, text);
        // Without append a successful load replaces the list, so this also shows that the old list
        // isn't cleared before the file has proved valid.
        for (bool append : {false, true}) {
            // Declared inside the loop, so a message from an earlier call can't satisfy the check.
            std::string error;
            EXPECT_FALSE(u.loadUserTemperaments(path, append, &error)) << what;
            EXPECT_FALSE(error.empty()) << what;
            EXPECT_EQ(u.userTemperaments(), before) << what;
        }
    }
    EXPECT_FALSE(u.loadUserTemperaments(m_dir / "missing.ovtemp", true));
    EXPECT_EQ(u.userTemperaments(), before);
}

}  // namespace
}  // namespace QuilAudio
