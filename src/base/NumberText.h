#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// Numbers as text in files: always the C locale's form, whatever the process locale is. Any thread.

/// Shortest text that reads back as exactly the same value ("0.1", "1e+300", "-0", "inf", "nan").
std::string numberText(double value);
std::string numberText(float value);
std::string numberText(std::int64_t value);
inline std::string numberText(int value) { return numberText(static_cast<std::int64_t>(value)); }

/// Reads a number as scanf does: leading white space and one '+' or '-' sign are allowed, the longest number
/// at the start is taken and the rest ignored. Empty when no number starts the text or it is out of range.
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<int> parseInt(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

}  // namespace ov
