#include "app/media/DocumentImporter.h"

#include "base/FileIO.h"
#include "model/DroneSequencePreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <string>

namespace ov {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kTemperamentJson =
    R"({"temperaments": [{"name": "Meantone Test", "shortname": "MT", "intervals": [0,0,0,0,0,0,0,0,0,0,0,0]}]})";

std::string contents(const fs::path& p) {
    std::string bytes;
    readFile(p, bytes);
    return bytes;
}

void writeText(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(writeFileAtomically(p, text));
}

std::string metGroupText(const std::string& name) {
    MetronomePresetGroup g;
    g.name = name;
    g.addPreset(MetroPreset{});
    return g.toText();
}

std::string exerciseGroupText(const std::string& name) {
    DroneSequencePresetGroup g;
    g.name = name;
    g._id = "abc";
    g.addPreset(DroneSequencePreset{});
    return g.toText();
}

std::string exerciseText(const std::string& name) {
    DroneSequencePreset e;
    e.name = name;
    return e.toText();
}

/// Writes an archive with minizip directly, so that it can hold names our own writer refuses to make.
void writeZip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(p.parent_path());
    zipFile zip = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class DocumentImporterTest : public ::testing::Test {
protected:
    DocumentImporterTest()
        : importer(config, temperaments, {tmp / "Documents", tmp / "Documents"},
                   {[this] { return ++metSaves, saveOk; }, [this] { return ++exerciseSaves, saveOk; },
                    [this] { return ++temperamentSaves, saveOk; }}) {
        fs::create_directories(tmp / "Documents" / "Inbox");
        fs::create_directories(tmp / "Elsewhere");
        importer.setMetronomeGroupAdder(
            [this](const MetronomePresetGroup& g) { config.insertMetroGroup(config.metroGroupCount()) = g; });
    }
    fs::path docs() const { return tmp / "Documents"; }
    fs::path inbox() const { return tmp / "Documents" / "Inbox"; }
    fs::path outside() const { return tmp / "Elsewhere"; }

    test::TempDir tmp;
    OVConfig config;
    QuilAudio::QuilUtility temperaments;
    int metSaves = 0, exerciseSaves = 0, temperamentSaves = 0;
    bool saveOk = true;
    DocumentImporter importer;
};

TEST(DocumentKindTest, ByExtensionWithoutCase) {
    const std::vector<std::pair<std::string, DocumentKind>> rows = {
        {"a.zip", DocumentKind::Archive},
        {"a.ZIP", DocumentKind::Archive},
        {"a.wav", DocumentKind::Audio},
        {"a.AIFF", DocumentKind::Audio},
        {"a.m4a", DocumentKind::Audio},
        {"a.mp3", DocumentKind::Audio},
        {"a.mov", DocumentKind::Video},
        {"a.M4V", DocumentKind::Video},
        {"a.ovtmetgroup", DocumentKind::Settings},
        {"a.ovtex", DocumentKind::Settings},
        {"a.txt", DocumentKind::Settings},
        {"a.flac", DocumentKind::Unhandled},
        {"zip", DocumentKind::Unhandled},
        {"a.", DocumentKind::Unhandled},
    };
    for (const auto& [name, kind] : rows)
        EXPECT_EQ(documentKind(name), kind) << name;
    EXPECT_EQ(archiveEntryKind("x/y.flac"), ArchiveEntryKind::Media);
    EXPECT_EQ(archiveEntryKind("x.ovtexgroup"), ArchiveEntryKind::Exercise);
    EXPECT_EQ(archiveEntryKind("x.ovtmetgroup/readme"), ArchiveEntryKind::Other);
}

TEST(PathIsInsideTest, ComparesWholeComponents) {
    test::TempDir tmp;
    fs::create_directories(tmp / "docs" / "sub");
    fs::create_directories(tmp / "docs-old");
    EXPECT_TRUE(pathIsInside(tmp / "docs", tmp / "docs" / "sub" / "a.wav"));
    EXPECT_TRUE(pathIsInside(tmp / "docs/", tmp / "docs" / "a.wav"));
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs-old" / "a.wav"));
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs" / ".." / "docs-old" / "a.wav"));
    fs::create_directory_symlink(tmp / "docs-old", tmp / "docs" / "link");
    EXPECT_FALSE(pathIsInside(tmp / "docs", tmp / "docs" / "link" / "a.wav"));
}

TEST_F(DocumentImporterTest, UnhandledKindIsRefusedSilently) {
    writeText(outside() / "song.flac", "x");
    const ImportResult r = importer.importFile(outside() / "song.flac");
    EXPECT_FALSE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.alert);
    EXPECT_TRUE(fs::exists(outside() / "song.flac"));
}

