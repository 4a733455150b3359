// The window on the whole running application: what the application announces reaches the tab bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <optional>

#include "app/AudioSessionPolicy.h"
#include "app/Lifecycle.h"
#include "app/MetronomeController.h"
#include "app/PracticeSession.h"
#include "app/SettingsStore.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "platform/AudioSession.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "stats/StatsManager.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/SidePanels.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/displays/CountInOverlay.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageContainer.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/NoteGridSurface.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/tuner/TunerViewController.h"

namespace ov::ui {
namespace {

TEST(AppShell, TabBarFlashRunsWithTheClicksAndActionsChooseThePage) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    app.globals().config.metro_visual_beat.set(true);

    // A second launch's `--action startMet`, as the single-instance hand-over delivers it.
    app.handleLaunchRequest({{}, {"startMet"}});
    ASSERT_TRUE(app.isMetronomeEnabled());
    EXPECT_TRUE(tabs.visualMetronomeRunning());
    app.handleLaunchRequest({{}, {"stopMet"}});
    EXPECT_FALSE(tabs.visualMetronomeRunning());

    app.handleLaunchRequest({{}, {"showMet"}});
    EXPECT_EQ(tabs.currentIndex(), int(MainTabBarController::MetronomeTab));
    app.handleLaunchRequest({{}, {"showtuner"}});
    EXPECT_EQ(tabs.currentIndex(), int(MainTabBarController::TunerTab));
}

TEST(AppShell, MinimisingStopsTheSoundUnlessTheClicksPlayAndNothingRestartsItUntilTheWindowIsBack) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    window.show();
    ASSERT_TRUE(app.engine().running.load());

    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(app.lifecycle().inBackground());
    EXPECT_FALSE(app.engine().running.load());
    // The audio checks and a change of route leave a stopped engine alone while nothing is seen.
    app.audioPolicy().becameActive();
    app.audioPolicy().routeChanged(AudioRoute{}, 0);
    h.clock.advance(30.0);
    h.scheduler.advance(30.0);
    EXPECT_FALSE(app.engine().running.load());
    EXPECT_FALSE(h.device.running());

    window.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(app.lifecycle().inBackground());
    EXPECT_TRUE(app.engine().running.load());

    // The clicks go on out of sight.
    app.setMetronomeEnabled(true);
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(app.engine().running.load());
    window.setWindowState(Qt::WindowNoState);
    app.setMetronomeEnabled(false);
}

// The window's count-in overlay looks for a count-in only while the metronome runs, and still shows one that starts
// from rest.
TEST(AppShell, TheCountInOverlayFollowsACountInOnlyWhileTheMetronomeRuns) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    installPages(*window.tabs(), app);
    window.show();
    auto* overlay = window.findChild<CountInOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->updating());

    app.globals().config.getCurrentMetroGroup().do_countin = true;
    app.metronome().configMetroCountInFromSettings();
    app.setMetronomeEnabled(true);
    EXPECT_TRUE(overlay->updating());
    h.play(0, 0.1, 0.0f);
    h.clock.advance(0.1);
    h.scheduler.advance(0.1);
    EXPECT_TRUE(overlay->isVisible());
    app.setMetronomeEnabled(false);
    EXPECT_FALSE(overlay->updating());
    EXPECT_FALSE(overlay->isVisible());
}

