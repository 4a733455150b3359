#include "ui/SupportUi.h"

#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "ui/common/SidePanels.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

using namespace ov;
using namespace ov::ui;

TEST(PanelRules, PullCommitsBeyondAQuarterOrOnAFling) {
    struct Case {
        double translation, velocity;
        bool revealing;
        double sign;
        bool cancelled, commits;
    };
    const Case cases[] = {
        {26, 0, true, +1, false, true},      // metronome pulled 26 % of 100
        {24, 400, true, +1, false, false},   // not far enough, not fast enough
        {25, 0, true, +1, false, false},     // a quarter exactly is not more than a quarter
        {5, 600, true, +1, false, true},     // flung down
        {-5, -600, false, +1, false, true},  // flung up to hide
        {-5, 600, false, +1, false, false},  // hiding, but moving the other way
        {40, 900, true, +1, true, false},    // cancelled never commits
        {-10, -600, true, -1, false, true},  // mixer flung left to reveal
        {10, 600, false, -1, false, true},   // mixer flung right to hide
    };
    for (const Case& c : cases)
        EXPECT_EQ(panels::pullCommits(c.translation, c.velocity, 100, c.revealing, c.sign, c.cancelled), c.commits)
            << c.translation << " " << c.velocity;
    // A cancelled reveal springs back shut, a cancelled hide springs back open.
    EXPECT_FALSE(panels::pullEndsShown(true, false));
    EXPECT_TRUE(panels::pullEndsShown(false, false));
}

TEST(PanelRules, SidebarFlicksAndToggles) {
    using C = panels::SidebarChange;
    EXPECT_EQ(panels::sidebarFlick(true, {-60, 10}, false), C::Close);
    EXPECT_EQ(panels::sidebarFlick(true, {-60, 10}, true), C::None);  // recording
    EXPECT_EQ(panels::sidebarFlick(true, {-40, 0}, false), C::None);
    EXPECT_EQ(panels::sidebarFlick(false, {120, 0}, false), C::Open);
    EXPECT_EQ(panels::sidebarFlick(false, {90, 0}, false), C::None);
    EXPECT_EQ(panels::sidebarFlick(false, {120, 130}, false), C::None);  // more vertical than horizontal
    EXPECT_EQ(panels::sidebarToggle(true, true), C::None);
    EXPECT_EQ(panels::sidebarToggle(true, false), C::Close);
    EXPECT_EQ(panels::sidebarToggle(false, true), C::Open);
}

TEST(PanelRules, SkillSwipesWrap) {
    using S = SkillLevel;
    EXPECT_EQ(panels::skillAfterSwipe(S::Medium, true), S::Wide);
    EXPECT_EQ(panels::skillAfterSwipe(S::UltraFine, true), S::Fine);
    EXPECT_EQ(panels::skillAfterSwipe(S::Wide, false), S::Medium);
    EXPECT_EQ(panels::skillAfterSwipe(S::Fine, false), S::UltraFine);
}

class SidePanelsTest : public UiTest {
protected:
    SidePanelsTest() {
        page = new QWidget(&window);
        page->setGeometry(0, 0, 1024, 768);
        page->show();
        SidePanels::Hooks hooks;
        hooks.recording = [this] { return recording; };
        hooks.playing = [this] { return playing; };
        hooks.stopPlaying = [this] { ++stops; };
        hooks.metronomeActivated = [this](bool basic, bool on) { log.push_back({basic, on}); };
        panels = new SidePanels(page, config, session, SidePanels::Options{}, hooks);
        anchor = new QWidget(page);
        anchor->setGeometry(900, 8, 44, 44);
        panels->setMetronomeAnchor(anchor);
    }
    /// A mouse drag in steps of 1/60 s.
    void drag(QWidget* w, QPoint from, QPoint to, int steps) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            advance(1.0 / 60);
            QTest::mouseMove(w, from + (to - from) * i / steps);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        advance(1.0);
    }
    OVConfig config;
    SessionState session;
    QWidget* page;
    QWidget* anchor;
    SidePanels* panels;
    bool recording = false, playing = false;
    int stops = 0;
    std::vector<std::pair<bool, bool>> log;
};

TEST_F(SidePanelsTest, MetronomePullOpensOnlyFromTheTopBandAndShowsTheChosenPanel) {
    // Too far left, then too low: nothing opens.
    drag(page, {60, 20}, {60, 400}, 20);
    EXPECT_FALSE(panels->metronomeShown());
    drag(page, {500, 120}, {500, 500}, 20);
    EXPECT_FALSE(panels->metronomeShown());

    config.use_basic_met.set(true);
    drag(page, {500, 20}, {500, 300}, 20);
    EXPECT_TRUE(panels->metronomeContainer(true)->isVisible());
    EXPECT_FALSE(panels->metronomeContainer(false)->isVisible());
    EXPECT_NEAR(panels->metronomeOffset(), 0, 1);
    // Pushed back up past a quarter, it closes and is told so.
    drag(panels->metronomeContainer(true), {400, 300}, {400, 100}, 20);
    EXPECT_FALSE(panels->metronomeShown());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), std::make_pair(true, false));
}

