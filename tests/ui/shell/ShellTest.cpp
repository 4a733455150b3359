/*
 * Drives a real MainWindow with mouse clicks and key presses and checks tabs, menus, beat flashes,
 * alerts, stored geometry and layout. The window talks to a FakeHost, which keeps the settings,
 * records the calls made on it and computes the metronome's state from a hand-driven clock. Timed
 * behaviour moves only when a test advances that clock; Qt's own events are delivered by
 * processEvents where a test needs them. Rebuilding the window over the same host plays the part
 * of a new launch, because the settings outlive the window. The alert tests put a WindowPresenter
 * on top of the same window.
 */
#include "model/OVConfig.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/ShellHost.h"
#include "ui/shell/WindowPresenter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::ui;
using Tab = MainTabBarController;
using View = VisualFlash::View;

namespace {

/// The application as the window sees it; the metronome runs on the test's clock.
class FakeHost : public ShellHost {
public:
    // The clock is kept by reference, so it must outlive the host. The host never advances it; it
    // only reads the time when asked for the metronome's state.
    explicit FakeHost(const ManualScheduler& clock) : clock(clock) {}
    OVConfig& config() override { return cfg; }
    QuilAudio::MetronomeDisplayState metronomeDisplay() const override {
        QuilAudio::MetronomeDisplayState d;
        d.running = playing;
        d.playingTempo = tempo;
        d.beatsPerBar = beatsPerBar;
        // The engine renders blocks of `block` seconds, each heard `latency` after it is rendered, and publishes
        // its state at the end of each: the position at the block's end and the latest beat in it.
        const double rendered =
            block > 0.0 ? startTime + std::floor((clock.now() - startTime) / block) * block : clock.now();
        // Counts beats from startTime to the end of the newest block, shifted by the latency. With
        // tempo 100, block 0.043 and latency 0.06, a call 0.5 s after the start finds 11 whole
        // blocks (0.473 s), so beats is 0.576 * 100 / 60 = 0.96 and the beat is still 0. From
        // 0.516 s it is 0.619 * 100 / 60 = 1.03, so beat 1 is published.
        const double beats = (rendered + block + latency - startTime) * tempo / 60.0;
        const double bars = beats / beatsPerBar;
        // The share of the bar still to come, from 1 at the bar line down towards 0. One beat into
        // a bar of four, bars is 0.25 and 0.75 remains.
        d.barRemaining = 1.0 - (bars - std::floor(bars));
        const auto beat = static_cast<int>(std::floor(beats));
        d.beatSeconds = 60.0 / tempo;
        // beatIndex and bar count from 1, while lastBeatInBar counts from 0 and is 0 on the first
        // beat of a bar. Beat 5 in bars of four gives beatIndex 6, bar 2 and lastBeatInBar 1.
        d.beatIndex = beat + 1;
        d.bar = beat / beatsPerBar + 1;
        d.lastBeatInBar = beat % beatsPerBar;
        // The moment the beat is heard, which can lie ahead of the clock. In the example above,
        // beat 1 is published at 0.516 s with a time of 0.6 s, so a reader has to wait for it and
        // not flash at once.
        d.lastBeatHostTime = startTime + beat * d.beatSeconds;
        return d;
    }
    // The same lead that metronomeDisplay adds to the rendered time. The two must stay equal, or a
    // reader that subtracts this from the published position lands beside the heard beat.
    double outputLatency() const override { return latency + block; }
    bool mainTunerFeed() const override { return feed; }
    void setMainTunerFeed(bool on) override {
        feed = on;
        // Counts each call that turns the feed on, even if it was on already, so a needless repeat
        // shows up in the count.
        if (on) ++traceResets;
    }
    bool watchLinkActive() const override { return false; }
    void updatePageSessionDurations() override { ++sessionUpdates; }
    void showStringTuner() override { calls << "string"; }
    void showTargetTuner() override { calls << "target"; }
    void switchToMetronomeModeBasic() override { calls << "basic"; }
    void switchToMetronomeModeNormal() override { calls << "normal"; }
    void setTonePlayType(TonePlayType t) override { calls << QStringLiteral("tone%1").arg(int(t)); }

