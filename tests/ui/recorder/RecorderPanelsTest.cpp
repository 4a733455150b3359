// The recorder's panels on a whole application on the fake device: what they show of the transport, what their
// buttons start and stop, and how their sliders map to the playback's speed and pitch.

#include "ui/common/recorder/RecordSidebar.h"
#include "ui/common/recorder/RecorderState.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/common/recorder/RecordingsPresenter.h"
#include "ui/common/recorder/SaveSessionPrompt.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/controls/PinchBar.h"

#include "app/EngineObjects.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/app/AppHarness.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace ov;
using namespace ov::ui;

namespace {

// One set of transport facts with the look expected of it. The table below fills the fields by
// position, so a field added or moved here shifts the meaning of every row.
struct LookCase {
    const char* name;
    RecorderFacts facts;
    bool showInstrument;
    bool recordLit, instrumentLit, playLit;
    PulsingButton pulse;
    RecorderBackground background;
    bool tempoLit;
};

// The defaults, scale 1 and pitch 0, are the neutral playback that leaves the tempo button unlit.
// The mode is fixed to Microphone, so the rows differ only in what is passed here.
RecorderFacts facts(bool playing, bool recording, bool instrument, double scale = 1.0, double pitch = 0.0) {
    RecorderFacts f;
    f.playing = playing;
    f.recording = recording;
    f.instrumentTake = instrument;
    f.stretchScale = scale;
    f.pitchOffset = pitch;
    f.avMode = RecorderMode::Microphone;
    return f;
}

class Looks : public ::testing::TestWithParam<LookCase> {};

TEST_P(Looks, FollowTheTransport) {
    const LookCase& c = GetParam();
    // lookOf needs no widget and no application: the look follows from the facts and from whether
    // the instrument button is shown, which is why these cases run without the harness.
    const RecorderLook look = lookOf(c.facts, c.showInstrument);
    EXPECT_EQ(look.recordLit, c.recordLit);
    EXPECT_EQ(look.instrumentLit, c.instrumentLit);
    EXPECT_EQ(look.playLit, c.playLit);
    EXPECT_EQ(look.pulse, c.pulse);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.tempoLit, c.tempoLit);
}

