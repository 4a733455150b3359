/*
 * Looks built-in string tunings up by group and name and checks their notes, categories, segments
 * and string sizes. find turns two names into a catalogue entry by walking the group and item
 * indexes, and notesOf flattens an entry so that it can be compared with a literal list. The
 * catalogue is reached without an object, so the tests share no state of their own and need no
 * order.
 */
#include <gtest/gtest.h>

#include "quilaudio/theory/QuilUtility.h"

namespace QuilAudio {
namespace {

// Returns the first entry that matches both names, or nullptr. The item's name is read without a
// null check, which relies on an entry existing for each index below the group's count.
const StringTuning* find(const std::string& group, const std::string& name) {
    const auto groups = QuilUtility::getStringTuningGroups();
    for (int g = 0; g < int(groups.size()); ++g) {
        if (groups[size_t(g)] != group) continue;
        for (int i = 0; i < QuilUtility::getNumItemsInStringTuningGroup(g); ++i) {
            const StringTuning* t = QuilUtility::getStringTuningByGroup(g, i);
            if (t->name == name) return t;
        }
    }
    return nullptr;
}

std::vector<float> notesOf(const StringTuning& t) {
    std::vector<float> out;
    for (int i = 0; i < t.getNumNotes(); ++i)
        out.push_back(t.getNote(i));
    return out;
}

TEST(StringTuningTest, UsualTuningsHaveTheirNotes) {
    // MIDI numbers worked out by hand from the string names (C4 = 60).
    const std::tuple<const char*, const char*, std::vector<float>> cases[] = {
        {"Violin", "Violin", {55, 62, 69, 76}},
        {"Viola", "Viola", {48, 55, 62, 69}},
        {"Cello", "Cello", {36, 43, 50, 57}},
        {"Double Bass", "Double Bass", {28, 33, 38, 43}},
        {"Guitar", "Standard", {40, 45, 50, 55, 59, 64}},
        {"Guitar", "Drop D", {38, 45, 50, 55, 59, 64}},
        {"Guitar", "DADGAD", {38, 45, 50, 55, 57, 62}},
        {"Guitar", "Open G", {38, 43, 50, 55, 59, 62}},
        {"Bass", "Standard", {28, 33, 38, 43}},
        {"5-String Bass", "5-String Standard", {23, 28, 33, 38, 43}},
        {"Ukulele", "Standard (High G)", {67, 60, 64, 69}},
        {"Ukulele", "Baritone (D G B E)", {50, 55, 59, 64}},
        {"5-String Banjo", "Open G", {67, 50, 55, 59, 62}},
        {"Mandolin", "Standard", {55, 62, 69, 76}},
    };
    for (const auto& [group, name, notes] : cases) {
        const StringTuning* t = find(group, name);
        ASSERT_NE(t, nullptr) << group << " / " << name;
        // The order is that of the strings, not of pitch: the high G ukulele starts with 67, above
        // the 60 beside it. Whole numbers of this size are exact as floats, so plain equality is
        // enough.
        EXPECT_EQ(notesOf(*t), notes) << name;
    }
}

TEST(StringTuningTest, CatalogueShape) {
    const auto groups = QuilUtility::getStringTuningGroups();
    const auto cats = QuilUtility::getStringTuningCategories();
    // cats is read below with positions found in groups, so a difference in length has to end the
    // test here.
    ASSERT_EQ(groups.size(), cats.size());
    for (const char* orchestral : {"Violin", "Viola", "Cello", "Double Bass"}) {
        const auto it = std::find(groups.begin(), groups.end(), orchestral);
        ASSERT_NE(it, groups.end()) << orchestral;
        EXPECT_EQ(cats[size_t(it - groups.begin())], "Orchestral");
        EXPECT_EQ(find(orchestral, orchestral)->category, "Orchestral");
    }
    EXPECT_EQ(find("Guitar", "Standard")->category, "Guitar");
    for (int g = 0; g < int(groups.size()); ++g) {
        const int n = QuilUtility::getNumItemsInStringTuningGroup(g);
        EXPECT_GE(n, 1) << groups[size_t(g)];
        for (int i = 0; i < n; ++i) {
            const StringTuning* t = QuilUtility::getStringTuningByGroup(g, i);
            int inSegments = 0;
            for (int s = 0; s < t->getNumSegments(); ++s)
                inSegments += t->getSegmentSize(s);
            // A tuning may have no segments at all, as the standard guitar does; otherwise the
            // segment sizes must add up to the note count.
            if (t->getNumSegments() > 0) {
                EXPECT_EQ(inSegments, t->getNumNotes()) << t->name;
            }
        }
    }

    EXPECT_EQ(QuilUtility::getNumItemsInStringTuningGroup(-1), 0);
    // The size is one past the last group index, so this pins the upper bound as -1 pins the
    // lower.
    EXPECT_EQ(QuilUtility::getNumItemsInStringTuningGroup(int(groups.size())), 0);
    EXPECT_EQ(QuilUtility::getStringTuningByGroup(0, -1), nullptr);
    EXPECT_EQ(QuilUtility::getStringTuningByGroup(0, 1000), nullptr);
    EXPECT_EQ(QuilUtility::getStringTuningByGroup(int(groups.size()), 0), nullptr);
}

TEST(StringTuningTest, SegmentsAndGauges) {
    const StringTuning* twelve = find("12-String Guitar", "12-String Standard");
    ASSERT_NE(twelve, nullptr);
    ASSERT_EQ(twelve->getNumSegments(), 2);
    // Segment 1 holds items 6 to 11. Index 2 is already past the last segment and gives size 0,
    // and a name asked for out of range is empty.
    EXPECT_EQ(twelve->getItemStartForSegment(1), 6);
    EXPECT_EQ(twelve->getSegmentSize(1), 6);
    EXPECT_EQ(twelve->getSegmentSize(2), 0);
    EXPECT_EQ(twelve->getSegmentName(0), "Courses 1-3");
    EXPECT_EQ(twelve->getSegmentName(5), "");

    const StringTuning* guitar = find("Guitar", "Standard");
    EXPECT_EQ(guitar->getNumSegments(), 0);
    EXPECT_EQ(guitar->getStringSize(0), kGaugeWoundLow);
    EXPECT_EQ(guitar->getStringSize(5), kGaugePlain);
    // Six strings end at index 5, so 17 gets a fixed fallback size.
    EXPECT_EQ(guitar->getStringSize(17), 3);  // unknown
    EXPECT_EQ(find("Cello", "Cello")->getStringSize(0), kGaugeCello);
    EXPECT_EQ(find("Double Bass", "Double Bass")->getStringSize(0), kGaugeDoubleBassLow);
    EXPECT_EQ(find("Bass", "Standard")->getStringSize(0), kGaugeBassRoundLow);
}

}  // namespace
}  // namespace QuilAudio
