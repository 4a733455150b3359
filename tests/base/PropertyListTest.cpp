/*
 * Checks that property lists survive writing and reading in XML and binary, and that bad input or
 * unwritable values do no damage. One sample tree goes through both formats and is compared whole,
 * with separate checks for what equality can't show. Hand-made XML and binary then test the reader
 * apart from the writer. Throughout, a failed parse must leave the target value as it was, and a
 * failed save must leave the old file, so targets are filled beforehand and compared afterwards.
 */
#include "base/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/FileIO.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

namespace {

using ov::PlistDate;
using ov::PlistFormat;
using ov::PlistValue;

PlistValue sampleTree() {
    PlistValue::Data bytes;
    // Holds each byte value from 0 to 255 once, so an encoding that mishandles some value shows up
    // in the comparison.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    PlistValue root;
    root.set("name", "Werckmeister «III» ½ 音律 🎻 & <tag>  ");
    root.set("looping", true);
    root.set("muted", false);
    // Neither 0.1 nor 1/3 has an exact binary form, so the XML text must carry enough digits to
    // read back as the identical double. The largest and the smallest positive double test the
    // ends of the range.
    root.set("loop_start", 0.1);
    root.set("third", 1.0 / 3.0);
    root.set("negative zero", -0.0);
    root.set("huge", std::numeric_limits<double>::max());
    root.set("tiny", std::numeric_limits<double>::denorm_min());
    root.set("count", -42);
    // The 64-bit limits catch a reader that takes integers through a double, which holds just 53
    // bits of precision.
    root.set("min", std::numeric_limits<std::int64_t>::min());
    root.set("max", std::numeric_limits<std::int64_t>::max());
    root.set("bytes", bytes);
    root.set("empty bytes", PlistValue::Data{});
    root.set("saved", PlistDate{1'700'000'000.0});
    root.set("offsets", PlistValue::Array{0.0, -1.5, 2, "text", PlistValue::Array{}, PlistValue{}});
    root.set("", "empty key");
    PlistValue nested;
    nested.set("z", 1);
    nested.set("a", 2);  // order of insertion, not of keys
    root.set("nested", nested);
    return root;
}

TEST(PropertyList, BothFormatsRoundTripExactlyInGermanLocale) {
    // German writes a decimal comma. Number code that follows the locale would write 0,1 or stop
    // reading 0.1 at the point, so the round trip runs with this locale set.
    ov::test::ScopedLocale german;
    if (!german.available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ov::test::TempDir dir;
    const PlistValue tree = sampleTree();
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        const auto path = dir / "side.plist";
        std::string error;
        ASSERT_TRUE(ov::savePlist(path, tree, format, &error)) << error;
        // Starts as an integer, so the comparison can't pass unless the load replaces it.
        PlistValue back(0);
        ASSERT_TRUE(ov::loadPlist(path, back, &error)) << error;
        EXPECT_EQ(back, tree) << static_cast<int>(format);
        // -0.0 equals 0.0, so the comparison above would miss a lost sign. The default of 1.0
        // makes a missing key fail as well.
        EXPECT_TRUE(std::signbit(back.getReal("negative zero", 1.0)));
        EXPECT_EQ(back.find("nested")->dictionary()->front().first, "z");
    }
    // The round trip alone would accept any text that reads back. These two checks fix the text
    // itself: a short decimal with a point, and a UTC date for 1,700,000,000 seconds.
    std::string bytes = ov::plistBytes(tree, PlistFormat::Xml);
    EXPECT_NE(bytes.find("<real>0.1</real>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<date>2023-11-14T22:13:20Z</date>"), std::string::npos) << bytes;

    // Binary keeps microseconds; XML whole seconds.
    PlistValue when;
    // A quarter of a second is exact in a double, so the binary result can be compared without
    // tolerance. XML drops the fraction.
    when.set("t", PlistDate{1'700'000'000.25});
    PlistValue back;
    ASSERT_TRUE(ov::parsePlist(ov::plistBytes(when, PlistFormat::Binary), back));
    EXPECT_EQ(back.find("t")->date()->unixSeconds, 1'700'000'000.25);
    ASSERT_TRUE(ov::parsePlist(ov::plistBytes(when, PlistFormat::Xml), back));
    EXPECT_EQ(back.find("t")->date()->unixSeconds, 1'700'000'000.0);
}

TEST(PropertyList, ReadsXmlAsOtherWritersMakeIt) {
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.invalid/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>looping</key>\n\t<true/>\n"
        "\t<key>loop_start</key>\n\t<integer>3</integer>\n"
        "\t<key>loop_length</key>\n\t<real>2.5E1</real>\n"
        "\t<key>stretch_ratio</key>\n\t<real>-infinity</real>\n"
        "\t<key>flag</key>\n\t<integer>1</integer>\n"
        "\t<key>blob</key>\n\t<data>\n\tAAEC\n\t/w==\n\t</data>\n"
        "\t<key>when</key>\n\t<date>2001-01-01T00:00:00Z</date>\n"
        "\t<key>loop_start</key>\n\t<integer>4</integer>\n"
        "</dict>\n</plist>\n";
    PlistValue value;
    std::string error;
    ASSERT_TRUE(ov::parsePlist(text, value, &error)) << error;
    EXPECT_TRUE(value.getBool("looping", false));
    EXPECT_EQ(value.getReal("loop_start", 0), 4.0) << "integers read as reals; the last of a repeated key holds";
    // The text has eight entries, but loop_start appears twice and takes one place, which leaves
    // seven.
    EXPECT_EQ(value.dictionary()->size(), 7u);
    EXPECT_EQ(value.getReal("loop_length", 0), 25.0);
    EXPECT_EQ(value.getReal("stretch_ratio", 0), -std::numeric_limits<double>::infinity());
    // An integer 1 is accepted as true, as some writers have no separate form for flags.
    EXPECT_TRUE(value.getBool("flag", false));
    // AAEC decodes to 0, 1, 2 and /w== to 255; the line breaks and tabs between them must be
    // skipped.
    EXPECT_EQ(*value.find("blob")->data(), (PlistValue::Data{0, 1, 2, 255}));
    EXPECT_EQ(value.find("when")->date()->unixSeconds, 978307200.0);
    EXPECT_EQ(value.getInteger("loop_length", -1), -1) << "a real is not an integer";
    // A value of another type gives the caller's default and is not converted to text.
    EXPECT_EQ(value.getString("looping", "none"), "none");
    EXPECT_EQ(value.getReal("missing", 7.5), 7.5);
}

/// A binary property list of arrays only; object i holds references to the objects in `arrays[i]`.
std::string binaryArrays(const std::vector<std::vector<std::uint32_t>>& arrays) {
    std::string out = "bplist00";
    // Writes the lowest given number of bytes, most significant first, as the format requires:
    // put(5, 4) gives 00 00 00 05.
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::vector<std::uint64_t> offsets;
    for (const auto& refs : arrays) {
        offsets.push_back(out.size());
        // The high half of the byte marks an array and the low half holds its count. A count of 15
        // would announce a separate length, so this helper can take at most 14 references per
        // array; its callers here use no more than two.
        out += static_cast<char>(0xA0 | refs.size());
        // References take four bytes because the deep case has 100,000 objects, more than two
        // bytes can number.
        for (const std::uint32_t ref : refs)
            put(ref, 4);
    }
    // Must be taken before the offsets are written, as the trailer points to where the table
    // starts. For {{1, 1}, {}} the objects lie at 8 and 17, and the table at 18.
    const std::uint64_t table = out.size();
    for (const std::uint64_t offset : offsets)
        put(offset, 4);
    // The trailer is 32 bytes long: six unused, two sizes of one byte, and three numbers of eight
    // bytes. A reader finds it by counting back from the end, so nothing may follow it.
    out.append(6, '\0');
    put(4, 1);  // offset size
    put(4, 1);  // reference size
    put(arrays.size(), 8);
    put(0, 8);  // top object
    put(table, 8);
    return out;
}

TEST(PropertyList, HostileBinaryIsRefusedWithoutExhaustingStackOrMemory) {
    PlistValue value;
    std::string error;
    // Two references to one object are legal and expand to two values. The check for cycles must
    // refuse just an array that contains itself.
    ASSERT_TRUE(ov::parsePlist(binaryArrays({{1, 1}, {}}), value, &error)) << error;
    EXPECT_EQ(value, PlistValue(PlistValue::Array{PlistValue::Array{}, PlistValue::Array{}}));

    // Each array holds the next and the last stays empty. A reader that calls itself for each
    // level would go 100,000 calls deep, so the depth needs its own limit.
    std::vector<std::vector<std::uint32_t>> deep(100'000);
    for (std::uint32_t i = 0; i + 1 < deep.size(); ++i)
        deep[i] = {i + 1};
    // These 64 levels take just 864 bytes, so neither the size of the input nor its depth gives
    // the danger away. The number of values produced has to be limited too.
    std::vector<std::vector<std::uint32_t>> doubling(64);  // 2^64 values once expanded
    for (std::uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = {i + 1, i + 1};
    // The last two rows are two arrays that hold each other, and a reference to object 5 where
    // object 0 is the only one.
    const struct {
        std::string bytes;
        const char* expected;
    } rows[] = {
        {binaryArrays(deep), "deeper"},
        {binaryArrays(doubling), "more than"},
        {binaryArrays({{1}, {0}}), "itself"},
        {binaryArrays({{5}}), "missing"},
    };
    for (const auto& row : rows) {
        // Set anew for each row, so a value changed by one failed parse can't hide behind another.
        value = PlistValue("unchanged");
        EXPECT_FALSE(ov::parsePlist(row.bytes, value, &error)) << row.expected;
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        EXPECT_EQ(value, PlistValue("unchanged"));
    }
}

TEST(PropertyList, MalformedInputIsAClearError) {
    const std::string binary = ov::plistBytes(sampleTree(), PlistFormat::Binary);
    std::string damagedTrailer = binary;
    // The trailer's 32 bytes start with six unused ones, which puts the offset size 26 bytes from
    // the end. Nine bytes would not fit a 64-bit number.
    damagedTrailer[damagedTrailer.size() - 26] = 9;  // offset size
    std::string damagedTable = binary;
    // These are the eight bytes just before the trailer, the end of the offset table. Filled with
    // ones, its last entries point far past the end of the data.
    for (std::size_t i = damagedTable.size() - 40; i < damagedTable.size() - 32; ++i)
        damagedTable[i] = '\xFF';
    // Several rows are well-formed XML with a wrong meaning: two values at the top, a key without
    // a value, a month 13, a decimal comma, or a 20-digit integer, where 64 bits hold at most 19
    // digits.
    const std::string inputs[] = {
        "",
        "plain text",
        "<notplist/>",
        "<plist/>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><true/></dict></plist>",
        "<plist><integer>1x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><real>1,5</real></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><date>2020-13-01T00:00:00Z</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><string><b/></string></plist>",
        "<plist><widget/></plist>",
        "<plist><array>",
        "bplist00",
        binary.substr(0, binary.size() / 2),
        damagedTrailer,
        damagedTable,
    };
    for (const std::string& input : inputs) {
        PlistValue value("unchanged");
        std::string error;
        EXPECT_FALSE(ov::parsePlist(input, value, &error)) << input;
        EXPECT_FALSE(error.empty()) << input;
        EXPECT_EQ(value, PlistValue("unchanged")) << input;
    }
    PlistValue value;
    std::string error;
    // The same bytes are valid without the limit. The 256 bytes of sample data alone exceed 100,
    // so the size is what refuses them here.
    EXPECT_FALSE(ov::parsePlist(binary, value, &error, {.maxBytes = 100}));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
}

TEST(PropertyList, UnwritableValuesAndFailedSavesKeepTheOldFile) {
    ov::test::TempDir dir;
    const auto path = dir / ".temperaments.plist";
    ASSERT_TRUE(ov::savePlist(path, sampleTree(), PlistFormat::Xml));
    PlistValue nul;
    // The length is given because a string made from the bare literal would end at the NUL and
    // hold just "a". XML can't carry this character, and the binary format refuses it too, so a
    // tree can be saved in both or in neither.
    nul.set("name", std::string("a\0b", 3));
    PlistValue farFuture;
    // 1e12 seconds falls near the year 33,658, which the four-digit year of an XML date can't
    // express. Binary refuses it as well.
    farFuture.set("t", PlistDate{1e12});
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::string error;
        EXPECT_FALSE(ov::savePlist(path, nul, format, &error));
        EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    }
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::string error;
        EXPECT_FALSE(ov::savePlist(path, farFuture, format, &error));
        EXPECT_NE(error.find("date"), std::string::npos) << error;
    }
    std::string error;
    // A save doesn't create the folder it is given, so a missing one is a failure.
    EXPECT_FALSE(ov::savePlist(dir / "missing" / "x.plist", sampleTree(), PlistFormat::Xml, &error));

    PlistValue back;
    // Reads the file from the first save. Four refused saves went to the same path since then, so
    // an equal tree shows that none of them touched it.
    ASSERT_TRUE(ov::loadPlist(path, back, &error)) << error;
    EXPECT_EQ(back, sampleTree());
}

}  // namespace
