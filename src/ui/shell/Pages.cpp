#include "ui/shell/Pages.h"

#include "app/AppGlobals.h"
#include "app/TemperamentStore.h"
#include "app/TunerAppDelegate.h"
#include "app/TuningController.h"
#include "quilaudio/engine/AudioMixEngine.h"

#include "ui/common/MixerPanel.h"
#include "ui/common/PageContext.h"
#include "ui/common/recorder/RecordSidebar.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/displays/CountInOverlay.h"
#include "ui/metronome/screens/MetronomeScreens.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/PageContainer.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/sounds/StringTuner.h"
#include "ui/tuner/CalibrationViewController.h"
#include "ui/tuner/KeyTemperamentScreen.h"
#include "ui/tuner/ModeRangeScreen.h"
#include "ui/tuner/NoteNamingScreen.h"
#include "ui/tuner/TargetConfigController.h"
#include "ui/tuner/TemperamentListScreen.h"
#include "ui/tuner/TrackerResetScreen.h"
#include "ui/tuner/TranspositionScreen.h"
#include "ui/tuner/TunerDisplays.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

#include <utility>

namespace ov::ui {

namespace {
/// The recorder's panels, given the recorder, the transport and read-outs of the engine, never the application.
/// The recordings button opens the browser once the shell has one.
struct RecorderMakers {
    TunerAppDelegate& app;
    Screens& screens;