// The two instrument rows differ only in showInstrument: it moves the pulse to the record button
// and lights that one too, while instrumentLit stays true in both. The last three rows bracket the
// tempo light's tolerances: a scale off by 0.00005 with a pitch off by 0.0005 stays dark, while
// 0.001 of scale or 0.01 of pitch alone lights it. The names become part of the test names, where
// GoogleTest takes no spaces, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(
    Recorder, Looks,
    ::testing::Values(LookCase{"Idle", facts(false, false, false), true, false, false, false, PulsingButton::None,
                               RecorderBackground::Idle, false},
                      LookCase{"MicrophoneTake", facts(false, true, false), true, true, false, false,
                               PulsingButton::Record, RecorderBackground::Recording, false},
                      LookCase{"InstrumentTakeWithItsButton", facts(false, true, true), true, false, true, false,
                               PulsingButton::Instrument, RecorderBackground::Recording, false},
                      // Without its own button, an instrument take started elsewhere shows on the record button.
                      LookCase{"InstrumentTakeWithoutItsButton", facts(false, true, true), false, true, true, false,
                               PulsingButton::Record, RecorderBackground::Recording, false},
                      LookCase{"Playing", facts(true, false, false), true, false, false, true, PulsingButton::None,
                               RecorderBackground::Playing, false},
                      LookCase{"WithinTheTolerances", facts(false, false, false, 1.00005, 0.0005), true, false, false,
                               false, PulsingButton::None, RecorderBackground::Idle, false},
                      LookCase{"SlowedDown", facts(false, false, false, 1.001), true, false, false, false,
                               PulsingButton::None, RecorderBackground::Idle, true},
                      LookCase{"Shifted", facts(false, false, false, 1.0, 0.01), true, false, false, false,
                               PulsingButton::None, RecorderBackground::Idle, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderLook, TheSliderEndsJustShortOfTheTakeAndTheModesLight) {
    RecorderFacts f;
    // With a duration of 0 the maximum has to be 0 and not the negative value that taking off the
    // end margin would give.
    EXPECT_EQ(lookOf(f, false).sliderMaximum, 0.0);  // nothing loaded
    f.duration = 10.0;
    EXPECT_DOUBLE_EQ(lookOf(f, false).sliderMaximum, 10.0 - kSliderEndMargin);
    using enum RecorderMode;
    // The frozen history lights the microphone button as well, so that button alone doesn't tell
    // which of the two modes is on.
    for (RecorderMode mode : {Closed, Microphone, Video, FrozenHistory})
        EXPECT_EQ(lookOf(RecorderFacts{.avMode = mode}, false).microphoneModeLit,
                  mode == Microphone || mode == FrozenHistory)
            << int(mode);
}

TEST(RecorderScales, SpeedAndTempoPercentsAndTheirStretch) {
    struct Row {
        double percent, scale;
    };
    // A speed change is relative to the recorded speed, and the scale is the inverse of the
    // resulting speed: -75 % leaves a quarter of the speed, 1 / 0.25 = 4, and +100 % doubles it, 1
    // / 2 = 0.5.
    for (const Row r : {Row{-75, 4.0}, Row{0, 1.0}, Row{100, 0.5}, Row{-50, 2.0}}) {
        EXPECT_DOUBLE_EQ(scaleForSpeedChange(r.percent), r.scale) << r.percent;
        EXPECT_NEAR(speedChangeForScale(r.scale), r.percent, 1e-12) << r.percent;
    }
    // A tempo percent is absolute, with 100 as the recorded tempo, so the scale is 100 / percent:
    // 25 gives 4. The same stretch of 4 is therefore -75 on the speed scale and 25 on this one.
    for (const Row r : {Row{25, 4.0}, Row{100, 1.0}, Row{200, 0.5}}) {
        EXPECT_DOUBLE_EQ(scaleForTempoPercent(r.percent), r.scale) << r.percent;
        EXPECT_DOUBLE_EQ(tempoPercentForScale(r.scale), r.percent) << r.percent;
    }
    // A double tap returns to exactly the recorded speed.
    EXPECT_EQ(scaleForSpeedChange(0), 1.0);
}

TEST(RecorderScales, APitchOffsetSplitsIntoHalfStepsAndCentsTiesToEven) {
    struct Row {
        double offset, halfSteps, cents;
    };
    // The half steps are the offset rounded to the nearest whole number and the cents are what
    // remains, so cents can point against the offset's sign: -0.75 is -1 half step plus 25 cents.
    // At a tie the even number wins: 2.5 becomes 2 and +50, but 3.5 becomes 4 and -50. Joining
    // them, half steps + cents / 100, has to give the offset back.
    for (const Row r : {Row{2.25, 2, 25}, Row{-0.75, -1, 25}, Row{2.5, 2, 50}, Row{3.5, 4, -50}, Row{0, 0, 0}}) {
        const PitchSliders s = splitPitchOffset(r.offset);
        EXPECT_EQ(s.halfSteps, r.halfSteps) << r.offset;
        EXPECT_NEAR(s.cents, r.cents, 1e-9) << r.offset;
        EXPECT_NEAR(joinPitchOffset(s.halfSteps, s.cents), r.offset, 1e-12) << r.offset;
    }
}

// Runs each panel against a launched application. Time comes from two sources here: the harness's
// scheduler moves only when a test advances it, while the loopers' file work is waited for in real
// time.
class RecorderOnApp : public ::testing::Test {
protected:
    RecorderOnApp() {
        h.launch();
        // The record buttons act only while the recorder is open, so the tests start in the
        // microphone mode; the test of the closed recorder sets its own mode over this one.
        h.globals.session.avMode.set(RecorderMode::Microphone);
        window.resize(1024, 768);
        window.show();
    }

    // Gives a panel references into the running application, so the panel must not outlive the
    // harness. The callbacks start out empty, and only startPlaying is filled in here; a test that
    // needs another one sets it on the returned value before building its panel.
    RecorderServices services() {
        RecorderServices s{
            h.globals.config, h.globals.session, h.app->recorder(), h.app->transport(), h.app->engine(), {}, {}, {}};
        s.startPlaying = [this] { h.app->startPlayingFile(std::nullopt); };
        return s;
    }

    /// Lets the writer close the take and the transport load it.
    void settleTake() {
        // The steps follow the take's way from the recorder to the player and can't be swapped: a
        // little more audio runs after the stop, the record looper finishes, the load delay
        // passes, the file looper finishes, and then the notify delay passes. Each delay is
        // overshot by 0.01 s so that its timer is surely due.
        h.play(0.0, 0.05, 0.0f);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then runs
        // on and fails at its own checks too.
        ASSERT_TRUE(h.app->writableObjects().recordLooper().waitUntilIdle(5.0));
        h.scheduler.advance(Recorder::kLoadDelaySeconds + 0.01);
        ASSERT_TRUE(h.app->writableObjects().fileLooper().waitUntilIdle(5.0));
        // Waits up to 500 × 10 ms = 5 s for a length above zero, the sign that the take is loaded.
        // Running out of time isn't reported here; it shows in the caller's checks of the loaded
        // take.
        for (int i = 0; i < 500 && !(h.app->fileLooper().lengthFrames() > 0.0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.scheduler.advance(PlaybackTransport::kNotifyDelaySeconds + 0.01);
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // window goes first and takes its child panels with it, while the scheduler and the
    // application they refer to still exist.
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
};

TEST_F(RecorderOnApp, TheSideBarRecordsAPulsingTakeThenPlaysIt) {
    // The window is the bar's parent and deletes it, so the test never does.
    auto* bar = new RecordSidebar(services(), {}, &window);
    window.resize(1024, 768);
    bar->setGeometry(0, 0, 240, 700);
    bar->show();
    EXPECT_EQ(bar->stretchBar()->activateButtonTitle(), QStringLiteral("Stretch Tempo"));
    window.resize(390, 844);  // a phone's window: the short title
    bar->setGeometry(0, 0, 200, 700);
    EXPECT_EQ(bar->stretchBar()->activateButtonTitle(), QStringLiteral("Stretch"));
    EXPECT_FALSE(bar->videoModeButton()->isEnabled());
    EXPECT_FALSE(bar->fileButton()->isEnabled());  // no browser yet
    EXPECT_FALSE(bar->playButton()->isVisible());  // nothing loaded

    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(h.app->recorder().isRecordingAudio()) << h.app->recorder().lastError();
    EXPECT_TRUE(bar->recordButton()->isChecked());
    EXPECT_EQ(bar->look().pulse, PulsingButton::Record);
    EXPECT_EQ(bar->look().background, RecorderBackground::Recording);
    // Taken before the scheduler moves on, while the button still has its size at rest; the same
    // value is used after the stop to show that the pulse leaves no change of size behind.
    const QSize resting = bar->recordButton()->size();
    h.play(442.0, 0.5);
    h.scheduler.advance(RecordSidebar::kPulseSeconds);
    EXPECT_GT(bar->recordButton()->width(), resting.width());  // it pulses

    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    // The request is dropped at the click itself, but the file is closed and loaded only later, so
    // nothing can be said about playback until settleTake has run.
    EXPECT_FALSE(h.app->recordLooper().recordRequested());
    settleTake();
    // Refreshes the bar by hand so that it picks up the loaded take; the play button, hidden until
    // now, appears because there is something to play.
    bar->updateState(false);
    EXPECT_EQ(bar->look().pulse, PulsingButton::None);
    EXPECT_EQ(bar->recordButton()->size(), resting);
    ASSERT_TRUE(bar->playButton()->isVisible());
    EXPECT_NEAR(bar->look().sliderMaximum, 0.5, 0.05);
    // The position reads in minutes and seconds, as a longer take's would.
    QuilSlider* position = bar->transportSlider();
    // The take lasts only half a second, so the range is widened first to make room for the value:
    // 125 s is 2 × 60 + 5, and the seconds are padded to two digits.
    position->setMaximumValue(200.0f);
    position->setValue(125.0f);
    EXPECT_EQ(position->valueText(), QStringLiteral("2m05s"));
    // The widened range belongs to the slider alone: the look takes its maximum from the take
    // again, about 0.5 and not 200.
    bar->updateState(false);
    EXPECT_NEAR(bar->look().sliderMaximum, 0.5, 0.05);

    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    EXPECT_TRUE(h.app->engine().isFilePlaying(0));
    EXPECT_EQ(bar->look().background, RecorderBackground::Playing);
    // The same button stops what it started, so a second click is enough to end playback.
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->engine().isFilePlaying(0));
}

TEST_F(RecorderOnApp, WithTheRecorderClosedTheRecordButtonDoesNothing) {
    h.globals.session.avMode.set(RecorderMode::Closed);
    auto* bar = new RecordSidebar(services(), {.showInstrument = true}, &window);
    bar->setGeometry(0, 0, 240, 700);
    bar->show();
    // Both buttons are clicked before the check, so one expectation covers the two of them.
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    QTest::mouseClick(bar->instrumentRecordButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->recorder().isRecordingAudio());
    // The microphone mode opens it again; the instrument's button then records the tone generator.
    QTest::mouseClick(bar->microphoneModeButton(), Qt::LeftButton);
    EXPECT_EQ(h.globals.session.avMode, RecorderMode::Microphone);
    EXPECT_EQ(h.globals.session.lastAvMode, RecorderMode::Microphone);
    QTest::mouseClick(bar->instrumentRecordButton(), Qt::LeftButton);
    EXPECT_TRUE(h.app->recorder().isRecordingAudio());
    // Both kinds of take make isRecordingAudio true; this flag on the engine is what marks the
    // take as the instrument's.
    EXPECT_TRUE(h.app->engine().recordInstrumentOutput.load());
    EXPECT_EQ(bar->look().pulse, PulsingButton::Instrument);
    // Ends the take here so that none is still running when the fixture comes down.
    h.app->recorder().stopRecording();
}

TEST_F(RecorderOnApp, WithTheHistoryFrozenTheRecordButtonAsksForANameAndSavesTheHistory) {
    // A second of audio has to be in the history before it is frozen, or there would be nothing to
    // save.
    h.play(442.0, 1.0);
    h.app->plotTransport().setAudioHistoryMode(true);
    h.app->plotTransport().setHistoryFrozen(true);
    // Nothing here sets the session's mode directly: it follows from the two calls above. It is
    // asserted because the record button's whole behaviour in this test hangs on it.
    ASSERT_EQ(h.globals.session.avMode, RecorderMode::FrozenHistory);
    QPointer<Alert> prompt;
    RecorderServices s = services();
    // Keeps the prompt the click opens, so the test can fill in and trigger it. Being a QPointer,
    // it turns null when the alert is deleted, which the assertions on it rely on.
    s.saveHistory = [this, &prompt](QWidget* over) { prompt = askSaveSession(h.app->historySaver(), over); };
    auto* bar = new RecordSidebar(s, {}, &window);
    bar->setGeometry(0, 0, 240, 700);
    bar->show();
    const std::filesystem::path folder = h.app->recorder().sessionFolder();

    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->recorder().isRecordingAudio());
    ASSERT_TRUE(prompt);
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->text().startsWith("Session_")) << field->text().toStdString();
    field->setText("Long tones");
    prompt->trigger("Save");
    const std::filesystem::path saved = folder / "Long tones.wav";
    // Existence is tested first because file_size throws for a missing file. A size above 44
    // bytes, the length of a plain WAV header, means that samples have begun to arrive; the wait
    // ends after about 5 s at the latest.
    for (int i = 0; i < 500 && !(std::filesystem::exists(saved) && std::filesystem::file_size(saved) > 44); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The bound is 44 + 2 × 44100 / 2 = 44144 bytes: the header and half a second of two-byte
    // samples at 44100 Hz. That is well under the second that was played, so the exact length of
    // the history doesn't matter.
    EXPECT_GT(std::filesystem::file_size(saved), 44u + 2u * 44100u / 2u);

    // "Cancel" saves nothing.
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(prompt);
    prompt->trigger("Cancel");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    // The one file is the take saved above under its typed name.
    EXPECT_EQ(files, 1u);
}

TEST_F(RecorderOnApp, ThePanelAsksToCloseWhenATakeStartsAndPlayStopsATakeWithoutPlaying) {
    auto* panel = new RecordingPanel(services(), &window);
    panel->setGeometry(0, 0, RecordingPanel::kWidth, RecordingPanel::kHeight);
    panel->show();
    // The spy has to exist before the click, since it counts only the signals sent after it was
    // made.
    QSignalSpy dismissal(panel, &RecordingPanel::dismissRequested);
    QTest::mouseClick(panel->recordButton(), Qt::LeftButton);
    EXPECT_TRUE(h.app->recorder().isRecordingAudio());
    EXPECT_EQ(dismissal.count(), 1);
    h.play(442.0, 0.3);
    // During a take the play button acts as a stop: the request to record ends and playback does
    // not start, which the two checks below tell apart.
    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->recordLooper().recordRequested());
    EXPECT_FALSE(h.app->engine().isFilePlaying(0));
    EXPECT_EQ(dismissal.count(), 1);  // a stop keeps it open
    EXPECT_FALSE(panel->videoModeButton()->isEnabled());
}

TEST_F(RecorderOnApp, TheChooserShowsTheTakesSpeedAndPitchAndWritesEveryMove) {
    PlaybackTransport& transport = h.app->transport();
    // Both values are set before the chooser is built, so the sliders show what it read from the
    // transport: a stretch of 4 is -75 % speed, and 3.5 half steps are 4 and -50 cents.
    transport.changeTimestretchScale(4.0);
    transport.changePlaybackPitchOffset(3.5);
    SpeedPitchChooser chooser(transport);
    EXPECT_FLOAT_EQ(chooser.speedSlider()->value(), -75);
    EXPECT_FLOAT_EQ(chooser.halfStepSlider()->value(), 4);
    EXPECT_FLOAT_EQ(chooser.fineSlider()->value(), -50);
    chooser.speedSlider()->setValue(-50);
    // The signal is sent by hand to stand for a user's move, after the slider has been given the
    // same value, so a handler finds one value whether it reads the argument or the slider.
    emit chooser.speedSlider()->valueChanged(-50);
    EXPECT_DOUBLE_EQ(transport.settings().stretchRatio, 2.0);
    chooser.halfStepSlider()->setValue(-12);
    emit chooser.halfStepSlider()->valueChanged(-12);
    // The fine slider still stands at -50 cents, and moving the half steps must keep it: -12 - 0.5
    // = -12.5.
    EXPECT_DOUBLE_EQ(transport.settings().pitchOffset, -12.5);
    // The new speed has reached the looper as well: at a stretch of 2, 1000 frames of output use
    // up 500 frames of the file.
    EXPECT_DOUBLE_EQ(h.app->fileLooper().fileFramesFor(1000), 500.0);
}

}  // namespace

