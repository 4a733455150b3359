// The recordings browser on a whole application: what it lists, and every action by mouse and keyboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include "../ListRows.h"
#include "../SupportUi.h"
#include "app/links/LinkParts.h"
#include "app/media/PlaybackSideFile.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "support/FolderContents.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Alert.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/media/RecordingsBrowser.h"

using namespace ov;
using namespace ov::ui;
namespace fs = std::filesystem;

namespace {

/// A 16-bit mono WAV of silence, `seconds` long, at 8 kHz.
void writeTake(const fs::path& path, int seconds) {
    // Creates missing parent folders, so a test can write straight into a subfolder it has not
    // made.
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    // The integers are written in the host's own byte order, which matches the little-endian
    // fields of a WAV file on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // 8000 samples of 2 bytes make 16000 bytes a second, so a take of 75 seconds carries 1,200,000
    // bytes of data.
    const std::uint32_t bytes = static_cast<std::uint32_t>(seconds) * 16000u;
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    // In order: the format chunk's size, PCM, one channel, the sample rate, the bytes per second,
    // the bytes per frame and the bits per sample. The rates must agree with the byte count above,
    // or the length a reader works out would be wrong.
    u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    f.write("data", 4);
    u32(bytes);
    const std::string silence(bytes, '\0');
    f.write(silence.data(), bytes);
}

// Must follow the writing of the file, because writing sets the modification time to the present
// again.
void touchOlder(const fs::path& path, int hoursOld) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursOld));
}

}  // namespace

// Sets a browser on a launched application with a recordings folder of its own. Tests first write
// their takes, then call open(), act by mouse, keyboard or direct calls, and check the list, the
// transport and the files on disk. Because listing and transfers finish later than the call that
// starts them, an action is followed by settle() before its result is read.
class BrowserTest : public UiTest {
protected:
    test::AppHarness h;
    // Launching happens in this initialiser, so h must be declared before it, and the members
    // below that take paths from h come after.
    TunerAppDelegate& app = h.launch();
    fs::path root = h.documents() / "Recordings";
    RecordingsStore store{root, h.dir / "Caches"};
    TakeTransfers transfers{h.dir / "Caches" / "archives"};
    RecordingsBrowser* browser = nullptr;
    // Titles of the failures the browser reported, in order; an empty list means that nothing was
    // refused.
    QStringList alerts;

    void open() {
        // The browser reaches playback through these four callbacks: start a take, stop, unload
        // the loaded file, and load a take without playing it.
        browser = new RecordingsBrowser(store, app.transport(),
                                        {[this](const fs::path& take) { app.startPlayingFile(take); },
                                         [this] { app.stopPlaying(); }, [this] { app.transport().cleanupLoadedFile(); },
                                         [this](const fs::path& take) { app.transport().setupPlayingFile(take); }},
                                        app.recorder(), transfers, &window);
        QObject::connect(browser, &RecordingsBrowser::failed,
                         [this](const QString& title, const QString&) { alerts << title; });
        // A fixed size gives the rows known places to click, and is short enough for a list of
        // forty takes to need scrolling.
        browser->setGeometry(0, 0, 400, 600);
        browser->show();
        settle();
    }
    /// Waits for the listing that a change asked for.
    void settle() {
        // Polls up to 200 times for 5 ms, about a second, with the event loop running in between.
        // It gives up silently on a timeout, leaving it to the caller's checks to fail.
        for (int i = 0; i < 200 && (browser->isListing() || browser->isTransferring()); ++i)
            QTest::qWait(5);
        QApplication::processEvents();
    }
    ListView& list() { return *browser->list(); }
    // The list has fixed sections: 0 holds the row that leads back, 1 the folders and 2 the files.
    // An index such as {2, 1} is therefore the second file.
    QStringList titles(int section) {
        QStringList t;
        for (const ListRow& r : list().sections()[section].rows)
            t << r.title;
        return t;
    }
    QPoint centre(ListIndex i) { return list().rowRect(i).center(); }
    // Settles afterwards because a click can enter a folder and so start a new listing.
    void click(ListIndex i) {
        QTest::mouseClick(list().canvas(), Qt::LeftButton, {}, centre(i));
        settle();
    }
    /// The keyboard's way to a row: Home, then Down.
    void keyTo(ListIndex target) {
        list().canvas()->setFocus();
        QTest::keyClick(list().canvas(), Qt::Key_Home);
        // Bounded at 20 steps, so a row that cannot be reached ends in the failed check below
        // instead of an endless loop.
        for (int n = 0; n < 20 && list().currentRow() != target; ++n)
            QTest::keyClick(list().canvas(), Qt::Key_Down);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_EQ(list().currentRow(), target);
    }
    // Grabs the row 30 pixels from the canvas's right edge, where the drag handle is, and keeps
    // that x throughout so that only the height changes. The callers switch the list to editing
    // first.
    void dragOnto(ListIndex from, ListIndex onto) {
        const int handle = list().canvas()->width() - 30;
        QTest::mousePress(list().canvas(), Qt::LeftButton, {}, QPoint(handle, centre(from).y()));
        QTest::mouseMove(list().canvas(), QPoint(handle, centre(onto).y()));
        QTest::mouseRelease(list().canvas(), Qt::LeftButton, {}, QPoint(handle, centre(onto).y()));
        settle();
    }
    void dismissAll() {
        // The top is looked up again in every round, since presentations can be stacked; the loop
        // ends when none is left.
        while (auto* top = Presentation::top(&window)) {
            top->dismiss(false);
            QApplication::processEvents();
        }
    }
    // Null when nothing is presented and also when the top is an action sheet, so an assertion on
    // the result covers both.
    Alert* topAlert() {
        auto* top = Presentation::top(&window);
        return top ? qobject_cast<Alert*>(top->content()) : nullptr;
    }
};