    const ManualScheduler& clock;
    OVConfig cfg;
    bool feed = true, playing = false;
    double tempo = 120.0, startTime = 0.0, latency = 0.0, block = 0.0;
    int beatsPerBar = 4, traceResets = 0, sessionUpdates = 0;
    QStringList calls;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { makeWindow(); }
    void makeWindow() {
        // The old window is destroyed before the new one is built, so two windows never share the
        // host. tabs belongs to the window and must be fetched again each time.
        win.reset();
        win = std::make_unique<MainWindow>(host);
        win->show();
        tabs = win->tabs();
    }
    void advance(double seconds) {
        // Goes forward in steps of at most 10 ms, the last one cut to fit: 1.995 s is 199 full
        // steps and one of 5 ms. The 1e-9 keeps rounding in the sum from adding a tiny extra step.
        for (double t = 0; t < seconds - 1e-9; t += 0.01)
            clock.advance(std::min(0.01, seconds - t));
    }
    // Sends a real mouse click and does not call the tab bar directly, so a disabled button
    // refuses it as it would for a user.
    void click(int tab) { QTest::mouseClick(tabs->tabButton(tab), Qt::LeftButton); }
    // Null when no menu is open or when its content is not a list. Tests assert on it before using
    // the rows.
    ListView* menuList() const {
        auto* m = tabs->menu();
        return m ? qobject_cast<ListView*>(m->content()) : nullptr;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the window
    // goes before the host it refers to, and the host before the scheduler and clock.
    ManualScheduler clock{100.0};
    ScopedUiScheduler scope{clock};
    FakeHost host{clock};
    std::unique_ptr<MainWindow> win;
    MainTabBarController* tabs = nullptr;
};

}  // namespace

TEST_F(ShellTest, MouseAndKeyboardChangeTabsAndRememberThePage) {
    EXPECT_EQ(tabs->currentIndex(), Tab::TunerTab);
    click(Tab::MetronomeTab);
    EXPECT_EQ(tabs->currentIndex(), Tab::MetronomeTab);
    EXPECT_EQ(host.cfg.last_used_page, MainPage::Metronome);
    EXPECT_TRUE(tabs->container(Tab::MetronomeTab)->isVisible());
    EXPECT_FALSE(tabs->container(Tab::TunerTab)->isVisible());

    QTest::keyClick(win.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), Tab::SoundsTab);
    EXPECT_EQ(host.cfg.last_used_page, MainPage::Sounds);
    // One update for the click and one for the key. Building the window and showing its first page
    // add none.
    EXPECT_EQ(host.sessionUpdates, 2);
    // The key of the page shown opens nothing over it.
    QTest::keyClick(win.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(tabs->menu(), nullptr);
    EXPECT_EQ(tabs->currentIndex(), Tab::SoundsTab);

    // The stored page is the one shown at the next launch.
    makeWindow();
    EXPECT_EQ(tabs->currentIndex(), Tab::SoundsTab);
    EXPECT_TRUE(tabs->tabButton(Tab::SoundsTab)->isChecked());
}

TEST_F(ShellTest, DisabledTabsRefuseMouseKeyboardAndStoredPage) {
    click(Tab::MetronomeTab);
    for (int tab : {int(Tab::SettingsTab)}) {
        EXPECT_FALSE(tabs->tabButton(tab)->isEnabled());
        click(tab);
        // Ctrl with a digit picks a tab counted from 1, so index 0 is Key_1 and the index can
        // simply be added.
        QTest::keyClick(win.get(), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        EXPECT_EQ(tabs->currentIndex(), Tab::MetronomeTab);
        EXPECT_FALSE(tabs->tabButton(tab)->isChecked());
    }
    EXPECT_EQ(host.cfg.last_used_page, MainPage::Metronome);
    // The analysis page is there: its tab is chosen like any other, and a stored choice of it opens it.
    EXPECT_TRUE(tabs->tabButton(Tab::AnalysisTab)->isEnabled());
    host.cfg.last_used_page.set(MainPage::Analysis);
    makeWindow();
    EXPECT_EQ(tabs->currentIndex(), Tab::AnalysisTab);
}

TEST_F(ShellTest, SelectedTabOpensItsMenuWhichClosesByTapEscOrItself) {
    click(Tab::TunerTab);
    ASSERT_NE(menuList(), nullptr);
    EXPECT_EQ(menuList()->rowCount(0), 2);
    click(Tab::TunerTab);  // the tab bar stays usable: a second tap closes the menu
    // One second is well short of the roughly three after which an untouched menu goes by itself,
    // so it is the tap that closed it here, and Esc below.
    advance(1.0);
    EXPECT_EQ(tabs->menu(), nullptr);

    click(Tab::TunerTab);
    ASSERT_NE(tabs->menu(), nullptr);
    QTest::keyClick(win.get(), Qt::Key_Escape);
    advance(1.0);
    EXPECT_EQ(tabs->menu(), nullptr);

    click(Tab::TunerTab);
    // Left alone, the menu is still there after 2.9 s and gone after 3.1 s.
    advance(2.9);
    EXPECT_NE(tabs->menu(), nullptr);
    advance(0.2);
    EXPECT_EQ(tabs->menu(), nullptr);
}

TEST_F(ShellTest, ShowingTheShownPageOpensNoMenu) {
    ASSERT_EQ(tabs->currentIndex(), Tab::TunerTab);
    // Unlike a tap on the selected tab, asking for the page already shown does nothing visible.
    // Code that calls showPage need not check the current page first.
    tabs->showPage(MainPage::Tuner);
    advance(1.0);
    EXPECT_EQ(tabs->menu(), nullptr);
    tabs->showPage(MainPage::Metronome);
    EXPECT_EQ(tabs->currentIndex(), Tab::MetronomeTab);
}

TEST_F(ShellTest, MenuRowsRunTheirActions) {
    struct Row {
        int tab, row;
        const char* call;
    };
    const Row rows[] = {
        {Tab::TunerTab, 0, "target"},     {Tab::TunerTab, 1, "string"}, {Tab::MetronomeTab, 0, "basic"},
        {Tab::MetronomeTab, 1, "normal"}, {Tab::SoundsTab, 0, "tone0"}, {Tab::SoundsTab, 1, "tone3"},
        {Tab::SoundsTab, 2, "tone2"},
    };
    // Without this, the delayed menu would come up in the middle of the loop, and the next tap on
    // the tab would close it instead of opening it.
    click(Tab::SoundsTab);  // the first sounds tap opens its own menu later; let it pass
    advance(1.0);
    if (tabs->menu()) tabs->menu()->dismiss(false);
    advance(1.0);
    for (const auto& r : rows) {
        host.calls.clear();
        // The first click only selects the tab and the second opens its menu. When the previous
        // row used the same tab, one click is enough.
        if (tabs->currentIndex() != r.tab) click(r.tab);
        click(r.tab);
        ASSERT_NE(menuList(), nullptr) << r.call;
        menuList()->tapRow({0, r.row});
        advance(1.0);
        // Compares the whole list, so a row that runs its action twice, or another one as well,
        // fails too. The tone numbers are values of TonePlayType and not row numbers: row 1 gives
        // tone3 and row 2 gives tone2.
        EXPECT_EQ(host.calls, QStringList{QString::fromLatin1(r.call)});
        EXPECT_EQ(tabs->menu(), nullptr);
    }
}

TEST_F(ShellTest, FirstSoundsTapOpensTheSoundsMenuHalfASecondLater) {
    click(Tab::MetronomeTab);
    click(Tab::SoundsTab);
    EXPECT_EQ(tabs->currentIndex(), Tab::SoundsTab);
    // Checked on both sides of the half second: nothing after 0.45 s, open by 0.55 s.
    advance(0.45);
    EXPECT_EQ(tabs->menu(), nullptr);
    advance(0.1);
    ASSERT_NE(menuList(), nullptr);
    EXPECT_EQ(menuList()->rowCount(0), 3);
}

TEST_F(ShellTest, MetronomePageStopsTheDetectorUnlessTheExternalDisplayNeedsIt) {
    click(Tab::MetronomeTab);
    EXPECT_FALSE(host.feed);
    click(Tab::TunerTab);
    EXPECT_TRUE(host.feed);
    // Exactly one switch-on so far, the return to the tuner. Showing the tuner page at the start
    // does not count as one.
    EXPECT_EQ(host.traceResets, 1);
    host.cfg.external_video_enabled.set(true);
    click(Tab::MetronomeTab);
    EXPECT_TRUE(host.feed);
    // A page that needs the detector keeps it too.
    host.cfg.external_video_enabled.set(false);
    click(Tab::TunerTab);
    // The function given with the page answers false, and that alone keeps the detector on here,
    // since the external display was switched off again just above.
    tabs->container(Tab::MetronomeTab)->setPage(new ViewController, [] { return false; });
    click(Tab::MetronomeTab);
    EXPECT_TRUE(host.feed);
}

TEST_F(ShellTest, FlashFollowsTheBeatsAndStopsWithTheMetronome) {
    host.cfg.metro_visual_beat.set(true);
    QSignalSpy spy(tabs, &MainTabBarController::flashed);
    tabs->metronomeStateChanged();
    EXPECT_FALSE(tabs->visualMetronomeRunning());  // not playing

    host.playing = true;
    // The start time has to be set before metronomeStateChanged, which is what makes the tab bar
    // look at the host again. Changing playing alone starts nothing.
    host.startTime = clock.now();
    tabs->metronomeStateChanged();
    EXPECT_TRUE(tabs->visualMetronomeRunning());
    // Beats fall at 0, 0.5, 1.0 and 1.5 s. Stopping 5 ms short of 2.0 s leaves out the fifth,
    // which opens the second bar and comes with the next 30 ms.
    advance(2.0 - 0.005);  // four beats at 120 per minute
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy[0][0].value<View>(), View::Bar);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(spy[i][0].value<View>(), View::Beat);
    advance(0.03);
    ASSERT_EQ(spy.size(), 5);
    EXPECT_EQ(spy[4][0].value<View>(), View::Bar);

    // Minimizing stops the flashing and clears both views at once, so no half-faded flash is left
    // when the window returns. Restoring starts it again without a call from the host.
    win->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(tabs->visualMetronomeRunning());
    EXPECT_EQ(opacityOf(tabs->beatFlashView()), 0.0);
    EXPECT_EQ(opacityOf(tabs->barFlashView()), 0.0);
    win->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(tabs->visualMetronomeRunning());

    host.playing = false;
    tabs->metronomeStateChanged();
    EXPECT_FALSE(tabs->visualMetronomeRunning());
    // Restoring must look at whether the metronome plays, and not just resume what ran before the
    // window was minimized.
    win->setWindowState(Qt::WindowMinimized);
    win->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(tabs->visualMetronomeRunning());
}

// Each flash comes at the tick nearest to the moment its beat is heard, however old the engine's state is when a
// tick reads it (up to a block) and however far ahead of the listener the engine renders.
TEST_F(ShellTest, FlashComesWhenTheBeatIsHeard) {
    host.cfg.metro_visual_beat.set(true);
    host.latency = 0.06;
    host.block = 0.043;  // 2048 frames at 48 kHz
    host.tempo = 100.0;  // a beat each 0.6 s
    std::vector<double> flashes;
    QObject::connect(tabs, &MainTabBarController::flashed, tabs, [&] { flashes.push_back(clock.now()); });
    host.playing = true;
    // The start lies 13 ms ahead of the clock, so the first beat is still to come when the tab bar
    // is told. A beat of 0.6 s is no whole number of blocks, so the age of the published state
    // differs from beat to beat.
    host.startTime = clock.now() + 0.013;
    tabs->metronomeStateChanged();
    advance(4.9);
    // Beat 8 is heard at 0.013 + 4.8 = 4.813 s and beat 9 at 5.413 s, so 4.9 s holds nine beats,
    // counted from 0.
    ASSERT_EQ(flashes.size(), 9u);
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        const double heard = host.startTime + 0.6 * static_cast<double>(i);
        // Half a tick either way is the best that a flash bound to ticks can do; the 1e-6 allows
        // for rounding.
        EXPECT_LE(std::fabs(flashes[i] - heard), MainTabBarController::kVisualTickSeconds / 2 + 1e-6)
            << "beat " << i << " heard at " << heard << ", flashed at " << flashes[i];
    }
}