TEST_F(DocumentImporterTest, MediaKeptInDocumentsOpensInPlace) {
    writeText(docs() / "take.wav", "RIFF");
    const ImportResult r = importer.importFile(docs() / "take.wav");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.alert);
    EXPECT_TRUE(r.label.isEmpty());
    EXPECT_EQ(r.mediaToOpen, docs() / "take.wav");
    EXPECT_EQ(contents(docs() / "take.wav"), "RIFF");
}

TEST_F(DocumentImporterTest, OpenedMediaIsCopiedUnderAFreeName) {
    writeText(docs() / "take.wav", "old");
    writeText(docs() / "take-1.wav", "older");
    writeText(outside() / "take.wav", "new");
    const ImportResult r = importer.importFile(outside() / "take.wav");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Audio file");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->title, "Import Success");
    EXPECT_EQ(r.alert->message, "Imported audio file!");
    EXPECT_EQ(r.mediaToOpen, docs() / "take-2.wav");
    EXPECT_FALSE(r.mediaIsVideo);
    EXPECT_EQ(contents(docs() / "take-2.wav"), "new");
    EXPECT_EQ(contents(docs() / "take.wav"), "old");
    EXPECT_EQ(contents(outside() / "take.wav"), "new") << "the user's original stays";
}

TEST_F(DocumentImporterTest, ReceivedVideoIsMovedOutOfInbox) {
    writeText(inbox() / "clip.MOV", "moov");
    const ImportResult r = importer.importFile(inbox() / "clip.MOV");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.mediaIsVideo);
    EXPECT_EQ(r.mediaToOpen, docs() / "clip.MOV");
    EXPECT_EQ(contents(docs() / "clip.MOV"), "moov");
    EXPECT_FALSE(fs::exists(inbox() / "clip.MOV"));
}

TEST_F(DocumentImporterTest, MissingMediaReportsError) {
    const ImportResult r = importer.importFile(outside() / "gone.mp3");
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->message, "Error importing from audio file!");
}

TEST_F(DocumentImporterTest, EachSettingsKindLandsInItsCollection) {
    writeText(outside() / "Set.ovtmetgroup", metGroupText("Set"));
    writeText(outside() / "Warmups.ovtexgroup", exerciseGroupText("Warmups"));
    writeText(outside() / "Scale.ovtex", exerciseText("Scale"));
    writeText(outside() / "temps.txt", kTemperamentJson);
    int changed = 0;
    QObject::connect(&importer, &DocumentImporter::metronomeGroupsChanged, [&changed] { ++changed; });

    const int metBefore = config.metroGroupCount();
    auto r = importer.importFile(outside() / "Set.ovtmetgroup");
    EXPECT_EQ(r.label, "Metronome presets");
    r = importer.importFile(outside() / "Set.ovtmetgroup");
    ASSERT_EQ(config.metroGroupCount(), metBefore + 2);
    EXPECT_EQ(config.getMetroGroup(metBefore).name, "Set");
    EXPECT_EQ(config.getMetroGroup(metBefore + 1).name, "Set (1)");
    EXPECT_EQ(config.getMetroGroup(metBefore + 1).count(), 1);
    EXPECT_EQ(metSaves, 2);

    r = importer.importFile(outside() / "Warmups.ovtexgroup");
    EXPECT_EQ(r.label, "Exercise group");
    const auto& group = config.getDroneGroup(config.droneGroupCount() - 1);
    EXPECT_EQ(group.name, "Warmups");
    EXPECT_EQ(group._id, "abc");
    EXPECT_EQ(group.count(), 1);

    r = importer.importFile(outside() / "Scale.ovtex");
    EXPECT_EQ(r.label, "Exercise");
    const auto& imported = config.getDroneGroup(config.droneGroupCount() - 1);
    EXPECT_EQ(imported.name, "Imported Exercises");
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.getPreset(0).name, "Scale");

    r = importer.importFile(outside() / "temps.txt");
    EXPECT_EQ(r.label, "Temperaments");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->message, "Imported temperaments!");
    EXPECT_NE(temperaments.getUserTemperament("Meantone Test"), nullptr);
    EXPECT_EQ(changed, 5);

    for (const char* name : {"Set.ovtmetgroup", "Warmups.ovtexgroup", "Scale.ovtex", "temps.txt"})
        EXPECT_TRUE(fs::exists(outside() / name)) << name << ": the user's original stays";
}

TEST_F(DocumentImporterTest, UnreadableSettingsFileIsReportedAndKept) {
    for (const fs::path& p : {outside() / "junk.xml", docs() / "junk.xml", inbox() / "junk.xml"}) {
        writeText(p, "<notOurs/>");
        const ImportResult r = importer.importFile(p);
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.alert);
        EXPECT_EQ(r.alert->title, "Import Error");
        EXPECT_EQ(r.alert->message, "Error importing metronome presets!");
        EXPECT_EQ(contents(p), "<notOurs/>") << p << " must survive a failed import";
    }
}

