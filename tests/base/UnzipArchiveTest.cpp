/*
 * Checks writing and unpacking of zip archives on real files in a temporary folder. Ordinary
 * archives are made with ZipWriter; those with hostile names, links or missing flags come from
 * writeRawZip, which calls minizip directly, and some are then altered byte by byte. UnzipArchive
 * is used in a fixed order: open, set destination and limits, extract, then look at error(). Most
 * refusals are checked twice, by the error text and by listing the folder with filesBelow, because
 * a refused archive must also leave no files behind.
 */
#include "base/UnzipArchive.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include "base/FileIO.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ov::UnzipArchive;
using ov::ZipWriter;

// One archive member. For a symbolic link, mode is 0120777 and content holds the link's target.
struct EntrySpec {
    std::string name;
    std::string content;
    unsigned mode = 0100644;  // unix file type and permissions
    bool utf8Flag = true;
};

/// Writes an archive with minizip directly, so that it can hold what our writer refuses to make.
void writeRawZip(const fs::path& path, const std::vector<EntrySpec>& entries) {
    // The ASSERT macros return from this helper only: a failed step ends the writing, while the
    // calling test goes on with whatever archive exists.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const EntrySpec& entry : entries) {
        zip_fileinfo info{};
        // Unix type and permissions belong in the upper 16 bits of the external attributes;
        // without the shift a link entry would not be recognisable as one.
        info.external_fa = static_cast<uLong>(entry.mode) << 16;
        // The 3 in the high byte of "version made by" marks the attributes as Unix ones, and bit
        // 11 of the flags declares the name to be UTF-8.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                          (3 << 8) | 20, entry.utf8Flag ? 1 << 11 : 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Lists files and folders relative to the given one, folders with a trailing slash, so that a
// stray empty folder shows up too. A missing folder gives an empty list, the same as an empty one.
// Sorting is needed because directory iteration has no fixed order.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(item.path(), folder).string() + (item.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(ov::readFile(path, bytes)) << path;
    return bytes;
}

