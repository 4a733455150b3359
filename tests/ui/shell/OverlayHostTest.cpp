// The sheet-music overlay in the whole program: made on first use with the stored document at its page, laid over
// the pages clear of the tab bar, paged by keys and remote commands, letting clicks through to the page below.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "../overlay/OverlayFixtures.h"
#include "app/AppPresenter.h"
#include "app/MetronomeController.h"
#include "app/RemoteCommands.h"
#include "app/media/OverlayDocument.h"
#include "midi/RemoteControl.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePage.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/overlay/DocumentOverlay.h"
#include "ui/overlay/OverlayOptionsPanel.h"
#include "ui/overlay/PageView.h"
#include "ui/settings/SettingsPage.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/OverlayHost.h"
#include "ui/shell/Pages.h"

namespace ov::ui {
namespace {

// Each test launches the application through the harness, builds a real main window on it and
// drives the overlay from outside: configuration values, keys, remote commands, clicks, touches
// and picked files. Results are read back from the overlay's widgets, the configuration and the
// files in the harness's directory. The application and its configuration live as long as the
// Program, while close() and open() replace only the host and the window, so a test can see what
// outlasts a window. A pointer to an overlay or page belongs to the window it was found in and
// must be looked up again after open().
struct Program {
    test::AppHarness h;
    std::optional<ScopedUiScheduler> scope;
    TunerAppDelegate* app = nullptr;
    std::unique_ptr<AppShellHost> host;
    std::unique_ptr<MainWindow> window;

    // The presenter and the scheduler are in place before launch(), so the application and the
    // window start with them. The presenter is kept as a plain pointer and has to outlive the
    // Program.
    explicit Program(AppPresenter* presenter = nullptr) {
        h.presenter = presenter;
        scope.emplace(h.scheduler);
        app = &h.launch();
        open();
    }
    // The order follows the references: the window is built on the host, and the tab controller
    // that the host follows and the pages go into exists only once the window does. To open a
    // second time, call close() first, or assigning the new host would destroy the one the old
    // window still refers to.
    void open() {
        host = std::make_unique<AppShellHost>(*app);
        window = std::make_unique<MainWindow>(*host);
        host->follow(*window->tabs());
        installPages(*window->tabs(), *app);
        window->resize(1024, 768);
        window->show();
        // Qt matches window shortcuts only in the active window, and show() alone does not make
        // sure that this one is active.
        QApplication::setActiveWindow(window.get());
    }
    // The window goes first because it was built with a reference to the host.
    void close() {
        window.reset();
        host.reset();
    }
    OVConfig& config() { return app->globals().config; }
    // Looked up on each call instead of being kept, so it also finds the new host after close()
    // and open().
    OverlayHost& overlayHost() { return *window->tabs()->findChild<OverlayHost*>(); }
};

// Keeps the alerts in the order they came. Tests clear the list before each pick, so a size of 1
// means that this one pick raised exactly one alert.
struct Alerts final : AppPresenter {
    std::vector<AppAlert> shown;
    void showAlert(const AppAlert& alert) override { shown.push_back(alert); }
    void showTip(const QString&) override {}
};

TEST(OverlayHost, TheStoredDocumentComesBackAtItsPageOverThePagesAndClearOfTheTabBar) {
    Program p;
    const QString picked = QString::fromStdString((p.h.dir / "Etude.pdf").string());
    test::writePdf(picked, 4);
    ASSERT_TRUE(p.app->overlayDocument().store(picked.toStdString()));
    // With single pages a turn moves the page number by exactly one, which the counts below rely
    // on.
    p.config().doc_overlay_2up.set(false);
    // Pages count from 0, so 2 is the third of the four and leaves one page to turn to.
    p.config().doc_overlay_page.set(2);
    EXPECT_EQ(p.overlayHost().overlay(), nullptr);
    // Page commands do nothing before the overlay exists.
    p.app->remoteCommands().execute(23);

    p.config().doc_overlay_enabled.set(true);
    DocumentOverlay* overlay = p.overlayHost().overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->pageView()->showsPdf());
    EXPECT_EQ(overlay->pageView()->currentPage(), 2);
    const QRect bar = p.window->tabs()->tabBarRect();
    EXPECT_EQ(overlay->geometry().top(), 0);
    // QRect::bottom() is the last row inside the rectangle: top 0 and height 600 give 599. Adding
    // 1 gives the first row below the overlay, which has to lie kAboveTabBar above the bar.
    EXPECT_EQ(overlay->geometry().bottom() + 1, bar.top() - OverlayHost::kAboveTabBar);
    EXPECT_EQ(overlay->geometry().width(), p.window->tabs()->width());

