#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/EngravedScore.h"
#include "model/Score.h"

namespace ov {
struct OVSettings;
}

namespace ov::score {

struct PageSize {
    double width = 8.5, height = 11;  ///< inches
    friend bool operator==(const PageSize&, const PageSize&) = default;
};

/// The portrait size of a page-size code: 1 Letter, 2 Legal, 3 Tabloid, 100–110 ISO A0–A10, 200–210 B0–B10,
/// 300–310 C0–C10; any other code Letter.
PageSize pageSizeForCode(int code);

/// Places n one-staff systems (height 0) from the top bound T down towards the bottom bound B (inches from the page
/// bottom), `space` inches a space, with gaps in spaces: the preferred gap when there is room for the largest, else
/// the room shared out. Top-line positions, or none when they do not fit. Fits are compared with a tolerance, so
/// that a page made exactly as tall as its systems holds them all.
std::vector<double> distributeSystems(int n, double bottom, double top, double space, double preferred, double minimum,
                                      double maximum);

struct PageSetup {
    PageSize page;
    double topMargin = 1, bottomMargin = 1;  ///< inches
    double preferred = 13, minimum = 13, maximum = 18;
    double extraTopFirst = 0, extraBottomFirst = 0;
    double firstIndent = 0.75, otherIndent = 0.75;  ///< inches
    double systemWidth = 7;                         ///< inches
};

/// Fills pages greedily with as many systems as fit; a page whose widest system is wider than the system width is
/// widened by the difference. False, with `log` saying why, when a system fits on no page (the music would be
/// incomplete). `log` also receives the diagnostic lines.
bool paginateScore(EngravedScore& score, const PageSetup& setup, const std::function<void(const std::string&)>& log);

/// The score settings an engraving reads, copied from the configuration on the main thread.
struct ScoreSettings {
    double spacesBetweenStaffs = 13;
    double screenStaffSize = 20, exportStaffSize = 20;  ///< points
    int pageSizeCode = 1;
    double pageWidth = 8.5, pageHeight = 11;
    bool landscape = false;
    double leftMargin = 0.75, rightMargin = 0.75, topMargin = 1, bottomMargin = 1;
    static ScoreSettings fromSettings(const OVSettings& settings);
    /// The page after orientation.
    PageSize page() const;
};

struct EngraveResult {
    std::optional<EngravedScore> score;
    std::string error;  ///< why it failed (the diagnostic log's words)
};

/// Engraves pages for PDF: the page of the settings, systems as wide as the margins leave, the title on page 1 and
/// `credit` at every foot. Fails on a score too long to be written out or without notes, a width the margins leave at 0
/// or below, or a system that fits on no page.
EngraveResult engraveForPages(const Score& score, const ScoreSettings& settings, const std::string& credit,
                              const std::function<void(const std::string&)>& log = {});

/// Engraves one tall page as wide as a view of `viewWidth` points at 100 points an inch (at least 4 inches):
/// systems 0.4 inch narrower, the title on top, no credit.
EngraveResult engraveForScreen(const Score& score, const ScoreSettings& settings, double viewWidth, double viewHeight,
                               const std::function<void(const std::string&)>& log = {});

}  // namespace ov::score