TEST_F(BrowserTest, ListsFoldersAndTakesWithLengthsAndWalksTheFoldersWithTheRecorder) {
    writeTake(root / "Short.wav", 2);
    // Long take.wav comes first by name as well as by age, so the expected rows hold under either
    // order.
    touchOlder(root / "Short.wav", 2);
    writeTake(root / "Long take.wav", 75);
    fs::create_directories(root / "Lessons");
    writeTake(root / "Lessons" / "Inside.wav", 1);
    open();

    EXPECT_EQ(browser->title(), QStringLiteral("My Audio Files"));
    EXPECT_TRUE(titles(0).isEmpty()) << "no back row at the root";
    EXPECT_TRUE(list().sections()[1].header.isEmpty());
    EXPECT_EQ(titles(1), QStringList{"Lessons"});
    EXPECT_EQ(titles(2), (QStringList{"Long take.wav", "Short.wav"}));
    // 75 seconds read as 1:15, and 2 seconds as 0:02 with the seconds padded.
    EXPECT_EQ(list().row({2, 0}).detail, QStringLiteral("1:15"));
    EXPECT_EQ(list().row({2, 1}).detail, QStringLiteral("0:02"));

    // Row 0 of the folder section is Lessons; entering it also redirects the recorder, which the
    // session folder below shows.
    click({1, 0});
    EXPECT_EQ(browser->folder(), root / "Lessons");
    EXPECT_EQ(app.recorder().sessionFolder(), root / "Lessons") << "new takes go where the browser is";
    EXPECT_EQ(titles(0), QStringList{"< Back to Previous Folder"});
    EXPECT_EQ(list().sections()[1].header, QStringLiteral("Lessons"));
    EXPECT_EQ(titles(2), QStringList{"Inside.wav"});

    // The back row exists only inside a subfolder, and Return on it must undo both changes: the
    // folder shown and the recorder's folder.
    keyTo({0, 0});
    QTest::keyClick(list().canvas(), Qt::Key_Return);
    settle();
    EXPECT_EQ(browser->folder(), root);
    EXPECT_EQ(app.recorder().sessionFolder(), root);
}

// Tabbing into the list of the top folder, which has no row to go back and no folders, puts the keyboard on the
// first take, so that the focus shows and the arrows move from there.
TEST_F(BrowserTest, TabbingIntoTheTopFoldersListPutsTheKeyboardOnItsFirstTake) {
    writeTake(root / "Take.wav", 1);
    open();
    ASSERT_EQ(list().rowCount(0), 0);
    ASSERT_EQ(list().rowCount(1), 0);
    list().canvas()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(list().currentRow(), (ListIndex{2, 0}));
}

// While stopped a tap loads a take without playing it, and a tap on the loaded one lets it go; while playing, a
// tap on another take plays on with it and a tap on the playing one stops it and keeps it chosen.
TEST_F(BrowserTest, ATapLoadsATakeAndATapOnTheTickedOneUnloadsItOrStopsIt) {
    writeTake(root / "Take.wav", 3);
    writeTake(root / "Other.wav", 3);
    writeTake(root / "Lessons" / "Take.wav", 3);
    // Started and stopped again, the take in Lessons stays loaded, so the list of the top folder
    // opens with a namesake loaded elsewhere.
    app.startPlayingFile(root / "Lessons" / "Take.wav");
    app.stopPlaying();
    open();
    ASSERT_EQ(titles(2), (QStringList{"Other.wav", "Take.wav"}));
    EXPECT_EQ(list().row({2, 1}).accessory, Accessory::None) << "a namesake in another folder is not the one loaded";

    click({2, 1});
    EXPECT_EQ(app.transport().currentLoadedFilename(), root / "Take.wav");
    EXPECT_FALSE(app.transport().isPlayingAudio()) << "loaded, not played";
    EXPECT_EQ(list().row({2, 1}).accessory, Accessory::Check);
    // The same row a second time while stopped: the tap now unloads, and the tick goes with it.
    click({2, 1});
    EXPECT_EQ(app.transport().currentLoadedFilename(), std::nullopt) << "the loaded one, tapped again, goes";
    EXPECT_EQ(list().row({2, 1}).accessory, Accessory::None);

    click({2, 1});
    // Without a path, playback begins with the take that the tap above has loaded.
    app.startPlayingFile(std::nullopt);
    click({2, 0});
    EXPECT_EQ(app.transport().currentLoadedFilename(), root / "Other.wav");
    EXPECT_TRUE(app.transport().isPlayingAudio()) << "playback goes on with the new take";
    // Other.wav is playing now, so this tap stops it; had playback been stopped already, the same
    // tap would have unloaded it.
    click({2, 0});
    EXPECT_FALSE(app.transport().isPlayingAudio());
    EXPECT_EQ(app.transport().currentLoadedFilename(), root / "Other.wav") << "stopped, still chosen";
}