    // PgDn, the arrows and the bound commands turn its pages.
    QTest::keyClick(p.window.get(), Qt::Key_PageDown);
    EXPECT_EQ(overlay->pageView()->currentPage(), 3);
    // From page 3 the command and the left arrow take one step back each: 3, 2, 1.
    p.app->remoteCommands().execute(24);
    QTest::keyClick(p.window.get(), Qt::Key_Left);
    EXPECT_EQ(overlay->pageView()->currentPage(), 1);
    // A MIDI controller bound to "next page" turns it too.
    RemoteControlBinding pedal;
    pedal.type = TriggerType::ControlChange;
    pedal.midiCC = 64;
    p.app->remoteCommands().manager().addBinding(pedal, 23);
    p.app->remoteCommands().manager().processMidiCC(64);
    EXPECT_EQ(overlay->pageView()->currentPage(), 2);
    // The page turned to is written to the configuration as well; the reopening at the end of this
    // test depends on it.
    EXPECT_EQ(p.config().doc_overlay_page.get(), 2);

    // The metronome starts underneath: the click passes the half-transparent document.
    p.window->tabs()->showPage(MainPage::Metronome);
    MetronomePage* page = p.window->findChild<MetronomePages*>()->normalPage();
    QuilButton* start = page->startButton();
    const QPoint centre = start->mapTo(p.window.get(), start->rect().center());
    // The click goes to whatever widget the window finds at that point, as a user's would.
    // Clicking the start button directly would skip this search and pass even with the overlay in
    // the way.
    QWidget* target = p.window->childAt(centre);
    ASSERT_TRUE(target == start || start->isAncestorOf(target))
        << (target ? target->metaObject()->className() : "none");
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(p.window.get(), centre));
    EXPECT_TRUE(p.app->isMetronomeEnabled());
    // The overlay stays above the page that was switched to.
    EXPECT_EQ(p.window->childAt(overlay->strip()->geometry().center())->window(), p.window.get());
    // The point lies 20 in from the strip's right edge. isAncestorOf() is false for the widget
    // itself, so hitting the bare strip needs the second comparison.
    EXPECT_TRUE(overlay->strip()->isAncestorOf(p.window->childAt(
                    overlay->strip()->mapTo(p.window.get(), QPoint(overlay->strip()->width() - 20, 20)))) ||
                p.window->childAt(overlay->strip()->mapTo(
                    p.window.get(), QPoint(overlay->strip()->width() - 20, 20))) == overlay->strip());

    // The close button hides it; the pages' buttons follow.
    overlay->button(QStringLiteral("Close the overlay"))->click();
    EXPECT_FALSE(p.config().doc_overlay_enabled);
    // advance() moves the harness's scheduler and qWait() runs the real event loop, so what waits
    // on either clock is done before visibility is checked.
    p.h.scheduler.advance(1.0);
    QTest::qWait(600);
    EXPECT_FALSE(overlay->pageView()->isVisible());
    EXPECT_EQ(p.window->childAt(centre), target);

    // Next time (a new window on the same configuration) the same document opens at the same page.
    p.close();
    p.open();
    // The close button left this off in the configuration that both windows share, so it has to be
    // set again before the new host makes an overlay.
    p.config().doc_overlay_enabled.set(true);
    ASSERT_NE(p.overlayHost().overlay(), nullptr);
    EXPECT_EQ(p.overlayHost().overlay()->pageView()->currentPage(), 2);
}

