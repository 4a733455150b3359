#pragma once

#include <cstdint>
#include <optional>

#include "model/SubdivisionCatalogue.h"

namespace ov {

/// A subdivision of the beat by its catalogue code (104 plain beats, 106 eighths, 110 a triplet, 460 a quarter-note
/// triplet and so on; the catalogue is MeterSubdivInfo's). A Subdivision always holds a code of the catalogue, so
/// whatever looks its rhythm up finds one.
class Subdivision {
public:
    static constexpr std::int32_t kDefaultCode = 104;  ///< one click a beat

    constexpr Subdivision() = default;
    /// A code written in the program; one the catalogue lacks doesn't compile.
    consteval Subdivision(std::int32_t code) : m_code(code) {
        if (!isKnownCode(code)) throw "not a subdivision code";
    }

    /// A code read from a file or a message: none for one the catalogue lacks.
    static constexpr std::optional<Subdivision> fromCode(std::int32_t code) {
        if (!isKnownCode(code)) return std::nullopt;
        Subdivision s;
        s.m_code = code;
        return s;
    }
    /// A code that nothing checked yet: the default for one the catalogue lacks.
    static constexpr Subdivision fromCodeOrDefault(std::int32_t code) { return fromCode(code).value_or(Subdivision()); }
    static constexpr bool isKnownCode(std::int32_t code);

    constexpr std::int32_t code() const { return m_code; }
    /// The stored code, for the catalogue's look-ups and the engine.
    constexpr operator std::int32_t() const { return m_code; }

private:
    std::int32_t m_code = kDefaultCode;
};

constexpr bool Subdivision::isKnownCode(std::int32_t code) {
    for (const catalogue::SubdivRow& row : catalogue::kSubdivRows)
        if (row.code == code) return true;
    return false;
}

}  // namespace ov