TEST_F(ShellTest, CtrlQClosesTheWindowWhateverHasTheFocus) {
    tabs->tabButton(Tab::MetronomeTab)->setFocus();
    QTest::keyClick(tabs->tabButton(Tab::MetronomeTab), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(win->isVisible());
}

TEST_F(ShellTest, AlertsComeOneAtATimeInTheirOrderAndARepeatIsDropped) {
    const AppAlert first{QStringLiteral("Settings Can't Be Saved"), QStringLiteral("folder"), {}};
    const AppAlert second{QStringLiteral("No Sound Device"), QStringLiteral("device"), {}};
    WindowPresenter presenter;
    // An alert told before there is a window is kept and comes up as soon as setWindow is called.
    presenter.showAlert(first);
    EXPECT_EQ(presenter.shownAlert(), nullptr) << "no window yet";
    presenter.setWindow(win.get());
    auto shownTitle = [&] { return presenter.shownAlert() ? presenter.shownAlert()->content()->title() : QString(); };
    ASSERT_EQ(shownTitle(), first.title);

    presenter.showAlert(second);
    presenter.showAlert(second);
    // Both repeats are dropped, one because it is already waiting and the other because it is on
    // the screen. Only one alert is left to wait.
    presenter.showAlert(first);
    EXPECT_EQ(Presentation::stackOf(win.get()).size(), 1) << "an alert hides another";
    EXPECT_EQ(presenter.waitingAlerts(), 1u);

    QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
    EXPECT_EQ(shownTitle(), second.title);
    QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
    EXPECT_EQ(presenter.shownAlert(), nullptr);
    advance(0.5);
}

// One full disk, told by every writer that runs into it, is one alert: the take that stopped leads, whenever it
// comes, and what else was lost is a line of it. Once it is read, further losses of that cause wait until the
// cause ends; a take that stops is told again, and an alert of another cause comes on its own.
TEST_F(ShellTest, AlertsOfOneCauseAreToldAsOneUntilTheCauseEnds) {
    const QString full = QStringLiteral("the data folder can't be written: No space left on device");
    // Builds a loss that can become a line of another alert: it carries a cause to be grouped by
    // and a consequence to be listed. The stopped take below has the cause but no consequence.
    auto loss = [&](const char* title, const char* consequence, const QString& cause) {
        return AppAlert{QString::fromUtf8(title),      QStringLiteral("the whole story"), {}, true, cause,
                        QString::fromUtf8(consequence)};
    };
    const AppAlert diary =
        loss("Practice Diary Not Updated", "a recording was not written to the practice diary", full);
    const AppAlert side = loss("Playback settings not saved", "the playback settings of take.wav were not saved", full);
    const AppAlert settings = loss("Settings Can't Be Saved", "settings and presets are not saved", full);
    const AppAlert stopped{
        QStringLiteral("Recording Stopped"), QStringLiteral("The take can't be written."), {}, true, full};
    const AppAlert device{QStringLiteral("No Sound Device"), QStringLiteral("device"), {}};
    WindowPresenter presenter;
    presenter.setWindow(win.get());
    auto shown = [&]() -> const Alert* {
        return presenter.shownAlert() ? qobject_cast<const Alert*>(presenter.shownAlert()->content()) : nullptr;
    };
    auto shownText = [&] { return shown() ? shown()->accessibleDescription() : QString(); };
    auto close = [&] {
        // A failed ASSERT leaves only this lambda, not the test. It keeps the key press from going
        // to a null widget.
        ASSERT_NE(presenter.shownAlert(), nullptr);
        QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
        advance(0.5);
    };

    // The diary loss arrives first and is shown, then the stopped take takes over its title and
    // message. The others join as lines in the order they came, and the second side adds nothing.
    for (const AppAlert& a : {diary, stopped, side, settings, side})
        presenter.showAlert(a);
    advance(0.5);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->title(), stopped.title);
    EXPECT_EQ(shownText(), QStringLiteral("The take can't be written.\n\nBecause of this, also: a recording was not "
                                          "written to the practice diary; the playback settings of take.wav were not "
                                          "saved; settings and presets are not saved."));
    EXPECT_EQ(Presentation::stackOf(win.get()).size(), 1);
    EXPECT_EQ(presenter.waitingAlerts(), 0u);

    // Waiting behind an alert of another cause, it gathers its lines all the same.
    close();
    presenter.showAlert(device);
    // The cause was read when the first alert was closed, so without this call the two losses
    // below would be held back. With no stopped take among them, the first to come, settings,
    // gives the title and diary becomes its line.
    presenter.causeEnded(full);
    presenter.showAlert(settings);
    presenter.showAlert(diary);
    EXPECT_EQ(presenter.waitingAlerts(), 1u);
    close();
    EXPECT_EQ(shown()->title(), settings.title);
    EXPECT_TRUE(shownText().endsWith(QStringLiteral("also: a recording was not written to the practice diary.")))
        << shownText().toStdString();
    close();

    presenter.showAlert(side);
    EXPECT_EQ(presenter.shownAlert(), nullptr) << "a loss of a cause already read is told again";
    presenter.showAlert(stopped);
    ASSERT_NE(shown(), nullptr) << "a take that stopped goes untold";
    // The text is the bare message: the side loss held back just before is not added to it.
    EXPECT_EQ(shownText(), stopped.message);
    close();
    presenter.causeEnded(full);
    presenter.showAlert(side);
    ASSERT_NE(shown(), nullptr) << "the cause ended and came back, and nothing is told";
    EXPECT_EQ(shown()->title(), side.title);
    close();
}