TEST(OverlayHost, TheMetronomePagesButtonShowsTheOverlayAndTheResetEmptiesIt) {
    Program p;
    p.config().doc_overlay_button_shown.set(true);
    p.app->updateViewStates();
    const QString picked = QString::fromStdString((p.h.dir / "scan.png").string());
    QImage scan(300, 900, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(picked));
    // Nothing here turns the overlay on beforehand: picking a file both stores the document and
    // enables the overlay.
    p.overlayHost().openPicked(picked);
    EXPECT_TRUE(p.config().doc_overlay_enabled);
    DocumentOverlay* overlay = p.overlayHost().overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->pageView()->showsPicture());
    // Its options open from the strip and write the settings the overlay follows.
    overlay->button(QStringLiteral("Overlay options"))->click();
    Presentation* options = Presentation::top(p.window.get());
    ASSERT_NE(options, nullptr);
    ASSERT_NE(options->findChild<OverlayOptionsPanel*>(), nullptr);
    options->dismiss(false);
    // Closed so that the metronome page's button has something to do: its click must turn the
    // overlay on from off.
    overlay->button(QStringLiteral("Close the overlay"))->click();

    p.window->tabs()->showPage(MainPage::Metronome);
    MetronomePage* page = p.window->findChild<MetronomePages*>()->normalPage();
    // isVisibleTo() asks whether the button would show if the page did, so the answer does not
    // depend on the state of the widgets around the page.
    ASSERT_TRUE(page->overlayButton()->isVisibleTo(page));
    page->overlayButton()->click();
    EXPECT_TRUE(p.config().doc_overlay_enabled);
    EXPECT_TRUE(page->overlayButton()->isSelected());

    // The Settings row that takes the overlay's button away hides it and deletes its document, and only that.
    const auto caches = p.h.dir / "Caches";
    // A neighbour in the same directory and with the same ending as the stored copy, to show that
    // the deletion goes by the file and not by the folder or the ending.
    std::ofstream(caches / "Other.png") << "kept";
    // The pages not shown first are made once the window's first frame is up.
    ASSERT_TRUE(QTest::qWaitFor([&p] { return p.window->findChild<SettingsPage*>() != nullptr; }));
    auto* settings = p.window->findChild<SettingsPage*>();
    // The Settings page has not been shown yet, so its view is loaded before a row of its form is
    // looked up.
    settings->loadViewIfNeeded();
    QWidget* row = settings->form()->rowNamed(QStringLiteral("Document Overlay Button"));
    ASSERT_NE(row, nullptr);
    auto* toggle = row->findChild<QAbstractButton*>();
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_FALSE(p.config().doc_overlay_button_shown);
    EXPECT_FALSE(p.config().doc_overlay_enabled);
    // The overlay object outlives being switched off; only its document is taken away, so the
    // pointer from above still serves.
    EXPECT_FALSE(overlay->pageView()->showsPicture());
    EXPECT_FALSE(std::filesystem::exists(caches / "OverlayDocument.png"));
    EXPECT_TRUE(std::filesystem::exists(caches / "Other.png"));
    // The stored name stays in the configuration although its file is gone, so a name there does
    // not prove that a document exists.
    EXPECT_EQ(p.config().doc_overlay_fname.get(), "OverlayDocument.png");
    EXPECT_TRUE(std::filesystem::exists(picked.toStdString()));
}

TEST(OverlayHost, APickedFileThatCantBeShownLeavesTheDocumentShownBefore) {
    // Declared before the Program so that it is destroyed after it, as the application holds a
    // pointer to it.
    Alerts alerts;
    Program p(&alerts);
    const auto dir = p.h.dir / "Music";
    std::filesystem::create_directories(dir);
    const QString etude = QString::fromStdString((dir / "Etude.pdf").string());
    test::writePdf(etude, 4);
    p.overlayHost().openPicked(etude);
    DocumentOverlay* overlay = p.overlayHost().overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->pageView()->showsPdf());
    // Leaves the first page, so that a document wrongly loaded again from its start would show.
    // Two-page mode is not set here, hence the test only asks for a page above 0.
    overlay->nextPage();
    const int page = overlay->pageView()->currentPage();
    ASSERT_GT(page, 0);
    const auto stored = p.h.dir / "Caches" / "OverlayDocument.pdf";
    const auto storedSize = std::filesystem::file_size(stored);

    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    std::string truncated;
    {
        QFile f(etude);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The first 400 bytes keep the PDF header but lose the end of the file, where the
        // cross-reference table and trailer stand.
        truncated = f.read(400).toStdString();
    }
    const Case cases[] = {
        {"Cut off.pdf", truncated, "damaged"},
        {"Empty.PDF", "", "empty"},
        {"Scan.png", "not a picture at all", "picture can't be opened"},
    };
    for (const auto& c : cases) {
        const auto file = dir / c.name;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before it is picked.
        std::ofstream(file, std::ios::binary) << c.bytes;
        alerts.shown.clear();
        p.overlayHost().openPicked(QString::fromStdString(file.string()));
        ASSERT_EQ(alerts.shown.size(), 1u) << c.name;
        EXPECT_TRUE(alerts.shown[0].message.contains(c.says)) << alerts.shown[0].message.toStdString();
        EXPECT_TRUE(overlay->pageView()->showsPdf()) << c.name;
        EXPECT_EQ(overlay->pageView()->currentPage(), page) << c.name;
        EXPECT_EQ(p.config().doc_overlay_fname.get(), "OverlayDocument.pdf") << c.name;
        EXPECT_EQ(std::filesystem::file_size(stored), storedSize) << c.name;
        // The stored copy takes the ending of its kind, so a refused picture could leave a second
        // file beside the PDF without changing the PDF's size.
        EXPECT_FALSE(std::filesystem::exists(p.h.dir / "Caches" / "OverlayDocument.png")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(file)) << c.name;
    }

    // Neither is what only looks like a file: a pipe would be read for ever, and so would a device.
    ::mkfifo((dir / "Pipe.png").c_str(), 0600);
    std::filesystem::create_symlink("/dev/zero", dir / "Zero.pdf");
    std::filesystem::create_directory(dir / "Folder.png");
    for (const char* name : {"Pipe.png", "Zero.pdf", "Folder.png"}) {
        alerts.shown.clear();
        p.overlayHost().openPicked(QString::fromStdString((dir / name).string()));
        ASSERT_EQ(alerts.shown.size(), 1u) << name;
        EXPECT_TRUE(alerts.shown[0].message.contains("not a document")) << alerts.shown[0].message.toStdString();
        EXPECT_EQ(p.config().doc_overlay_fname.get(), "OverlayDocument.pdf") << name;
        EXPECT_EQ(std::filesystem::file_size(stored), storedSize) << name;
    }

    // A locked PDF is a document: it is taken, and its password asked for.
    const QString locked = QString::fromStdString((dir / "Locked.pdf").string());
    // The skip comes last on purpose of order: the checks above have already run and still count
    // where the tool is absent.
    if (!test::lockPdf(etude, locked, QStringLiteral("sesame"))) GTEST_SKIP() << "qpdf is not installed";
    alerts.shown.clear();
    p.overlayHost().openPicked(locked);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(overlay->message().contains("password")) << overlay->message().toStdString();
}

