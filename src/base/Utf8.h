#pragma once

#include <cstddef>
#include <string_view>

namespace ov {

// UTF-8 helpers for text from outside. Any thread.

/// Decodes the character that starts at byte `i`: returns its length in bytes and sets `code`, or returns 0 when
/// the bytes there are not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& code);

/// The longest start of `text` of at most `maxBytes` bytes that doesn't cut a character.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace ov