// A notice about a condition that may end by itself leaves the window usable and goes when the condition ends; an
// alert blocks until it is answered.
TEST_F(ShellTest, ANoticeLetsClicksThroughAndGoesWhenWithdrawn) {
    win->resize(844, 390);
    QCoreApplication::processEvents();
    WindowPresenter presenter;
    presenter.setWindow(win.get());
    const AppAlert notice{
        QStringLiteral("No Mic Input"), QStringLiteral("nothing heard"), {QStringLiteral("Dismiss")}, false};
    const AppAlert alert{QStringLiteral("No Sound Device"), QStringLiteral("device"), {}};
    QWidget* focused = QApplication::focusWidget();
    // A tip already read goes its own way: a notice neither hides it nor brings it back later.
    QPointer<Presentation> tip = Presentation::tip(QStringLiteral("A first-use tip"), tabs->tabButton(Tab::TunerTab));
    presenter.showAlert(notice);
    EXPECT_TRUE(tip && tip->isVisible());
    presenter.withdrawAlert(notice);
    tip->dismiss(false);
    advance(0.5);
    // A point 20 pixels into the tab button, in window coordinates. childAt then tells which
    // widget a click there would reach: the button under a notice, the alert's own layer under an
    // alert.
    const QPoint tab = tabs->tabButton(Tab::MetronomeTab)->mapTo(win.get(), QPoint(20, 20));
    for (const AppAlert& a : {notice, alert}) {
        presenter.showAlert(a);
        ASSERT_NE(presenter.shownAlert(), nullptr);
        QWidget* hit = win->childAt(tab);
        if (!a.blocking) {
            EXPECT_TRUE(hit == tabs->tabButton(Tab::MetronomeTab) ||
                        tabs->tabButton(Tab::MetronomeTab)->isAncestorOf(hit));
            EXPECT_EQ(QApplication::focusWidget(), focused) << "the keys stay with the page";
            EXPECT_TRUE(presenter.shownAlert()->frame()->geometry().top() < win->height() / 2);
            click(Tab::MetronomeTab);
            EXPECT_EQ(tabs->currentIndex(), Tab::MetronomeTab);
            presenter.withdrawAlert(a);
            advance(0.5);
            EXPECT_EQ(presenter.shownAlert(), nullptr);
        } else {
            EXPECT_TRUE(hit == presenter.shownAlert() || presenter.shownAlert()->isAncestorOf(hit));
            QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
        }
    }
    // Withdrawn before its turn, it never shows.
    presenter.showAlert(alert);
    presenter.showAlert(notice);
    // The notice is waiting behind the alert at this point, so withdrawing has to search the queue
    // as well as the alert on screen.
    presenter.withdrawAlert(notice);
    QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
    EXPECT_EQ(presenter.shownAlert(), nullptr);
    advance(0.5);
}

