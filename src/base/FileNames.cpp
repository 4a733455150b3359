/*
 * Turns outside text into usable file names and finds names that are not yet taken. Text is
 * filtered character by character, trimmed, shortened and trimmed again, and a fallback goes
 * through the same steps when nothing is left. The functions for free names try the plain name
 * first and then numbered ones in rising order. They only look and reserve nothing, so a name can
 * be gone before the caller creates the file.
 */
#include "base/FileNames.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "base/Utf8.h"

namespace ov {

namespace {

constexpr std::string_view kRemoved = "/\\?%*|\"<>:";
/// An extension longer than this is treated as part of the name when a name is shortened.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

// Tab, line feed and the other control characters are not listed, because cleaned() has already
// removed them with isControl() when it trims.
bool isSpace(char32_t code) {
    return code == ' ' || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

bool isControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

/// Drops white space (any of the Unicode spaces) from both ends.
std::string_view trimSpaces(std::string_view text) {
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, 0, code);
        if (length == 0 || !isSpace(code)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
        // For text ending in U+3000, the bytes E3 80 80, it goes from the last 80 to the E3.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t code = 0;
        if (decodeUtf8(text, start, code) != text.size() - start || !isSpace(code)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

/// Where the last extension begins (its dot), or npos when the name has none; a leading dot starts no extension.
std::size_t extensionStart(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

/// Shortens `name` to `maxBytes`, cutting the part before a short extension rather than the extension.
std::string shortened(std::string_view name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) return std::string(name);
    const std::size_t dot = extensionStart(name);
    // A 300-byte name ending in ".wav" with maxBytes 255 keeps 251 bytes of the stem and the 4 of
    // the extension. An extension that would leave the stem no room is cut like the rest of the
    // name.
    if (dot != std::string_view::npos && name.size() - dot <= kMaxKeptExtensionBytes && name.size() - dot < maxBytes) {
        const std::string_view extension = name.substr(dot);
        return std::string(utf8Prefix(name.substr(0, dot), maxBytes - extension.size())) + std::string(extension);
    }
    return std::string(utf8Prefix(name, maxBytes));
}

std::string cleaned(std::string_view text, const SafeFileNameOptions& options) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) {
            // Passing over one byte lets decoding pick up at the next valid character and keeps
            // the loop advancing.
            ++i;
            continue;
        }
        // The ASCII test must come before the cast to char, which would cut U+012F down to 0x2F, a
        // slash.
        const bool removed =
            isControl(code) || (code < 0x80 && kRemoved.find(static_cast<char>(code)) != kRemoved.npos);
        if (!removed) kept.append(text.substr(i, length));
        i += length;
    }
    std::string_view name = trimSpaces(kept);
    if (!options.allowLeadingDot) {
        while (!name.empty() && name.front() == '.')
            name.remove_prefix(1);
        name = trimSpaces(name);
    }
    std::string result = shortened(name, options.maxBytes);
    // The cut can fall just after a space: "ab cd" shortened to 3 bytes is "ab ", which becomes
    // "ab".
    result = std::string(trimSpaces(result));
    if (result == "." || result == "..") result.clear();
    return result;
}

}  // namespace

std::string safeFileName(std::string_view text, const SafeFileNameOptions& options) {
    std::string name = cleaned(text, options);
    if (name.empty() && !options.fallback.empty()) {
        SafeFileNameOptions fallbackOptions = options;
        fallbackOptions.fallback = {};
        name = cleaned(options.fallback, fallbackOptions);
    }
    return name;
}

std::string freeName(std::string_view name, const std::function<bool(const std::string&)>& isTaken,
                     const FreeNameStyle& style) {
    std::string candidate(name);
    if (!isTaken(candidate)) return candidate;
    const std::size_t dot = style.beforeExtension ? extensionStart(name) : std::string_view::npos;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    constexpr int kMaxTries = 1'000'000;
    for (int n = style.firstNumber; n < style.firstNumber + kMaxTries; ++n) {
        const std::string suffix = std::string(style.separator) + std::to_string(n) + std::string(extension);
        // With the suffix " 2.wav" (6 bytes) the stem may keep 249 bytes. The comparison keeps the
        // unsigned subtraction from wrapping round.
        const std::size_t room = kMaxFileNameBytes > suffix.size() ? kMaxFileNameBytes - suffix.size() : 0;
        candidate = std::string(utf8Prefix(stem, room)) + suffix;
        if (!isTaken(candidate)) return candidate;
    }
    return {};
}

std::filesystem::path freePathIn(const std::filesystem::path& folder, std::string_view name,
                                 const FreeNameStyle& style) {
    const std::string free = freeName(
        name,
        [&folder](const std::string& candidate) {
            struct stat info {};
            return ::lstat((folder / candidate).c_str(), &info) == 0;
        },
        style);
    // An empty name is passed on as an empty path, since joining it would give the folder itself.
    return free.empty() ? std::filesystem::path{} : folder / free;
}

std::filesystem::path datedNameBeside(const std::filesystem::path& path, std::string_view mark,
                                      double secondsSince1970) {
    // Rounds down before 1970 too: -0.5 becomes -1, where the cast alone would give 0.
    const auto t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path.string() + "." + std::string(mark) + "-" + stamp;
    std::filesystem::path candidate = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

}  // namespace ov
