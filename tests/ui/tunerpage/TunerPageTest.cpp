#include "app/EngineObjects.h"
#include "app/TunerAppDelegate.h"
#include "app/links/LinkParts.h"
#include "app/media/TuningCapture.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"
#include "ui/common/ListenStrip.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/Screens.h"
#include "ui/common/SidePanels.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/controls/PitchOffsetIndicator.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/sounds/StringTuner.h"
#include "ui/tuner/TunerDisplays.h"
#include "ui/tuner/TunerPageLayout.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineF>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cmath>

using namespace ov;
using namespace ov::ui;

namespace {

class NoScreens : public Screens {
public:
    void showPage(MainPage) override {}
    void dismissTop() override {}
    ViewController* makeTunerOptionScreen(TunerOptionScreen) override { return nullptr; }
};

/// A real application with the tuner page in a window, the page's timers on the harness's scheduler.
class TunerPageTest : public ::testing::Test {
protected:
    TunerPageTest() {
        h.launch();
        window.resize(1024, 768);
        page = new TunerViewController(screens, makeTunerServices(*h.app), {}, &window);
        page->setGeometry(window.rect());
        window.show();
        advance(0.1);
    }
    OVConfig& config() { return h.globals.config; }
    SessionState& session() { return h.globals.session; }
    /// Plays a tone into the microphone while the page polls.
    void play(double hz, double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            h.play(hz, 0.05);
            advance(0.05);
        }
    }
    void advance(double seconds) {
        QCoreApplication::processEvents();  // the "did appear" hooks are queued
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
            h.scheduler.advance(1.0 / 60);
    }
    void resize(int w, int hgt) {
        window.resize(w, hgt);
        page->setGeometry(window.rect());
        advance(0.1);
    }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    NoScreens screens;
    QWidget window;
    TunerViewController* page = nullptr;
};

/// Saves what the page shows when OV_SCREENSHOTS names a folder (for looking at the page, not a check).
void maybeSave(QWidget& w, const QString& name) {
    const QByteArray folder = qgetenv("OV_SCREENSHOTS");
    if (!folder.isEmpty()) w.grab().save(QString::fromLocal8Bit(folder) + u'/' + name + QStringLiteral(".png"));
}

}  // namespace

TEST_F(TunerPageTest, InTheBackgroundThePageStopsReadingAndTakesUpAgainInFront) {
    play(442.0, 2.0);
    ASSERT_EQ(page->readout()->noteText(), QStringLiteral("A"));
    page->setInBackground(true);
    play(523.25, 2.0);  // C5, unseen
    EXPECT_EQ(page->readout()->noteText(), QStringLiteral("A")) << "a page in the background reads nothing";
    page->setInBackground(false);
    play(523.25, 0.5);
    EXPECT_EQ(page->readout()->noteText(), QStringLiteral("C"));
}

TEST_F(TunerPageTest, ReadsA442AsA4PlusEightCents) {
    config().show_tenth_cent.set(false);
    page->updateMisc();
    play(442.0, 2.5);
    NoteReadout* r = page->readout();
    EXPECT_EQ(r->noteText(), QStringLiteral("A"));
    EXPECT_EQ(r->octaveText(), QStringLiteral("4"));
    EXPECT_EQ(r->centsShown().trimmed(), QStringLiteral("+8 ¢"));
    EXPECT_EQ(r->frequencyShown(), QStringLiteral("442.0 Hz"));
    EXPECT_FALSE(r->isDimmed());
    EXPECT_FALSE(r->showsInTune());  // 7.9 cents is outside the wind's medium range

    // In tune, and silent afterwards: dimmed, and the last note stays.
    play(440.0, 2.5);
    EXPECT_TRUE(r->showsInTune());
    h.play(0, 1.0, 0.0f);
    advance(0.2);
    EXPECT_TRUE(r->isDimmed());
    EXPECT_EQ(r->noteText(), QStringLiteral("A"));
}