// "My Media Files" from the recorder panel: on a landscape window it stands beside the panel, nearly as large as
// it asks, leaving the panel's transport buttons in sight; on an upright one, where the room is below the
// button, it stands there at its full width.
TEST(RecordingsPopover, StandsBesideThePanelWhereTheWindowIsWideAndBelowItWhereNot) {
    struct Case {
        QSize window;
        bool beside;
    };
    // The button ends at x 263 and y 257. In the wide window 1024 - 263 = 761 points remain beside
    // it, enough for a card of 700. In the upright one only 768 - 263 = 505 remain, but 1024 - 257
    // = 767 are free below, enough for the height of 640.
    for (const Case c : {Case{{1024, 768}, true}, Case{{768, 1024}, false}}) {
        SCOPED_TRACE(c.window.width());
        QWidget window;
        window.resize(c.window);
        auto* file = new QWidget(&window);
        file->setGeometry(25, 207, 238, 50);
        auto* play = new QWidget(&window);
        // Stands 10 points under the file button, right where a card placed below must cover it.
        // Whether the card crosses it is thus the test of which side was chosen.
        play->setGeometry(25, 267, 114, 50);
        window.show();
        auto* browser = new ViewController;
        Presentation* shown = presentRecordings(browser, file, {play}, {});
        ASSERT_TRUE(shown);
        QApplication::processEvents();
        // The frame's position is mapped into the window's coordinates, the ones in which the two
        // buttons' geometries are given; without that the comparisons below would mix two systems.
        const QRect card(shown->frame()->mapTo(&window, QPoint()), shown->frame()->size());
        EXPECT_TRUE(window.rect().contains(card));
        EXPECT_FALSE(card.intersects(file->geometry()));
        // An equality and not a one-sided check: below the button, the card is required to cover
        // the play button, which confirms that it really took the other place.
        EXPECT_EQ(card.intersects(play->geometry()), !c.beside);
        EXPECT_GE(card.width(), 700);
        EXPECT_GE(card.height(), c.beside ? 600 : 640);
        shown->dismiss(false);
    }
}

