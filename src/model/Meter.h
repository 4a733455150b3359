#pragma once

#include <cstdint>

#include "model/CatalogueCode.h"

namespace ov {

/// A meter by its catalogue code (the form files and messages store): x/2 meters 100..115, x/4 meters 200..215,
/// 3/8, 6/8, 9/8 and 12/8 as 300..303, the other x/8 meters 396, 398, 418..420, 430, 450, 460, 462..465, grouped
/// eighths 400..408, x/16 meters 501..516, and 0 for a meter given by a beat count and a note base alone.
class Meter : public CatalogueCode<Meter> {
public:
    static constexpr std::int32_t kDefaultCode = 203;  ///< 4/4

    constexpr Meter() = default;
    /// A code written in the program; one the catalogue lacks doesn't compile.
    consteval Meter(std::int32_t code) : CatalogueCode(code) {}

    static constexpr bool isKnownCode(std::int32_t c) {
        return c == 0 || (c >= 100 && c <= 115) || (c >= 200 && c <= 215) || (c >= 300 && c <= 303) || c == 396 ||
               c == 398 || (c >= 400 && c <= 408) || (c >= 418 && c <= 420) || c == 430 || c == 450 || c == 460 ||
               (c >= 462 && c <= 465) || (c >= 501 && c <= 516);
    }
    /// Given by a beat count and a note base, not by the catalogue.
    constexpr bool isFree() const { return code() == 0; }

    static const Meter kOneFour;   ///< 1/4: one beat a bar
    static const Meter kFourFour;  ///< 4/4, the default
};

inline constexpr Meter Meter::kOneFour{200};
inline constexpr Meter Meter::kFourFour{203};

}  // namespace ov
