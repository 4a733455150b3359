#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace ov {

/// A length in music, counted exactly in ticks of 1/5040 quarter note: every value of the note-length menus
/// (½, ⅓, ¼, ⅕, ⅙, ⅐, ⅛ … of a quarter, dotted or not) is a whole number of ticks, so that lengths summed along an
/// exercise never round. Never negative.
class Duration {
public:
    static constexpr std::int64_t kTicksPerQuarter = 5040;
    /// A score counts in divisions of a quarter note (24 a quarter).
    static constexpr std::int64_t kScoreDivisionsPerQuarter = 24;

    constexpr Duration() = default;

    /// `numerator` / `denominator` quarter notes; none when negative, for a zero denominator, or when it is no
    /// whole number of ticks.
    static constexpr std::optional<Duration> ofQuarters(std::int64_t numerator, std::int64_t denominator = 1) {
        if (denominator <= 0 || numerator < 0 || (numerator * kTicksPerQuarter) % denominator != 0) return std::nullopt;
        return Duration(numerator * kTicksPerQuarter / denominator);
    }
    /// A length read as a number of quarter notes (an ending rest of 1.5 beats), rounded to the tick grid; none
    /// for one that is negative or not a number.
    static constexpr std::optional<Duration> nearestQuarters(double quarters) {
        if (!(quarters >= 0.0) || quarters > 1e12) return std::nullopt;
        return Duration(std::int64_t(quarters * double(kTicksPerQuarter) + 0.5));
    }
    static constexpr Duration ofTicks(std::int64_t ticks) { return Duration(ticks < 0 ? 0 : ticks); }
    /// The single values of the exercises' note-length codes 0 … 6: whole, half, quarter, eighth, triplet eighth,
    /// sixteenth, sextuplet sixteenth. None for another code.
    static constexpr std::optional<Duration> ofNoteLengthCode(int code) {
        constexpr std::int64_t kDenominators[] = {0, 0, 1, 2, 3, 4, 6};
        if (code == 0) return ofQuarters(4);
        if (code == 1) return ofQuarters(2);
        if (code < 2 || code > 6) return std::nullopt;
        return ofQuarters(1, kDenominators[code]);
    }

    constexpr std::int64_t ticks() const { return m_ticks; }
    constexpr double quarters() const { return double(m_ticks) / double(kTicksPerQuarter); }
    /// In units of which `unitsPerQuarter` make a quarter note (the exercises' time unit): exact only where
    /// isWholeIn() says so.
    constexpr double inUnits(int unitsPerQuarter) const { return quarters() * unitsPerQuarter; }
    constexpr bool isWholeIn(int unitsPerQuarter) const {
        return unitsPerQuarter > 0 && (m_ticks * unitsPerQuarter) % kTicksPerQuarter == 0;
    }
    /// In score divisions; none when it is no whole number of them (a quintuplet of sixteenths).
    constexpr std::optional<std::int64_t> scoreDivisions() const {
        if ((m_ticks * kScoreDivisionsPerQuarter) % kTicksPerQuarter != 0) return std::nullopt;
        return m_ticks * kScoreDivisionsPerQuarter / kTicksPerQuarter;
    }

    constexpr Duration operator+(Duration o) const { return Duration(m_ticks + o.m_ticks); }
    /// The difference, never below nothing.
    constexpr Duration operator-(Duration o) const { return Duration(m_ticks > o.m_ticks ? m_ticks - o.m_ticks : 0); }
    constexpr Duration operator*(int times) const { return Duration(times > 0 ? m_ticks * times : 0); }
    constexpr Duration& operator+=(Duration o) { return *this = *this + o; }
    friend constexpr auto operator<=>(const Duration&, const Duration&) = default;

private:
    constexpr explicit Duration(std::int64_t ticks) : m_ticks(ticks) {}
    std::int64_t m_ticks = 0;
};

}  // namespace ov