TEST_F(TunerPageTest, ANewNoteShowsWithinADisplayFrameOfItsNamingNotAtTheNextPoll) {
    // Notes from silence, fed a block at a time while the page's timers run: wherever the detector's naming falls
    // between two polls, the name is on the page a display frame later.
    const QuilAudio::AudioTuner& tuner = h.app->mainTuner();
    const std::pair<double, const char*> notes[] = {{261.63, "C"}, {392.0, "G"},  {659.26, "E"},
                                                    {440.0, "A"},  {293.66, "D"}, {349.23, "F"}};
    for (const auto& [hz, name] : notes) {
        h.playSaw(0.0, 1.0, 512, [&](double seconds) { h.scheduler.advance(seconds); });
        double namedAt = -1.0;
        bool checked = false;
        h.playSaw(hz, 0.4, 512, [&](double seconds) {
            if (namedAt < 0.0 && tuner.state().hasNote()) namedAt = h.scheduler.now();
            h.scheduler.advance(seconds);
            if (!checked && namedAt >= 0.0 && h.scheduler.now() - namedAt >= TunerViewController::kNoteWatchInterval) {
                checked = true;
                EXPECT_EQ(page->readout()->noteText(), QString::fromUtf8(name))
                    << hz << " Hz: named " << (h.scheduler.now() - namedAt) * 1000.0 << " ms ago";
            }
        });
        EXPECT_TRUE(checked) << hz << " Hz was never named";
    }
}

TEST_F(TunerPageTest, FollowsTranspositionAndPollsOnlyWhileShown) {
    config().transposenote.set(-2);  // a B-flat instrument reads concert A as B
    page->updateViewStates();
    play(440.0, 2.0);
    EXPECT_EQ(page->readout()->noteText(), QStringLiteral("B"));
    EXPECT_EQ(page->transposeLabel()->text(), QStringLiteral("Transpose: B♭"));

    EXPECT_TRUE(page->isActive());
    window.hide();
    EXPECT_FALSE(page->isActive());
    window.show();
    advance(0.1);
    EXPECT_TRUE(page->isActive());
}

TEST_F(TunerPageTest, ButtonsActAndUnavailableOnesStandDisabled) {
    // The first press of the metronome button starts the metronome and explains its panel; the second stops it.
    QTest::mouseClick(page->metronomeButton(), Qt::LeftButton);
    EXPECT_TRUE(config().shown_met_tooltip);
    EXPECT_TRUE(h.app->isMetronomeEnabled());
    EXPECT_TRUE(page->metronomeButton()->text().contains(QStringLiteral("120 bpm")));
    QTest::mouseClick(page->metronomeButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->isMetronomeEnabled());
    QTest::mouseClick(page->metronomeButton(), Qt::LeftButton);
    EXPECT_TRUE(h.app->isMetronomeEnabled());

    // The same for the temperament button, which then switches the temperament.
    config().tap_switch_temperament.set(true);
    QTest::mouseClick(page->temperamentButton(), Qt::LeftButton);
    EXPECT_FALSE(config().use_custom_temperament);
    QTest::mouseClick(page->temperamentButton(), Qt::LeftButton);
    EXPECT_TRUE(config().use_custom_temperament);
    EXPECT_TRUE(page->temperamentButton()->isChecked());

    // Swipes on the mode button step the range: up from Medium gives Wide.
    page->skillSwiped(true);
    EXPECT_EQ(config().skill_mode, SkillLevel::Wide);
    EXPECT_TRUE(page->modeButton()->text().contains(QStringLiteral("Wide")));
    // Without its chooser a click on the mode button steps the instrument: wind, strings, voice.
    QTest::mouseClick(page->modeButton(), Qt::LeftButton);
    EXPECT_EQ(config().damp_mode, InstrumentFamily::Strings);
    EXPECT_EQ(page->modeButton()->text(), QStringLiteral("Strings · Med"));

    for (Button* b : {page->displayButton(), page->stringsButton(), page->keyButton()})
        EXPECT_FALSE(b->isEnabled()) << b->accessibleName().toStdString();
    // The overlay's button switches the overlay on and off.
    ASSERT_TRUE(page->overlayButton()->isEnabled());
    page->overlayButton()->click();
    EXPECT_TRUE(config().doc_overlay_enabled);
    page->overlayButton()->click();
    EXPECT_FALSE(config().doc_overlay_enabled);

    // Without the recorder's panel no take can be started here: the record button stands disabled until one
    // started elsewhere runs, which it then stops.
    EXPECT_FALSE(page->recordButton()->isEnabled());
    EXPECT_EQ(page->recordButton()->toolTip(), QStringLiteral("Record — not available yet"));
    ASSERT_TRUE(h.app->recorder().startRecordingMic());
    play(440.0, 0.3);
    ASSERT_TRUE(page->recordButton()->isEnabled());
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    h.play(0.0, 0.05, 0.0f);  // the audio side ends the take
    EXPECT_TRUE(h.app->writableObjects().recordLooper().waitUntilIdle(5.0));
    advance(0.5);
    EXPECT_FALSE(h.app->recorder().isRecordingAudio());
    EXPECT_FALSE(page->recordButton()->isEnabled());
}