// The metronome tab pulls in the same sound mixer from the right as the other pages, on both of its faces.
TEST(AppShell, TheMetronomeTabHasTheSoundMixer) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    installPages(*window.tabs(), app);
    window.resize(1024, 768);
    window.show();
    window.tabs()->showPage(MainPage::Metronome);
    auto* pages = window.findChild<MetronomePages*>();
    ASSERT_NE(pages, nullptr);
    for (MetronomePage* page : {pages->normalPage(), pages->basicPage()}) {
        SidePanels* panels = page->sidePanels();
        ASSERT_NE(panels, nullptr);
        EXPECT_NE(panels->mixerContainer()->findChild<MixerPanel*>(), nullptr);
    }
    MetronomePage* page = pages->current();
    ASSERT_TRUE(page->isVisible());
    const QPoint from(page->width() - 10, page->height() / 3), to(page->width() - 400, page->height() / 3);
    QTest::mousePress(page, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 30; ++i) {
        h.clock.advance(1.0 / 60);
        h.scheduler.advance(1.0 / 60);
        QTest::mouseMove(page, from + (to - from) * i / 30);
    }
    QTest::mouseRelease(page, Qt::LeftButton, {}, to);
    h.clock.advance(1.0);
    h.scheduler.advance(1.0);
    EXPECT_TRUE(page->sidePanels()->mixerShown());
}

// The menu's switch between the basic and the normal metronome is a stored setting and an edit of the basic page's
// group, each of which is saved on its own: both reach the disk within a second, as every change does.
TEST(AppShell, TheSwitchToTheBasicMetronomeAndBackIsSavedWithinASecond) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    h.scheduler.advance(SettingsStore::kFullSaveDelaySeconds + 1.0);  // whatever the launch saves is written
    ASSERT_FALSE(app.globals().config.use_basic_met);
    ASSERT_NE(app.globals().config.basicGroup.countIn.unit, CountUnit::Beats);

    const auto stored = [&h] {
        OVConfig reread;
        EXPECT_TRUE(reread.loadConfig(h.documents() / modelfiles::kConfig));
        EXPECT_TRUE(reread.loadMetPresets(h.documents() / modelfiles::kMetPresets));
        return reread;
    };
    host.switchToMetronomeModeBasic();
    h.scheduler.advance(SettingsStore::kSaveDelaySeconds + 0.01);
    OVConfig reread = stored();
    EXPECT_TRUE(reread.use_basic_met);
    EXPECT_EQ(reread.basicGroup.countIn.unit, CountUnit::Beats);  // the basic page counts in by beats

    host.switchToMetronomeModeNormal();
    h.scheduler.advance(SettingsStore::kSaveDelaySeconds + 0.01);
    EXPECT_FALSE(stored().use_basic_met);
}

// Each tab's time is credited to that tab when the user leaves it, by a click or by an action, so the diary's row
// holds what was really seen.
TEST(AppShell, TheDiaryCreditsEachPageWithTheTimeItWasShown) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    window.show();
    tabs.showPage(MainPage::Tuner);
    app.practiceSession().updatePageDurations();  // the launch's own seconds are not part of the figures below

    auto stay = [&h](double seconds) {
        h.clock.advance(seconds);
        h.scheduler.advance(seconds);
    };
    stay(30.0);
    QTest::mouseClick(tabs.tabButton(MainTabBarController::MetronomeTab), Qt::LeftButton);
    stay(20.0);
    QTest::mouseClick(tabs.tabButton(MainTabBarController::SoundsTab), Qt::LeftButton);
    stay(10.0);
    app.handleLaunchRequest({{}, {"showMet"}});  // a desktop action moves on as a click does
    ASSERT_EQ(tabs.currentIndex(), int(MainTabBarController::MetronomeTab));
    stay(5.0);
    EXPECT_DOUBLE_EQ(app.practiceSession().metronomePageDuration(), 25.0);
    QTest::mouseClick(tabs.tabButton(MainTabBarController::TunerTab), Qt::LeftButton);
    stay(1.0);
    app.practiceSession().push();

    SessionStatsInfo row;
    ASSERT_TRUE(app.writableStatsManager().queryLastSessionBefore(row, h.wallClock.secondsSince1970() + 1.0));
    EXPECT_NEAR(row.tunerPageDuration, 31.0, 1e-6);
    EXPECT_NEAR(row.metroPageDuration, 25.0, 1e-6);
    EXPECT_NEAR(row.soundPageDuration, 10.0, 1e-6);
    EXPECT_NEAR(row.analysisPageDuration, 0.0, 1e-6);
    EXPECT_EQ(row.recentPage, int(MainPage::Tuner));
}

