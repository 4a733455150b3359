#pragma once

#include <cstdint>

#include "model/CatalogueCode.h"
#include "model/SubdivisionCatalogue.h"

namespace ov {

/// A subdivision of the beat by its catalogue code (104 plain beats, 106 eighths, 110 a triplet, 460 a quarter-note
/// triplet and so on): one that the catalogue has a rhythm for.
class Subdivision : public CatalogueCode<Subdivision> {
public:
    static constexpr std::int32_t kDefaultCode = 104;  ///< one click a beat

    constexpr Subdivision() = default;
    /// A code written in the program; one the catalogue lacks doesn't compile.
    consteval Subdivision(std::int32_t code) : CatalogueCode(code) {}

    /// A triplet figure spanning a quarter, a half or a whole note (460, 465, 468): its beat counts in thirds.
    constexpr bool isTripletGrouping() const { return code() == 460 || code() == 465 || code() == 468; }

    static constexpr bool isKnownCode(std::int32_t code) {
        for (const catalogue::SubdivRow& row : catalogue::kSubdivRows)
            if (row.code == code) return true;
        return false;
    }

    static const Subdivision kBeats;  ///< one click a beat, the default
    // The clicks a meter counted in half notes, eighths or sixteenths starts with when its note base changes.
    static const Subdivision kHalfNotes;
    static const Subdivision kEighths;
    static const Subdivision kSixteenths;
};

inline constexpr Subdivision Subdivision::kBeats{104};
inline constexpr Subdivision Subdivision::kHalfNotes{102};
inline constexpr Subdivision Subdivision::kEighths{400};
inline constexpr Subdivision Subdivision::kSixteenths{502};

}  // namespace ov
