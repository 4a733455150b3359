/*
 * Converts numbers to and from text through std::to_chars and std::from_chars, which ignore the
 * process locale. The public functions pick a type for two templates, one for writing and one for
 * reading.
 */
#include "base/NumberText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace ov {

namespace {

template <typename T>
std::string shortestText(T value) {
    // The longest shortest form of a double takes 24 characters, so to_chars can't run out of
    // room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

/// Skips leading white space and a '+' that is followed by a digit or a point, as scanf does.
std::string_view numberStart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // In "+-5" the '+' stays, so from_chars refuses the text instead of reading -5.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-' && text[i + 1] != '+') ++i;
    return text.substr(i);
}

template <typename T>
std::optional<T> parse(std::string_view text) {
    text = numberStart(text);
    T value{};
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<T>) {
        result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    } else {
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    }
    // Where the number ended is not looked at, so "12px" gives 12. An int of "3000000000" is out
    // of range and gives nullopt.
    if (result.ec != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

std::string numberText(double value) { return shortestText(value); }
std::string numberText(float value) { return shortestText(value); }
std::string numberText(std::int64_t value) { return shortestText(value); }

std::optional<std::int64_t> parseInteger(std::string_view text) { return parse<std::int64_t>(text); }
std::optional<int> parseInt(std::string_view text) { return parse<int>(text); }
std::optional<double> parseDouble(std::string_view text) { return parse<double>(text); }
std::optional<float> parseFloat(std::string_view text) { return parse<float>(text); }

}  // namespace ov