TEST_F(SidePanelsTest, ShortSlowPullSpringsBack) {
    const int h = panels->metronomeHeight();
    // About a fifth of the panel, slowly, from the top band.
    drag(page, {500, 20}, {500, 20 + h / 5}, 60);
    EXPECT_FALSE(panels->metronomeShown());
    EXPECT_NEAR(panels->metronomeOffset(), -h, 1);
}

TEST_F(SidePanelsTest, APullDownThatNeverMovesThePanelLeavesItClosedAndFree) {
    // Just past the drag distance, held still, then let go: the panel was brought out but never moved.
    QTest::mousePress(page, Qt::LeftButton, {}, {500, 20});
    advance(1.0 / 60);
    QTest::mouseMove(page, {500, 34});
    advance(0.5);
    QTest::mouseRelease(page, Qt::LeftButton, {}, {500, 34});
    advance(1.0);
    EXPECT_FALSE(panels->metronomeShown());
    EXPECT_FALSE(panels->metronomeContainer(false)->isVisible());
    // Nothing is left half open to block the next pull.
    drag(page, {500, 20}, {500, 400}, 20);
    EXPECT_TRUE(panels->metronomeShown());
}

TEST_F(SidePanelsTest, MixerStopsAtItsWidthAndRestsJustInside) {
    const int w = panels->mixerWidth();
    drag(page, {1010, 300}, {1010 - 2 * w, 300}, 30);
    ASSERT_TRUE(panels->mixerShown());
    EXPECT_NEAR(panels->mixerOffset(), -w + 8, 1);
    // Esc closes it.
    QTest::keyClick(page, Qt::Key_Escape);
    advance(1.0);
    EXPECT_FALSE(panels->mixerShown());
}

// Each panel closes with Esc wherever the keyboard is and with a press beside it; the other panel's handle opens
// that panel instead, and a press on the open panel leaves it open.
TEST_F(SidePanelsTest, EscAndAPressBesideClosePanelsAndTheOtherHandleSwaps) {
    window.resize(1024, 820);
    auto* elsewhere = new QPushButton(QStringLiteral("Tab"), &window);  // a tab bar's button, outside the page
    elsewhere->setGeometry(0, 780, 100, 36);
    elsewhere->show();
    enum class Closer { Esc, PressOnPage, PressElsewhere, OtherHandle, PressOnPanel };
    for (const bool mixer : {false, true})
        for (const Closer closer :
             {Closer::Esc, Closer::PressOnPage, Closer::PressElsewhere, Closer::OtherHandle, Closer::PressOnPanel}) {
            SCOPED_TRACE(testing::Message() << "mixer " << mixer << " closer " << int(closer));
            panels->hideAll();
            mixer ? panels->showMixer(false) : panels->showMetronome(false);
            advance(0.5);
            auto shown = [&] { return mixer ? panels->mixerShown() : panels->metronomeShown(); };
            ASSERT_TRUE(shown());
            QWidget* open = mixer ? panels->mixerContainer() : panels->metronomeContainer(false);
            elsewhere->setFocus();
            switch (closer) {
                case Closer::Esc:
                    QTest::keyClick(elsewhere, Qt::Key_Escape);
                    break;
                case Closer::PressOnPage:
                    QTest::mouseClick(page, Qt::LeftButton, {}, mixer ? QPoint(100, 600) : QPoint(500, 700));
                    break;
                case Closer::PressElsewhere:
                    QTest::mouseClick(elsewhere, Qt::LeftButton);
                    break;
                case Closer::OtherHandle:
                    QTest::mouseClick(panels->handle(mixer ? Qt::TopEdge : Qt::RightEdge), Qt::LeftButton);
                    break;
                case Closer::PressOnPanel:
                    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
                    break;
            }
            advance(1.0);
            EXPECT_EQ(shown(), closer == Closer::PressOnPanel);
            if (closer == Closer::OtherHandle) {
                EXPECT_TRUE(mixer ? panels->metronomeShown() : panels->mixerShown());
            }
        }
}