TEST_F(TunerPageTest, WithTheRecordersPanelTheRecordButtonOpensTheSideBarInTheModeItHad) {
    TunerPageParts parts;
    parts.recorderPanel = [](QWidget* parent) { return new QWidget(parent); };
    delete page;
    page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    advance(0.1);
    ASSERT_TRUE(page->recordButton()->isEnabled());
    session().lastAvMode.set(RecorderMode::Video);
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    EXPECT_EQ(session().avMode, RecorderMode::Video);
    advance(0.5);
    Button* close = nullptr;
    for (Button* b : page->panels()->sidebarContainer()->findChildren<Button*>())
        if (b->accessibleName() == QStringLiteral("Close the recorder")) close = b;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(session().avMode, RecorderMode::Closed);
}

TEST_F(TunerPageTest, LayoutAtTheFourSizes) {
    struct Size {
        int w, h;
        bool landscape;
    };
    // The last is the page of an 844 × 390 window, whose tab bar takes the foot.
    const Size sizes[] = {{1024, 768, true}, {768, 1024, false}, {390, 844, false}, {844, 390, true}, {844, 334, true}};
    play(446.0, 2.0);
    // With the recorder side bar closed and open: it lies over the page, which keeps its layout.
    std::map<int, QRect> displays;
    for (int avMode : {0, 1}) {
        session().avMode.set(static_cast<RecorderMode>(avMode));
        page->panels()->updateSidebarShownState(false);
        for (const Size& s : sizes) {
            resize(s.w, s.h);
            const TunerPageLayout& l = page->currentLayout();
            EXPECT_EQ(l.landscape, s.landscape);
            const QRect parts[] = {l.topBar, l.readout, l.stats, l.display, l.buttons, l.record};
            const QRect all = page->rect().adjusted(page->panels()->sidebarInset(), 0, 0, 0);
            for (std::size_t i = 0; i < std::size(parts); ++i) {
                if (parts[i].isEmpty()) continue;  // the statistics, on a page too low for them
                EXPECT_TRUE(all.contains(parts[i])) << s.w << "x" << s.h << " part " << i << " side bar " << avMode;
                for (std::size_t j = i + 1; j < std::size(parts); ++j)
                    EXPECT_FALSE(parts[i].intersects(parts[j]))
                        << s.w << "x" << s.h << " parts " << i << " " << j << " side bar " << avMode;
            }
            EXPECT_GE(l.display.height(), 120) << s.w << "x" << s.h;
            if (avMode == 0) displays[s.w * 10000 + s.h] = l.display;
            EXPECT_EQ(l.display, displays[s.w * 10000 + s.h]) << s.w << "x" << s.h << ": the side bar squeezed it";
            // Unless the side bar takes the room, the statistics keep a place of their own, however low the page.
            if (avMode == 0) {
                EXPECT_GE(l.stats.height(), 2 * 44) << s.w << "x" << s.h;
            }
            maybeSave(window, QStringLiteral("tuner-sharp-%1x%2-side%3").arg(s.w).arg(s.h).arg(avMode));
        }
    }
    EXPECT_FALSE(prefersLandscape({1199, 1000}));
    EXPECT_TRUE(prefersLandscape({1200, 1000}));
    EXPECT_FALSE(prefersLandscape({1000, 0}));
}