TEST_F(BrowserTest, TheDeleteKeyAndTheContextMenuDeleteTakesWithTheirCachesAndFolders) {
    writeTake(root / "Old.wav", 1);
    // The cache folder need not exist yet, and an output stream does not create folders. The
    // content written is arbitrary, as only the file's existence is checked.
    fs::create_directories(store.peakCachePath(root / "Old.wav").parent_path());
    std::ofstream(store.peakCachePath(root / "Old.wav")) << "old peaks";
    writeSideFile(root / "Old.wav", {});
    fs::create_directories(root / "Empty folder");
    open();

    // Delete acts on the list's current row, so the keyboard has to be moved there first. The take
    // goes without a question, together with its peak cache and side file.
    keyTo({2, 0});
    QTest::keyClick(list().canvas(), Qt::Key_Delete);
    settle();
    EXPECT_FALSE(fs::exists(root / "Old.wav"));
    EXPECT_FALSE(fs::exists(store.peakCachePath(root / "Old.wav")));
    EXPECT_FALSE(fs::exists(sideFilePath(root / "Old.wav")));
    EXPECT_TRUE(titles(2).isEmpty());

    // The folder by its context menu (a right click), as a mouse alone does it.
    QTest::mouseClick(list().canvas(), Qt::RightButton, {}, centre({1, 0}));
    QApplication::processEvents();
    // The right click puts an action sheet on top, and its entry does the deleting.
    auto* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    auto* sheet = qobject_cast<ActionSheet*>(top->content());
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Delete"));
    settle();
    EXPECT_FALSE(fs::exists(root / "Empty folder"));
    EXPECT_TRUE(titles(1).isEmpty());
}

TEST_F(BrowserTest, ATakeDraggedOntoAFolderOrTheBackRowMovesThereWithItsSideFile) {
    writeTake(root / "Take.wav", 1);
    writeSideFile(root / "Take.wav", {});
    fs::create_directories(root / "Lessons");
    open();
    // Dragging by the handle belongs to the editing mode, which the test switches on for each drag
    // and off again before it clicks or uses the keyboard.
    list().setEditing(true);
    dragOnto({2, 0}, {1, 0});
    EXPECT_TRUE(fs::exists(root / "Lessons" / "Take.wav"));
    // The side file has to travel with its take, or whatever it stores would be lost to the moved
    // recording.
    EXPECT_TRUE(fs::exists(sideFilePath(root / "Lessons" / "Take.wav")));
    EXPECT_FALSE(fs::exists(root / "Take.wav"));
    EXPECT_TRUE(titles(2).isEmpty());

    list().setEditing(false);
    click({1, 0});
    list().setEditing(true);
    // The back row stands for the parent folder, so dropping Take.wav there brings it from Lessons
    // to the root.
    dragOnto({2, 0}, {0, 0});
    EXPECT_TRUE(fs::exists(root / "Take.wav"));
    EXPECT_TRUE(titles(2).isEmpty());

    // And by the keyboard's context menu.
    browser->goToParent();
    settle();
    list().setEditing(false);
    keyTo({2, 0});
    // The Menu key opens the sheet for the current row, which keyTo() has just set to the take.
    QTest::keyClick(list().canvas(), Qt::Key_Menu);
    QApplication::processEvents();
    ActionSheet* sheet =
        Presentation::top(&window) ? qobject_cast<ActionSheet*>(Presentation::top(&window)->content()) : nullptr;
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Move to “Lessons”"));
    settle();
    EXPECT_TRUE(fs::exists(root / "Lessons" / "Take.wav"));
}

TEST_F(BrowserTest, ANewFolderTakesOnlyANameTheListingShows) {
    open();
    // Joined to the root this name would lead to a folder beside Recordings, so it is refused,
    // with an alert and nothing created.
    browser->makeFolder(QStringLiteral("../Outside"));
    EXPECT_EQ(alerts, QStringList{"Can't Create the Folder"});
    EXPECT_FALSE(fs::exists(h.documents() / "Outside"));
    browser->makeFolder(QStringLiteral("Takes"));
    // A name already in use is not refused: the second folder gets a suffix and becomes Takes-1.
    browser->makeFolder(QStringLiteral("Takes"));
    settle();
    QStringList folders = titles(1);
    // Sorted here so that the comparison does not depend on the order in which the list shows
    // folders.
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"Takes", "Takes-1"}));

    // The alert's way, typed.
    dismissAll();
    browser->askNewFolder();
    Alert* alert = topAlert();
    ASSERT_TRUE(alert);
    QTest::keyClicks(alert->findChild<QLineEdit*>(), QStringLiteral("Etudes"));
    alert->trigger(QStringLiteral("Create"));
    settle();
    EXPECT_TRUE(fs::is_directory(root / "Etudes"));

    // Renamed from its context menu.
    const ListIndex etudes = listIndexOf(list(), QStringLiteral("Etudes"));
    // Section 1 is that of the folders, which proves the row found is the new folder and not a
    // file.
    ASSERT_EQ(etudes.section, 1);
    QTest::mouseClick(list().canvas(), Qt::RightButton, {}, centre(etudes));
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Rename"));
    QApplication::processEvents();
    // The sheet's entry opens a new alert, so the pointer must be fetched again; the earlier one
    // belonged to the alert for creating.
    alert = topAlert();
    ASSERT_TRUE(alert);
    alert->findChild<QLineEdit*>()->setText(QStringLiteral("Warm-ups"));
    alert->trigger(QStringLiteral("Rename"));
    settle();
    EXPECT_TRUE(fs::is_directory(root / "Warm-ups"));
    EXPECT_FALSE(fs::exists(root / "Etudes"));
    EXPECT_TRUE(titles(1).contains(QStringLiteral("Warm-ups")));
}