TEST(UnzipArchive, WriterAndReaderRoundTripNamesFoldersAndContent) {
    ov::test::TempDir dir;
    // 3 MiB of changing bytes, for example (1 * 7919) >> 5 = 247 at index 1, so that content has
    // to survive packing in more than a trivial size.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    ASSERT_TRUE(ov::writeFileAtomically(dir / "take.wav", big));

    const fs::path archive = dir / "Export.zip";
    // Puts a file in the way, so that the test can see that it is replaced by finish() and not
    // earlier.
    ASSERT_TRUE(ov::writeFileAtomically(archive, "old archive"));
    {
        ZipWriter writer(archive);
        ASSERT_TRUE(writer.isOpen()) << writer.error();
        EXPECT_TRUE(writer.addFile("Übungen/take.wav", dir / "take.wav")) << writer.error();
        EXPECT_TRUE(writer.addBytes("Übungen/音階/Tonleiter.ovtex", "<DroneSequencePreset/>"));
        EXPECT_TRUE(writer.addBytes("empty.txt", ""));
        // The two refused additions do not spoil the writer: finish() still succeeds, and the
        // listing below holds just the three good entries.
        EXPECT_FALSE(writer.addFile("missing.wav", dir / "missing.wav"));
        EXPECT_FALSE(writer.addBytes("../outside.txt", "x"));
        EXPECT_EQ(contentOf(archive), "old archive") << "the old archive stays until finish";
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    // Also shows that no temporary file remains beside the finished archive.
    EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"Export.zip", "take.wav"}));

    UnzipArchive unzip(archive);
    ASSERT_TRUE(unzip.isOpen()) << unzip.error();
    std::vector<std::string> names;
    ASSERT_TRUE(unzip.listEntries(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Übungen/take.wav", "Übungen/音階/Tonleiter.ovtex", "empty.txt"}));

    // Neither folder exists yet; extraction has to create them along with the entries' own
    // folders.
    unzip.setDestination(dir / "out" / "Songs");
    std::vector<fs::path> written;
    ASSERT_TRUE(unzip.extractAll(&written)) << unzip.error();
    EXPECT_EQ(written,
              (std::vector<fs::path>{dir / "out/Songs/Übungen/take.wav", dir / "out/Songs/Übungen/音階/Tonleiter.ovtex",
                                     dir / "out/Songs/empty.txt"}));
    EXPECT_EQ(contentOf(written[0]), big);
    EXPECT_EQ(contentOf(written[1]), "<DroneSequencePreset/>");
    EXPECT_EQ(contentOf(written[2]), "");

    unzip.setDestination(dir / "flat");
    // Only the last part of each name is used now, so files from different folders land side by
    // side. In the sorted list "Tonleiter.ovtex" comes first because capitals sort before small
    // letters.
    unzip.setKeepPaths(false);
    ASSERT_TRUE(unzip.extractAll()) << unzip.error();
    EXPECT_EQ(filesBelow(dir / "flat"), (std::vector<std::string>{"Tonleiter.ovtex", "empty.txt", "take.wav"}));

    // A writer that never finishes leaves nothing behind.
    {
        ZipWriter abandoned(dir / "abandoned.zip");
        abandoned.addBytes("a.txt", "a");
    }
    EXPECT_FALSE(fs::exists(dir / "abandoned.zip"));
    // The four are Export.zip, take.wav, out and flat; a temporary file of the abandoned writer
    // would make five.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 4);
}

TEST(UnzipArchive, NamesWithoutTheUtf8FlagAreReadAsCodePage437UnlessTheyAreUtf8) {
    ov::test::TempDir dir;
    // In code page 437 the bytes 81, E1 and 9B are ü, ß and ¢. A lone 81 is not valid UTF-8, so
    // the first name is converted; the second is valid UTF-8 and must stay as it is despite the
    // missing flag.
    writeRawZip(dir / "old.zip", {{"M\x81ller \xE1\x9B.txt", "", 0100644, false}, {"Übung.txt", "", 0100644, false}});
    UnzipArchive unzip(dir / "old.zip");
    std::vector<std::string> names;
    ASSERT_TRUE(unzip.listEntries(names)) << unzip.error();
    EXPECT_EQ(names, (std::vector<std::string>{"Müller ß¢.txt", "Übung.txt"}));
}

TEST(UnzipArchive, NormalisedNamesStayInsideAndHostileOnesAreRefused) {
    // Backslashes count as separators and a leading "c:" as a drive, whatever the platform. Names
    // such as "a/..", "./" and "" are refused as well, since they leave no path below the
    // destination.
    const struct {
        const char* name;
        const char* path;  // null: refused
    } rows[] = {
        {"a/./b//c.txt", "a/b/c.txt"},
        {"a\\b.txt", "a/b.txt"},
        {"dir/", "dir"},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {"./", nullptr},
        {"", nullptr},
        {"bad\nname", nullptr},
        {"a\\..\\..\\x", nullptr},
    };
    for (const auto& row : rows) {
        const auto path = ov::safeEntryPath(row.name);
        if (row.path) {
            ASSERT_TRUE(path) << row.name;
            EXPECT_EQ(path->string(), row.path);
        } else {
            EXPECT_FALSE(path) << row.name << " gave " << (path ? path->string() : "");
        }
    }
}

TEST(UnzipArchive, HostileArchiveWritesNothingAnywhere) {
    ov::test::TempDir dir;
    // Points into the temporary folder, so that a file written there by mistake would appear in
    // the listing at the end of the loop.
    const std::string absolute = (dir / "absolute.txt").string();
    const struct {
        EntrySpec entry;
        const char* expected;
    } rows[] = {
        {{"../escaped.txt", "x"}, "outside"},
        {{"sub/../../escaped.txt", "x"}, "outside"},
        {{"sub\\..\\..\\escaped.txt", "x"}, "outside"},
        {{absolute, "x"}, "outside"},
        {{"link", dir.path().string(), 0120777}, "link"},
        {{"sub/link", "../../escaped.txt", 0120777}, "link"},
    };
    for (const auto& row : rows) {
        const fs::path archive = dir / "hostile.zip";
        // The bad entry stands between two harmless ones. That first.txt is not written either
        // shows that one bad entry rejects the archive as a whole, whatever its position.
        writeRawZip(archive, {{"first.txt", "harmless"}, row.entry, {"last.txt", "harmless"}});
        UnzipArchive unzip(archive);
        unzip.setDestination(dir / "dest");
        EXPECT_FALSE(unzip.extractAll()) << row.entry.name;
        EXPECT_NE(unzip.error().find(row.expected), std::string::npos) << unzip.error();
        // The destination is one level below the temporary folder, so "../escaped.txt" would land
        // in this listing. Not even the folder dest may have been created.
        EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{"hostile.zip"}) << row.entry.name;
    }
}

// Two cases with different outcomes: a link in place of a folder on the way stops the extraction,
// while a link in place of the file itself is replaced by a regular file. In both, the link's
// target keeps its content.
TEST(UnzipArchive, LinksAlreadyInTheDestinationAreNotFollowed) {
    ov::test::TempDir dir;
    fs::create_directories(dir / "outside");
    ASSERT_TRUE(ov::writeFileAtomically(dir / "outside" / "precious.txt", "precious"));
    fs::create_directories(dir / "dest");
    fs::create_directory_symlink(dir / "outside", dir / "dest" / "sub");
    fs::create_symlink(dir / "outside" / "precious.txt", dir / "dest" / "file.txt");

    writeRawZip(dir / "a.zip", {{"sub/precious.txt", "overwritten"}});
    UnzipArchive throughFolder(dir / "a.zip");
    throughFolder.setDestination(dir / "dest");
    EXPECT_FALSE(throughFolder.extractAll());
    EXPECT_NE(throughFolder.error().find("link"), std::string::npos) << throughFolder.error();

    writeRawZip(dir / "b.zip", {{"file.txt", "new"}});
    UnzipArchive ontoLink(dir / "b.zip");
    ontoLink.setDestination(dir / "dest");
    ASSERT_TRUE(ontoLink.extractAll()) << ontoLink.error();
    EXPECT_FALSE(fs::is_symlink(dir / "dest" / "file.txt"));
    EXPECT_EQ(contentOf(dir / "dest" / "file.txt"), "new");
    EXPECT_EQ(contentOf(dir / "outside" / "precious.txt"), "precious");
}

