#pragma once

#include <cstdint>
#include <optional>

namespace ov {

/// A value stored as a code of one of the program's catalogues (`Self` says which codes it knows and its default).
/// It always holds a known code: a number read at run time becomes one only through `fromCode`, and a code written
/// in the program is checked when it compiles.
template <class Self>
class CatalogueCode {
public:
    consteval CatalogueCode(std::int32_t code) : m_code(code) {
        if (!Self::isKnownCode(code)) throw "not a code of the catalogue";
    }

    /// A code read from a file or a message: none for one the catalogue lacks.
    static constexpr std::optional<Self> fromCode(std::int32_t code) {
        if (!Self::isKnownCode(code)) return std::nullopt;
        Self value;
        static_cast<CatalogueCode&>(value).m_code = code;
        return value;
    }

    constexpr std::int32_t code() const { return m_code; }
    /// The stored code, for the catalogue's look-ups and the engine.
    constexpr operator std::int32_t() const { return m_code; }

protected:
    constexpr CatalogueCode() = default;

private:
    std::int32_t m_code = Self::kDefaultCode;
};

}  // namespace ov