TEST_F(DocumentImporterTest, ReceivedCopyGoesOnlyAfterSaving) {
    writeText(inbox() / "Set.ovtmetgroup", metGroupText("Set"));
    writeText(docs() / "Mine.ovtmetgroup", metGroupText("Mine"));
    saveOk = false;
    EXPECT_TRUE(importer.importFile(inbox() / "Set.ovtmetgroup").ok);
    EXPECT_TRUE(fs::exists(inbox() / "Set.ovtmetgroup")) << "kept while the import is not on disk";
    saveOk = true;
    EXPECT_TRUE(importer.importFile(inbox() / "Set.ovtmetgroup").ok);
    EXPECT_FALSE(fs::exists(inbox() / "Set.ovtmetgroup"));
    EXPECT_TRUE(importer.importFile(docs() / "Mine.ovtmetgroup").ok);
    EXPECT_TRUE(fs::exists(docs() / "Mine.ovtmetgroup")) << "a file the user keeps in documents stays";
}

TEST_F(DocumentImporterTest, ArchiveOfGroupsFromInbox) {
    writeZip(inbox() / "sets.zip",
             {{"a/One.ovtmetgroup", metGroupText("One")}, {"Two.ovtmetgroup", metGroupText("Two")}});
    const int before = config.metroGroupCount();
    const ImportResult r = importer.importFile(inbox() / "sets.zip");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Metronome Presets");
    ASSERT_TRUE(r.alert);
    EXPECT_EQ(r.alert->message, "Imported Metronome Presets from ZIP Archive!");
    EXPECT_EQ(config.metroGroupCount(), before + 2);
    EXPECT_EQ(metSaves, 1);
    EXPECT_FALSE(fs::exists(inbox() / "sets.zip"));
}

TEST_F(DocumentImporterTest, MixedArchiveImportsEveryKindAndIsRemovedOnce) {
    writeText(docs() / "Songs" / "keep.txt", "mine");
    writeZip(inbox() / "Songs.zip", {{"Set.ovtmetgroup", metGroupText("Set")},
                                     {"ex/Scale.ovtex", exerciseText("Scale")},
                                     {"audio/take.wav", "RIFF"},
                                     {"notes.txt", "hello"}});
    const ImportResult r = importer.importFile(inbox() / "Songs.zip");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Metronome Presets, Exercises, Audio");
    EXPECT_EQ(contents(docs() / "Songs-1" / "audio" / "take.wav"), "RIFF");
    EXPECT_EQ(contents(docs() / "Songs-1" / "notes.txt"), "hello");
    EXPECT_EQ(contents(docs() / "Songs" / "keep.txt"), "mine");
    EXPECT_EQ(config.getImportedExercisesGroup("Imported Exercises").count(), 1);
    EXPECT_FALSE(fs::exists(inbox() / "Songs.zip"));
}

TEST_F(DocumentImporterTest, OpenedArchiveIsNeverRemoved) {
    writeZip(outside() / "Songs.zip", {{"take.wav", "RIFF"}});
    ASSERT_TRUE(importer.importFile(outside() / "Songs.zip").ok);
    EXPECT_EQ(contents(docs() / "Songs" / "take.wav"), "RIFF");
    EXPECT_TRUE(fs::exists(outside() / "Songs.zip"));
}

TEST_F(DocumentImporterTest, HostileOrBrokenArchivesAreRefusedWithOriginalUntouched) {
    writeZip(outside() / "climb.zip", {{"ok.wav", "RIFF"}, {"../../escape.wav", "bad"}});
    writeZip(outside() / "empty.zip", {});
    writeText(outside() / "broken.zip", "PK not really");
    writeZip(inbox() / "climbIn.zip", {{"Set.ovtmetgroup", metGroupText("Set")}, {"../x.ovtmetgroup", "bad"}});
    const int groupsBefore = config.metroGroupCount();
    for (const fs::path& p :
         {outside() / "climb.zip", outside() / "empty.zip", outside() / "broken.zip", inbox() / "climbIn.zip"}) {
        const std::string before = contents(p);
        const ImportResult r = importer.importFile(p);
        EXPECT_FALSE(r.ok) << p;
        ASSERT_TRUE(r.alert);
        EXPECT_EQ(r.alert->message, "Error importing from ZIP Archive!");
        EXPECT_EQ(contents(p), before) << p << " must be left as it was";
    }
    EXPECT_EQ(config.metroGroupCount(), groupsBefore);
    EXPECT_FALSE(fs::exists(tmp / "escape.wav"));
    EXPECT_FALSE(fs::exists(docs() / "escape.wav"));
    EXPECT_FALSE(fs::exists(docs() / "climb")) << "no half-unpacked folder is left";
}

}  // namespace
}  // namespace ov