// A window made phone-sized while the popover shows: the popover goes and its opener shows the screen anew, over
// the whole window; a resize within the size class leaves it be.
TEST(RecordingsPopover, AWindowThatTurnsCompactShowsItAnewOverTheWholeWindow) {
    QWidget window;
    window.resize(1024, 768);
    auto* file = new QWidget(&window);
    file->setGeometry(25, 207, 238, 50);
    window.show();
    int reopened = 0;
    QPointer<Presentation> shown;
    // The function hands itself on as the next reopening callback, so it needs a named
    // std::function type that it can capture by reference. It has to live as long as a
    // presentation may call it.
    std::function<void()> open = [&] {
        ++reopened;
        shown = presentRecordings(new ViewController, file, {}, {}, open);
    };
    // Presented directly and not through open, so that the counter holds only the reopenings
    // caused by a resize.
    shown = presentRecordings(new ViewController, file, {}, {}, open);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind(), Presentation::Kind::Popover);
    // A small change that stays in the same size class must cause no reopening; it is checked
    // before the large one so that the count is still 0.
    window.resize(1000, 760);
    QApplication::processEvents();
    EXPECT_EQ(reopened, 0);
    window.resize(390, 844);
    // Closing and showing anew can each post further events, so one round may not be enough to see
    // both through.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // processEvents doesn't by itself deliver deletions asked for with deleteLater, so they are
    // delivered explicitly. The old popover is then really gone before the stack is counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(reopened, 1);
    // The pointer now has to hold the presentation that the callback made; had none been made, it
    // would be null after the popover's deletion.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind(), Presentation::Kind::FullScreen);
    // Exactly one: the full screen has replaced the popover and doesn't lie on top of it.
    EXPECT_EQ(Presentation::stackOf(&window).size(), 1);
    shown->dismiss(false);
}