// The tuner and sounds tabs show the tuner's face and the sounds page's player, whichever way they are chosen.
TEST(AppShell, TheTunerAndSoundsTabsShowTheFaceAndThePlayerChosen) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    installPages(tabs, app);
    window.resize(1024, 768);
    window.show();
    auto icon = [&tabs](int tab) { return tabs.tabButton(tab)->iconKind(); };
    EXPECT_EQ(icon(MainTabBarController::TunerTab), Icon::Target);
    EXPECT_EQ(icon(MainTabBarController::SoundsTab), Icon::ToneWheel);

    // The pages not shown first are made once the window's first frame is up.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.findChild<SoundsPage*>() != nullptr; }));
    auto* sounds = window.findChild<SoundsPage*>();
    tabs.showPage(MainPage::Sounds);
    ASSERT_TRUE(sounds->setPlayType(TonePlayType::Keyboard));
    EXPECT_EQ(icon(MainTabBarController::SoundsTab), Icon::Keyboard);
    ASSERT_TRUE(sounds->setPlayType(TonePlayType::NoteGrid));
    EXPECT_EQ(icon(MainTabBarController::SoundsTab), Icon::Grid);

    // The sounds tab's own menu names the players as the page's switch does, and each row shows its player.
    h.scheduler.advance(2.0);
    if (auto* top = Presentation::top(&window)) top->dismiss(false);
    const QStringList switchTitles = sounds->playTypeSwitch()->titles();
    for (const auto& [title, type] :
         {std::pair{"Pitch Wheel", TonePlayType::ToneWheel}, std::pair{"Keyboard", TonePlayType::Keyboard},
          std::pair{"Pitch Grid", TonePlayType::NoteGrid}}) {
        EXPECT_TRUE(switchTitles.contains(QString::fromUtf8(title))) << title;
        QTest::mouseClick(tabs.tabButton(MainTabBarController::SoundsTab), Qt::LeftButton);
        ASSERT_NE(tabs.menu(), nullptr) << title;
        auto* menu = qobject_cast<ListView*>(tabs.menu()->content());
        ASSERT_NE(menu, nullptr);
        std::optional<ListIndex> row;
        for (const ListIndex& i : menu->indexes()) {
            EXPECT_TRUE(switchTitles.contains(menu->row(i).title)) << menu->row(i).title.toStdString();
            if (menu->row(i).title == QString::fromUtf8(title)) row = i;
        }
        ASSERT_TRUE(row) << title;
        menu->tapRow(*row);
        h.scheduler.advance(1.0);
        EXPECT_EQ(app.globals().config.tone_play_type, type) << title;
        if (auto* top = Presentation::top(&window)) top->dismiss(false);
    }

    // The tuner tab's own menu switches to the string tuner.
    h.scheduler.advance(2.0);
    if (auto* top = Presentation::top(&window)) top->dismiss(false);
    tabs.showPage(MainPage::Tuner);
    QTest::mouseClick(tabs.tabButton(MainTabBarController::TunerTab), Qt::LeftButton);
    ASSERT_NE(tabs.menu(), nullptr);
    auto* list = qobject_cast<ListView*>(tabs.menu()->content());
    ASSERT_NE(list, nullptr);
    list->tapRow({0, 1});
    EXPECT_EQ(app.globals().config.tuning_page_type, TuningPageType::StringTuner);
    EXPECT_EQ(icon(MainTabBarController::TunerTab), Icon::TuningPeg);
}

