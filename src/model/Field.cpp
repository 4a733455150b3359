#include "model/Field.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>

#include "base/NumberText.h"

namespace ov {

std::string fieldText(bool value) { return value ? "1" : "0"; }
std::string fieldText(std::int32_t value) { return numberText(value); }
std::string fieldText(std::int64_t value) { return numberText(value); }
std::string fieldText(std::uint64_t value) { return std::to_string(value); }
std::string fieldText(float value) { return numberText(value); }
std::string fieldText(double value) { return numberText(value); }

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.remove_suffix(1);
    return text;
}

/// A stored number is the whole of its text, white space aside: "0x10" or "12 bpm" is no number, rather than the
/// 0 or 12 at its start, which would play a silent tempo or level where the file meant something else.
template <typename T>
std::optional<T> wholeNumber(std::string_view text) {
    text = trimmed(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    T value{};
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    else
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || text.empty()) return std::nullopt;
    if (result.ptr == text.data() + text.size()) return value;
    // An integer written as a whole real ("1.000000"), as some writers do.
    if constexpr (std::is_integral_v<T>) {
        const auto real = wholeNumber<double>(text);
        if (real && std::isfinite(*real) && *real == std::nearbyint(*real) &&
            *real >= double(std::numeric_limits<T>::min()) && *real <= double(std::numeric_limits<T>::max()))
            return static_cast<T>(*real);
    }
    return std::nullopt;
}

}  // namespace

bool parseFieldText(std::string_view text, bool& value) {
    if (const auto n = wholeNumber<std::int64_t>(text)) {
        value = *n != 0;
        return true;
    }
    const auto word = trimmed(text);
    if (equalsNoCase(word, "true") || equalsNoCase(word, "yes")) {
        value = true;
        return true;
    }
    if (equalsNoCase(word, "false") || equalsNoCase(word, "no")) {
        value = false;
        return true;
    }
    return false;
}

bool parseFieldText(std::string_view text, std::int32_t& value) {
    const auto n = wholeNumber<std::int32_t>(text);
    if (!n) return false;
    value = *n;
    return true;
}

bool parseFieldText(std::string_view text, std::int64_t& value) {
    const auto n = wholeNumber<std::int64_t>(text);
    if (!n) return false;
    value = *n;
    return true;
}

bool parseFieldText(std::string_view text, std::uint64_t& value) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '-') {
        // Older files wrote the masks as signed numbers: keep the bits.
        const auto n = wholeNumber<std::int64_t>(text);
        if (!n) return false;
        value = static_cast<std::uint64_t>(*n);
        return true;
    }
    const auto n = wholeNumber<std::uint64_t>(text);
    if (!n) return false;
    value = *n;
    return true;
}

// A subnormal is no one's value: it only turns up in a damaged or crafted file, and a tempo, a scale or a position
// made of one silences or stalls everything that follows.
bool parseFieldText(std::string_view text, float& value) {
    const auto n = wholeNumber<float>(text);
    if (!n || std::fpclassify(*n) == FP_SUBNORMAL) return false;
    value = *n;
    return true;
}

bool parseFieldText(std::string_view text, double& value) {
    const auto n = wholeNumber<double>(text);
    if (!n || std::fpclassify(*n) == FP_SUBNORMAL) return false;
    value = *n;
    return true;
}

std::string plainFileName(std::string_view text) {
    const auto slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    if (text == "." || text == "..") return {};
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    }
    return std::string(text);
}

}  // namespace ov
