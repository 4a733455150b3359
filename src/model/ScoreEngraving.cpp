/*
 * Places a score's systems on pages, either paper pages or a single page as tall as the music for
 * the screen. engraveForPages and engraveForScreen both refuse a score that is too long or has no
 * notes, break it into systems with layoutSystems, hand these to paginateScore and add the texts
 * last, when the page widths are final. paginateScore fills page after page, asking
 * distributeSystems how many systems fit. Pages are measured in inches and systems in staff
 * spaces; EngravedScore::space, the inches per space, converts between them and must be set before
 * pagination.
 */
#include "model/ScoreEngraving.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/OVConfig.h"
#include "model/ScoreLayout.h"

namespace ov::score {

namespace {

/// Spaces: fits are compared with this much to spare, so that rounding never drops a system that fits exactly.
constexpr double kFitTolerance = 1e-6;

std::string formatInches(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Gives the page size in inches. Codes from 100, 200 and 300 pick a row of the A, B and C tables:
// 104 is row 4 of A, 210 by 297 mm, or about 8.27 by 11.69 inches. An unknown code gives 8.5 by
// 11.
PageSize pageSizeForCode(int code) {
    auto mm = [](double w, double h) { return PageSize{w / 25.4, h / 25.4}; };
    // ISO 216 A and B, ISO 269 C, in millimetres.
    static constexpr double a[11][2] = {{841, 1189}, {594, 841}, {420, 594}, {297, 420}, {210, 297}, {148, 210},
                                        {105, 148},  {74, 105},  {52, 74},   {37, 52},   {26, 37}};
    static constexpr double b[11][2] = {{1000, 1414}, {707, 1000}, {500, 707}, {353, 500}, {250, 353}, {176, 250},
                                        {125, 176},   {88, 125},   {62, 88},   {44, 62},   {31, 44}};
    static constexpr double c[11][2] = {{917, 1297}, {648, 917}, {458, 648}, {324, 458}, {229, 324}, {162, 229},
                                        {114, 162},  {81, 114},  {57, 81},   {40, 57},   {28, 40}};
    switch (code) {
        case 1:
            return {8.5, 11};
        case 2:
            return {8.5, 14};
        case 3:
            return {11, 17};
        default:
            break;
    }
    if (code >= 100 && code <= 110) return mm(a[code - 100][0], a[code - 100][1]);
    if (code >= 200 && code <= 210) return mm(b[code - 200][0], b[code - 200][1]);
    if (code >= 300 && code <= 310) return mm(c[code - 300][0], c[code - 300][1]);
    return {8.5, 11};
}

// Returns the height of each system above the page's lower edge, first system first; an empty
// result means that they do not fit. d, e and f are the preferred, least and greatest distance in
// spaces.
std::vector<double> distributeSystems(int n, double bottom, double top, double space, double d, double e, double f) {
    if (n <= 0 || !(space > 0)) return {};
    const double available = (top - bottom) / space;  // one-staff systems have no height
    if (available + kFitTolerance < 0) return {};
    if (n > 1 && available + kFitTolerance < (n - 1) * e) return {};
    // Room short of the greatest distance is shared out so that the last system lands on the
    // bottom margin; with more room the preferred distance is used and the rest stays empty. For
    // three systems with d = e = 10 and f = 15, a room of 24 gives gaps of 12, but a room of 40
    // gives 10.
    const double gap = n == 1 || available + kFitTolerance >= (n - 1) * f ? d : available / (n - 1);
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(top - space * i * gap);
    return out;
}

bool paginateScore(EngravedScore& score, const PageSetup& s, const std::function<void(const std::string&)>& log) {
    auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    score.pages.clear();
    const double h = score.space;
    bool complete = true;
    std::size_t next = 0;
    while (next < score.systems.size()) {
        const bool first = score.pages.empty();
        const double bottom = s.bottomMargin + (first ? s.extraBottomFirst : 0);
        const double top = s.page.height - s.topMargin - (first ? s.extraTopFirst : 0);
        std::vector<double> kept;
        double widest = 0;
        for (std::size_t j = next; j < score.systems.size(); ++j) {
            // All positions depend on the count, so they are worked out again with each added
            // system, and the last set that fitted is kept.
            auto pos = distributeSystems(int(j - next + 1), bottom, top, h, s.preferred, s.minimum, s.maximum);
            if (pos.empty()) break;
            kept = std::move(pos);
            widest = std::max(widest, score.systems[j].width * h);
        }
        // Not even one system fits between the margins. Stepping past it lets the loop end, and
        // the false result tells the caller that music was left out.
        if (kept.empty()) {
            say("Warning: skipping system 'System " + std::to_string(next + 1) + "' (" + std::to_string(next) +
                ") due to layout constraints");
            complete = false;
            ++next;
            continue;
        }
        EngravedPage page;
        page.width = s.page.width;
        page.height = s.page.height;
        if (widest > s.systemWidth + kFitTolerance * h) {
            page.width += widest - s.systemWidth;
            say("Note: increasing width of page " + std::to_string(score.pages.size() + 1) + " by " +
                formatInches(widest - s.systemWidth) + " inches to accomodate overlong system.");
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::size_t idx = next + k;
            // Positions count upwards from the bottom, while the page wants them from its top
            // edge. The first indent goes by the system's number, not by its place on a page.
            page.systems.push_back({int(idx), idx == 0 ? s.firstIndent : s.otherIndent, page.height - kept[k]});
        }
        next += kept.size();
        score.pages.push_back(std::move(page));
    }
    if (score.pages.empty()) score.pages.push_back(EngravedPage{s.page.width, s.page.height, {}, {}});
    return complete;
}

ScoreSettings ScoreSettings::fromSettings(const OVSettings& c) {
    ScoreSettings s;
    s.spacesBetweenStaffs = c.notation_spaces_between_staffs;
    s.screenStaffSize = c.notation_staff_size;
    s.exportStaffSize = c.notation_export_staff_size;
    s.pageSizeCode = c.notation_pagesize_preset;
    s.pageWidth = c.notation_pagewidth;
    s.pageHeight = c.notation_pageheight;
    s.landscape = c.notation_page_landscape;
    s.leftMargin = c.notation_left_margin;
    s.rightMargin = c.notation_right_margin;
    s.topMargin = c.notation_top_margin;
    s.bottomMargin = c.notation_bottom_margin;
    return s;
}

// Landscape swaps the sides whichever is longer, so a custom page of 11 by 8.5 becomes 8.5 by 11.
PageSize ScoreSettings::page() const {
    PageSize p = pageSizeCode == 0 ? PageSize{pageWidth, pageHeight} : pageSizeForCode(pageSizeCode);
    if (landscape) std::swap(p.width, p.height);
    return p;
}

namespace {

void addTitleAndCredit(EngravedScore& e, const std::string& title, const std::string& credit) {
    for (std::size_t i = 0; i < e.pages.size(); ++i) {
        auto& p = e.pages[i];
        if (i == 0 && !title.empty()) p.texts.push_back({title, true, 12, 0, p.width / 2, 0.35, p.width - 2.5});
        if (!credit.empty()) p.texts.push_back({credit, false, 9, 128, p.width / 2, p.height - 0.25, p.width - 2});
    }
}

}  // namespace

EngraveResult engraveForPages(const Score& score, const ScoreSettings& s, const std::string& credit,
                              const std::function<void(const std::string&)>& log) {
    EngraveResult r;
    if (score.tooLong) {
        r.error = "the exercise is too long to be written out";
        return r;
    }
    if (!score.hasNotes()) {
        r.error = "the exercise has no notes";
        return r;
    }
    const PageSize page = s.page();
    const double systemWidth = page.width - s.leftMargin - s.rightMargin;
    const double h = s.exportStaffSize / 288.0;
    // The negated tests refuse a NaN along with zero and negative values, before anything is
    // divided by h.
    if (!(systemWidth > 0) || !(h > 0)) {
        r.error = "the margins leave no room for the music";
        return r;
    }
    if (log) log("Wrapping...");
    EngravedScore e;
    e.space = h;
    LayoutOptions lo;
    lo.systemWidth = systemWidth / h;
    e.systems = layoutSystems(score, lo);
    if (log) log("Finished wrap");
    const double M = s.spacesBetweenStaffs;
    const double staffDistance = h * M;
    PageSetup ps;
    ps.page = page;
    ps.topMargin = std::max(staffDistance, s.topMargin);
    ps.bottomMargin = std::max(staffDistance, s.bottomMargin);
    ps.preferred = M, ps.minimum = M, ps.maximum = M + 5;
    ps.extraTopFirst = 0.25;
    ps.extraBottomFirst = 0;
    ps.firstIndent = ps.otherIndent = s.leftMargin;
    ps.systemWidth = systemWidth;
    if (!paginateScore(e, ps, log)) {
        r.error = "a system does not fit on the page";
        return r;
    }
    addTitleAndCredit(e, score.title, credit);
    r.score = std::move(e);
    return r;
}

EngraveResult engraveForScreen(const Score& score, const ScoreSettings& s, double viewWidth, double viewHeight,
                               const std::function<void(const std::string&)>& log) {
    EngraveResult r;
    if (score.tooLong) {
        r.error = "the exercise is too long to be written out";
        return r;
    }
    if (!score.hasNotes()) {
        r.error = "the exercise has no notes";
        return r;
    }
    // A hundred view units make an inch, and 4 inches is the least width: a view 250 wide is laid
    // out as if it were 400.
    const double v = std::max(viewWidth / 100.0, 4.0);
    const double h = s.screenStaffSize / 288.0;
    EngravedScore e;
    e.space = h;
    LayoutOptions lo;
    lo.systemWidth = (v - 0.4) / h;
    if (log) log("Wrapping...");
    e.systems = layoutSystems(score, lo);
    if (log) log("Finished wrap");
    const double M = s.spacesBetweenStaffs;
    const double t = h * M;
    // The page height is found by setting the systems on a sheet 1000 inches high and measuring
    // down to the last one. With t = 0.5 and three systems the last stands at 998.3, which gives a
    // height of 2.2. The 0.2 must match extraTopFirst below, or paginateScore would work with a
    // different room.
    const auto positions = distributeSystems(int(e.systems.size()), t, 1000 - t - 0.2, h, M, M, M);
    const double height = positions.empty() ? std::max(4 * viewHeight / std::max(1.0, viewWidth), viewHeight / 100)
                                            : t + 1000 - positions.back();
    PageSetup ps;
    ps.page = {v, height};
    ps.topMargin = ps.bottomMargin = t;
    ps.preferred = ps.minimum = ps.maximum = M;
    ps.extraTopFirst = 0.2;
    ps.firstIndent = ps.otherIndent = 0.2;
    ps.systemWidth = v - 0.4;
    // The screen gets a single page, so a spill onto a second one is an error too.
    if (!paginateScore(e, ps, log) || e.pages.size() != 1) {
        r.error = "the systems do not fit on the page";
        return r;
    }
    addTitleAndCredit(e, score.title, {});
    r.score = std::move(e);
    return r;
}

}  // namespace ov::score
