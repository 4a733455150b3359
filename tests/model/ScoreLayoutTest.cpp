// Golden values of the engraving, worked out by hand from the spacing rules (3.5 × √quarters a spring, the header
// and barline widths of the font's boxes) and from the page rules, not taken from the code's output.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "model/ScoreCases.h"
#include "model/ScoreConversion.h"
#include "model/ScoreEngraving.h"
#include "model/ScoreLayout.h"

namespace ov::score {
namespace {

Score scoreOf(std::initializer_list<testing::NoteAt> notes, int rootKey = 0, int clef = 1, int repeats = 1) {
    MusicXMLConversionOptions o;
    o.clefType = clef;
    o.repeats = repeats;
    o.title = "Test";
    return MusicXMLConversion::convertToScore(testing::sourceOf(notes, rootKey), o);
}

/// Bars of four quarter notes on C5.
Score quarterBars(int bars) {
    ScoreSource s;
    s.sequence.pos_mode = 1;
    for (int i = 0; i < 4 * bars; ++i)
        s.sequence.events.emplace(QuilAudio::DroneNotePos{0, double(i)}, QuilAudio::DroneNote{72.0f, 1.0});
    MusicXMLConversionOptions o;
    o.clefType = 1;
    o.title = "Quarters";
    return MusicXMLConversion::convertToScore(s, o);
}

int countGlyphs(const EngravedSystem& sys, Glyph g) {
    int n = 0;
    for (const auto& it : sys.items)
        n += it.kind == EngravedItem::Kind::Glyph && it.glyph == g;
    return n;
}

std::vector<const EngravedItem*> stems(const EngravedSystem& sys) {
    std::vector<const EngravedItem*> out;
    for (const auto& it : sys.items)
        if (it.kind == EngravedItem::Kind::Line && it.thickness == engraving::kStem) out.push_back(&it);
    return out;
}

TEST(ScoreLayout, StaffPositionsInTheFourClefs) {
    EXPECT_EQ(staffPosition({0, 0, 4}, ClefKind::Treble), -2);
    EXPECT_EQ(staffPosition({0, 0, 4}, ClefKind::Alto), 4);
    EXPECT_EQ(staffPosition({0, 0, 4}, ClefKind::Tenor), 6);
    EXPECT_EQ(staffPosition({4, 0, 2}, ClefKind::Bass), 0);
    EXPECT_EQ(staffPosition({5, 0, 5}, ClefKind::Treble), 10);
    EXPECT_EQ(staffPosition({0, 0, 6}, ClefKind::Treble), 12);
}

TEST(ScoreLayout, SpringsGrowWithTheSquareRootOfTheDuration) {
    EXPECT_NEAR(idealSpring(96), 7.0, 1e-9);
    EXPECT_NEAR(idealSpring(24), 3.5, 1e-9);
    EXPECT_NEAR(idealSpring(48) / idealSpring(24), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(idealSpring(8), 2.021, 1e-3);
    EXPECT_NEAR(idealSpring(12) * 8, 19.80, 1e-2);
}

TEST(ScoreLayout, HeadersMeasuresAndLineBreaksAtTheDefaults) {
    EXPECT_NEAR(headerWidth(ClefKind::Treble, 0, true), 7.430, 1e-3);
    EXPECT_NEAR(headerWidth(ClefKind::Treble, 0, false), 4.822, 1e-3);
    const auto widths = measureWidths(quarterBars(2));  // the first bar ends in a plain bar line
    EXPECT_NEAR(widths[0].firstInLine, 14.16, 1e-9);
    EXPECT_NEAR(widths[0].following, 15.41, 1e-9);

    // Letter with 0.75-inch margins at 20 points: 7 inches = 100.8 spaces, six bars a line.
    const auto systems = layoutSystems(quarterBars(13), {100.8});
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_EQ(systems[0].firstMeasure, 0);
    EXPECT_EQ(systems[1].firstMeasure, 6);
    EXPECT_EQ(systems[2].firstMeasure, 12);
    EXPECT_NEAR(systems[0].width, 100.8, 1e-9);
    EXPECT_NEAR(systems[1].width, 100.8, 1e-9);
    // Justified: every quarter spring is 3.5 × (100.8 − 14.64) ÷ 84.
    const auto& mo = systems[0].moments;
    ASSERT_GE(mo.size(), 3u);
    EXPECT_NEAR(mo[1].x0 - mo[0].x0, 3.590, 1e-3);
    EXPECT_NEAR(mo[2].x0 - mo[1].x0, 3.590, 1e-3);
    // The one-bar last line keeps its natural width: 4.822 + 14.16, ending in a light-heavy bar line.
    EXPECT_NEAR(systems[2].width, 4.822 + 14.0 + 1.06, 1e-3);
}

TEST(ScoreLayout, AccidentalsFollowTheKeyAndTheBar) {
    // D major: F♯4, F4 ♮, F4, F♯4 ♯ | F4 ♮, F5 ♮ (the octave counts apart), C♯5 tied over the bar: no sign after.
    const auto sc =
        scoreOf({{0, 66, 1}, {1, 65, 1}, {2, 65, 1}, {3, 66, 1}, {4, 65, 1}, {5, 77, 1}, {6, 73, 2}, {8, 73, 4}}, 2);
    const auto systems = layoutSystems(sc, {200});
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(countGlyphs(systems[0], Glyph::Sharp), 2 + 1 + 0);  // the key's two, the F♯ of beat 4
    EXPECT_EQ(countGlyphs(systems[0], Glyph::Natural), 3);
    EXPECT_EQ(countGlyphs(systems[0], Glyph::Flat), 0);

    // With every accidental shown, each altered note gets its sign but the tied continuation.
    ScoreSource s;
    s.rootKey = 2;
    s.sequence.pos_mode = 1;
    for (int i = 0; i < 4; ++i)
        s.sequence.events.emplace(QuilAudio::DroneNotePos{0, double(i)}, QuilAudio::DroneNote{66.0f, 1.0});
    MusicXMLConversionOptions o;
    o.clefType = 1;
    o.showAllAccidentals = true;
    const auto all = layoutSystems(MusicXMLConversion::convertToScore(s, o), {200});
    EXPECT_EQ(countGlyphs(all[0], Glyph::Sharp), 2 + 4);
}

TEST(ScoreLayout, StemsPointAwayFromTheMiddleLineAndReachIt) {
    // B4 (p 4) down, A4 (p 3) up, C4 up with its tip on p 5, C6 down with its tip extended to the middle line.
    const auto sys = layoutSystems(scoreOf({{0, 71, 1}, {1, 69, 1}, {2, 60, 1}, {3, 84, 1}}), {200})[0];
    const auto st = stems(sys);
    ASSERT_EQ(st.size(), 4u);
    auto tipP = [](const EngravedItem* s) { return 8 - 2 * s->y2; };
    auto baseP = [](const EngravedItem* s) { return 8 - 2 * s->y1; };
    EXPECT_DOUBLE_EQ(baseP(st[0]), 4);
    EXPECT_DOUBLE_EQ(tipP(st[0]), -3);
    EXPECT_DOUBLE_EQ(tipP(st[1]), 10);
    EXPECT_DOUBLE_EQ(tipP(st[2]), 5);
    EXPECT_DOUBLE_EQ(baseP(st[3]), 12);
    EXPECT_DOUBLE_EQ(tipP(st[3]), 4);
}

TEST(ScoreLayout, BeamsSlopeWithTheOuterNotes) {
    auto beams = [](const EngravedSystem& sys) {
        std::vector<const EngravedItem*> out;
        for (const auto& it : sys.items)
            if (it.kind == EngravedItem::Kind::Beam) out.push_back(&it);
        return out;
    };
    // From the first stem to the last, which end on the beam's outer edge (y is down).
    auto riseOf = [](const std::vector<const EngravedItem*>& st) { return st.front()->y2 - st.back()->y2; };
    // C5–E5 eighths: stems down, the beam rises half a space.
    {
        const auto sys = layoutSystems(scoreOf({{0, 72, 0.5}, {0.5, 76, 0.5}, {1, -1, 3}}), {200})[0];
        const auto b = beams(sys);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NEAR(riseOf(stems(sys)), 0.5, 1e-9);
        for (const auto* s : stems(sys))
            EXPECT_GT(s->y2, s->y1);  // down
    }
    // E4 G4 B4 D5: stems up (E4 is farthest), the ends six steps apart: a rise of one space.
    {
        const auto sys =
            layoutSystems(scoreOf({{0, 64, 0.5}, {0.5, 67, 0.5}, {1, 71, 0.5}, {1.5, 74, 0.5}, {2, -1, 2}}), {200})[0];
        const auto b = beams(sys);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NEAR(riseOf(stems(sys)), 1.0, 1e-9);
        for (const auto* s : stems(sys))
            EXPECT_LT(s->y2, s->y1);  // up
        // Every stem is at least 3.25 spaces from its head to the beam's outer edge.
        for (const auto* s : stems(sys))
            EXPECT_GE(s->y1 - s->y2, 3.25 - 1e-9);
    }
    // Sixteenths: two beam lines; triplets: the number and no bracket.
    {
        const auto sys = layoutSystems(scoreOf({{0, 72, 0.25},
                                                {0.25, 74, 0.25},
                                                {0.5, 76, 0.25},
                                                {0.75, 77, 0.25},
                                                {1, 72, 1.0 / 3},
                                                {4.0 / 3, 74, 1.0 / 3},
                                                {5.0 / 3, 76, 1.0 / 3},
                                                {2, -1, 2}}),
                                       {200})[0];
        EXPECT_EQ(beams(sys).size(), 3u);
        EXPECT_EQ(countGlyphs(sys, Glyph(int(Glyph::Digit0) + 3)), 1);
    }
}

TEST(ScoreLayout, SystemsSpreadOverThePageAsTheRulesSay) {
    const double h = 20.0 / 288.0;
    // Three systems between 1 and 10 inches: the preferred gap of 13 spaces.
    const auto three = distributeSystems(3, 1, 10, h, 13, 13, 18);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[1], 10 - 13 * h, 1e-12);
    EXPECT_NEAR(three[2], 10 - 26 * h, 1e-12);
    EXPECT_TRUE(distributeSystems(3, 9.5, 10, h, 13, 13, 18).empty());
    // Page 1 at the defaults: 9.75 − 1.0 = 126 spaces hold 10 systems 14 spaces apart, not 11.
    const auto page1 = distributeSystems(10, 1, 9.75, h, 13, 13, 18);
    ASSERT_EQ(page1.size(), 10u);
    EXPECT_NEAR((page1[0] - page1[1]) / h, 14.0, 1e-9);
    EXPECT_TRUE(distributeSystems(11, 1, 9.75, h, 13, 13, 18).empty());
    const auto page2 = distributeSystems(10, 1, 10, h, 13, 13, 18);
    EXPECT_NEAR((page2[0] - page2[1]) / h, 14.4, 1e-9);

    // A page made exactly as tall as its systems holds them all, for every staff size, spacing and count.
    for (int staff = 10; staff <= 30; ++staff)
        for (int M = 10; M <= 25; ++M)
            for (int n = 2; n <= 30; ++n) {
                const double sp = staff / 288.0, t = sp * M;
                const auto pos = distributeSystems(n, t, 1000 - t - 0.2, sp, M, M, M);
                ASSERT_EQ(pos.size(), std::size_t(n));
                const double e = t + 1000 - pos.back();
                EXPECT_EQ(distributeSystems(n, t, e - t - 0.2, sp, M, M, M).size(), std::size_t(n))
                    << staff << " pt, " << M << " spaces, " << n << " systems";
            }
}

TEST(ScoreLayout, PagesTitlesAndFailures) {
    EXPECT_NEAR(pageSizeForCode(104).width, 8.2677, 1e-4);
    EXPECT_NEAR(pageSizeForCode(104).height, 11.6929, 1e-4);
    EXPECT_EQ(pageSizeForCode(3), (PageSize{11, 17}));
    EXPECT_EQ(pageSizeForCode(999), (PageSize{8.5, 11}));
    EXPECT_NEAR(pageSizeForCode(200).width, 1000 / 25.4, 1e-9);
    EXPECT_NEAR(pageSizeForCode(310).height, 40 / 25.4, 1e-9);

    ScoreSettings s;
    const auto score = quarterBars(150);
    const auto r = engraveForPages(score, s, "Made with Orvalta");
    ASSERT_TRUE(r.score) << r.error;
    const auto& e = *r.score;
    ASSERT_EQ(e.systems.size(), 25u);
    ASSERT_EQ(e.pages.size(), 3u);
    EXPECT_EQ(e.pages[0].systems.size(), 10u);
    EXPECT_EQ(e.pages[1].systems.size(), 10u);
    // Page 1's top system sits 0.25 inch lower than page 2's; the title on page 1 only, the credit on every page.
    EXPECT_NEAR(e.pages[0].systems[0].y - e.pages[1].systems[0].y, 0.25, 1e-9);
    EXPECT_NEAR(e.pages[1].systems[0].y, 1.0, 1e-9);
    EXPECT_NEAR(e.pages[0].systems[0].x, 0.75, 1e-9);
    EXPECT_EQ(e.pages[0].texts.size(), 2u);
    EXPECT_EQ(e.pages[2].texts.size(), 1u);
    EXPECT_EQ(e.pages[2].texts[0].grey, 128);
    EXPECT_NEAR((e.pages[2].systems[1].y - e.pages[2].systems[0].y) / e.space, 13.0, 1e-9);

    s.landscape = true;
    const auto land = engraveForPages(score, s, "");
    ASSERT_TRUE(land.score);
    EXPECT_EQ(land.score->pages[0].width, 11);
    EXPECT_NEAR(land.score->systems[0].width * land.score->space, 9.5, 1e-9);

    ScoreSettings bad;
    bad.leftMargin = bad.rightMargin = 4.25;
    EXPECT_FALSE(engraveForPages(score, bad, "").score);
    ScoreSettings tiny;
    tiny.pageSizeCode = 0;
    tiny.pageWidth = 8.5;
    tiny.pageHeight = 0.125;
    EXPECT_FALSE(engraveForPages(score, tiny, "").score);
    EXPECT_FALSE(engraveForPages(Score{}, ScoreSettings{}, "").score);
}

TEST(ScoreLayout, NothingIsCutOffOnLetterOrA4PagesEitherWayRound) {
    for (int code : {1, 104})
        for (bool landscape : {false, true}) {
            ScoreSettings s;
            s.pageSizeCode = code;
            s.landscape = landscape;
            for (const auto& c : testing::scoreCases()) {
                const auto r = engraveForPages(MusicXMLConversion::convertToScore(c.source, c.options), s, "credit");
                ASSERT_TRUE(r.score) << c.name;
                const double h = r.score->space;
                for (const auto& page : r.score->pages)
                    for (const auto& placed : page.systems) {
                        const auto& sys = r.score->systems[std::size_t(placed.system)];
                        EXPECT_LE(placed.x + sys.width * h, page.width - s.rightMargin + 1e-9) << c.name;
                        EXPECT_GE(placed.y + sys.top * h, 0.5) << c.name;                   // below the title's line
                        EXPECT_LE(placed.y + sys.bottom * h, page.height - 0.5) << c.name;  // above the credit
                    }
            }
        }
}

/// The rightmost reach of a system's marks, in spaces.
double rightmostMark(const EngravedSystem& sys) {
    double right = 0;
    for (const auto& it : sys.items) {
        if (it.kind == EngravedItem::Kind::Glyph)
            right = std::max(right, it.x1 + glyphBox(it.glyph).x1 * it.scale);
        else
            right = std::max({right, it.x1, it.x2});
    }
    return right;
}

TEST(ScoreLayout, EveryMarkStaysOnTheStaffAtEveryWindowWidth) {
    for (double view : {390.0, 768.0, 844.0, 1024.0})
        for (const auto& c : testing::scoreCases()) {
            const auto r = engraveForScreen(MusicXMLConversion::convertToScore(c.source, c.options), {}, view, 768);
            ASSERT_TRUE(r.score) << c.name;
            const auto& page = r.score->pages.front();
            for (const auto& placed : page.systems) {
                const auto& sys = r.score->systems[std::size_t(placed.system)];
                EXPECT_LE(rightmostMark(sys), sys.width + 1e-9) << c.name << " at " << view << " points";
                EXPECT_LE(placed.x + sys.width * r.score->space, page.width - 0.2 + 1e-9)
                    << c.name << " at " << view << " points";
            }
        }
}

TEST(ScoreLayout, OnScreenOnePageAsWideAsTheView) {
    ScoreSettings s;
    const auto score = quarterBars(40);
    const auto r = engraveForScreen(score, s, 1024, 768);
    ASSERT_TRUE(r.score);
    ASSERT_EQ(r.score->pages.size(), 1u);
    EXPECT_NEAR(r.score->pages[0].width, 10.24, 1e-9);
    EXPECT_NEAR(r.score->systems[0].width * r.score->space, 9.84, 1e-9);
    const auto narrow = engraveForScreen(score, s, 300, 600);
    ASSERT_TRUE(narrow.score);
    EXPECT_NEAR(narrow.score->pages[0].width, 4.0, 1e-9);
    // Staff 10 pt, spacing 10: every system on the one page.
    s.screenStaffSize = 10;
    s.spacesBetweenStaffs = 10;
    const auto small = engraveForScreen(quarterBars(30), s, 390, 844);
    ASSERT_TRUE(small.score);
    std::size_t placed = 0;
    for (const auto& p : small.score->pages)
        placed += p.systems.size();
    EXPECT_EQ(placed, small.score->systems.size());
}

}  // namespace
}  // namespace ov::score