// A swipe to the right on the record button of the tuner and of the analysis page opens the record and play panel
// over it, in place of what the page showed; a take started there closes the panel, and the page's button shows the
// take.
TEST(AppShell, ASwipeOnTheTunerAndAnalysisRecordButtonsOpensTheRecordPanel) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    installPages(tabs, app);
    window.resize(1024, 768);
    window.show();
    // The pages not shown first are made once the window's first frame is up.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.findChild<AnalysisPage*>() != nullptr; }));
    auto* tuner = window.findChild<TunerViewController*>();
    auto* analysis = window.findChild<AnalysisPage*>();
    ASSERT_TRUE(tuner && analysis);
    for (const MainPage page : {MainPage::Tuner, MainPage::Analysis}) {
        SCOPED_TRACE(int(page));
        tabs.showPage(page);
        h.scheduler.advance(1.0);
        const bool onTuner = page == MainPage::Tuner;
        Button* record = onTuner ? tuner->recordButton() : analysis->recordButton();
        Button* mode = onTuner ? tuner->modeButton() : analysis->modeButton();
        ASSERT_TRUE(record && mode);
        while (Presentation* top = Presentation::top(&window))
            top->dismiss(false);
        QTest::mouseClick(mode, Qt::LeftButton);
        ASSERT_EQ(Presentation::stackOf(&window).size(), 1);
        const QPoint c = record->rect().center();
        QTest::mousePress(record, Qt::LeftButton, {}, c);
        QTest::mouseMove(record, c + QPoint(40, 2));
        QTest::mouseRelease(record, Qt::LeftButton, {}, c + QPoint(90, 4));
        h.scheduler.advance(0.5);
        auto* panel = window.findChild<RecordingPanel*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        ASSERT_NE(Presentation::top(&window), nullptr);
        EXPECT_EQ(Presentation::stackOf(&window).size(), 1);  // the chooser went
        EXPECT_FALSE(app.recorder().isRecordingAudio());

        QTest::mouseClick(panel->recordButton(), Qt::LeftButton);
        h.scheduler.advance(1.0);
        EXPECT_TRUE(app.recorder().isRecordingAudio());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Presentation::stackOf(&window).isEmpty());
        EXPECT_EQ(window.findChild<RecordingPanel*>(), nullptr);
        EXPECT_TRUE(record->isChecked());
        app.recorder().stopRecording();
        h.play(0.0, 0.1, 0.0f);
        h.scheduler.advance(1.0);
    }
}

}  // namespace
}  // namespace ov::ui

namespace ov::ui {
namespace {

// Every place Tab stops at on the five tabs shows that it has the keyboard: what the widget draws with the focus
// differs from what it draws without. Each has a name that a screen reader can say.
TEST(AppShell, EveryTabStopOnThePagesShowsTheFocus) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    TunerAppDelegate& app = h.launch();
    OVConfig& c = app.globals().config;
    // The first-use tips have been read.
    for (Setting<bool>* shown : {&c.shown_mode_tooltip, &c.shown_tunertype_tooltip, &c.shown_temp_tooltip,
                                 &c.shown_met_tooltip, &c.shown_mettype_tooltip, &c.shown_met_poly_tooltip})
        shown->set(true);
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    installPages(tabs, app);
    window.resize(1024, 768);
    window.show();
    QApplication::setActiveWindow(&window);
    for (int tab = 0; tab < MainTabBarController::TabCount; ++tab) {
        tabs.tapTab(tab);
        h.scheduler.advance(1.0);
        while (Presentation* p = Presentation::top(&window))
            p->dismiss(false);
        QSet<QWidget*> seen;
        for (int i = 0; i < 80; ++i) {
            QWidget* before = QApplication::focusWidget();
            QTest::keyClick(before ? before : &window, Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            if (!w || seen.contains(w)) continue;
            seen.insert(w);
            const QImage focused = w->grab().toImage();
            w->clearFocus();
            const QImage unfocused = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            EXPECT_NE(focused, unfocused)
                << "tab " << tab << ": " << w->metaObject()->className() << " " << w->accessibleName().toStdString();
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
            EXPECT_TRUE(reader && !reader->text(QAccessible::Name).trimmed().isEmpty())
                << "tab " << tab << ": " << w->metaObject()->className() << " has no name";
            EXPECT_TRUE(reader && reader->role() != QAccessible::Client)
                << "tab " << tab << ": " << w->metaObject()->className() << " " << w->accessibleName().toStdString()
                << " does not say what it is";
        }
        EXPECT_GT(seen.size(), 3) << tab;
        // Every button and pad grid that the page shows is among the stops.
        for (QWidget* b : tabs.container(tab)->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(b) && !qobject_cast<BeatToggleGrid*>(b)) continue;
            if (!b->isVisible() || !b->isEnabled() || b->visibleRegion().isEmpty()) continue;
            EXPECT_TRUE(seen.contains(b)) << "tab " << tab << ": " << b->metaObject()->className() << " "
                                          << b->accessibleName().toStdString() << " is out of reach of Tab";
        }
    }
}

}  // namespace
}  // namespace ov::ui