// The recorder's side bar closes as the other panels do, by Esc or a press beside it that goes no further; not
// while a take records or plays, when the press reaches the page.
TEST_F(SidePanelsTest, TheSideBarClosesByEscOrAPressBesideWhileNothingRecordsOrPlays) {
    int pagePresses = 0;
    auto* onPage = new QPushButton(QStringLiteral("Page"), page);
    onPage->setGeometry(600, 300, 100, 44);
    onPage->show();
    QObject::connect(onPage, &QPushButton::pressed, [&] { ++pagePresses; });
    enum class Busy { No, Recording, Playing };
    for (const Busy busy : {Busy::No, Busy::Recording, Busy::Playing})
        for (const bool esc : {true, false}) {
            SCOPED_TRACE(testing::Message() << "busy " << int(busy) << " esc " << esc);
            recording = busy == Busy::Recording;
            playing = busy == Busy::Playing;
            session.avMode.set(RecorderMode::Microphone);
            panels->updateSidebarShownState(false);
            pagePresses = 0;
            if (esc)
                QTest::keyClick(onPage, Qt::Key_Escape);
            else
                QTest::mouseClick(onPage, Qt::LeftButton);
            advance(0.5);
            EXPECT_EQ(panels->sidebarOpen(), busy != Busy::No);
            if (!esc) {
                EXPECT_EQ(pagePresses, busy == Busy::No ? 0 : 1) << "the press beside an open side bar";
            }
            // A press on the side bar itself leaves it open.
            if (busy == Busy::No && !esc) {
                session.avMode.set(RecorderMode::Microphone);
                panels->updateSidebarShownState(false);
                QWidget* bar = panels->sidebarContainer();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
                EXPECT_TRUE(panels->sidebarOpen());
            }
        }
    recording = playing = false;
}

// A slide that the next one stops never hides the side bar that the next one shows: asked to show twice in a row
// (the transport changed as it opened), it ends in view.
TEST_F(SidePanelsTest, TheSideBarAskedToShowTwiceInARowEndsInView) {
    session.avMode.set(RecorderMode::Microphone);
    panels->updateSidebarShownState(true);
    panels->updateSidebarShownState(true);
    advance(1.0);
    EXPECT_TRUE(panels->sidebarContainer()->isVisible());
    session.avMode.set(RecorderMode::Closed);
    panels->updateSidebarShownState(true);
    advance(1.0);
    EXPECT_FALSE(panels->sidebarContainer()->isVisible());
}

// A screen reader finds each handle as a button and opens and closes its panel with the button's press.
TEST_F(SidePanelsTest, AScreenReaderPressesTheHandles) {
    QAccessible::setActive(true);
    for (const bool mixer : {false, true}) {
        SCOPED_TRACE(mixer ? "mixer" : "metronome");
        QAccessibleInterface* reader =
            QAccessible::queryAccessibleInterface(panels->handle(mixer ? Qt::RightEdge : Qt::TopEdge));
        ASSERT_TRUE(reader && reader->actionInterface());
        EXPECT_EQ(reader->role(), QAccessible::Button);
        const auto shown = [&] { return mixer ? panels->mixerShown() : panels->metronomeShown(); };
        for (const bool expected : {true, false}) {
            reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTest::qWait(200);  // the press shows the button down for a moment, on Qt's own timer
            advance(1.0);
            EXPECT_EQ(shown(), expected);
        }
    }
    QAccessible::setActive(false);
}

TEST_F(SidePanelsTest, SidebarHandleIsRefusedWhileRecording) {
    QWidget* handle = panels->handle(Qt::LeftEdge);
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(10, 40));
    advance(0.5);
    EXPECT_EQ(session.avMode, RecorderMode::Microphone);
    EXPECT_EQ(panels->sidebarInset(), 264 + 8);
    recording = true;
    QTest::mouseClick(panels->handle(Qt::LeftEdge), Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(session.avMode, RecorderMode::Microphone);
    EXPECT_FALSE(panels->closeSidebar());
    recording = false;
    session.lastAvMode.set(RecorderMode::Video);
    session.avMode.set(RecorderMode::Video);
    EXPECT_TRUE(panels->closeSidebar());
    advance(0.5);
    EXPECT_EQ(session.avMode, RecorderMode::Closed);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(panels->sidebarInset(), 0);
    panels->openSidebar();  // reopens with the mode it had
    EXPECT_EQ(session.avMode, RecorderMode::Video);
}

TEST_F(SidePanelsTest, HintsRunOnceAndCanBeSkipped) {
    panels->setSkipNextHints(true);
    panels->showHints();
    EXPECT_FALSE(panels->recordHintRunning());
    panels->showHints();
    EXPECT_TRUE(panels->recordHintRunning());
    EXPECT_TRUE(panels->mixerHintRunning());
    advance(0.5 + 1.0 + 0.75 + 0.25 + 0.1);
    EXPECT_FALSE(panels->recordHintRunning());
    EXPECT_TRUE(panels->mixerHintRunning());  // starts later
    advance(2.0);
    EXPECT_FALSE(panels->mixerHintRunning());
}
