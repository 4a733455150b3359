// The sheet-music overlay's stored document: a copy in the caches, the picked file untouched, a reset that
// deletes only the copies, and the page turns of the remote-control commands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "app/AppGlobals.h"
#include "app/RemoteCommands.h"
#include "app/TunerAppDelegate.h"
#include "app/media/OverlayDocument.h"
#include "model/OVConfig.h"
#include "support/TempDir.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OverlayDocument, ThePickedFileIsCopiedAndKeptWhereItWas) {
    test::TempDir dir;
    OVConfig config;
    OverlayDocument document(config, dir / "Caches");
    const fs::path picked = dir / "Music" / "Etude in E.PDF";
    write(picked, "%PDF one");
    fs::permissions(picked, fs::perms(0644));

    const auto stored = document.store(picked);
    ASSERT_TRUE(stored);
    EXPECT_EQ(fs::status(*stored).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the copy is the user's alone";
    // The extension keeps its case; the extension test ignores it.
    EXPECT_EQ(*stored, dir / "Caches" / "OverlayDocument.PDF");
    EXPECT_EQ(config.doc_overlay_fname.get(), "OverlayDocument.PDF");
    EXPECT_EQ(document.storedFile(), *stored);
    EXPECT_TRUE(OverlayDocument::isPdf(*stored));
    EXPECT_EQ(read(*stored), "%PDF one");
    EXPECT_EQ(read(picked), "%PDF one");
    // Nothing but the copy is left in the caches (no temporary).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Caches"), fs::directory_iterator()), 1);
}

TEST(OverlayDocument, AFailedCopyLeavesTheStoredDocumentAndItsName) {
    test::TempDir dir;
    OVConfig config;
    OverlayDocument document(config, dir / "Caches");
    write(dir / "first.pdf", "%PDF first");
    ASSERT_TRUE(document.store(dir / "first.pdf"));
    config.doc_overlay_page.set(7);

    // A "file" that can't be read as one: the stored document must survive the attempt.
    fs::create_directories(dir / "folder.pdf");
    std::string error;
    EXPECT_FALSE(document.store(dir / "folder.pdf", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(document.store(dir / "missing.pdf"));
    EXPECT_EQ(read(dir / "Caches" / "OverlayDocument.pdf"), "%PDF first");
    EXPECT_EQ(config.doc_overlay_fname.get(), "OverlayDocument.pdf");
    EXPECT_EQ(config.doc_overlay_page.get(), 7);

    // A picture after the PDF: the PDF's copy stays, the name and the page follow the picture.
    write(dir / "scan.png", "png");
    ASSERT_TRUE(document.store(dir / "scan.png"));
    EXPECT_TRUE(fs::exists(dir / "Caches" / "OverlayDocument.pdf"));
    EXPECT_EQ(config.doc_overlay_fname.get(), "OverlayDocument.png");
    EXPECT_EQ(config.doc_overlay_page.get(), 0);
}

TEST(OverlayDocument, ResetDeletesOnlyTheProgramsOwnCopiesAndKeepsTheName) {
    test::TempDir dir;
    OVConfig config;
    const fs::path caches = dir / "Caches";
    OverlayDocument document(config, caches);
    write(dir / "a.pdf", "a");
    write(dir / "b.jpg", "b");
    ASSERT_TRUE(document.store(dir / "a.pdf"));
    ASSERT_TRUE(document.store(dir / "b.jpg"));
    write(caches / "Peaks" / "take.peaks", "peaks");
    write(caches / "OverlayDocuments.txt", "not ours");
    write(dir / "precious.txt", "the user's");
    int resets = 0;
    QObject::connect(&document, &OverlayDocument::documentReset, [&resets] { ++resets; });

    document.reset();
    EXPECT_FALSE(fs::exists(caches / "OverlayDocument.pdf"));
    EXPECT_FALSE(fs::exists(caches / "OverlayDocument.jpg"));
    EXPECT_TRUE(fs::exists(caches / "Peaks" / "take.peaks"));
    EXPECT_TRUE(fs::exists(caches / "OverlayDocuments.txt"));
    EXPECT_EQ(config.doc_overlay_fname.get(), "OverlayDocument.jpg");
    EXPECT_EQ(resets, 1);

    // A name in the configuration that is not one of the copies' names is never used, nor deleted.
    for (const char* name : {"../precious.txt", "precious.txt", ".OverlayDocument-1.tmp", "OverlayDocuments.txt"}) {
        config.doc_overlay_fname.set(name);
        EXPECT_TRUE(document.storedFile().empty()) << name;
    }
    document.reset();
    EXPECT_EQ(read(dir / "precious.txt"), "the user's");
    EXPECT_TRUE(fs::exists(caches / "OverlayDocuments.txt"));
}

TEST(OverlayDocument, TheOverlayStartsHiddenAndTheRemoteCommandsTurnItsPages) {
    test::AppHarness h;
    h.globals.config.doc_overlay_enabled.set(true);
    TunerAppDelegate& app = h.launch();
    EXPECT_FALSE(app.globals().config.doc_overlay_enabled);

    std::vector<int> turns;
    QObject::connect(&app.overlayDocument(), &OverlayDocument::pageTurnRequested,
                     [&turns](int step) { turns.push_back(step); });
    app.remoteCommands().execute(23);
    app.remoteCommands().execute(24);
    EXPECT_EQ(turns, (std::vector<int>{+1, -1}));
}

}  // namespace
}  // namespace ov
