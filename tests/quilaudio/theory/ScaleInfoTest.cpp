/*
 * Checks a scale as a list of cents that starts at 0 and ends with its period, from snapping notes
 * to storing it as text. Invalid lists must be refused without touching the scale, whether they
 * come through the setters or from XML attributes. The text and XML tests write a scale, read it
 * back and compare the two.
 */
#include <gtest/gtest.h>

#include "base/XmlDocument.h"
#include "quilaudio/theory/ScaleInfo.h"

namespace QuilAudio {
namespace {

ScaleInfo major() { return ScaleInfo::fromSemitones("Major", {0, 2, 4, 5, 7, 9, 11}); }

TEST(ScaleInfoTest, NearestScaleNoteSnapsUpOnTiesAndBelowTheRoot) {
    struct Case {
        float root, note, expected;
    };
    // Scale notes repeat in both directions from the root: with root 2, note 1 is the seventh
    // degree an octave down, 2 + 11 - 12. Note 61 lies midway between 60 and 62 and goes up. A
    // fractional root shifts the whole grid, so root 0.5 offers 60.5 and 62.5.
    const Case cases[] = {
        {0, 61, 62}, {0, 66, 67},  {0, 60, 60}, {2, 1, 1},      {0, 59.4f, 59},    {0, 71.6f, 72},
        {0, -1, -1}, {0, 0.4f, 0}, {2, 3, 4},   {2, 63.1f, 64}, {0.5f, 61, 60.5f},
    };
    const ScaleInfo s = major();
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(s.nearestScaleNote(c.root, c.note), c.expected) << "root " << c.root << " note " << c.note;
    }
}

TEST(ScaleInfoTest, NearestScaleNoteWithoutAPeriodReturnsTheNote) {
    // Folding a note into the scale needs a period above 0; an empty list has none.
    ScaleInfo empty;
    EXPECT_FLOAT_EQ(empty.nearestScaleNote(0, 61.3f), 61.3f);
    ScaleInfo onlyRoot;
    onlyRoot.m_ascending = {0.0f};  // a period of 0
    EXPECT_FLOAT_EQ(onlyRoot.nearestScaleNote(0, 61.3f), 61.3f);
    ScaleInfo negative;
    negative.m_ascending = {0.0f, -100.0f};
    EXPECT_FLOAT_EQ(negative.nearestScaleNote(0, 61.3f), 61.3f);
}

TEST(ScaleInfoTest, DescendingIsDerivedUnlessGiven) {
    ScaleInfo s = ScaleInfo::fromSemitones("Minor", {0, 2, 3, 5, 7, 8, 10});
    // Descending values are distances down from the top, the ascending list mirrored: 1200 - 800 =
    // 400 and 1200 - 300 = 900.
    EXPECT_EQ(s.m_descending, (std::vector<float>{0, 200, 400, 500, 700, 900, 1000, 1200}));
    EXPECT_FALSE(s.m_ownDescending);
    const ScaleInfo before = s;
    EXPECT_FALSE(s.setDescending({0, 100, 1200}));                            // wrong length
    EXPECT_FALSE(s.setDescending({0, 200, 400, 500, 700, 900, 1000, 1100}));  // does not end at the period
    EXPECT_EQ(s, before);
    EXPECT_TRUE(s.setDescending({0, 200, 300, 500, 700, 900, 1000, 1200}));
    EXPECT_TRUE(s.m_ownDescending);
    EXPECT_FALSE(s.setAscending({0, 300, 200, 1200}));
    EXPECT_FALSE(s.setAscending({100, 300, 1200}));
    // The two refused ascending lists must leave the separate descending list in force.
    EXPECT_TRUE(s.m_ownDescending);
}

TEST(ScaleInfoTest, CentsTextRoundTripsInTheCLocale) {
    const std::vector<float> cents{0, 111.7313f, 386.3137f, 1200};
    EXPECT_EQ(centsListText(cents), "0 111.7313 386.3137 1200");
    const auto back = parseCentsList("0, 111.7313\t386.3137\n1200");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, cents);
    // One bad token refuses the whole list, even if it starts with a digit or is a number name
    // that C parsers accept.
    EXPECT_FALSE(parseCentsList("0 1x0 1200"));
    EXPECT_FALSE(parseCentsList("0 nan 1200"));
    EXPECT_FALSE(parseCentsList("0 inf"));
}

TEST(ScaleInfoTest, XmlAttributesRoundTripAndBadOnesChangeNothing) {
    ScaleInfo melodic = ScaleInfo::fromSemitones("Melodic Minor", {0, 2, 3, 5, 7, 9, 11});
    ASSERT_TRUE(melodic.setDescending({0, 200, 400, 500, 700, 900, 1000, 1200}));
    ov::XmlNode node("Scale");
    writeScaleAttributes(melodic, node);
    ScaleInfo back;
    ASSERT_TRUE(readScaleAttributes(node, back));
    EXPECT_EQ(back, melodic);

    const std::pair<const char*, const char*> bad[] = {
        {"name", ""},
        {"ascending", "0 300 200 1200"},
        {"ascending", "100 200 1200"},
        {"ascending", "0 1x 1200"},
        {"descending", "0 100 1200"},
    };
    for (auto [attribute, value] : bad) {
        // Each case spoils one attribute of a valid node, so the refusal can only come from that
        // attribute.
        ov::XmlNode broken = node;
        broken.setString(attribute, value);
        ScaleInfo target = major();
        std::string error;
        EXPECT_FALSE(readScaleAttributes(broken, target, &error)) << attribute << "=" << value;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target, major());
    }
}

}  // namespace
}  // namespace QuilAudio
