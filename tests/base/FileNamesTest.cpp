/*
 * Checks how text becomes a usable file name and how a free name is found beside names already
 * taken. Cleaning comes first: it drops harmful characters, trims the ends and cuts to a byte
 * limit without splitting a character. The search for a free name then counts up until a
 * predicate, or the folder itself, reports no clash. Both work under the same limit in bytes, so a
 * number added to a full-length name has to shorten it.
 */
#include "base/FileNames.h"

#include <gtest/gtest.h>

#include <set>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "support/TempDir.h"

namespace {

using ov::FreeNameStyle;
using ov::SafeFileNameOptions;

// A length of 0 from decodeUtf8 means malformed bytes. Returning there also keeps the loop from
// standing still, as i would no longer grow. Empty text counts as whole.
bool isWholeUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = ov::decodeUtf8(text, i, code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

TEST(FileNames, SafeFileNameKeepsOneHarmlessName) {
    const SafeFileNameOptions hidden{.allowLeadingDot = true};
    const SafeFileNameOptions untitled{.fallback = "Untitled"};
    // Order matters in these rows: removing the slashes from "../../etc/passwd" leaves leading
    // dots, which go next. Allowing a leading dot still refuses "." and "..", which name folders.
    // Invalid bytes, including an encoded surrogate, are dropped one by one, so the spaces around
    // them stay inside the name but are trimmed at its end. A fallback is cleaned like any other
    // name: "../x" becomes "x".
    const struct {
        std::string text;
        SafeFileNameOptions options;
        std::string expected;
    } rows[] = {
        {"a/b:c?d", {}, "abcd"},
        {"S\\c*a|l\"e<s>% Étude", {}, "Scales Étude"},
        {"../../etc/passwd", {}, "etcpasswd"},
        {"..", {}, ""},
        {".", hidden, ""},
        {"..", hidden, ""},
        {".Take 3.plist", {}, "Take 3.plist"},
        {".Take 3.plist", hidden, ".Take 3.plist"},
        {"  \u00a0 Set 1 \u3000\t", {}, "Set 1"},
        {std::string("tab\there\nnew\x7F\xC2\x85line") + '\0' + "nul", {}, "tabherenewlinenul"},
        {"bad \xFF\xC3 bytes \xED\xA0\x80", {}, "bad  bytes"},
        {"音階 🎻 Übung", {}, "音階 🎻 Übung"},
        {"/:*?", {}, ""},
        {"/:*?", untitled, "Untitled"},
        {"...", {.fallback = "../x"}, "x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ov::safeFileName(row.text, row.options), row.expected) << row.text;
}

TEST(FileNames, LongNamesAreCutAtACharacterAndKeepTheirExtension) {
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "ü";
    const std::string withExtension = ov::safeFileName(longName + ".ovtex");
    EXPECT_LE(withExtension.size(), ov::kMaxFileNameBytes);
    // Each ü takes two bytes and the extension six: 124 * 2 + 6 = 254. One more ü would make 256
    // and pass the limit.
    EXPECT_EQ(withExtension.size(), 124 * 2 + 6u);
    EXPECT_TRUE(withExtension.ends_with(".ovtex"));
    EXPECT_TRUE(isWholeUtf8(withExtension));

    // "ab" and two ü make 6 bytes; a third would need 8, so one of the 7 bytes stays unused.
    const std::string cut = ov::safeFileName("ab" + longName, {.maxBytes = 7});
    EXPECT_EQ(cut, "abüü");
    EXPECT_EQ(ov::safeFileName("𝄞𝄞", {.maxBytes = 7}), "𝄞");
    // An ending too long to fit is not kept as an extension, and the name is cut plainly after
    // eight bytes.
    EXPECT_EQ(ov::safeFileName("a.verylongextensionthatisnotone", {.maxBytes = 8}), "a.verylo");
}

TEST(FileNames, FreeNameCountsUpInTheAskedStyle) {
    const std::set<std::string> taken = {"Take.wav", "Take 2.wav", "Take 3.wav", "Songs", "Songs-1",
                                         ".plist",   "Takes",      "Takes-1",    "a.b.c"};
    const auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
    const FreeNameStyle dash{.separator = "-", .firstNumber = 1};
    const FreeNameStyle appended{.separator = "-", .firstNumber = 1, .beforeExtension = false};
    // By default the count starts at 2, so "Take.wav" passes the taken 2 and 3 and gets 4, while
    // the dash style starts at 1. The number goes before the last dot's extension, but the dot
    // that opens ".plist" starts no extension.
    const struct {
        const char* name;
        FreeNameStyle style;
        const char* expected;
    } rows[] = {
        {"Fresh.wav", {}, "Fresh.wav"}, {"Take.wav", {}, "Take 4.wav"}, {"Songs", dash, "Songs-2"},
        {".plist", {}, ".plist 2"},     {"a.b.c", {}, "a.b 2.c"},       {"Takes", appended, "Takes-2"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ov::freeName(row.name, isTaken, row.style), row.expected) << row.name;

    // The name already fills the limit, so adding " 2" costs two of the x characters and the size
    // stays the same.
    const std::string longest = std::string(ov::kMaxFileNameBytes - 4, 'x') + ".wav";
    const std::string alternative = ov::freeName(longest, [&](const std::string& name) { return name == longest; });
    EXPECT_EQ(alternative.size(), ov::kMaxFileNameBytes);
    EXPECT_TRUE(alternative.ends_with("x 2.wav"));
    // When no name is ever free the search gives up with an empty result, which a caller has to
    // check for.
    EXPECT_EQ(ov::freeName("x", [](const std::string&) { return true; }), "");
}

TEST(FileNames, FreePathInSeesFilesFoldersAndDanglingLinks) {
    ov::test::TempDir dir;
    ASSERT_TRUE(ov::writeFileAtomically(dir / "Name.ext", ""));
    std::filesystem::create_directory(dir / "Name 2.ext");
    // A link to a missing target still occupies its name, though std::filesystem::exists follows
    // it and says false. The search must look at the link itself, or it would offer "Name 3.ext".
    std::filesystem::create_symlink(dir / "nowhere", dir / "Name 3.ext");
    EXPECT_EQ(ov::freePathIn(dir.path(), "Name.ext"), dir / "Name 4.ext");
    EXPECT_EQ(ov::freePathIn(dir.path(), "Other.ext"), dir / "Other.ext");
}

}  // namespace