    RecorderServices services() const {
        RecorderServices s{
            app.globals().config, app.recorder(), app.transport(), std::as_const(app.engine()), {}, {}, {}};
        s.startPlaying = [&app = app] { app.startPlayingFile(std::nullopt); };
        if (std::unique_ptr<ViewController> probe{screens.makeRecordingsBrowser()})
            s.recordingsBrowser = [&screens = screens] { return screens.makeRecordingsBrowser(); };
        return s;
    }
    std::function<QWidget*(QWidget*)> sidebar(bool showInstrument) const {
        return [*this, showInstrument](QWidget* parent) -> QWidget* {
            auto* bar = new RecordSidebar(services(), {showInstrument}, parent);
            QObject::connect(&app, &TunerAppDelegate::transportStateChanged, bar, [bar] { bar->updateState(); });
            QObject::connect(&app, &TunerAppDelegate::transportPositionTick, bar, &RecordSidebar::followPosition);
            return bar;
        };
    }
    std::function<ViewController*()> recordPanel() const {
        return [*this]() -> ViewController* {
            auto* panel = new RecordingPanel(services());
            QObject::connect(&app, &TunerAppDelegate::transportStateChanged, panel,
                             [panel] { panel->updateTransportStuff(); });
            return panel;
        };
    }
};
}  // namespace

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    // The slide-down metronome of the other pages, in its normal and basic variant.
    auto metronomePanel = [context](MetronomePage::Variant variant) {
        return [context, variant](QWidget* parent) -> QWidget* {
            auto* page = new MetronomePage(context, variant, MetronomePage::Role::Panel, parent);
            page->installBeatDisplay();
            return page;
        };
    };
    tabs.setTunerOptionScreens([&app](TunerOptionScreen screen) -> ViewController* {
        switch (screen) {
            case TunerOptionScreen::ModeAndRange:
                return new ModeRangeScreen(app.globals().config);
            case TunerOptionScreen::KeyAndTemperament:
                return new KeyTemperamentScreen(app.globals().config, app.temperaments(), app.environment().documents);
            case TunerOptionScreen::Temperaments:
                return new TemperamentListScreen(app.globals().config, app.temperaments(), app.environment().documents);
            case TunerOptionScreen::Transposition:
                return new TranspositionScreen(app.globals().config);
            case TunerOptionScreen::NoteNames:
                return new NoteNamingScreen(app.globals().config);
            case TunerOptionScreen::TrackerReset:
                return new TrackerResetScreen(app.globals().config);
            case TunerOptionScreen::Calibration:
                return new CalibrationViewController(app.globals().config, app.tuning(), app.mainTuner());
            case TunerOptionScreen::KeyboardDisplay:
                return new KeyboardConfigController(app.globals().config, {});
        }
        return nullptr;
    });
    // One line a page: tabs.container(MainTabBarController::...Tab)->setPage(new ...(context), canStopTuner);
    TunerPageParts tuner;
    addTunerDisplays(tuner, app.globals().config, app.mainTuner());
    auto option = [&tabs](TunerOptionScreen screen) {
        return [&tabs, screen] { return tabs.makeTunerOptionScreen(screen); };
    };
    tuner.modeSkillChooser = option(TunerOptionScreen::ModeAndRange);
    tuner.keyTemperamentChooser = option(TunerOptionScreen::KeyAndTemperament);
    tuner.transposePicker = option(TunerOptionScreen::Transposition);
    tuner.statisticsBarConfig = option(TunerOptionScreen::TrackerReset);
    tuner.metronomePanel = metronomePanel(MetronomePage::Variant::Normal);
    tuner.basicMetronomePanel = metronomePanel(MetronomePage::Variant::Basic);
    // The mixer of the tuner, sounds and metronome pages, whose metronome strip opens the metronome's sound chooser.
    auto mixerPanel = [&app](QWidget* parent) {
        MixerPanel* mixer = makeMixerPanel(app, parent);
        mixer->setMetronomeSoundChooser([&app](QWidget* anchor) { return presentMetronomeSoundChooser(app, anchor); });
        return mixer;
    };
    tuner.mixerPanel = mixerPanel;
    tuner.stringTuner = [&app](QWidget* parent) { return new StringTuner(app, parent); };
    const RecorderMakers recorder{app, tabs};
    tuner.recorderPanel = recorder.sidebar(false);
    auto soundsTunerBar = tuner.tunerBar;  // the sounds page shows the same tuner bar
    auto* tunerPage = new TunerViewController(context, std::move(tuner));
    tabs.container(MainTabBarController::TunerTab)->setPage(tunerPage, [] { return false; });
    QObject::connect(&tabs, &MainTabBarController::backgroundChanged, tunerPage,
                     [tunerPage](bool background) { tunerPage->setInBackground(background); });
    // The sounds page reads the detector for its read-out and the wheel's replay of the note heard.
    SoundsPageParts sounds;
    sounds.tunerBar = std::move(soundsTunerBar);
    sounds.mixerPanel = mixerPanel;
    sounds.metronomePanel = metronomePanel(MetronomePage::Variant::Normal);
    sounds.basicMetronomePanel = metronomePanel(MetronomePage::Variant::Basic);
    sounds.recorderPanel = recorder.sidebar(true);
    sounds.recordPanel = recorder.recordPanel();
    tabs.container(MainTabBarController::SoundsTab)->setPage(new SoundsPage(context, std::move(sounds)), [] {
        return false;
    });
    auto* metronome =
        new MetronomePages(context, MetronomePage::Role::Tab, nullptr, mixerPanel, recorder.sidebar(true));
    metronome->normalPage()->installBeatDisplay();
    metronome->basicPage()->installBeatDisplay();
    tabs.container(MainTabBarController::MetronomeTab)->setPage(metronome, [metronome] {
        return metronome->canStopTuner();
    });
    // The running count-in shows above every page. A count-in belongs to a run of the metronome, so the overlay
    // looks for one only while the metronome runs in front, and once more when it stops, to hide.
    auto* countIn = new CountInOverlay(
        [&config = app.globals().config, &metronome = std::as_const(app.engine().metronome()),
         clock = app.environment().clock] { return CountInOverlay::pollMetronome(config, metronome, clock); },
        tabs.window());
    const auto follow = [countIn, &tabs, &app] {
        if (app.isMetronomeEnabled() && !tabs.inBackground()) {
            countIn->startUpdates();
            return;
        }
        countIn->stopUpdates();
        countIn->pollNow();
    };
    follow();
    QObject::connect(&tabs, &MainTabBarController::backgroundChanged, countIn, follow);
    QObject::connect(&app, &TunerAppDelegate::metronomeRunningChanged, countIn, follow);
}

}  // namespace ov::ui