// A notice tells of the pages: it waits while the user works in a screen over them (an editor, the camera) and is
// told when they are back. An alert that blocks is told at once all the same.
TEST_F(ShellTest, ANoticeWaitsUntilTheScreenOverThePagesCloses) {
    WindowPresenter presenter;
    presenter.setWindow(win.get());
    const AppAlert notice{
        QStringLiteral("No Mic Input"), QStringLiteral("nothing heard"), {QStringLiteral("Dismiss")}, false};
    const AppAlert alert{QStringLiteral("No Sound Device"), QStringLiteral("device"), {}};
    auto* editor = new ViewController;
    editor->setTitle(QStringLiteral("An editor"));
    QPointer<Presentation> screen = Presentation::fullScreen(editor, win.get(), false);
    QCoreApplication::processEvents();
    presenter.showAlert(notice);
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.shownAlert(), nullptr);
    presenter.showAlert(alert);
    ASSERT_NE(presenter.shownAlert(), nullptr);
    EXPECT_EQ(presenter.shownAlert()->content()->title(), alert.title);
    QTest::keyClick(presenter.shownAlert(), Qt::Key_Escape);
    advance(0.5);
    QCoreApplication::processEvents();
    // Closing the alert gives the queue a turn, and the notice must still be held back then.
    EXPECT_EQ(presenter.shownAlert(), nullptr) << "the screen is still open";

    screen->dismiss(false);
    advance(0.5);
    QCoreApplication::processEvents();
    ASSERT_NE(presenter.shownAlert(), nullptr);
    EXPECT_EQ(presenter.shownAlert()->kind(), Presentation::Kind::Notice);
    EXPECT_EQ(presenter.shownAlert()->content()->title(), notice.title);
    presenter.withdrawAlert(notice);
    advance(0.5);

    // A screen pushed within a page (an option screen of the settings, the camera) holds it back the same way.
    presenter.setScreenOpen([this] { return tabs->screenOverCurrentPage(); });
    auto* settings = new NavigationController(new ViewController);
    tabs->container(Tab::SettingsTab)->setPage(settings);
    // The settings tab is disabled in this window until it is enabled here, and a click on it
    // would be refused.
    tabs->setTabEnabled(Tab::SettingsTab, true);
    click(Tab::SettingsTab);
    QCoreApplication::processEvents();
    ASSERT_EQ(tabs->currentIndex(), Tab::SettingsTab);
    settings->push(new ViewController, false);
    QCoreApplication::processEvents();
    presenter.showAlert(notice);
    advance(0.5);
    EXPECT_EQ(presenter.shownAlert(), nullptr);
    settings->pop(false);
    // The test makes no call on the presenter after the pop. It has to find out by itself that the
    // page is clear and show the notice.
    advance(1.0);
    QCoreApplication::processEvents();
    ASSERT_NE(presenter.shownAlert(), nullptr);
    EXPECT_EQ(presenter.shownAlert()->content()->title(), notice.title);
}

