/*
 * Builds the brass table from fixed rows on first use and answers look-ups from that one shared
 * copy. makeTable groups the rows into families and expands each row's key limits into a list of
 * notes. brassFallbackStartKey searches the finished table.
 */
#include "model/BrassInstruments.h"

namespace ov {
namespace {

// Both ends are included: 40 to 46 gives seven keys. A `highest` below `lowest` would give none,
// and brassFallbackStartKey needs at least one.
std::vector<int> keyRange(int lowest, int highest) {
    std::vector<int> keys;
    for (int k = lowest; k <= highest; ++k)
        keys.push_back(k);
    return keys;
}

std::vector<BrassInstrumentFamilyInfo> makeTable() {
    // The key limits are already at sounding pitch; `transpose` is stored beside them and not
    // applied.
    struct Row {
        int family;
        const char* familyName;
        int id, transpose;
        const char* name;
        int lowest, highest;
    };
    // clang-format off
    static constexpr Row kRows[] = {
        {100, "Trumpets", 100, -2, "Trumpet (B♭)", 40, 46},
        {100, "Trumpets", 101, -3, "Trumpet (A)", 39, 45},
        {100, "Trumpets", 102, 0, "Trumpet (C)", 42, 48},
        {100, "Trumpets", 103, 2, "Trumpet (D)", 44, 50},
        {100, "Trumpets", 104, -6, "Trumpet (Low G♭)", 36, 42},
        {100, "Trumpets", 105, 10, "Piccolo Trumpet (B♭)", 47, 58},
        {100, "Trumpets", 106, 9, "Piccolo Trumpet (A)", 46, 57},
        {200, "French Horns", 200, -7, "French Horn (F)", 23, 29},
        {200, "French Horns", 203, -7, "French Horn (F/B♭)", 23, 34},
        {200, "French Horns", 201, -2, "French Horn (B♭)", 28, 34},
        {200, "French Horns", 202, -9, "French Horn (E♭)", 21, 27},
        {300, "Trombones", 300, 0, "Tenor Trombone (B♭)", 28, 34},
        {300, "Trombones", 301, 0, "Tenor Trombone (B♭/F)", 24, 34},
        {300, "Trombones", 304, 0, "Bass Trombone (B♭/F)", 24, 34},
        {300, "Trombones", 305, 0, "Bass Trombone (B♭/F/G♭/D)", 22, 34},
        {300, "Trombones", 302, 0, "Alto Trombone (E♭)", 33, 39},
        {300, "Trombones", 303, 0, "Alto Trombone (E♭/B♭)", 29, 39},
        {500, "Other Low Brass", 500, 0, "Euphonium (B♭)", 23, 34},
        {500, "Other Low Brass", 501, 0, "Baritone (B♭)", 28, 34},
        {400, "Tubas", 400, 0, "Tuba (B♭, 3 Valve)", 16, 22},
        {400, "Tubas", 401, 0, "Tuba (B♭, 4 Valve)", 11, 22},
        {400, "Tubas", 402, 0, "Tuba (C)", 13, 24},
        {400, "Tubas", 403, 0, "Tuba (E♭)", 16, 27},
        {400, "Tubas", 404, 0, "Tuba (F)", 18, 29},
    };
    // clang-format on
    std::vector<BrassInstrumentFamilyInfo> families;
    // Only the last family is compared, so the rows of a family must stay adjacent; a split one
    // would appear twice. Row order is list order, which is why 500 can stand before 400.
    for (const Row& r : kRows) {
        if (families.empty() || families.back().familyId != r.family) families.push_back({r.family, r.familyName, {}});
        families.back().instruments.push_back({r.id, r.transpose, r.name, keyRange(r.lowest, r.highest)});
    }
    return families;
}

}  // namespace

const std::vector<BrassInstrumentFamilyInfo>& brassInstrumentFamilies() {
    // Initialised once, even with several threads calling, and never changed, so references to it
    // stay valid.
    static const std::vector<BrassInstrumentFamilyInfo> table = makeTable();
    return table;
}

int brassFallbackStartKey(int familyId) {
    const auto& table = brassInstrumentFamilies();
    // The first family stands in until a match is found: 300 gives 28, while an unknown id gives
    // 40, the B♭ trumpet's lowest key.
    const BrassInstrumentFamilyInfo* family = &table.front();
    for (const auto& f : table)
        if (f.familyId == familyId) {
            family = &f;
            break;
        }
    return family->instruments.front().keys.front();
}

}  // namespace ov