TEST_F(TunerPageTest, TheTargetIsTheLargestSquareBesideTheOtherParts) {
    delete page;  // the page with its real displays
    TunerPageParts parts;
    addTunerDisplays(parts, h.globals.config, h.app->mainTuner());
    page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    config().show_delta_interval.set(true);
    page->updateMisc();
    play(446.0, 2.0);
    // The window sizes, and the page's own where the tab bar takes the foot of the window. The least sides are
    // what the room between the read-out and the buttons allows once the octave steps have theirs; on a phone held
    // upright the statistics stand beside the read-out, so that the target keeps the height.
    struct Row {
        int w, h, leastSide;
    };
    const Row rows[] = {{1024, 768, 440}, {768, 1024, 440}, {390, 844, 250},
                        {844, 390, 200},  {390, 788, 230},  {844, 334, 180}};
    for (const Row& r : rows) {
        resize(r.w, r.h);
        const TunerPageLayout& l = page->currentLayout();
        ToneWheel* wheel = page->toneWheel();
        ASSERT_TRUE(wheel->isVisible());
        const QRect target(wheel->mapTo(page, wheel->wheelRect().topLeft()), wheel->wheelRect().size());
        EXPECT_EQ(target.width(), target.height()) << r.w << "x" << r.h;
        EXPECT_GE(target.width(), r.leastSide) << r.w << "x" << r.h;
        // The octave steps and the target stay clear of the other parts and inside the page.
        QList<QRect> own{target};
        for (Button* b : wheel->findChildren<Button*>())
            own.append(QRect(b->mapTo(page, QPoint()), b->size()));
        for (const QRect& o : own) {
            EXPECT_TRUE(page->rect().contains(o)) << r.w << "x" << r.h;
            for (const QRect& other : {l.topBar, l.readout, l.stats, l.buttons, l.record})
                EXPECT_FALSE(o.intersects(other)) << r.w << "x" << r.h;
        }
        // The read-out card holds all of the read-out's lines, the interval among them, and the statistics card
        // its lines whole under its bar.
        EXPECT_GE(page->readout()->height(), page->readout()->sizeHint().height()) << r.w << "x" << r.h;
        QWidget* statsCard = page->statusLabel()->parentWidget();
        for (QLabel* line : statsCard->findChildren<QLabel*>()) {
            if (line->isVisible()) {
                EXPECT_GE(line->height(), line->sizeHint().height()) << r.w << "x" << r.h;
            }
        }
        // The text in the middle of the target stands below its middle, where the face is not, and inside it.
        const QRect centre(page->centerLabel()->mapTo(page, QPoint()), page->centerLabel()->size());
        EXPECT_TRUE(target.contains(centre)) << r.w << "x" << r.h;
        EXPECT_GT(centre.top(), target.center().y() + target.height() / 8) << r.w << "x" << r.h;
        // While the wheel of notes shows, its ring covers the rim: the text keeps inside the ring's hole.
        wheel->reveal();
        QLabel* label = page->centerLabel();
        QRect text = QFontMetrics(label->font()).boundingRect(QStringLiteral("100 dB"));
        text.moveCenter(label->mapTo(page, label->rect().center()));
        const double hole = wheel::kCentreRatio * target.width();
        for (const QPoint& corner : {text.topLeft(), text.topRight(), text.bottomLeft(), text.bottomRight()})
            EXPECT_LE(std::hypot(corner.x() - target.center().x(), corner.y() - target.center().y()), hole)
                << r.w << "x" << r.h;
        EXPECT_GT(text.top(), target.center().y()) << r.w << "x" << r.h;
        wheel->fadeAway();
    }
    // Flat, the ring and its sign bend down to where the text stood: it goes above the face instead.
    resize(1024, 768);
    play(434.0, 2.0);
    ToneWheel* wheel = page->toneWheel();
    const QRect target(wheel->mapTo(page, wheel->wheelRect().topLeft()), wheel->wheelRect().size());
    const QRect centre(page->centerLabel()->mapTo(page, QPoint()), page->centerLabel()->size());
    EXPECT_TRUE(target.contains(centre));
    EXPECT_LT(centre.bottom(), target.center().y() - target.height() / 8);
    // Well in tune the face fills the target and smiles below its middle: the text stands on its forehead, not in
    // the mouth.
    play(440.25, 2.0);  // a cent sharp
    const QRect inTune(page->centerLabel()->mapTo(page, QPoint()), page->centerLabel()->size());
    EXPECT_LT(inTune.bottom(), target.center().y() - target.height() / 8);
}

