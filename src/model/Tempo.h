#pragma once

#include <compare>
#include <optional>

namespace ov {

/// A metronome tempo in beats per minute, within the one range that settings, presets, messages and screens keep to.
class Tempo {
public:
    static constexpr double kMinBpm = 1.0;
    static constexpr double kMaxBpm = 1000.0;
    static constexpr double kDefaultBpm = 120.0;

    constexpr Tempo() = default;
    /// A tempo written in the program; one outside the range doesn't compile.
    consteval Tempo(double bpm) : m_bpm(bpm) {
        if (!(bpm >= kMinBpm && bpm <= kMaxBpm)) throw "not a tempo";
    }

    /// A tempo read from a file or a message: none for a value that is not a number or lies outside the range.
    static constexpr std::optional<Tempo> checked(double bpm) {
        if (!(bpm >= kMinBpm && bpm <= kMaxBpm)) return std::nullopt;
        return Tempo(Checked{}, bpm);
    }
    /// The value brought into the range; the default for one that is not a number.
    static constexpr Tempo clamped(double bpm) {
        if (!(bpm == bpm)) return Tempo();
        return Tempo(Checked{}, bpm < kMinBpm ? kMinBpm : bpm > kMaxBpm ? kMaxBpm : bpm);
    }

    constexpr double bpm() const { return m_bpm; }
    friend constexpr auto operator<=>(const Tempo&, const Tempo&) = default;

private:
    struct Checked {};
    constexpr Tempo(Checked, double bpm) : m_bpm(bpm) {}
    double m_bpm = kDefaultBpm;
};

}  // namespace ov
