/*
 * Checks the scale library from the files on disk to lookups by name and index. A ScaleManager
 * takes a factory folder, a user folder and a favourites file, and load fills it from them.
 * Changes are checked by building a further manager on the same paths, which shows that they
 * reached the disk. The order of steps in the user scale test matters, since later managers read
 * what earlier ones saved or removed. Other tests cover the Scala text format and the XML document
 * on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "quilaudio/theory/ScaleManager.h"
#include "support/TempDir.h"

namespace QuilAudio {
namespace {

std::filesystem::path factoryFolder() {
    const char* build = std::getenv("OV_BUILD_DIR");
    return std::filesystem::path(build ? build : "build") / "share" / "orvalta" / "scales";
}

// Turns semitones into cents, with the closing 12 written out by the caller;
// ScaleInfo::fromSemitones adds the octave itself.
std::vector<float> semis(std::initializer_list<int> steps) {
    std::vector<float> out;
    for (int s : steps)
        out.push_back(float(s * 100));
    return out;
}

// Binary mode keeps the line ends as given, and the temporary stream closes before the next
// statement loads the file.
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(ScaleLibraryTest, FactoryScalesAreSoundAndWhereExpected) {
    ScaleManager m({factoryFolder(), {}, {}});
    ASSERT_TRUE(m.load()) << factoryFolder();
    EXPECT_TRUE(m.problems().empty()) << ::testing::PrintToString(m.problems());
    EXPECT_GT(m.size(), 80);
    // The first place matters because failed lookups fall back to index 0.
    EXPECT_EQ(m.scaleAt(0).m_name, "Major");

    // Every scale repeats at the octave; names are unique; chords have 3 to 5 entries.
    std::set<std::string> names;
    for (const ScaleInfo& s : m.scales()) {
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(s.m_name).second) << s.m_name;
        EXPECT_EQ(s.period(), 1200.0f) << s.m_name;
        EXPECT_EQ(s.m_descending.size(), s.m_ascending.size()) << s.m_name;
        if (s.m_category == "Chords") {
            EXPECT_TRUE(s.isChord()) << s.m_name;
        }
    }

    // Checked against their textbook definitions.
    const std::pair<const char*, std::vector<float>> known[] = {
        {"Major", semis({0, 2, 4, 5, 7, 9, 11, 12})},
        {"Dorian", semis({0, 2, 3, 5, 7, 9, 10, 12})},
        {"Locrian", semis({0, 1, 3, 5, 6, 8, 10, 12})},
        {"Minor Pentatonic", semis({0, 3, 5, 7, 10, 12})},
        {"Blues", semis({0, 3, 5, 6, 7, 10, 12})},
        {"Whole Tone", semis({0, 2, 4, 6, 8, 10, 12})},
        {"Altered", semis({0, 1, 3, 4, 6, 8, 10, 12})},
        {"Hirajoshi", semis({0, 2, 3, 7, 8, 12})},
        {"Hungarian Minor", semis({0, 2, 3, 6, 7, 8, 11, 12})},
        {"Major Triad", semis({0, 4, 7, 12})},
        {"Dominant 7th", semis({0, 4, 7, 10, 12})},
    };
    for (const auto& [name, cents] : known) {
        const int i = m.indexForName(name);
        // A missed name also gives an index, 0, so the name is compared to tell a real hit from
        // the fallback.
        EXPECT_EQ(m.scaleAt(i).m_name, name);
        EXPECT_EQ(m.scaleAt(i).m_ascending, cents) << name;
    }
    const ScaleInfo melodic = m.scaleForName("Melodic Minor");
    EXPECT_TRUE(melodic.m_ownDescending);
    // Natural minor coming down from the octave: B-flat, A-flat, G, F, E-flat, D, C.
    EXPECT_EQ(melodic.m_descending, semis({0, 2, 4, 5, 7, 9, 10, 12}));
    const ScaleInfo just = m.scaleForName("Just Major");
    // Entry 0 is the root, so entry 2 is the third: the ratio 5/4, about 386.3 cents instead of
    // the 400 of equal temperament.
    EXPECT_NEAR(just.m_ascending[2], 1200 * std::log2(1.25), 1e-3);

    const auto& cats = m.categoryIndex();
    ASSERT_FALSE(cats.empty());
    // Scales without a category are filed under the empty string, which sorts before the other
    // keys.
    EXPECT_EQ(cats.begin()->first, "");
    for (const char* c : {"Blues", "Chords", "Jazz", "Modes", "Pentatonic", "World"})
        EXPECT_TRUE(cats.count(c)) << c;
}

TEST(ScaleLibraryTest, EmptyOrMissedLookupsStillGiveAScale) {
    ScaleManager empty;
    // load reports failure when it finds no scales, yet the lookups below still return the default
    // scale.
    EXPECT_FALSE(empty.load());
    EXPECT_EQ(empty.scaleAt(0), ScaleInfo::defaultScale());
    EXPECT_EQ(empty.scaleForName("Minor").m_name, "Major");
    EXPECT_EQ(empty.indexForName("Minor"), 0);

    ScaleManager m({factoryFolder(), {}, {}});
    ASSERT_TRUE(m.load());
    EXPECT_EQ(m.indexForName("No Such Scale"), 0);
    EXPECT_EQ(m.scaleAt(-1).m_name, "Major");
    // Valid indexes end at size() - 1, so this is the first one past the end.
    EXPECT_EQ(m.scaleAt(m.size()).m_name, "Major");
    EXPECT_EQ(m.scaleForName("No Such Scale").m_name, "Major");
}

TEST(ScalaTest, ReadsCentsRatiosAndComments) {
    // Covers comment lines, a CRLF ending, leading spaces and words after a pitch. A pitch with a
    // decimal point is in cents; one without is a ratio, so the last line, 2, means 2/1 or 1200
    // cents.
    const std::string text =
        "! meantone.scl\n!\nQuarter-comma meantone, 5 notes\r\n 5\n!\n 193.157\n5/4 pure third\n 503.422\n"
        "3/2\n2\n";
    ScaleInfo s;
    ASSERT_TRUE(ScaleManager::parseScala(text, "meantone", s));
    EXPECT_EQ(s.m_name, "meantone");
    EXPECT_EQ(s.m_description, "Quarter-comma meantone, 5 notes");
    // The file lists five pitches and leaves out the root; the parser puts 0 in front, which makes
    // six.
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s.m_ascending[0], 0.0f);
    // 1200 * log2(5/4) is 386.3137, and 3/2 gives 701.955 in the same way.
    EXPECT_NEAR(s.m_ascending[2], 386.3137, 1e-3);
    EXPECT_NEAR(s.m_ascending[4], 701.955, 1e-3);
    EXPECT_NEAR(s.period(), 1200.0, 1e-3);

    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"no count", "desc\n"},
        {"count not a number", "desc\nfive\n100.0\n"},
        {"too few pitches", "desc\n3\n100.0\n200.0\n"},
        {"not rising", "desc\n2\n700.0\n500.0\n"},
        {"not above the root", "desc\n1\n0.0\n"},
        {"bad ratio", "desc\n1\n3/0\n"},
        {"negative ratio", "desc\n1\n-3/2\n"},
        {"garbage", "desc\n1\n1x5\n"},
        {"absurd count", "desc\n99999999\n"},
    };
    for (const auto& [what, t] : bad) {
        // Starts from a known scale so that a partial write by a failed parse would show.
        ScaleInfo out = ScaleInfo::defaultScale();
        std::string error;
        EXPECT_FALSE(ScaleManager::parseScala(t, "x", out, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_EQ(out, ScaleInfo::defaultScale()) << what;
    }
}

TEST(ScaleLibraryTest, UserScalesFilesAndFavourites) {
    ov::test::TempDir dir;
    const auto user = dir / "Scales";
    std::filesystem::create_directories(user);
    // The file gives only a description, so the scale takes its name, "a", from the file name.
    write(user / "a.scl", "Seven equal\n7\n171.4286\n342.8571\n514.2857\n685.7143\n857.1429\n1028.5714\n2/1\n");
    write(user / "broken.scl", "desc\n3\n100.0\n");
    // "Bad" does not rise and is dropped on its own; the scales on either side of it still load.
    write(user / "mine.sxml",
          R"(<Scales><Scale name="Mine" ascending="0 300 700 1200"/><Scale name="Bad" ascending="0 700 300 1200"/>)"
          R"(<Scale name="Tagged" category="Exotic" ascending="0 100 1200" descending="0 1100 1200"/></Scales>)");
    write(user / "junk.sxml", "<Scales><Scale");
    write(user / "notes.txt", "not a scale");

    const auto favorites = dir / "favoriteScales.sxml";
    ScaleManager m({factoryFolder(), user, favorites});
    ASSERT_TRUE(m.load());
    // notes.txt adds no problem, as its extension is not one the manager reads.
    EXPECT_EQ(m.problems().size(), 3u) << ::testing::PrintToString(m.problems());  // broken.scl, Bad, junk.sxml

    const ScaleInfo seven = m.scaleForName("a");
    EXPECT_TRUE(seven.m_isUser);
    EXPECT_EQ(seven.m_category, "User");
    // The list has eight entries, but the closing 1200 repeats the root and is not counted as a
    // degree.
    EXPECT_EQ(seven.numDegrees(), 7);
    EXPECT_EQ(m.scaleForName("Tagged").m_category, "Exotic");
    EXPECT_EQ(m.scaleForName("Tagged").m_descending, (std::vector<float>{0, 1100, 1200}));
    EXPECT_EQ(m.indexForName("Bad"), 0);
    const auto& cats = m.categoryIndex();
    // These are "a" and "Mine", which name no category of their own; "Tagged" keeps Exotic.
    EXPECT_EQ(cats.at("User").size(), 2u);

    // A saved scale lands in the folder under a name that stays inside it, and comes back on the next load.
    ScaleInfo odd = ScaleInfo::fromSemitones("../Up/And Out", {0, 3, 6});
    ASSERT_TRUE(m.saveUserScale(odd));
    // The slashes and dots in the name would lead out of the user folder if used as a path, so
    // nothing new may appear beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(e.path() == user || e.path() == favorites) << e.path();
    }
    ScaleInfo bad = ScaleInfo::fromSemitones("Bad One", {0});
    // Written straight into the field, past the check in setAscending, so that saveUserScale has
    // to refuse the list itself.
    bad.m_ascending = {0, 500, 400, 1200};
    std::string error;
    EXPECT_FALSE(m.saveUserScale(bad, &error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(m.setFavorite("Dorian", true));
    ASSERT_TRUE(m.setFavorite("Mine", true));
    // Taking the mark away must reach the file too, or the next manager would still see "Mine" as
    // a favourite.
    ASSERT_TRUE(m.setFavorite("Mine", false));

    ScaleManager again({factoryFolder(), user, favorites});
    ASSERT_TRUE(again.load());
    // The full name survives although it cannot serve as the file name; the closing 12 is the
    // octave added by fromSemitones.
    EXPECT_EQ(again.scaleForName("../Up/And Out").m_ascending, semis({0, 3, 6, 12}));
    EXPECT_TRUE(again.isFavorite("Dorian"));
    EXPECT_FALSE(again.isFavorite("Mine"));

    EXPECT_TRUE(again.removeUserScale("../Up/And Out"));
    EXPECT_FALSE(again.removeUserScale("Dorian"));  // the application's own scales stay
    ScaleManager third({factoryFolder(), user, favorites});
    third.load();
    // Index 0 is the answer for an unknown name, so the removed scale did not come back from disk.
    EXPECT_EQ(third.indexForName("../Up/And Out"), 0);

    // Scales that share a file keep each other: replacing or removing one rewrites the file with the rest.
    ScaleInfo tagged = third.scaleForName("Tagged");
    ASSERT_TRUE(tagged.setAscending({0, 150, 1200}));
    ASSERT_TRUE(third.saveUserScale(tagged));
    // The changed scale goes back into mine.sxml, where it was loaded from. A second file would
    // leave two scales with one name.
    EXPECT_FALSE(std::filesystem::exists(user / "Tagged.sxml"));
    EXPECT_TRUE(third.removeUserScale("Mine"));
    EXPECT_TRUE(third.removeUserScale("a"));
    // The scale was alone in this file, so the file goes with it, while mine.sxml stays because
    // "Tagged" still lives there.
    EXPECT_FALSE(std::filesystem::exists(user / "a.scl"));
    ScaleManager fifth({factoryFolder(), user, {}});
    fifth.load();
    EXPECT_EQ(fifth.indexForName("Mine"), 0);
    EXPECT_EQ(fifth.indexForName("a"), 0);
    // The new middle pitch of 150 shows that the save replaced the old entry, and that removing
    // "Mine" afterwards kept it.
    EXPECT_EQ(fifth.scaleForName("Tagged").m_ascending, (std::vector<float>{0, 150, 1200}));
    EXPECT_EQ(fifth.scaleForName("Tagged").m_category, "Exotic");
    EXPECT_TRUE(third.removeUserScale("Tagged"));
    // "Tagged" was the last scale left in the file, so removing it deletes the file.
    EXPECT_FALSE(std::filesystem::exists(user / "mine.sxml"));

    // A broken favourites file costs the favourites, not the scales.
    write(favorites, "<Scales><Favorite");
    ScaleManager fourth({factoryFolder(), user, favorites});
    ASSERT_TRUE(fourth.load());
    EXPECT_TRUE(fourth.favorites().empty());
    EXPECT_GT(fourth.size(), 80);
}

TEST(ScaleLibraryTest, DocumentRoundTrip) {
    // The name and description hold characters that XML reserves, so they come back intact only if
    // they are escaped.
    ScaleInfo a = ScaleInfo::fromSemitones("A & <B>", {0, 2, 3}, "Cat");
    a.m_description = "quotes \" and ' here";
    ASSERT_TRUE(a.setDescending({0, 900, 1000, 1200}));
    ScaleInfo b;
    b.m_name = "Just";
    ASSERT_TRUE(b.setAscending({0, 386.3137f, 701.955f, 1200}));
    std::vector<ScaleInfo> back;
    std::vector<std::string> problems;
    ASSERT_TRUE(ScaleManager::parseScales(ScaleManager::scalesDocument({a, b}), back, problems));
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1].m_name, "Just");
    // Cents pass through decimal text on the way, so they are compared within a tolerance instead
    // of exactly.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(back[1].m_ascending[i], b.m_ascending[i], 1e-3);
}

}  // namespace
}  // namespace QuilAudio
