#pragma once

#include <string>

namespace ov::tree {

/// The text without the blanks, tabs and carriage returns at either end.
inline std::string trimmed(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

}  // namespace ov::tree