// The window comes back where and as large as it was left, unless that place is on no screen now.
TEST_F(ShellTest, TheWindowsPlaceAndSizeComeBackAtTheNextStart) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(screen.topLeft() + QPoint(40, 30), QSize(844, 390));
    win->setGeometry(place);
    QCoreApplication::processEvents();
    const std::string stored = host.cfg.window_geometry;
    EXPECT_FALSE(stored.empty());
    makeWindow();
    EXPECT_EQ(win->size(), place.size());
    EXPECT_EQ(win->geometry().topLeft(), place.topLeft());

    const QSize first(MainWindow::kInitialWidth, MainWindow::kInitialHeight);
    // A place on no screen, text that is not four numbers, and an empty size. Each must fall back
    // to the initial size.
    for (const char* bad : {"-90000 -90000 800 600", "12 x 800 600", "0 0 0 0"}) {
        host.cfg.window_geometry.set(bad);
        // The window is built without makeWindow so that its size is read before it is shown. tabs
        // still points into the destroyed window until makeWindow runs at the end, so it must not
        // be used in between.
        win.reset();
        win = std::make_unique<MainWindow>(host);
        EXPECT_EQ(win->size(), first) << bad;
    }
    host.cfg.window_geometry.set(stored);
    host.cfg.window_maximized.set(true);
    win.reset();
    win = std::make_unique<MainWindow>(host);
    EXPECT_TRUE(win->windowState() & Qt::WindowMaximized);
    win->setWindowState(Qt::WindowNoState);
    // Leaving the maximized state clears the stored flag at once, without waiting for the window
    // to close.
    EXPECT_FALSE(host.cfg.window_maximized);
    makeWindow();
}