TEST(OverlayHost, TwoFingersSwipedAcrossTurnAPageAndTwoFingersLiftedOneByOneDoNot) {
    Program p;
    const QString picked = QString::fromStdString((p.h.dir / "Etude.pdf").string());
    test::writePdf(picked, 6);
    p.config().doc_overlay_2up.set(false);
    p.overlayHost().openPicked(picked);
    DocumentOverlay* overlay = p.overlayHost().overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->pageView()->showsPdf());
    QPointingDevice* screen = QTest::createTouchDevice();
    QWidget* w = p.window.get();
    const QPoint a(400, 400), b(520, 400);
    // A tap of two fingers lifted one after the other, without moving.
    QTest::touchEvent(w, screen).press(0, a, w).press(1, b, w);
    // The finger still down is named as stationary so that the event carries both points, as a
    // touch screen would report them.
    QTest::touchEvent(w, screen).release(0, a, w).stationary(1);
    QTest::touchEvent(w, screen).release(1, b, w);
    EXPECT_EQ(overlay->pageView()->currentPage(), 0);
    // Both swiped to the left by 120 points, lifted one by one: the next page, once.
    QTest::touchEvent(w, screen).press(0, a, w).press(1, b, w);
    QTest::touchEvent(w, screen).move(0, a - QPoint(60, 0), w).move(1, b - QPoint(60, 0), w);
    // Both fingers go from 400 and 520 to 280 and 400 in two steps of 60. The two separate lifts
    // that follow must not count as two swipes, so the page is 1 and not 2.
    QTest::touchEvent(w, screen).move(0, a - QPoint(120, 0), w).move(1, b - QPoint(120, 0), w);
    QTest::touchEvent(w, screen).release(0, a - QPoint(120, 0), w).stationary(1);
    QTest::touchEvent(w, screen).release(1, b - QPoint(120, 0), w);
    EXPECT_EQ(overlay->pageView()->currentPage(), 1);
    // Down: the page before.
    QTest::touchEvent(w, screen).press(0, a, w).press(1, b, w);
    QTest::touchEvent(w, screen).move(0, a + QPoint(0, 100), w).move(1, b + QPoint(0, 100), w);
    // Here both fingers lift in the same event, the other way a swipe can end.
    QTest::touchEvent(w, screen).release(0, a + QPoint(0, 100), w).release(1, b + QPoint(0, 100), w);
    EXPECT_EQ(overlay->pageView()->currentPage(), 0);
}

}  // namespace
}  // namespace ov::ui