TEST_F(TunerPageTest, ScreenshotsOfTheStates) {
    if (qgetenv("OV_SCREENSHOTS").isEmpty()) GTEST_SKIP() << "set OV_SCREENSHOTS to a folder to look at the page";
    delete page;  // the page with all its parts
    TunerPageParts parts;
    addTunerDisplays(parts, h.globals.config, h.app->mainTuner());
    parts.mixerPanel = [this](QWidget* parent) { return makeMixerPanel(makeMixerServices(*h.app), parent); };
    page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    advance(0.5);
    for (Presentation* p : Presentation::stackOf(&window))
        p->dismiss(false);
    config().shown_mode_tooltip.set(true);
    config().shown_tunertype_tooltip.set(true);
    const std::pair<const char*, double> states[] = {{"sharp", 446}, {"flat", 434}, {"intune", 440}};
    for (auto [name, hz] : states) {
        play(hz, 2.5);
        for (QSize s : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
            resize(s.width(), s.height());
            maybeSave(window, QStringLiteral("tuner-%1-%2x%3").arg(name).arg(s.width()).arg(s.height()));
        }
    }
    // Another temperament: the read-out adds the offset from equal temperament.
    const auto names = h.app->theory().getTemperaments();
    if (!names.empty() && h.app->theory().setTemperament(names.back())) {
        h.app->setUseCustomTemperament(true);
        page->updateViewStates();
        play(441.0, 2.0);
        for (QSize s : {QSize(1024, 768), QSize(390, 844)}) {
            resize(s.width(), s.height());
            maybeSave(window, QStringLiteral("tuner-temperament-%1x%2").arg(s.width()).arg(s.height()));
        }
    }
    h.play(0, 1.5, 0.0f);
    advance(0.2);
    for (QSize s : {QSize(1024, 768), QSize(390, 844)}) {
        resize(s.width(), s.height());
        maybeSave(window, QStringLiteral("tuner-silent-%1x%2").arg(s.width()).arg(s.height()));
    }
}

TEST_F(TunerPageTest, OffsetIndicatorFlashesOnTheSideOfTheOffset) {
    PitchOffsetIndicator* indicator = page->offsetIndicator();
    ASSERT_TRUE(indicator->isVisible());
    // About 23 cents sharp and 24 flat: a flash every 0.17 s on the one side, the other half dark.
    for (const auto& [hz, sharp] : {std::pair{446.0, true}, std::pair{434.0, false}}) {
        SCOPED_TRACE(hz);
        play(hz, 2.0);
        double lit = 0, other = 0;
        for (int i = 0; i < 10; ++i) {
            play(hz, 0.05);
            lit = std::max(lit, sharp ? indicator->rightAlpha() : indicator->leftAlpha());
            other = std::max(other, sharp ? indicator->leftAlpha() : indicator->rightAlpha());
        }
        EXPECT_EQ(lit, 1.0);
        EXPECT_EQ(other, 0.0);
    }
    play(440.0, 2.0);
    EXPECT_EQ(indicator->leftAlpha(), 1.0);
    EXPECT_EQ(indicator->rightAlpha(), 1.0);
    h.play(0, 1.0, 0.0f);
    advance(0.2);
    EXPECT_EQ(indicator->leftAlpha(), 0.0);
    EXPECT_EQ(indicator->rightAlpha(), 0.0);
}

TEST_F(TunerPageTest, RecordingLabelNamesWhatTheTakeRecords) {
    // The record button then stops the take; the label says where the running one comes from.
    struct Case {
        bool instrument;
        const char* title;
    };
    for (const Case& c : {Case{false, "Recording From Mic ["}, Case{true, "Recording Internal Sounds ["}}) {
        SCOPED_TRACE(c.title);
        Recorder& recorder = h.app->recorder();
        ASSERT_TRUE(c.instrument ? recorder.startRecording() : recorder.startRecordingMic()) << recorder.lastError();
        play(440.0, 0.3);
        EXPECT_TRUE(page->statusLabel()->text().startsWith(QString::fromUtf8(c.title)))
            << page->statusLabel()->text().toStdString();
        QTest::mouseClick(page->recordButton(), Qt::LeftButton);
        h.play(0.0, 0.05, 0.0f);  // the audio side ends the take
        EXPECT_TRUE(h.app->writableObjects().recordLooper().waitUntilIdle(5.0));
        advance(1.0);
        EXPECT_FALSE(recorder.isRecordingAudio());
        EXPECT_TRUE(page->statusLabel()->text().isEmpty()) << page->statusLabel()->text().toStdString();
    }
    // The last take, loaded for playback, plays under its own name.
    ASSERT_TRUE(h.app->writableObjects().fileLooper().waitUntilIdle(5.0));
    const auto take = h.app->transport().currentLoadedFilename();
    ASSERT_TRUE(take);
    h.app->transport().startPlaying();
    advance(1.0);
    EXPECT_EQ(page->statusLabel()->text(), "Playing: " + QString::fromStdString(take->stem().string()));
}