TEST_F(BrowserTest, ExportsTheChosenTakeCompressedWithProgressAndSavesACopy) {
    writeTake(root / "Take.wav", 2);
    open();
    // With no take chosen the export is refused and reported by title, and nothing is transferred.
    browser->exportSelected();
    EXPECT_EQ(alerts, QStringList{"Need Selection"});
    dismissAll();

    click({2, 0});
    app.stopPlaying();
    fs::path saved;
    RecordingsBrowser::Desktop desktop;
    // Stands in for the dialog that asks for a file name: it notes the target and answers at once,
    // so the copy is started from within the sheet's action.
    desktop.chooseCopyName = [&](QWidget*, const fs::path&, std::function<void(const fs::path&)> chosen) {
        saved = h.dir / "Copy.m4a";
        chosen(saved);
    };
    browser->setDesktop(desktop);
    // Another browser (another page's recorder) shares the transfers but offers nothing of this one's.
    RecordingsBrowser other(store, app.transport(), {}, app.recorder(), transfers, &window);
    other.show();
    browser->exportAs(TakeTransfers::ExportKind::Compressed);
    // The conversion is still running when exportAs() returns, which gives the test a moment to
    // see the toolbar led by a Cancel button.
    ASSERT_TRUE(browser->isTransferring());
    ASSERT_FALSE(browser->toolbarItems().isEmpty());
    EXPECT_EQ(browser->toolbarItems().first().tooltip, QStringLiteral("Cancel"));
    settle();
    // Exactly one sheet: had the second browser answered the shared transfer too, there would be
    // two.
    ASSERT_EQ(Presentation::stackOf(&window).size(), 1);
    auto* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    auto* offer = qobject_cast<ActionSheet*>(top->content());
    ASSERT_TRUE(offer);
    offer->trigger(QStringLiteral("Save a Copy..."));
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(saved));
    // The size merely shows that something beyond an empty file was written; the audio itself is
    // not decoded.
    EXPECT_GT(fs::file_size(saved), 100u);
    EXPECT_FALSE(fs::exists(root / "Take.m4a")) << "the converted copy goes once saved";
    EXPECT_TRUE(fs::exists(root / "Take.wav"));
    settle();
    EXPECT_EQ(titles(2), QStringList{"Take.wav"}) << "and leaves the list";
}

TEST_F(BrowserTest, MarksAreWholePathsSoDeletingThemNeverTakesANamesakeInTheFolderShown) {
    writeTake(root / "A" / "Take.wav", 1);
    writeTake(root / "A" / "Other.wav", 1);
    writeTake(root / "B" / "Take.wav", 1);
    open();
    // enterFolder() takes a row within the folder section, not a full list index, hence the .row.
    browser->enterFolder(listIndexOf(list(), QStringLiteral("A")).row);
    settle();
    browser->startSelecting();
    click(listIndexOf(list(), QStringLiteral("Take.wav")));
    // The mark is the whole path, so it still means the take in A after the browser has moved on.
    ASSERT_EQ(browser->marks(), std::vector<fs::path>{root / "A" / "Take.wav"});
    EXPECT_EQ(list().row(listIndexOf(list(), QStringLiteral("Take.wav"))).accessory, Accessory::Check);
    EXPECT_EQ(app.transport().currentLoadedFilename(), std::nullopt) << "a tap in selection mode only marks";

    // Walks from A through the root to B; selection mode and the mark have to survive both changes
    // of folder.
    browser->goToParent();
    settle();
    browser->enterFolder(listIndexOf(list(), QStringLiteral("B")).row);
    settle();
    EXPECT_EQ(list().row(listIndexOf(list(), QStringLiteral("Take.wav"))).accessory, Accessory::None)
        << "B's take of that name is not the one marked";
    // Deleting is asked for while B is shown, although the marked file lies in A. The title counts
    // marks, and the files checked below show that B's namesake stays.
    browser->askDeleteMarked();
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Delete 1 file?"));
    sheet->trigger(QStringLiteral("Delete"));
    settle();
    EXPECT_FALSE(fs::exists(root / "A" / "Take.wav"));
    EXPECT_TRUE(fs::exists(root / "B" / "Take.wav"));
    EXPECT_TRUE(fs::exists(root / "A" / "Other.wav"));
    EXPECT_TRUE(browser->marks().empty());
}

