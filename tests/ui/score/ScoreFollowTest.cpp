// The score of an exercise as the program opens it: Play starts the exercise on the engine, and the marker follows
// the note the drone sequencer plays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/TunerAppDelegate.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Button.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/score/MusicScoreScreen.h"
#include "ui/score/MusicScoreView.h"
#include "ui/shell/AppShellHost.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Pages.h"

namespace ov::ui {
namespace {

TEST(ScoreFollow, PlayStartsTheExerciseAndTheMarkerFollowsTheSoundingNote) {
    test::AppHarness h;
    ScopedUiScheduler scope(h.scheduler);
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    installPages(*window.tabs(), app);
    window.resize(1024, 768);
    window.show();

    // Four whole notes at 120 beats a minute, each sounding for two seconds, written twice.
    DroneSequencePreset exercise;
    exercise.sequence.pos_mode = 1;
    for (int i = 0; i < 4; ++i)
        exercise.sequence.events.emplace(QuilAudio::DroneNotePos{0, 4.0 * i},
                                         QuilAudio::DroneNote{float(60 + 2 * i), 4.0});
    exercise.sequence.repeat_count = 2;
    app.setTempo(Tempo::clamped(120));
    auto* screen =
        dynamic_cast<MusicScoreScreen*>(window.tabs()->makeExerciseScore(exercise, {QStringLiteral("Steps"), 1.0, 2}));
    ASSERT_NE(screen, nullptr);
    Presentation::fullScreen(new NavigationController(screen), &window, false);
    for (int i = 0; i < 10 && !screen->scoreView()->score(); ++i) {
        h.scheduler.advance(0.1);
        QTest::qWait(50);
        screen->waitForEngraving();
        QApplication::processEvents();
    }
    MusicScoreView* view = screen->scoreView();
    ASSERT_TRUE(view->score());

    Button* play = nullptr;
    for (Button* b : window.findChildren<Button*>())
        if (b->accessibleName() == QStringLiteral("Play")) play = b;
    ASSERT_NE(play, nullptr);
    play->click();
    ASSERT_TRUE(app.isMetronomeEnabled());
    EXPECT_TRUE(view->isFollowing());

    // Into the third note (E4, from beat 8): the marker stands over that note, not another.
    h.play(0, 5.0, 0.0f);
    QTest::qWait(200);
    const QRect third = view->markerRect(9.0).toAlignedRect();
    ASSERT_FALSE(third.isEmpty());
    EXPECT_TRUE(view->marker()->isVisible());
    EXPECT_NEAR(view->marker()->geometry().center().x(), third.center().x(), third.width() / 2.0 + 1);
    EXPECT_FALSE(view->marker()->geometry().intersects(view->markerRect(5.0).toAlignedRect()));

    // The second pass: its third note, where the score prints it the second time.
    h.play(0, 8.0, 0.0f);
    QTest::qWait(200);
    const QRect again = view->markerRect(16.0 + 9.0).toAlignedRect();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_NE(again, third);
    EXPECT_EQ(view->marker()->geometry().center().y(), again.center().y());
    EXPECT_NEAR(view->marker()->geometry().center().x(), again.center().x(), again.width() / 2.0 + 1);

    play->click();
    EXPECT_FALSE(app.isMetronomeEnabled());
    EXPECT_FALSE(view->isFollowing());
}

TEST(ScoreFollow, TheAssistantsScoreOpensWithItsBarsAndCloses) {
    test::AppHarness h;
    ScopedUiScheduler scope(h.scheduler);
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    TunerAppDelegate& app = h.launch();
    AppShellHost host(app);
    MainWindow window(host);
    host.follow(*window.tabs());
    installPages(*window.tabs(), app);
    window.resize(1024, 768);
    window.show();
    ViewController* assistant = window.tabs()->makeExerciseAssistant();
    ASSERT_NE(assistant, nullptr);
    Presentation::fullScreen(new NavigationController(assistant), &window, false);
    QApplication::processEvents();
    QAbstractButton* scoreButton = nullptr;
    for (QAbstractButton* b : assistant->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Score") && b->isVisible()) scoreButton = b;
    ASSERT_NE(scoreButton, nullptr);
    QTest::mouseClick(scoreButton, Qt::LeftButton);
    QApplication::processEvents();

    MusicScoreScreen* score = window.findChild<MusicScoreScreen*>();
    ASSERT_NE(score, nullptr);
    // Closing, exporting and the toolbar's controls stand apart where a mouse reaches them, not piled in a corner.
    auto shown = [&](const QString& name) -> Button* {
        for (Button* b : window.findChildren<Button*>())
            if (b->accessibleName() == name && b->isVisible()) return b;
        return nullptr;
    };
    Button* close = shown(QStringLiteral("Close"));
    Button* exportButton = shown(QStringLiteral("Export"));
    Button* options = shown(QStringLiteral("Score Options"));
    Button* play = shown(QStringLiteral("Play"));
    ASSERT_TRUE(close && exportButton && options && play);
    auto at = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    EXPECT_FALSE(at(close).intersects(at(exportButton)));
    EXPECT_FALSE(at(options).intersects(at(play)));
    EXPECT_FALSE(at(options).intersects(at(close)));
    EXPECT_TRUE(window.rect().contains(at(exportButton)));
    // Export's choices open at the Export button, not at the far end of the window.
    QTest::mouseClick(exportButton, Qt::LeftButton);
    h.scheduler.advance(1.0);
    QApplication::processEvents();
    QAbstractButton* pdf = nullptr;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->text().startsWith(QStringLiteral("Export PDF")) && b->isVisible()) pdf = b;
    ASSERT_NE(pdf, nullptr);
    EXPECT_LT(std::abs(at(pdf).center().y() - at(exportButton).center().y()), window.height() / 2);
    Presentation::top(&window)->dismiss(false);  // the choice, leaving the score
    QApplication::processEvents();
    QTest::mouseClick(close, Qt::LeftButton);
    h.scheduler.advance(1.0);
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(shown(QStringLiteral("Close")), nullptr);
    EXPECT_TRUE(scoreButton->isVisible());  // back at the assistant
}

}  // namespace
}  // namespace ov::ui