// What opens over a page stays inside the window and above the tab bar, however tall it would like to be and
// wherever its anchor is; a full-window screen still covers everything.
TEST_F(ShellTest, PopoversAndAlertsStandAboveTheTabBar) {
    for (QSize size : {QSize(844, 390), QSize(390, 844)}) {
        win->resize(size);
        QCoreApplication::processEvents();
        const QRect bar = tabs->tabBarRect();
        QWidget* page = tabs->container(tabs->currentIndex());
        auto* anchor = new QWidget(page);
        // One anchor near the bottom of the page, where a popover has no room below, and one near
        // the top in the middle.
        for (const QRect at : {QRect(10, page->height() - 50, 60, 44), QRect(size.width() / 2, 10, 60, 44)}) {
            anchor->setGeometry(at);
            anchor->show();
            PopoverOptions o;
            o.anchor = anchor;
            auto* tall = new ViewController;
            tall->setPreferredContentSize(QSize(320, 2000));
            auto* alertBody = new ViewController;
            alertBody->setPreferredContentSize(QSize(300, 2000));
            // Both are opened before the first is checked, the modal over the popover. Each wants
            // a height of 2000, more than either window has, so the frame must be cut to fit.
            for (Presentation* p : {Presentation::popover(tall, o), Presentation::modal(alertBody, win.get())}) {
                const QRect f = p->frame()->geometry();
                EXPECT_TRUE(win->rect().contains(f)) << size.width() << "x" << size.height();
                EXPECT_LT(f.bottom(), bar.top()) << size.width() << "x" << size.height();
                p->dismiss(false);
            }
        }
        auto* screen = new ViewController;
        Presentation* full = Presentation::fullScreen(screen, win.get(), false);
        EXPECT_EQ(full->frame()->geometry(), win->rect());
        full->dismiss(false);
        delete anchor;
        advance(0.5);
    }
}