TEST_F(BrowserTest, MarkedTakesAreCopiedOrMovedWithTheirCompanionsOnceADestinationIsChosen) {
    // Gives both takes the two companions that have to follow them: a side file next to the take
    // and a peak cache in the store.
    for (const char* name : {"One.wav", "Two.wav"}) {
        writeTake(root / name, 1);
        writeSideFile(root / name, {});
        fs::create_directories(store.peakCachePath(root / name).parent_path());
        std::ofstream(store.peakCachePath(root / name)) << "peaks";
    }
    fs::create_directories(root / "Lessons");
    open();
    // The loaded take starts out marked and leaves the player.
    click({2, listIndexOf(list(), QStringLiteral("One.wav")).row});
    app.stopPlaying();
    // Entering selection mode turns the loaded take into the first mark and unloads it, so One.wav
    // needs no tap of its own.
    browser->startSelecting();
    EXPECT_EQ(browser->marks(), std::vector<fs::path>{root / "One.wav"});
    EXPECT_EQ(app.transport().currentLoadedFilename(), std::nullopt);
    click(listIndexOf(list(), QStringLiteral("Two.wav")));
    browser->chooseDestination();
    // A missing button is reported as a failure of its own; returning plain false would let the
    // check for a disabled button pass without there being one.
    auto enabled = [&](const QString& text) {
        for (const BarItem& item : browser->toolbarItems())
            if (item.text == text) return item.enabled;
        ADD_FAILURE() << text.toStdString();
        return false;
    };
    EXPECT_FALSE(enabled(QStringLiteral("Copy"))) << "not before the user walked to a folder";
    // Lessons is the only folder, so it is row 0. Entering it is the choice of a destination that
    // enables the buttons.
    browser->enterFolder(0);
    settle();
    EXPECT_TRUE(enabled(QStringLiteral("Move")));
    // The argument chooses between the two: true moves the marked takes, false copies them.
    browser->copyOrMoveMarked(true);
    settle();
    EXPECT_EQ(browser->mode(), RecordingsBrowser::Mode::Normal);
    for (const char* name : {"One.wav", "Two.wav"}) {
        EXPECT_FALSE(fs::exists(root / name));
        EXPECT_TRUE(fs::exists(root / "Lessons" / name));
        EXPECT_TRUE(fs::exists(sideFilePath(root / "Lessons" / name)));
        EXPECT_FALSE(fs::exists(sideFilePath(root / name))) << "no side file written back under the old place";
        EXPECT_TRUE(fs::exists(store.peakCachePath(root / "Lessons" / name)));
    }

    // Copied back up: the originals stay; a mark already in the destination is skipped.
    browser->startSelecting();
    // One.wav is in Lessons now; its mark is kept while the browser goes up to the root, which
    // becomes the destination.
    click(listIndexOf(list(), QStringLiteral("One.wav")));
    browser->chooseDestination();
    browser->goToParent();
    settle();
    browser->copyOrMoveMarked(false);
    settle();
    EXPECT_TRUE(fs::exists(root / "One.wav"));
    EXPECT_TRUE(fs::exists(sideFilePath(root / "One.wav")));
    EXPECT_TRUE(fs::exists(root / "Lessons" / "One.wav"));
    // Neither the move nor the copy may have reported a failure, and the collected titles would
    // name it.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
}

// F2 renames the current row, as on a desktop; the loaded take is unloaded for the move and loaded again under its
// new name, so the editor goes on showing it.
TEST_F(BrowserTest, RenamingTheLoadedTakeMovesItsSideFileAndKeepsItLoadedAndOnlyAMediaExtensionGoes) {
    writeTake(root / "Take.wav", 1);
    open();
    // The tap loads the take, so the rename below has to deal with a file the transport is
    // holding.
    click({2, 0});
    app.stopPlaying();
    ASSERT_EQ(app.transport().currentLoadedFilename(), root / "Take.wav");

    keyTo({2, 0});
    QTest::keyClick(list().canvas(), Qt::Key_F2);
    QApplication::processEvents();
    Alert* alert = topAlert();
    ASSERT_TRUE(alert);
    auto* field = alert->findChild<QLineEdit*>();
    // The field offers the name without its extension, so the user cannot change the type by
    // accident.
    EXPECT_EQ(field->text(), QStringLiteral("Take"));
    field->clear();
    // The dots are deliberate: .15 looks like an extension but is not one of a media file, so it
    // stays, and the take's own .wav is added after it.
    QTest::keyClicks(field, QStringLiteral("Session 10.30.15"));
    alert->trigger(QStringLiteral("Rename"));
    settle();
    const fs::path renamed = root / "Session 10.30.15.wav";
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(root / "Take.wav"));
    EXPECT_TRUE(fs::exists(sideFilePath(renamed))) << "the side file the unload wrote moved with the take";
    EXPECT_FALSE(fs::exists(sideFilePath(root / "Take.wav")));
    EXPECT_EQ(app.transport().currentLoadedFilename(), renamed);

    browser->renameTake(renamed, QStringLiteral("Etude.MP3"));
    settle();
    EXPECT_TRUE(fs::exists(root / "Etude.wav")) << "a typed media extension gives way to the take's own";
    // A path in place of a name must not carry the take out of the recordings; from the root it
    // would have become Outside.wav in the documents folder.
    browser->renameTake(root / "Etude.wav", QStringLiteral("../Outside"));
    settle();
    EXPECT_FALSE(fs::exists(h.documents() / "Outside.wav"));
}