namespace ov::ui {
namespace {

// A note held by Sustain on the sounds page rings on while the user goes from tab to tab, from the tuner to every
// other page too, and the page shows it still held when the user comes back.
TEST(AppShell, ANoteHeldOnTheSoundsPageRingsOnAcrossEveryTab) {
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    MainTabBarController& tabs = *window.tabs();
    host.follow(tabs);
    installPages(tabs, app);
    window.resize(1024, 768);
    window.show();
    // The pages not shown first are made once the window's first frame is up.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.findChild<SoundsPage*>() != nullptr; }));
    auto* sounds = window.findChild<SoundsPage*>();
    QTest::mouseClick(tabs.tabButton(MainTabBarController::SoundsTab), Qt::LeftButton);
    h.scheduler.advance(1.0);
    if (auto* top = Presentation::top(&window)) top->dismiss(false);
    ASSERT_TRUE(sounds->setPlayType(TonePlayType::NoteGrid) || sounds->playType() == TonePlayType::NoteGrid);
    h.scheduler.advance(0.5);
    Button* sustain = nullptr;
    for (Button* b : sounds->findChildren<Button*>())
        if (b->text() == QStringLiteral("Sustain") && b->isVisible()) sustain = b;
    ASSERT_NE(sustain, nullptr);
    QTest::mouseClick(sustain, Qt::LeftButton);
    NoteGridSurface* grid = sounds->gridSurface();
    const QPoint pad = grid->grid().itemRect(grid->layout().itemOf(69)).center();
    QTest::mouseClick(&grid->grid(), Qt::LeftButton, {}, pad);
    // The voices the page holds: the harness's instrument dies away by itself, so the sound's level tells less.
    auto held = [&] {
        int n = 0;
        for (int k = 0; k < ToneVoices::kManualSlots; ++k)
            n += app.voices().voiceIdForIndex(k) >= 0;
        return n;
    };
    h.device.step(4096);
    ASSERT_EQ(held(), 1) << "the note sounds";
    for (const int tab :
         {MainTabBarController::TunerTab, MainTabBarController::AnalysisTab, MainTabBarController::TunerTab,
          MainTabBarController::MetronomeTab, MainTabBarController::TunerTab, MainTabBarController::SettingsTab}) {
        QTest::mouseClick(tabs.tabButton(tab), Qt::LeftButton);
        h.scheduler.advance(1.0);
        if (auto* top = Presentation::top(&window)) top->dismiss(false);
        h.device.step(4096);
        EXPECT_EQ(held(), 1) << "on tab " << tab;
    }
    QTest::mouseClick(tabs.tabButton(MainTabBarController::SoundsTab), Qt::LeftButton);
    h.scheduler.advance(1.0);
    EXPECT_EQ(held(), 1);
    EXPECT_TRUE(app.voices().isSustained());
    EXPECT_TRUE(sustain->isChecked());
}

}  // namespace
}  // namespace ov::ui