/// Sets the uncompressed size recorded for every entry, in the local headers and the central directory.
void claimSize(std::string& zip, std::uint32_t size) {
    // Stores the number with the low byte first, as zip does: 100 becomes 64 00 00 00 in hex.
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    for (std::size_t at = 0; at + 4 <= zip.size(); ++at) {
        // The size field lies 22 bytes into a local header but 24 bytes into a central directory
        // entry, which has an additional two-byte version field in front.
        if (zip.compare(at, 4, "PK\x03\x04") == 0) put(at + 22);
        if (zip.compare(at, 4, "PK\x01\x02") == 0) put(at + 24);
    }
}

TEST(UnzipArchive, SizeAndCountLimitsStopZipBombs) {
    ov::test::TempDir dir;
    const std::string zeros(8 << 20, '\0');
    writeRawZip(dir / "bomb.zip", {{"zeros.bin", zeros}});
    // 8 MiB of zeros shrink to under 64 KiB, so the size of the archive file says nothing about
    // what comes out of it.
    ASSERT_LT(fs::file_size(dir / "bomb.zip"), 64u << 10);

    UnzipArchive honest(dir / "bomb.zip");
    honest.setDestination(dir / "dest");
    // The archive records its true size, 8388608 bytes, against a limit of 1048576, the number
    // expected in the error text.
    honest.setLimits({.maxTotalBytes = 1 << 20});
    EXPECT_FALSE(honest.extractAll());
    EXPECT_NE(honest.error().find("more than 1048576 bytes"), std::string::npos) << honest.error();
    EXPECT_TRUE(filesBelow(dir / "dest").empty());

    std::string bytes;
    ASSERT_TRUE(ov::readFile(dir / "bomb.zip", bytes));
    // With only 100 bytes claimed, the recorded size is under the limit, so the excess has to be
    // noticed from the data itself. Which check catches it is left open: any error text will do.
    claimSize(bytes, 100);
    ASSERT_TRUE(ov::writeFileAtomically(dir / "lying.zip", bytes));
    UnzipArchive lying(dir / "lying.zip");
    lying.setDestination(dir / "dest");
    lying.setLimits({.maxTotalBytes = 1 << 20});
    EXPECT_FALSE(lying.extractAll());
    EXPECT_FALSE(lying.error().empty());
    EXPECT_TRUE(filesBelow(dir / "dest").empty()) << "the partly written file is removed";

    writeRawZip(dir / "many.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    UnzipArchive many(dir / "many.zip");
    many.setDestination(dir / "dest");
    many.setLimits({.maxEntries = 2});
    EXPECT_FALSE(many.extractAll());
    EXPECT_NE(many.error().find("entries"), std::string::npos) << many.error();
}

TEST(UnzipArchive, DamagedOrMissingArchivesAreClearErrors) {
    ov::test::TempDir dir;
    writeRawZip(dir / "good.zip", {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}});
    std::string bytes;
    ASSERT_TRUE(ov::readFile(dir / "good.zip", bytes));
    std::string corrupt = bytes;
    // The local header takes 30 bytes and the name "a.txt" 5, so the data begins at offset 35.
    corrupt[40] ^= 0x55;  // inside the first entry's compressed data
    // The truncated row loses 30 bytes, more than the 22 of the closing record by which a zip file
    // is found to be one.
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"text.zip", "this is not a zip archive"},
        {"truncated.zip", bytes.substr(0, bytes.size() - 30)},
        {"corrupt.zip", corrupt},
        {"empty.zip", ""},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(ov::writeFileAtomically(dir / row.name, row.bytes));
        UnzipArchive unzip(dir / row.name);
        unzip.setDestination(dir / "dest");
        // Damage may show on opening or only while unpacking; either is accepted, as long as
        // error() says something and no file is left.
        EXPECT_FALSE(unzip.isOpen() && unzip.extractAll()) << row.name;
        EXPECT_FALSE(unzip.error().empty()) << row.name;
        EXPECT_TRUE(filesBelow(dir / "dest").empty()) << row.name;
    }
    UnzipArchive missing(dir / "missing.zip");
    EXPECT_FALSE(missing.isOpen());
    std::vector<std::string> names;
    // Calls on an archive that did not open must fail as well, and the error still names the file.
    EXPECT_FALSE(missing.listEntries(names));
    EXPECT_NE(missing.error().find("missing.zip"), std::string::npos);
}

}  // namespace