TEST_F(BrowserTest, DeletingTheLoadedTakeOrItsFolderUnloadsItAndLeavesNoOrphanSideFile) {
    writeTake(root / "Take.wav", 1);
    writeTake(root / "Lessons" / "Inner.wav", 1);
    open();
    click({2, 0});
    app.stopPlaying();
    // The take about to be deleted is the loaded one, so deleting has to unload it as well as
    // remove the file.
    keyTo({2, 0});
    QTest::keyClick(list().canvas(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(app.transport().currentLoadedFilename(), std::nullopt);
    // Unloading can write a side file. Repeating it after the deletion would bring one back if the
    // transport still held the take, so the check comes after it.
    app.transport().cleanupLoadedFile();
    EXPECT_FALSE(fs::exists(sideFilePath(root / "Take.wav")));

    // Loaded by path and not through the list, so the browser has to notice that the loaded take
    // lies somewhere inside the folder it deletes.
    app.startPlayingFile(root / "Lessons" / "Inner.wav");
    app.stopPlaying();
    browser->deleteFolderAt(listIndexOf(list(), QStringLiteral("Lessons")).row);
    settle();
    EXPECT_EQ(app.transport().currentLoadedFilename(), std::nullopt);
    // As above, but here a side file written late would need the folder again, so its absence
    // proves the unload was complete.
    app.transport().cleanupLoadedFile();
    EXPECT_FALSE(fs::exists(root / "Lessons")) << "no side file brought the folder back";
}

// A text file is chosen with its tick like a take, but never loaded; the loaded take stays loaded.
TEST_F(BrowserTest, ATextFileIsChosenButNeverLoadedWhateverTheCaseOfItsExtension) {
    fs::create_directories(root);
    // The upper-case extension is the point: the file must still be recognised as text and kept
    // away from the player.
    std::ofstream(root / "A.TXT") << "notes";
    writeTake(root / "B.wav", 2);
    touchOlder(root / "B.wav", 2);
    open();
    ASSERT_EQ(titles(2), (QStringList{"A.TXT", "B.wav"}));
    // Loads B.wav first, so that the tap on the text file has a loaded take to disturb.
    click({2, 1});
    ASSERT_EQ(app.transport().currentLoadedFilename(), root / "B.wav");
    click({2, 0});
    EXPECT_EQ(app.transport().currentLoadedFilename(), root / "B.wav");
    // Chosen and loaded part ways here: the tick follows the choice to A.TXT, while the transport
    // keeps B.wav.
    EXPECT_EQ(browser->selectedTake(), root / "A.TXT");
    EXPECT_EQ(list().row({2, 0}).accessory, Accessory::Check);
    EXPECT_EQ(list().row({2, 1}).accessory, Accessory::None);
    click({2, 0});
    EXPECT_EQ(list().row({2, 0}).accessory, Accessory::None) << "tapped again, it is let go";
}

// In selection mode Export needs a mark and Rename exactly one.
TEST_F(BrowserTest, TheSelectionToolbarOffersExportWithMarksAndRenameWithExactlyOne) {
    for (const char* name : {"A.wav", "B.wav", "C.wav"})
        writeTake(root / name, 1);
    open();
    browser->startSelecting();
    settle();
    // Looks at the tooltip too, since a toolbar item may be identified by that instead of a text.
    // An item that is not there fails the test rather than counting as disabled.
    auto enabled = [this](const QString& text) {
        for (const BarItem& item : browser->toolbarItems())
            if (item.text == text || item.tooltip == text) return item.enabled;
        ADD_FAILURE() << "no " << text.toStdString();
        return false;
    };
    EXPECT_FALSE(enabled(QStringLiteral("Export")));
    EXPECT_FALSE(enabled(QStringLiteral("Rename")));
    click({2, 0});
    EXPECT_TRUE(enabled(QStringLiteral("Export")));
    EXPECT_TRUE(enabled(QStringLiteral("Rename")));
    // Two more taps add to the first mark, making three: enough for an export, too many for a
    // rename.
    click({2, 1});
    click({2, 2});
    EXPECT_TRUE(enabled(QStringLiteral("Export")));
    EXPECT_FALSE(enabled(QStringLiteral("Rename"))) << "three marks have no one name";
}

TEST_F(BrowserTest, SeveralMarkedTakesExportAsOneArchive) {
    writeTake(root / "One.wav", 1);
    writeTake(root / "Two.wav", 1);
    open();
    browser->startSelecting();
    // In selection mode these taps mark the rows and load nothing.
    click({2, 0});
    click({2, 1});
    browser->exportAs(TakeTransfers::ExportKind::Original);
    settle();
    auto* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    auto* offer = qobject_cast<ActionSheet*>(top->content());
    ASSERT_TRUE(offer);
    // Two takes can be offered as one file only inside an archive, and the sheet's title ends with
    // that file's name. What the archive contains is not examined here.
    EXPECT_TRUE(offer->title().endsWith(QStringLiteral(".zip"))) << offer->title().toStdString();
}

TEST_F(BrowserTest, TheSortChooserOrdersTheTakesByNameOrNewestFirstAndKeepsTheChoice) {
    writeTake(root / "beta.wav", 1);
    // The ages are chosen to make the two orders differ: by time gamma, Alpha, beta (now, 2 and 3
    // hours old), by name Alpha, beta, gamma.
    touchOlder(root / "beta.wav", 3);
    writeTake(root / "Alpha.wav", 1);
    touchOlder(root / "Alpha.wav", 2);
    writeTake(root / "gamma.WAV", 1);
    open();
    // The browser gets the configuration's own setting, so the order picked in the sheet can be
    // read back from the configuration below.
    browser->setSortOrder(app.globals().config.file_sort_type);
    browser->refreshState();
    settle();
    EXPECT_EQ(titles(2), (QStringList{"gamma.WAV", "Alpha.wav", "beta.wav"})) << "newest first, at first";

    // The choice has to do two things: reorder the rows and change the stored setting.
    browser->showSortChooser();
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Sort by Name"));
    settle();
    EXPECT_EQ(app.globals().config.file_sort_type.get(), FileSortType::ByName);
    EXPECT_EQ(titles(2), (QStringList{"Alpha.wav", "beta.wav", "gamma.WAV"})) << "by name, whatever the case";
}

// Takes of one day named alike still read apart: each row says when its take was made, to the second, and a take
// loaded elsewhere (a new take, its trim) comes into view among many.
TEST_F(BrowserTest, EveryTakeSaysWhenItWasMadeAndTheLoadedOneComesIntoView) {
    // Take i is 40 - i hours old, so the ages run from 40 hours down to 1 and no two takes share a
    // time. The number in the name is just text and runs from 10 to 49.
    for (int i = 0; i < 40; ++i) {
        const fs::path take = root / ("Tue 29 Dec 2026 " + std::to_string(10 + i) + ".00.00 Microphone.wav");
        writeTake(take, 1);
        touchOlder(take, 40 - i);
    }
    open();
    browser->setSortOrder(app.globals().config.file_sort_type);
    browser->refreshState();
    settle();
    const QList<ListRow>& rows = list().sections()[2].rows;
    ASSERT_EQ(rows.size(), 40);
    // A set drops duplicates, so its size of 40 proves that no two rows show the same time.
    QSet<QString> made;
    for (const ListRow& r : rows) {
        EXPECT_FALSE(r.subtitle.isEmpty()) << r.title.toStdString();
        made.insert(r.subtitle);
    }
    EXPECT_EQ(made.size(), 40) << "two rows read the same time";
    // The newest take is one hour old, hence 3600 seconds back; it is expected in row 0 because
    // the list puts the newest first.
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-3600);
    EXPECT_TRUE(rows[0].subtitle.contains(QLocale().toString(newest.date(), QStringLiteral("d MMM yyyy"))))
        << rows[0].subtitle.toStdString();
    // Nothing is loaded yet, so the list starts at its top, and any scrolling seen later comes
    // from the loaded take.
    EXPECT_EQ(list().scrollOffset(), 0);

    // The oldest take, loaded as the editor loads a trim, is ticked and scrolled to.
    app.transport().setupPlayingFile(browser->listing().takes.back().path);
    // The take was loaded behind the browser's back, through the transport; the refresh makes the
    // browser tick it and scroll to it.
    browser->refreshState();
    settle();
    EXPECT_EQ(list().sections()[2].rows.back().accessory, Accessory::Check);
    // The visible part in the coordinates of the list's content: it starts at the scroll offset. A
    // row that overlaps it, even in part, counts as in view.
    const QRect shown(0, list().scrollOffset(), list().width(), list().height());
    EXPECT_TRUE(shown.intersects(list().rowRect({2, 39}))) << "the loaded take is out of sight";
}

// On a regular window a sheet is a popover at the bar button that was pressed, not somewhere over the browser.
TEST_F(BrowserTest, OnARegularWindowEachSheetPointsAtTheButtonThatOpenedIt) {
    writeTake(root / "One.wav", 1);
    writeTake(root / "Two.wav", 1);
    open();
    browser->setSortOrder(app.globals().config.file_sort_type);
    // The navigation controller supplies the two bars that show the browser's items; without it
    // there would be no buttons to press.
    auto* nav = new NavigationController(browser, &window);
    nav->setGeometry(window.rect());
    nav->show();
    settle();
    click({2, 0});  // a take to export
    app.stopPlaying();
    QApplication::processEvents();
    // Searches the toolbar and the navigation bar for a visible button by its accessible name, and
    // gives null if there is none. The casts bring both bars to one pointer type, which the braced
    // list needs.
    auto barButton = [&](const QString& name) -> Button* {
        for (QWidget* bar : {static_cast<QWidget*>(nav->toolbar()), static_cast<QWidget*>(nav->bar())})
            for (Button* b : bar->findChildren<Button*>())
                if (b->isVisible() && b->accessibleName() == name) return b;
        return nullptr;
    };
    struct Case {
        const char* button;
        bool selecting;
    };
    // Delete is offered in selection mode, so it comes last: the mode is entered for that case and
    // left after the loop.
    for (const Case c : {Case{"Sort", false}, Case{"Import", false}, Case{"Export", false}, Case{"Delete", true}}) {
        if (c.selecting) browser->startSelecting();
        QApplication::processEvents();
        Button* pressed = barButton(QString::fromLatin1(c.button));
        ASSERT_NE(pressed, nullptr) << c.button;
        QTest::mouseClick(pressed, Qt::LeftButton);
        QApplication::processEvents();
        // The sheet must have opened as a popover, since that is the kind with an arrow that can
        // point at a button.
        Presentation* top = Presentation::top(&window);
        ASSERT_NE(top, nullptr) << c.button;
        ASSERT_TRUE(qobject_cast<ActionSheet*>(top->content())) << c.button;
        EXPECT_EQ(top->kind(), Presentation::Kind::Popover) << c.button;
        // The card with its arrow reaches the button, and its middle stands over the button's.
        const QRect card =
            QRect(top->content()->mapTo(&window, QPoint()), top->content()->size()).adjusted(-16, -16, 16, 16);
        const QRect at(pressed->mapTo(&window, QPoint()), pressed->size());
        // The rectangle was widened by 16 pixels on each side to take in the arrow, so touching
        // the button is enough.
        EXPECT_TRUE(card.intersects(at)) << c.button;
        EXPECT_TRUE(card.left() <= at.center().x() && at.center().x() <= card.right()) << c.button;
        // Closes the sheet before the next case, which would otherwise find this one still
        // presented.
        dismissAll();
    }
    browser->endSelecting();
}

// A sheet's actions act on the browser that opened it: when the browser goes while one shows (its screen closed or
// rebuilt under it), the sheet goes too, and nothing it offered can reach the browser any more.
TEST_F(BrowserTest, ItsSheetsCloseWhenTheBrowserGoes) {
    writeTake(root / "Take.wav", 1);
    open();
    int picks = 0;
    RecordingsBrowser::Desktop desktop;
    // Counts how often the file chooser is asked for; it has to stay at 0, as no entry of the
    // sheet is triggered.
    desktop.chooseFiles = [&](QWidget*, std::function<void(const std::vector<fs::path>&)>) { ++picks; };
    browser->setDesktop(desktop);
    browser->setFileImport([](const std::vector<fs::path>&, const fs::path&, std::function<void()> done) { done(); });
    // Kept in a variable because the iterator found below points into this list and must not
    // outlive it.
    const auto items = browser->toolbarItems();
    const auto import =
        std::find_if(items.begin(), items.end(), [](const BarItem& i) { return i.tooltip == "Import"; });
    ASSERT_NE(import, items.end());
    import->action();
    // A QPointer becomes null when its object is destroyed, so it can be tested after the browser
    // has gone.
    QPointer<ActionSheet> sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    delete browser;
    // The fixture's helpers use this pointer, so it must not go on pointing at the deleted
    // browser.
    browser = nullptr;
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet hides at once";
    // Carries out pending deleteLater() calls at once. Processing events from a test with no
    // running event loop would leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet) << "and is gone before anything can be clicked on it";
    EXPECT_EQ(Presentation::top(&window), nullptr);
    EXPECT_EQ(picks, 0);
}

TEST_F(BrowserTest, TheImportSheetTakesATrackOrSeveralPickedFilesIntoTheFolderShown) {
    writeTake(root / "Lessons" / "Old.wav", 1);
    writeTake(h.dir / "Picked" / "Scale.wav", 2);
    writeTake(h.dir / "Picked" / "Etude.wav", 1);
    // A file of another kind among the picked ones: it must be passed over without stopping the
    // import of the others.
    std::ofstream(h.dir / "Picked" / "notes.pdf") << "not ours";
    open();
    // Lessons is the only folder, hence row 0. The import has to land here and not at the root.
    browser->enterFolder(0);
    settle();
    ASSERT_EQ(browser->folder(), root / "Lessons");
    RecordingsBrowser::Desktop desktop;
    // Stands in for the file chooser and hands over three files in one answer, so the import gets
    // them as a single batch.
    desktop.chooseFiles = [&](QWidget*, std::function<void(const std::vector<fs::path>&)> chosen) {
        chosen({h.dir / "Picked" / "Scale.wav", h.dir / "Picked" / "Etude.wav", h.dir / "Picked" / "notes.pdf"});
    };
    browser->setDesktop(desktop);
    // Passes the files to the application's real import, with the folder shown as the target; done
    // tells the browser that the import is over.
    browser->setFileImport([this](const std::vector<fs::path>& files, const fs::path& folder,
                                  std::function<void()> done) { app.links().importFiles(files, folder, done); });

    // The toolbar's Import item offers both ways in.
    const auto items = browser->toolbarItems();
    const auto import =
        std::find_if(items.begin(), items.end(), [](const BarItem& i) { return i.tooltip == "Import"; });
    ASSERT_NE(import, items.end());
    import->action();
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_TRUE(sheet);
    sheet->trigger(QStringLiteral("Import from Files"));
    // Importing is not covered by settle(), so it is waited for separately, at most 400 times 5 ms
    // or about two seconds. The settle() that follows waits for the new listing.
    for (int i = 0; i < 400 && browser->isImportingFiles(); ++i)
        QTest::qWait(5);
    settle();

    // Both sound files are copies in the folder shown; the originals stay; the other kind is not taken.
    EXPECT_EQ(test::namesIn(root / "Lessons"), (std::vector<std::string>{"Etude.wav", "Old.wav", "Scale.wav"}));
    EXPECT_EQ(test::namesIn(h.dir / "Picked"), (std::vector<std::string>{"Etude.wav", "Scale.wav", "notes.pdf"}));
    // The list must have picked up the two copies beside Old.wav without being refreshed by the
    // test.
    EXPECT_EQ(titles(2).size(), 3);
    EXPECT_FALSE(app.transport().isAudioLoaded()) << "an import loads nothing";
}