TEST_F(ShellTest, LaysOutWithoutOverlapAtEverySize) {
    for (QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        win->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(tabs->size(), size);
        const QRect bar = tabs->tabBarRect();
        // QRect::bottom() is the last row inside the rectangle, so a bar that reaches the edge of
        // a window 768 high has its bottom at 767.
        EXPECT_EQ(bar.bottom(), size.height() - 1);
        for (int i = 0; i < Tab::TabCount; ++i) {
            const QRect b = tabs->tabButton(i)->geometry();
            EXPECT_TRUE(bar.contains(b)) << size.width() << "x" << size.height() << " tab " << i;
            EXPECT_GE(b.width(), 44);
            EXPECT_GE(b.height(), 44);
            if (i > 0) {
                // right() is the last column inside the button, so neighbours may touch but not
                // share a column.
                EXPECT_LE(tabs->tabButton(i - 1)->geometry().right(), b.left() - 1);
            }
            const QRect page = tabs->container(i)->geometry();
            // Holds for the hidden pages too, so a page has its right size before it is first
            // shown. Its height equals bar.top(), which leaves neither a gap nor an overlap above
            // the bar.
            EXPECT_EQ(page, QRect(0, 0, size.width(), bar.top()));
        }
        EXPECT_EQ(tabs->beatFlashView()->geometry(), bar);
    }
}

// The beat tracking, fed positions as the metronome reports them.