TEST_F(TunerPageTest, AScreenReaderOpensTheRecorderAndItsEndStopsTheTuningCapture) {
    ASSERT_EQ(session().avMode, RecorderMode::Closed);
    QAccessible::setActive(true);
    EXPECT_EQ(session().avMode, RecorderMode::Microphone);
    TuningCapture& capture = h.app->links().tuningCapture();
    ASSERT_TRUE(capture.start());
    QAccessible::setActive(false);
    EXPECT_FALSE(capture.isCapturing());
}

TEST_F(TunerPageTest, SwitchesToTheStringTunerAndBack) {
    delete page;
    TunerPageParts parts;
    StringTuner* strings = nullptr;
    parts.stringTuner = [this, &strings](QWidget* parent) {
        return strings = new StringTuner(makeStringTunerServices(*h.app), parent);
    };
    page = new TunerViewController(screens, makeTunerServices(*h.app), parts, &window);
    page->setGeometry(window.rect());
    page->show();
    advance(0.1);
    ASSERT_TRUE(page->stringsButton()->isEnabled());
    QTest::mouseClick(page->stringsButton(), Qt::LeftButton);
    EXPECT_EQ(config().tuning_page_type, TuningPageType::StringTuner);
    EXPECT_TRUE(page->isStringTunerShown());
    EXPECT_TRUE(strings->isVisible());
    EXPECT_FALSE(page->isActive());  // the string tuner reads the detector itself
    // Nothing of the target tuner shows through it or takes the keyboard's focus under it.
    for (QWidget* w :
         {static_cast<QWidget*>(page->readout()), page->displaySlot(), static_cast<QWidget*>(page->recordButton()),
          static_cast<QWidget*>(page->temperamentButton()), static_cast<QWidget*>(page->displayButton())})
        EXPECT_FALSE(w->isVisible());

    // Coming back to the tab shows what the setting says.
    config().tuning_page_type.set(TuningPageType::Target);
    window.hide();
    window.show();
    advance(0.1);
    EXPECT_FALSE(page->isStringTunerShown());
    EXPECT_TRUE(page->isActive());
    EXPECT_TRUE(page->readout()->isVisible());
    EXPECT_TRUE(page->recordButton()->isVisible());

    // And by mouse: the string tuner's own button leads back.
    QTest::mouseClick(page->stringsButton(), Qt::LeftButton);
    ASSERT_TRUE(page->isStringTunerShown());
    Button* back = &strings->targetTunerButton();
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(config().tuning_page_type, TuningPageType::Target);
    EXPECT_FALSE(page->isStringTunerShown());
    EXPECT_TRUE(page->isActive());
    EXPECT_TRUE(page->readout()->isVisible());
}

namespace {

/// A display that remembers what the page fed it.
class RecordingDisplay : public TunerDisplayFeed {
public:
    QWidget* widget() override { return &view; }
    void setupCentThresholds(const OVConfig& config, InstrumentFamily family) override {
        ++thresholdSetups;
        skill = config.skillFor(family);
    }
    void updateOptions(const OVConfig&) override {}
    void show(const NoteReading& reading, const QuilAudio::TunerState&, float) override {
        ++shown;
        lastCents = reading.cents;
    }
    void setIdle(bool on) override { idle = on; }
    QWidget view;
    int thresholdSetups = 0, shown = 0;
    SkillLevel skill = SkillLevel::Medium;
    double lastCents = 0;
    bool idle = true;
};

}  // namespace

TEST_F(TunerPageTest, ModeTipComesOnceFourSecondsAfterTheFirstAppearance) {
    // The page with a ring of its own, which the tip is to leave in sight.
    delete page;
    QWidget* ring = nullptr;
    TunerPageParts parts;
    parts.targetDisplay = [&ring](QWidget* parent) {
        auto d = std::make_unique<RecordingDisplay>();
        d->view.setParent(parent);
        ring = &d->view;
        return std::unique_ptr<TunerDisplayFeed>(std::move(d));
    };
    page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    ASSERT_TRUE(ring);
    EXPECT_FALSE(config().shown_mode_tooltip);
    advance(TunerViewController::kTipDelay + 0.1);
    EXPECT_TRUE(config().shown_mode_tooltip);
    Presentation* tip = Presentation::top(&window);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->kind(), Presentation::Kind::Tip);
    // Beside the mode button, at most as wide as the tip may run, and off the ring's reading: at 1024 x 768 the
    // room to the button's left lies over the ring, so it stands below the button, over the ring's rim at most,
    // never over the middle half of the face where the reading is drawn.
    const QRect mode(page->modeButton()->mapTo(&window, QPoint()), page->modeButton()->size());
    const QRect bubble(tip->content()->mapTo(&window, QPoint()), tip->content()->size());
    EXPECT_TRUE(bubble.right() <= mode.left() || bubble.top() >= mode.bottom());
    EXPECT_LE(bubble.width(), 220 + 16);
    const QRect face(ring->mapTo(&window, QPoint()), ring->size());
    ASSERT_GT(face.width(), 300);
    const QPoint centre = face.center();
    const QPoint nearest(std::clamp(centre.x(), bubble.left(), bubble.right()),
                         std::clamp(centre.y(), bubble.top(), bubble.bottom()));
    EXPECT_GT(QLineF(centre, nearest).length(), 0.5 * std::min(face.width(), face.height()) / 2);
    tip->dismiss(false);
    // Shown again, the page has nothing more to explain while the string tuner is not there.
    window.hide();
    window.show();
    advance(TunerViewController::kTipDelay + 0.1);
    EXPECT_FALSE(config().shown_tunertype_tooltip);
}

TEST_F(TunerPageTest, ModeTipWaitsUntilAnAlertIsClosed) {
    auto* alert = new Alert(QStringLiteral("No Sound Device"));
    alert->addAction(QStringLiteral("OK"), {});
    Presentation* shown = alert->show(&window);
    advance(3 * TunerViewController::kTipDelay);
    EXPECT_FALSE(config().shown_mode_tooltip);
    EXPECT_EQ(Presentation::top(&window), shown);

    shown->dismiss(false);
    advance(TunerViewController::kTipDelay + 0.1);
    EXPECT_TRUE(config().shown_mode_tooltip);
    ASSERT_NE(Presentation::top(&window), nullptr);
    EXPECT_EQ(Presentation::top(&window)->kind(), Presentation::Kind::Tip);
}

// The start's notice about the microphone stands over the page while the user opens a screen in the first
// seconds: the screen stays when the notice goes, and the mode tip waits for it even under a later notice.
TEST_F(TunerPageTest, AScreenOpenedUnderTheStartNoticeStaysAndTheModeTipWaitsForIt) {
    delete page;
    TunerPageParts parts;
    parts.keyTemperamentChooser = [] {
        auto* screen = new ViewController;
        screen->setPreferredContentSize({320, 400});
        return screen;
    };
    page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    page->show();
    Presentation::tip(QStringLiteral("No microphone: listening to the monitor"), &window, 4.0);
    advance(2.5);
    QTest::mouseClick(page->keyButton(), Qt::LeftButton);
    QPointer<Presentation> screen = Presentation::top(&window);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->kind(), Presentation::Kind::Popover);
    Presentation::tip(QStringLiteral("Five minutes today"), &window, 4.0);
    advance(TunerViewController::kTipDelay + 1.0);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isDismissing());
    EXPECT_FALSE(config().shown_mode_tooltip);
    screen->dismiss(false);
    advance(TunerViewController::kTipDelay + 0.1);
    EXPECT_TRUE(config().shown_mode_tooltip);
}

TEST_F(TunerPageTest, FeedsTheShownDisplayAndGivesBothTheNewThresholds) {
    delete page;
    RecordingDisplay *target = nullptr, *bar = nullptr;
    TunerPageParts parts;
    parts.targetDisplay = [&target](QWidget*) {
        auto d = std::make_unique<RecordingDisplay>();
        target = d.get();
        return std::unique_ptr<TunerDisplayFeed>(std::move(d));
    };
    parts.tunerBar = [&bar](QWidget*) {
        auto d = std::make_unique<RecordingDisplay>();
        bar = d.get();
        return std::unique_ptr<TunerDisplayFeed>(std::move(d));
    };
    page = new TunerViewController(screens, makeTunerServices(*h.app), parts, &window);
    page->setGeometry(window.rect());
    page->show();
    play(442.0, 2.0);
    ASSERT_TRUE(target && bar);
    EXPECT_GT(target->shown, 0);
    EXPECT_EQ(bar->shown, 0);  // the bar is off
    EXPECT_NEAR(target->lastCents, 7.85, 0.3);
    EXPECT_FALSE(target->idle);

    page->skillSwiped(false);  // Medium to Fine
    EXPECT_EQ(target->skill, SkillLevel::Fine);
    EXPECT_EQ(bar->skill, SkillLevel::Fine);
}

#include "app/TimedEvents.h"
#include "stats/StatsManager.h"
#include "ui/kit/ListView.h"

// A tap on the practice time opens the statistics menu: a timed event starts and finishes from it, and the views of
// the recorded activity stand dimmed until their screens exist, as does the practice timer, whose panel is the
// metronome's.
TEST_F(TunerPageTest, TheStatisticsMenuStartsAndFinishesATimedEvent) {
    auto openMenu = [&]() -> ListView* {
        QTest::mouseClick(page->timeLabel(), Qt::LeftButton);
        advance(0.3);
        auto* top = Presentation::top(&window);
        return top ? qobject_cast<ListView*>(top->content()) : nullptr;
    };
    auto texts = [](const ListView& list, bool enabled) {
        QStringList out;
        for (const ListIndex& i : list.indexes())
            if (list.row(i).enabled == enabled) out << list.row(i).title;
        return out;
    };
    config().show_time_streaks.set(true);
    advance(0.6);
    ListView* list = openMenu();
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(*list, true), QStringList{"Start New Timed Event"});
    EXPECT_EQ(texts(*list, false), (QStringList{"Practice Timer", "Show Current Session", "Show All Activity"}));
    list->tapRow({0, 1});  // the practice timer: nothing
    EXPECT_FALSE(h.app->timedEvents().isStarted());
    list->tapRow({0, 0});
    EXPECT_TRUE(h.app->timedEvents().isStarted());
    advance(0.5);
    EXPECT_EQ(Presentation::top(&window), nullptr);

    h.clock.advance(90.0);
    h.wallClock.set(h.wallClock.secondsSince1970() + 90.0);
    list = openMenu();
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(*list, true), QStringList{"Finish Timed Event"});
    list->tapRow({0, 0});
    EXPECT_FALSE(h.app->timedEvents().isStarted());
    std::vector<TimedEventInfo> rows;
    ASSERT_TRUE(h.app->writableStatsManager().queryTimedEvents(rows, 0.0, 0.0));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].endTime - rows[0].startTime, 90.0, 1.0);
}

// With the percentage in tune switched off, the statistics card holds only the practice time: it is as tall as
// that line, not an empty box beside the reading, at every size.
TEST_F(TunerPageTest, WithoutItsBarTheStatisticsCardIsAsTallAsItsLine) {
    config().show_percent_intune.set(false);
    page->updateMisc();
    for (const QSize s : {QSize(1024, 768), QSize(844, 390), QSize(390, 844)}) {
        resize(s.width(), s.height());
        QWidget* card = page->timeLabel()->parentWidget();
        ASSERT_TRUE(card->isVisible()) << s.width();
        EXPECT_LE(card->height(), 2 * metrics::kTouch) << s.width();
        EXPECT_GE(card->height(), metrics::kTouch) << s.width();
        EXPECT_TRUE(card->rect().contains(page->timeLabel()->geometry())) << s.width();
    }
    // With the practice time off as well there is nothing to hold: no card, until a take's status needs its line.
    config().show_time_streaks.set(false);
    page->updateMisc();
    QWidget* card = page->timeLabel()->parentWidget();
    for (const QSize s : {QSize(1024, 768), QSize(768, 1024), QSize(844, 390), QSize(390, 844)}) {
        resize(s.width(), s.height());
        EXPECT_FALSE(card->isVisible()) << s.width();
    }
    resize(1024, 768);
    ASSERT_TRUE(h.app->recorder().startRecordingMic()) << h.app->recorder().lastError();
    play(440.0, 0.3);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->rect().contains(page->statusLabel()->geometry()));
    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    h.play(0.0, 0.05, 0.0f);  // the audio side ends the take
    EXPECT_TRUE(h.app->writableObjects().recordLooper().waitUntilIdle(5.0));
    advance(1.0);
    ASSERT_FALSE(h.app->recorder().isRecordingAudio());
    EXPECT_FALSE(card->isVisible());
}
