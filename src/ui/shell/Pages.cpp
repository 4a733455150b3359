#include "ui/shell/Pages.h"

#include "app/AppGlobals.h"
#include "app/DroneController.h"
#include "app/ExerciseAssistant.h"
#include "app/ExerciseEditing.h"
#include "app/Lifecycle.h"
#include "app/MetronomeGroupDocument.h"
#include "app/PracticeSession.h"
#include "app/TemperamentStore.h"
#include "app/TunerAppDelegate.h"
#include "app/TuningController.h"
#include "app/media/OverlayDocument.h"
#include "app/media/PlotFeed.h"
#include "app/media/TakeTransfers.h"
#include "app/media/TuningCapture.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/MidiNoteInput.h"
#include "app/voices/ToneVoices.h"
#include "base/Clock.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/ScaleManager.h"
#include "stats/WallClock.h"

#include "app/MidiParts.h"
#include "app/RemoteCommands.h"
#include "app/SettingsStore.h"
#include "app/links/LinkParts.h"
#include "app/media/NewsService.h"
#include "app/media/PeakCacheControl.h"
#include "app/transport/PlaybackTransport.h"
#include "base/AudioDevice.h"
#include "midi/RemoteControl.h"
#include "stats/StatsManager.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/ScreenList.h"
#include "ui/shell/ExternalDisplay.h"

#include "app/TimedEvents.h"
#include "base/FileIO.h"
#include "model/ExerciseEdits.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "ui/common/EditMenu.h"
#include "ui/common/MixerPanel.h"
#include "ui/common/NewsList.h"
#include "ui/common/PageContext.h"
#include "ui/common/StatsChoiceMenu.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/TuningPageParts.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/common/recorder/RecordSidebar.h"
#include "ui/common/recorder/RecordingPanel.h"
#include "ui/common/recorder/SaveSessionPrompt.h"
#include "ui/controls/VisibleTouches.h"
#include "ui/exercises/DroneSequenceEditor.h"
#include "ui/exercises/ExerciseGroupsScreen.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/exercises/assistant/ExerciseAssistantScreen.h"
#include "ui/kit/Alert.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UserFolders.h"
#include "ui/media/CameraScreen.h"
#include "ui/media/MediaFilesScreen.h"
#include "ui/media/RecordingsBrowser.h"
#include "ui/media/TakeEditor.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/displays/CountInOverlay.h"
#include "ui/metronome/screens/MetronomeOptions.h"
#include "ui/metronome/screens/MetronomeScreens.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/PresetGroupsList.h"
#include "ui/metronome/setlists/SetListEditor.h"
#include "ui/score/MusicScoreScreen.h"
#include "ui/settings/OptionScreens.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/midi/MidiSettingsScreen.h"
#include "ui/settings/midi/NetworkJoinPrompt.h"
#include "ui/settings/midi/RemoteControlScreens.h"
#include "ui/shell/DiaryShell.h"
#include "ui/shell/MainTabBarController.h"
#include "ui/shell/MetronomeWiring.h"
#include "ui/shell/OverlayHost.h"
#include "ui/shell/PageContainer.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/sounds/StringTuner.h"
#include "ui/sounds/VibratoOptions.h"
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

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace ov::ui {

namespace {
const Clock& clockOf(const TunerAppDelegate& app) {
    return app.environment().clock ? *app.environment().clock : SystemClock::instance();
}
}  // namespace

TunerPageServices makeTunerServices(TunerAppDelegate& app) {
    TunerPageServices services{app.globals().config,
                               app.globals().session,
                               app.engine(),
                               app.mainTuner(),
                               app.theory(),
                               app.voices(),
                               app.listenMode(),
                               app.audioPolicy(),
                               app.instruments(),
                               clockOf(app),
                               app.recorder(),
                               app.transport(),
                               app.practiceSession(),
                               app.timedEvents(),
                               app.tuning(),
                               app.drones(),
                               app.links().tuningCapture(),
                               [&app] { return app.isMetronomeEnabled(); },
                               [&app](bool on) { app.setMetronomeEnabled(on); },
                               noticeOf(app, &TunerAppDelegate::viewStatesChanged),
                               noticeOf(app, &TunerAppDelegate::transportStateChanged)};
    return services;
}

SoundsPageServices makeSoundsServices(TunerAppDelegate& app) {
    const AppEnvironment& env = app.environment();
    SoundsPageServices services{app.globals().config,
                                app.globals().session,
                                app.engine(),
                                app.mainTuner(),
                                app.theory(),
                                app.voices(),
                                app.listenMode(),
                                app.audioPolicy(),
                                app.instruments(),
                                app.metronome(),
                                app.groups(),
                                app.drones(),
                                app.recorder(),
                                app.transport(),
                                app.practiceSession(),
                                app.timedEvents(),
                                app.writableStatsManager(),
                                clockOf(app),
                                env.wallClock ? *env.wallClock : SystemWallClock::instance(),
                                env.systemVolume,
                                [&app]() -> const QuilAudio::ScaleManager& { return app.scales(); },
                                [&app]() -> const QuilAudio::ScaleInfo& { return app.currentScale(); },
                                [&app] { return app.isMetronomeEnabled(); },
                                [&app](bool on) { app.setMetronomeEnabled(on); },
                                noticeOf(app, &TunerAppDelegate::viewStatesChanged),
                                noticeOf(app.lifecycle(), &Lifecycle::transportStateChanged)};
    return services;
}

StringTunerServices makeStringTunerServices(TunerAppDelegate& app) {
    return {app.globals().config, app.globals().session, app.voices(), clockOf(app),      app.instruments(),
            app.renderer(),       app.mainTuner(),       app.theory(), app.temperaments()};
}

MixerServices makeMixerServices(TunerAppDelegate& app) {
    return {app.globals().config, app.globals().session,         app.metronome(), app.instruments(), app.voices(),
            clockOf(app),         app.environment().systemVolume};
}

AnalysisServices makeAnalysisServices(TunerAppDelegate& app) {
    OVConfig& config = app.globals().config;
    AnalysisServices services{config,       app.globals().session, app.mainTuner(),   app.theory(),
                              app.voices(), app.listenMode(),      app.audioPolicy(), app.instruments(),
                              clockOf(app), app.recorder(),        app.transport()};
    services.tempo = [&app] {
        const auto& m = app.engine().metronome();
        return m.requestedTempo() * m.tempoScale();
    };
    services.metronomeRunning = [&app] { return app.isMetronomeEnabled(); };
    services.setMetronomeEnabled = [&app](bool on) { app.setMetronomeEnabled(on); };
    services.toggleTemperament = [&app, &config] { app.setUseCustomTemperament(!config.use_custom_temperament); };
    services.recording = [&app] { return app.recorder().isRecordingAudio() || app.recorder().isRecordingVideo(); };
    services.stopRecording = [&app] { app.recorder().stopRecording(); };
    services.playing = [&app] { return app.transport().isPlayingAudio(); };
    services.stopPlaying = [&app] { app.stopPlaying(); };
    services.transportStatus = [&app]() -> QString {
        if (app.recorder().isRecordingAudio() || app.recorder().isRecordingVideo())
            return recordingText(app.recorder().isRecordingVideo(), app.engine().recordInstrumentOutput.load(),
                                 app.recorder().getRecordedDuration());
        if (!app.transport().isPlayingAudio()) return {};
        const auto& file = app.transport().currentLoadedFilename();
        const bool history = app.plotTransport().isAudioHistory() || !file;
        return playingText(history, file ? QString::fromStdString(file->string()) : QString());
    };
    services.plotTransport = &app.plotTransport();
    services.setNoiseFilter = [&app](bool on) { app.tuning().setNoiseFilter(on); };
    services.noiseFilterOn = [&app] { return app.mainTuner().noiseFilterEnabled(); };
    services.setNoteRecording = [&app](bool on) { app.tuning().setNoteRecording(on); };
    services.clearNotes = [&app] { app.tuning().clearNoteHistory(); };
    services.setLevelAveraging = [&app](bool on) { app.tuning().setLevelAveraging(on); };
    services.practiceTime = [&app] {
        app.practiceSession().checkUsageGoals();
        return practiceTimeText(app.practiceSession().currentDayElapsed());
    };
    services.streak = [&app] { return streakText(app.practiceSession().currentStreakDays()); };
    services.showStatsChoices = [&app](QWidget* anchor) { presentStatsChoiceMenu(app.timedEvents(), anchor); };
    return services;
}

ExternalDisplayServices makeExternalDisplayServices(TunerAppDelegate& app) {
    ExternalDisplayServices services{app.globals().config,
                                     app.globals().session,
                                     app.mainTuner(),
                                     app.theory(),
                                     app.plotFeed(),
                                     app.plotTransport(),
                                     {},
                                     {},
                                     {}};
    services.metronome = [&app] {
        const QuilAudio::Metronome& m = app.engine().metronome();
        QuilAudio::MetronomeDisplayState d = m.displayState();
        // Running as asked, at the tempo last set.
        d.running = app.isMetronomeEnabled();
        d.playingTempo = m.requestedTempo();
        return d;
    };
    services.outputLatency = [&app] { return app.engine().outputLatency.load(); };
    services.analyzingPlayback = [&app] { return app.transport().isPlayingAudio(); };
    return services;
}

namespace {

/// The analysis page, with what it reads and what it asks of the application.
/// `shared` holds the panels and option screens that the tuner page has too.
void installAnalysisPage(MainTabBarController& tabs, TunerAppDelegate& app, const PageContext& context,
                         TuningPageParts shared) {
    OVConfig& config = app.globals().config;
    AnalysisPageParts parts{std::move(shared), {}};
    parts.targetDisplay = makeAnalysisTarget;
    parts.tunerBar = makeTunerBar;
    parts.statisticsBar = makeStatisticsBar;
    // Both time plots show the one live history along one axis.
    auto* axis = new TimeAxis(&tabs);
    parts.pitchPlot = [&app, &config, axis](QWidget* parent) {
        return new StaffPitchPlot(app.plotFeed(), app.plotTransport(), *axis, config, app.theory(),
                                  *app.environment().clock, parent);
    };
    parts.targetConfig = [&config, &app]() -> ViewController* {
        return new TargetConfigController(config, app.mainTuner(), TunerDisplayOwner::AnalysisPage);
    };
    auto* page = new AnalysisPage(context, makeAnalysisServices(app), std::move(parts));
    tabs.container(MainTabBarController::AnalysisTab)->setPage(page, [] { return false; });
    QObject::connect(&tabs, &MainTabBarController::backgroundChanged, page,
                     [page](bool background) { page->setInBackground(background); });
    QObject::connect(&app, &TunerAppDelegate::viewStatesChanged, page, [page] { page->updateViewStates(); });
    QObject::connect(&app, &TunerAppDelegate::transportStateChanged, page, [page] { page->updateTransportStuff(); });
    QObject::connect(&app, &TunerAppDelegate::metronomeRunningChanged, page, [page] { page->updateMetronomeView(); });
}

/// The second screen, on the screens Qt reports, showing the external page of what the application reads.
ExternalDisplay* installExternalDisplay(MainTabBarController& tabs, TunerAppDelegate& app) {
    auto* screens = new QtScreenList(&tabs);
    auto makePage = [&app](QWidget* parent) {
        return new ExternalDisplayPage(makeExternalDisplayServices(app), parent);
    };
    auto* display = new ExternalDisplay(*screens, app.globals().config, &tabs, std::move(makePage), &tabs);
    QObject::connect(&app, &TunerAppDelegate::metronomeRunningChanged, display, [display] { display->updateViews(); });
    return display;
}

void openOutside(const QUrl& url) { QDesktopServices::openUrl(url); }

// The Settings tab: its page in a navigation stack of its own, and what its rows open.
void installSettingsPage(MainTabBarController& tabs, TunerAppDelegate& app, DiaryShell& diary,
                         ExternalDisplay& external) {
    OVConfig& config = app.globals().config;
    SettingsPageParts parts;
    parts.audioOptions = [&app, &config]() -> ViewController* {
        AudioOptionsScreen::Parts audio;
        // The server's descriptions, and the device's own name where two descriptions read alike; the default
        // first, and said to be.
        const auto choices = [](const std::vector<AudioDeviceInfo>& devices) {
            std::vector<DeviceChoice> offered;
            for (const AudioDeviceInfo& d : devices) {
                QString name = QString::fromStdString(d.name);
                const auto alike = std::count_if(devices.begin(), devices.end(),
                                                 [&d](const AudioDeviceInfo& o) { return o.name == d.name; });
                if (alike > 1 && !d.id.empty() && d.id != d.name)
                    name += QStringLiteral(" - ") + QString::fromStdString(d.id);
                if (d.isDefault) name = QCoreApplication::translate("AudioOptions", "%1 (default)").arg(name);
                DeviceChoice choice{d.id, name, d.maxChannels};
                if (d.isDefault)
                    offered.insert(offered.begin(), choice);
                else
                    offered.push_back(choice);
            }
            return offered;
        };
        audio.inputs = [&app, choices] {
            AudioDevice* device = app.environment().audioDevice;
            return device ? choices(device->inputDevices()) : std::vector<DeviceChoice>{};
        };
        audio.outputs = [&app, choices] {
            AudioDevice* device = app.environment().audioDevice;
            return device ? choices(device->outputDevices()) : std::vector<DeviceChoice>{};
        };
        audio.inputChannels = [&app] {
            AudioDevice* device = app.environment().audioDevice;
            return device ? device->info().inputChannels : 0;
        };
        audio.inputGainSettable = [&app] { return app.inputGainSettable(); };
        audio.throughSoundServer = [&app] {
            AudioDevice* device = app.environment().audioDevice;
            return device && device->info().throughSoundServer;
        };
        audio.vibratoOptions = [&config] { return new VibratoOptions(config, {}); };
        return new AudioOptionsScreen(config, std::move(audio));
    };
    parts.analysisOptions = [&app, &config]() -> ViewController* {
        AnalysisOptionsScreen::Parts analysis;
        // A copy of the diary, where the user says; the dialog doesn't hold the event loop.
        analysis.exportStatistics = [&app](QWidget* anchor) {
            if (!anchor) return;
            FileChoice choice;
            choice.mode = FileChoice::Mode::Save;
            choice.title = QObject::tr("Export Statistics Database");
            choice.folder = userFolder(QStandardPaths::DocumentsLocation);
            choice.name = QStringLiteral("orvalta-statistics.db");
            choice.patterns = {QStringLiteral("*.db")};
            choice.defaultSuffix = QStringLiteral("db");
            const QPointer<QWidget> window = anchor->window();
            chooseFile(anchor, choice, [&app, window](const QString& path) {
                if (path.isEmpty()) return;
                std::string error;
                const bool saved = app.writableStatsManager().exportDatabase(path.toStdString(), &error);
                if (!window) return;
                // Said either way: the copy is for the user to take elsewhere.
                auto* alert = saved ? new Alert(QObject::tr("Statistics Exported"),
                                                QObject::tr("The practice diary was saved as %1.").arg(path))
                                    : new Alert(QObject::tr("Statistics Not Exported"),
                                                QObject::tr("The practice diary could not be saved as %1: %2.")
                                                    .arg(path, QString::fromStdString(error)));
                alert->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
                alert->show(window);
            });
        };
        analysis.rebuildStreaks = [&app] { app.writableStatsManager().rebuildStreaks(); };
        analysis.resetStatistics = [&app] { app.writableStatsManager().resetDatabase(); };
        analysis.clearCachedPeaks = [&app] { app.peakCaches().removeAllCachedPeaks(); };
        return new AnalysisOptionsScreen(config, std::move(analysis));
    };
    parts.videoOptions = [&config, &external]() -> ViewController* {
        return new VideoOptionsScreen(
            config, {[&external] { return external.hasHD(); }, [&external] { return external.hasWideHD(); }});
    };
    parts.metronomeOptions = [&app]() -> ViewController* {
        return new MetronomeOptions(metronomeContext(app), tempoSync(app));
    };
    parts.tempoSync = [&app]() -> ViewController* { return new LinkPage(tempoSync(app)); };
    parts.tempoSyncState = [&app] {
        if (app.engine().isLinkConnected()) return QObject::tr("Connected");
        return app.engine().isLinkEnabled() ? QObject::tr("Enabled") : QObject::tr("Off");
    };
    parts.pedals = [&app]() -> ViewController* { return new PedalsScreen(app.environment().pedals); };
    parts.pedalState = [&app] {
        const RemoteControlManager& remote = app.remoteCommands().manager();
        if (remote.isAirTurnConnected()) return QObject::tr("Connected");
        return remote.isAirTurnEnabled() ? QObject::tr("Enabled") : QObject::tr("Off");
    };
    parts.recordings = [&tabs] { return tabs.makeRecordingsBrowser(); };
    // The camera page's take goes to one movie of its own in the documents folder, replaced by each take.
    if (app.camera())
        parts.camera = [&app]() -> ViewController* {
            return new CameraScreen(app.camera(), app.recorder(), app.environment().documents / "test1.mov");
        };
    parts.streaks = [&diary] { return diary.makeGreeting(); };
    parts.activity = [&diary] { return diary.makeCalendar(); };
    parts.shareStreak = [&diary](QWidget* anchor) { diary.presentShareChoices(anchor); };
    parts.remoteControl = [&app]() -> ViewController* {
        return new RemoteControlBindingsScreen(app.remoteCommands().manager());
    };
    parts.midiSettings = [&app]() -> ViewController* {
        return new MidiSettingsScreen(app.midi().manager(), app.globals().config);
    };
    auto touches = std::make_shared<QPointer<VisibleTouches>>();
    parts.visibleTouches = [&app] { return app.practiceSession().visibleTouches(); };
    parts.setVisibleTouches = [&app, &tabs, touches](bool on) {
        if (on == app.practiceSession().visibleTouches()) return;
        app.practiceSession().setVisibleTouches(on);
        if (on && !*touches) *touches = new VisibleTouches(tabs.window());
        if (!on) delete touches->data();
    };
    parts.resetOptions = [&app] { app.resetOptionsToDefault(); };
    parts.deleteOverlayDocument = [&app] { app.overlayDocument().reset(); };
    parts.saveEverything = [&app] {
        app.saveAllConfig();
        app.settings().finishWrites();
    };
    parts.openUrl = openOutside;
    parts.userDefaults = app.environment().userDefaults;
    parts.translationsFolder = QString::fromStdString((app.environment().resources / "translations").string());
    parts.version = QString::fromStdString(app.environment().appVersion);
    auto* page = new SettingsPage(config, tabs, std::move(parts));
    tabs.container(MainTabBarController::SettingsTab)->setPage(new NavigationController(page));
}

// "Latest News" floats over the window once news with unseen items arrives.
void followNews(MainTabBarController& tabs, TunerAppDelegate& app) {
    NewsService* news = app.links().news();
    if (!news) return;
    QObject::connect(news, &NewsService::recentNewsReady, &tabs, [news, &tabs, &app](qint64 since) {
        // "UPDATE APP" in a text leads to the program's web site.
        NewsList::showRecent(news->news(), since, tabs.window(), app.environment().network, openOutside,
                             OutsideLinks::fromBuild().website);
    });
}

/// The recorder's panels, given the recorder, the transport and read-outs of the engine, never the application.
struct RecorderMakers {
    TunerAppDelegate& app;
    Screens& screens;

    RecorderServices services() const {
        RecorderServices s{
            app.globals().config, app.globals().session, app.recorder(), app.transport(), app.engine(), {}, {}, {}};
        s.startPlaying = [&app = app] { app.startPlayingFile(std::nullopt); };
        s.recordingsBrowser = [&screens = screens] { return screens.makeRecordingsBrowser(); };
        s.saveHistory = [&app = app](QWidget* over) { askSaveSession(app.historySaver(), over); };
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

/// An editor that the preset strip opens: a large popover on a regular window, the whole window on a compact one;
/// "Done" or Esc closes it.
void presentStripEditor(ViewController* editor, QWidget* anchor) {
    if (!editor || !anchor) {
        delete editor;
        return;
    }
    editor->setLeftItems({BarItem::textButton(QObject::tr("Done"), [editor] { editor->dismiss(); })});
    auto* nav = new NavigationController(editor);
    QWidget* window = anchor->window();
    if (sizeClassFor(window->size()) == SizeClass::Compact) {
        Presentation::fullScreen(nav, window);
        return;
    }
    const QSize room(std::min(window->width() - 48, 1000), std::min(window->height() - 96, 720));
    nav->setPreferredContentSize(room);
    // The editor asks for that room itself (less its bar and toolbar), so that the popover comes back to it from a
    // smaller screen pushed on it (the drone's key, say).
    editor->setPreferredContentSize(room - QSize(0, 2 * metrics::kBarHeight + metrics::kGrid));
    PopoverOptions options;
    options.anchor = anchor;
    Presentation::popover(nav, options);
}

/// Offers an exported set list or archive: handed to another program, or saved as a copy where the user says.
void offerExportedSetList(QWidget* anchor, const std::filesystem::path& file) {
    const RecordingsBrowser::Desktop desktop = RecordingsBrowser::systemDesktop();
    auto* sheet = new ActionSheet(QString::fromStdString(file.filename().string()));
    QPointer<QWidget> over(anchor);
    sheet->addAction(QObject::tr("Open With Another Program"), [desktop, file, over] {
        if (desktop.openWith(file) || !over) return;
        auto* alert = new Alert(QObject::tr("Cannot Open"),
                                QObject::tr("There are no applications installed that can open %1 files")
                                    .arg(QString::fromStdString(file.extension().string()).mid(1)));
        alert->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
        alert->show(over);
    });
    sheet->addAction(QObject::tr("Save a Copy..."), [desktop, file, over] {
        if (!over) return;
        desktop.chooseCopyName(over, file, [file, over](const std::filesystem::path& target) {
            std::error_code ec;
            std::string problem;
            if (target.empty()) return;
            // The copy is the user's file: it takes the user's permissions, not the program's own.
            if (!std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing, ec))
                problem = ec.message();
            else if (giveExportedMode(target, &problem))
                return;
            if (!over) return;
            auto* alert = new Alert(QObject::tr("Can't Save the Copy"), QString::fromStdString(problem));
            alert->addAction(QObject::tr("OK"), {}, ActionStyle::Cancel);
            alert->show(over);
        });
    });
    sheet->addAction(QObject::tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(anchor);
}

/// The strip's menu: the list of all set lists (beside the current one's editor on a regular window, alone on a
/// compact one), the current set list's editor (on a compact window pushed over that list) and a preset's own.
void wireStripEditors(MetronomePage* page, MainTabBarController& tabs, TunerAppDelegate& app) {
    PresetStrip* strip = page ? page->presetStrip() : nullptr;
    if (!strip) return;
    const auto services = [&tabs, &app] {
        PresetGroupsServices s;
        s.groupEditor = [&tabs](int group) { return tabs.makeSetListEditor(group); };
        s.offerExport = offerExportedSetList;
        s.caches = app.environment().caches;
        return s;
    };
    // On a regular window the list stands beside the editor (groupsFirst) or waits behind its button; on a compact
    // one it fills the window, with the current set list pushed when `pushCurrent`.
    const auto showGroups = [strip, &app, services](bool groupsFirst, bool pushCurrent) {
        QWidget* window = strip->window();
        const MetronomeContext context = metronomeContext(app);
        if (sizeClassFor(window->size()) == SizeClass::Regular) {
            Presentation::fullScreen(new PresetGroupsSplit(context, services(), groupsFirst), window);
            return;
        }
        auto* list = new PresetGroupsList(context, services());
        auto* nav = new NavigationController(list);
        Presentation::fullScreen(nav, window);
        if (pushCurrent) list->openGroup(app.groups().currentGroupIndex());
    };
    strip->onShowGroups = [showGroups] { showGroups(true, false); };
    strip->onEditGroup = [showGroups] { showGroups(false, true); };
    strip->onEditPreset = [strip, &tabs, &app](int preset) {
        presentStripEditor(tabs.makePresetEditor(app.groups().currentGroupIndex(), preset), strip);
    };
}

/// The panels that the tuner, sounds, analysis and metronome pages share: the slide-down metronome in its normal
/// and basic variant, the mixer, the recorder's panels and the tuner's option screens.
struct SharedPanels {
    TunerAppDelegate& app;
    MainTabBarController& tabs;
    MetronomePageContext metronomeParts;
    RecorderMakers recorder;

    std::function<QWidget*(QWidget*)> metronome(MetronomePage::Variant variant) const {
        return [metronomeParts = metronomeParts, variant, &tabs = tabs, &app = app](QWidget* parent) -> QWidget* {
            auto* page = new MetronomePage(metronomeParts, variant, MetronomePage::Role::Panel, parent);
            page->installBeatDisplay();
            wireStripEditors(page, tabs, app);
            return page;
        };
    }
    /// The mixer, whose metronome strip opens the metronome's sound chooser.
    auto mixer() const {
        return [&app = app](QWidget* parent) {
            MixerPanel* mixer = makeMixerPanel(makeMixerServices(app), parent);
            mixer->setMetronomeSoundChooser(
                [&app](QWidget* anchor) { return presentMetronomeSoundChooser(metronomeContext(app), anchor); });
            return mixer;
        };
    }
    std::function<ViewController*()> option(TunerOptionScreen screen) const {
        return [&tabs = tabs, screen] { return tabs.makeTunerOptionScreen(screen); };
    }
    /// What the tuner and the analysis page both take: the panels' contents and the option screens. Each page adds
    /// its own displays.
    TuningPageParts tuningParts() const {
        TuningPageParts parts;
        parts.modeSkillChooser = option(TunerOptionScreen::ModeAndRange);
        parts.keyTemperamentChooser = option(TunerOptionScreen::KeyAndTemperament);
        parts.transposePicker = option(TunerOptionScreen::Transposition);
        parts.statisticsBarConfig = option(TunerOptionScreen::TrackerReset);
        parts.metronomePanel = metronome(MetronomePage::Variant::Normal);
        parts.basicMetronomePanel = metronome(MetronomePage::Variant::Basic);
        parts.mixerPanel = mixer();
        parts.recorderPanel = recorder.sidebar(false);
        parts.recordPanel = recorder.recordPanel();
        return parts;
    }
};

void installTunerOptionScreens(MainTabBarController& tabs, TunerAppDelegate& app) {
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
}

/// "My Media Files": the recordings browser beside the editor of the chosen take.
ViewController* makeMediaFilesScreen(TunerAppDelegate& app, TakeTransfers& transfers) {
    const auto& env = app.environment();
    auto* browser =
        new RecordingsBrowser(RecordingsStore(env.documents / "Recordings", env.caches), app.transport(),
                              {[&app](const std::filesystem::path& take) { app.startPlayingFile(take); },
                               [&app] { app.stopPlaying(); }, [&app] { app.transport().cleanupLoadedFile(); },
                               [&app](const std::filesystem::path& take) { app.transport().setupPlayingFile(take); }},
                              app.recorder(), transfers);
    QObject::connect(&app, &TunerAppDelegate::transportStateChanged, browser, &RecordingsBrowser::transportChanged);
    browser->setSortOrder(app.globals().config.file_sort_type);
    browser->setFileImport([&app](const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                                  std::function<void()> done) { app.links().importFiles(files, folder, done); });
    auto* trimmer = new TakeTrimmer(RecordingsStore(env.documents / "Recordings", env.caches), app.transport());
    // The take's pitch on a staff pitch plot of its own.
    auto pitchPlot = [&app](TimeAxis& axis, QWidget* parent) {
        return new StaffPitchPlot(app.plotFeed(), app.plotTransport(), axis, app.globals().config, app.theory(),
                                  *app.environment().clock, parent);
    };
    auto* editor =
        new TakeEditor(app.transport(), app.peakCaches(), app.peakCaches().wrap(), app.globals().config, *trimmer,
                       {[&app] { app.startPlayingFile(std::nullopt); }, [&app] { app.stopPlaying(); }}, pitchPlot);
    trimmer->setParent(editor);
    auto* screen = new MediaFilesScreen(browser, editor);
    QObject::connect(&app, &TunerAppDelegate::transportStateChanged, editor, &TakeEditor::refresh);
    return screen;
}

/// The recordings browser, with one export and import at a time for the whole window.
void installRecordingsBrowser(MainTabBarController& tabs, TunerAppDelegate& app) {
    auto* transfers = new TakeTransfers(app.environment().caches / "archives", &tabs);
    tabs.setRecordingsBrowser([&app, transfers] { return makeMediaFilesScreen(app, *transfers); });
}

/// The set-list editors: side by side on a window 1024 or more wide, else the set list alone; a preset alone.
void installSetListEditors(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setSetListEditors(
        [&tabs, &app](int group) -> ViewController* {
            return makeSetListEditor(metronomeContext(app), &tabs, group, tabs.window()->width());
        },
        [&tabs, &app](int group, int preset) -> ViewController* {
            if (preset < 0 || preset >= app.groups().group(group).count()) return nullptr;
            return new PresetEditor(metronomeContext(app), &tabs, group, preset);
        });
}

/// Plays `exercise` with the metronome (counted in bars of `beatsPerBar`), or stops when it is null.
void playExercise(TunerAppDelegate& app, const DroneSequencePreset* exercise, double beatsPerBar) {
    if (exercise) {
        app.drones().playExercise(*exercise, beatsPerBar);
    } else {
        app.setDroneSequenceActive(false);
        app.setMetronomeEnabled(false);
    }
    app.updateMetronomeViews();
}

/// The exercise groups, the list opened on the current group or one group alone: they load into and save from the
/// target's exercise, and their play item plays it with the metronome.
void installExerciseGroups(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setExerciseGroups([&tabs, &app](int group, ExerciseTarget target) -> ViewController* {
        ExerciseGroupsContext c{app.exerciseGroups(),
                                app.exerciseEditing(),
                                target,
                                &tabs,
                                noticeOf(app, &TunerAppDelegate::metronomeGroupsChanged),
                                noticeOf(app, &TunerAppDelegate::metronomeRunningChanged),
                                [&app] { return app.isMetronomeEnabled(); },
                                {},
                                offerExportedFile};
        c.setPlaying = [&app, target](bool on) {
            ExerciseEditing& editing = app.exerciseEditing();
            editing.setTarget(target);
            if (on) {
                editing.play();
                app.updateMetronomeViews();
            } else {
                playExercise(app, nullptr, 0.0);
            }
        };
        return group < 0 ? makeExerciseGroupsStack(c) : makeExerciseGroupStack(c, group);
    });
}

/// The exercise assistant: its presets are the exercise groups on the stand-alone exercise, which every commit
/// makes the assistant's; an exercise loaded from them becomes the assistant's settings, and their play item is
/// its start button.
void installExerciseAssistant(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setExerciseAssistant([&tabs, &app]() -> ViewController* {
        ExerciseAssistant& assistant = app.exerciseAssistant();
        ExerciseAssistantServices s{assistant, app.globals().config, app.groups(), app.scales(), &tabs, {}, {}, {}};
        s.meters = &app.meterSubdivInfo();
        s.makePresets = [&tabs, &app](std::function<void()> loaded) -> ViewController* {
            ExerciseGroupsContext c{app.exerciseGroups(),
                                    app.exerciseEditing(),
                                    {},
                                    &tabs,
                                    noticeOf(app, &TunerAppDelegate::metronomeGroupsChanged),
                                    noticeOf(app, &TunerAppDelegate::metronomeRunningChanged),
                                    [&app] { return app.isMetronomeEnabled(); },
                                    [&app](bool) { app.exerciseAssistant().toggleStart(); },
                                    offerExportedFile,
                                    {}};
            c.loaded = [&app, loaded = std::move(loaded)] {
                app.exerciseAssistant().loadStored(app.globals().config.droneSequencePreset);
                if (loaded) loaded();
            };
            return makeExerciseGroupsStack(c);
        };
        s.showCountInOptions = [&app](QWidget* anchor) { presentCountInEditor(metronomeContext(app), anchor); };
        s.metronomeChanged = noticeOf(app, &TunerAppDelegate::metronomeChanged);
        s.playedNotesChanged = noticeOf(app.voices(), &ToneVoices::playedNotesChanged);
        return new NavigationController(new ExerciseAssistantScreen(std::move(s)));
    });
}

/// The drone-sequence editor: it plays the exercise with the metronome and shows where the sequencer is.
void installDroneSequenceEditors(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setDroneSequenceEditors([&tabs, &app](ExerciseTarget target, NoteInput* played) -> ViewController* {
        DroneSequenceEditorContext c;
        c.editing = &app.exerciseEditing();
        c.config = &app.globals().config;
        c.isPlaying = [&app] { return app.isMetronomeEnabled(); };
        c.setPlaying = [&app, target](bool on) {
            if (on && !target.standAlone()) {
                // A preset's exercise plays in its own meter, as the exercise groups play it, and each edit is
                // heard as it is made.
                app.exerciseEditing().play();
                app.updateMetronomeViews();
                return;
            }
            // The stand-alone exercise plays from the sequencer, so that each edit is heard as it is made (the
            // metronome's own drone item would play the exercise assistant's exercise instead).
            app.setDroneSequenceActive(on);
            app.setMetronomeEnabled(on);
            app.updateMetronomeViews();
        };
        c.sequencePass = [&app] { return app.engine().droneSequencer().state().pass; };
        c.setMetronome = [&app](bool on) {
            app.setMetronomeEnabled(on);
            app.updateMetronomeViews();
        };
        c.setSequencerAudible = [&app](bool on) { app.drones().setSequencerAudible(on); };
        c.sources = DroneSequenceView::sourcesOf(app.globals().config, app.engine(), app.mainTuner(), app.drones(),
                                                 app.exerciseEditing());
        c.midi = &app.midiInput();
        c.played = played;
        c.screens = &tabs;
        return makeDroneSequenceEditor(std::move(c), target);
    });
}

/// The key at the start of an exercise (a set-list preset's drone, from its editor's key row): the key options of
/// the drone-sequence editor, working at bar 1, beat 1 of that exercise.
void installExerciseStartKeyOptions(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setExerciseStartKeyOptions([&app](ExerciseTarget target) -> ViewController* {
        ExerciseEditing& editing = app.exerciseEditing();
        editing.setTarget(target);
        auto* screen = new ExerciseKeyOptions(editing, app.globals().config);
        screen->setInsertPosition(QuilAudio::DroneNotePos{});
        return screen;
    });
}

/// The score screen of an exercise: its transport plays the exercise shown with the metronome, and it follows the
/// drone sequencer's position.
void installExerciseScores(MainTabBarController& tabs, TunerAppDelegate& app) {
    tabs.setExerciseScores(
        [&app](const DroneSequencePreset& exercise, const ExerciseScoreRequest& request) -> ViewController* {
            OVConfig& config = app.globals().config;
            ScoreServices s{config, app.environment().caches, &app.scales(),
                            noticeOf(app, &TunerAppDelegate::metronomeChanged)};
            s.isPlaying = [&app] { return app.isMetronomeEnabled() && app.globals().session.droneSequenceActive; };
            // Play plays the exercise shown, whatever the sequencer held before.
            s.setPlaying = [&app, &config, shown = exercise](bool on) {
                playExercise(app, on ? &shown : nullptr, sequenceBeatsPerBar(config.metro_meter_code->code()));
            };
            auto& groups = app.groups();
            s.clicksOn = [&groups] { return groups.automation().drone.allow_met; };
            s.toggleClicks = [&groups] {
                groups.editAutomation([](MetroPreset& p) { p.drone.allow_met = !p.drone.allow_met; });
            };
            s.countInOn = [&groups] { return groups.currentGroup().do_countin; };
            s.toggleCountIn = [&groups] {
                groups.editGroup(groups.currentGroupIndex(), GroupEditKind::CountIn,
                                 [](MetronomePresetGroup& g) { g.do_countin = !g.do_countin; });
            };
            s.loopOn = [&groups] { return groups.currentGroup().loop_presets; };
            s.toggleLoop = [&groups] {
                groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                                 [](MetronomePresetGroup& g) { g.loop_presets = !g.loop_presets; });
            };
            s.tempo = [&config] { return config.tempo->bpm(); };
            s.setTempo = [&app](Tempo tempo) { app.setTempo(tempo); };
            const int repeats = std::max(1, request.repeats);
            // The sequencer's bars are the metronome's while the exercise plays (one beat each), not the working
            // meter's: the position is read in beats from the pass's start.
            s.playingPosition = [&app, repeats]() -> std::optional<PlayingPosition> {
                const auto& engine = app.engine();
                if (!engine.metronomeRunning.load()) return std::nullopt;
                const auto state = engine.droneSequencer().state();
                const double tempo = engine.tempo.load();
                const double p = tempo > 0 ? 60.0 / tempo : 0.5;
                const double beat =
                    state.position + (state.pass % repeats) * state.length - double(engine.outputLatency.load()) / p;
                return PlayingPosition{beat, p};
            };
            s.stopAtEnd = [&app] {
                const auto& engine = app.engine();
                if (engine.metronomeRunning.load() && app.globals().session.droneSequenceActive &&
                    engine.droneSequencer().state().finished) {
                    app.setMetronomeEnabled(false);
                    app.updateMetronomeViews();
                }
            };
            s.openUrl = openOutside;
            auto* screen = new MusicScoreScreen(std::move(s));
            screen->loadExercise(exercise, request.title, request.durationScale, request.repeats);
            return screen;
        });
}

/// The tuner page, on the parts it shares with the analysis page. Gives back its tuner bar, which the sounds page
/// shows too.
std::function<std::unique_ptr<TunerDisplayFeed>(QWidget*)> installTunerPage(const PageContext& context,
                                                                            const SharedPanels& panels,
                                                                            TuningPageParts shared) {
    TunerAppDelegate& app = panels.app;
    MainTabBarController& tabs = panels.tabs;
    TunerPageParts tuner{std::move(shared), {}};
    addTunerDisplays(tuner, app.globals().config, app.mainTuner());
    tuner.stringTuner = [&app](QWidget* parent) { return new StringTuner(makeStringTunerServices(app), parent); };
    auto tunerBar = tuner.tunerBar;
    auto* tunerPage = new TunerViewController(context.screens, makeTunerServices(app), std::move(tuner));
    tabs.container(MainTabBarController::TunerTab)->setPage(tunerPage, [] { return false; });
    QObject::connect(&tabs, &MainTabBarController::backgroundChanged, tunerPage,
                     [tunerPage](bool background) { tunerPage->setInBackground(background); });
    return tunerBar;
}

/// The sounds page, which reads the detector for its read-out and the wheel's replay of the note heard.
void installSoundsPage(const PageContext& context, const SharedPanels& panels,
                       std::function<std::unique_ptr<TunerDisplayFeed>(QWidget*)> tunerBar) {
    SoundsPageParts sounds;
    sounds.tunerBar = std::move(tunerBar);
    sounds.mixerPanel = panels.mixer();
    sounds.metronomePanel = panels.metronome(MetronomePage::Variant::Normal);
    sounds.basicMetronomePanel = panels.metronome(MetronomePage::Variant::Basic);
    sounds.recorderPanel = panels.recorder.sidebar(true);
    sounds.recordPanel = panels.recorder.recordPanel();
    panels.tabs.container(MainTabBarController::SoundsTab)
        ->setPage(new SoundsPage(context.screens, makeSoundsServices(panels.app), std::move(sounds)),
                  [] { return false; });
}

void installMetronomeTab(const SharedPanels& panels) {
    auto* metronome = new MetronomePages(panels.metronomeParts, MetronomePage::Role::Tab, nullptr, panels.mixer(),
                                         panels.recorder.sidebar(true));
    metronome->normalPage()->installBeatDisplay();
    metronome->basicPage()->installBeatDisplay();
    wireStripEditors(metronome->normalPage(), panels.tabs, panels.app);
    wireStripEditors(metronome->basicPage(), panels.tabs, panels.app);
    // The tab edits the set lists (the master tempo): the undo keys act on their history while it is shown.
    nameUndoHistory(metronome, panels.app.groups().history());
    panels.tabs.container(MainTabBarController::MetronomeTab)->setPage(metronome, [metronome] {
        return metronome->canStopTuner();
    });
}

/// The running count-in shows above every page. A count-in belongs to a run of the metronome, so the overlay
/// looks for one only while the metronome runs in front, and once more when it stops, to hide.
void installCountIn(MainTabBarController& tabs, TunerAppDelegate& app) {
    auto* countIn = new CountInOverlay(
        [&config = app.globals().config, &groups = app.groups(), &metronome = app.engine().metronome(),
         clock = app.environment().clock] { return CountInOverlay::pollMetronome(config, groups, metronome, clock); },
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

/// The diary's timed screens: the statistics that timed events open, and the greeting, which comes once the
/// window is up, when its show mode says it is due.
void followDiary(MainTabBarController& tabs, TunerAppDelegate& app, DiaryShell& diary) {
    app.timedEvents().setStatisticsScreens([&tabs](std::int64_t id) { tabs.showActivityStats(nullptr, id); },
                                           [&tabs] { tabs.showActivityStats(nullptr, Screens::kNoEvent); });
    QMetaObject::invokeMethod(
        &diary, [shell = &diary] { shell->showGreetingIfDue(); }, Qt::QueuedConnection);
}

}  // namespace

namespace {
/// Makes the pages left for later once the window's first frame has been painted, so that the first frame waits
/// for none of them.
class AfterFirstFrame final : public QObject {
public:
    AfterFirstFrame(QWidget& window, std::function<void()> then)
        : QObject(&window), m_window(window), m_then(std::move(then)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Paint) {
            m_window.removeEventFilter(this);
            // Queued behind the paint, so that the frame is flushed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_then();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<void()> m_then;
};
}  // namespace

void installPages(MainTabBarController& tabs, TunerAppDelegate& app) {
    const PageContext context{app, tabs};
    const SharedPanels panels{app, tabs, metronomePageContext(app), RecorderMakers{app, tabs}};
    installTunerOptionScreens(tabs, app);
    installRecordingsBrowser(tabs, app);
    installExerciseScores(tabs, app);
    installExerciseGroups(tabs, app);
    installExerciseAssistant(tabs, app);
    installSetListEditors(tabs, app);
    installDroneSequenceEditors(tabs, app);
    installExerciseStartKeyOptions(tabs, app);
    const TuningPageParts tuningParts = panels.tuningParts();
    auto tunerBar = installTunerPage(context, panels, tuningParts);
    // Only the page shown first is needed for the first frame: the others are made once it is up (or when one is
    // asked for before that), the metronome tab, the dearest to build, last.
    tabs.container(MainTabBarController::SoundsTab)->setPageMaker([context, panels, tunerBar = std::move(tunerBar)] {
        installSoundsPage(context, panels, tunerBar);
    });
    tabs.container(MainTabBarController::AnalysisTab)->setPageMaker([&tabs, &app, context, tuningParts] {
        installAnalysisPage(tabs, app, context, tuningParts);
    });
    tabs.container(MainTabBarController::MetronomeTab)->setPageMaker([panels] { installMetronomeTab(panels); });
    installCountIn(tabs, app);
    new OverlayHost(app, tabs);
    // The practice diary: the statistics menu's views, the streak greeting and the settings' diary rows.
    auto* diary = new DiaryShell(app, tabs);
    tabs.setDiaryScreens(diary);
    ExternalDisplay* external = installExternalDisplay(tabs, app);
    tabs.container(MainTabBarController::SettingsTab)->setPageMaker([&tabs, &app, diary, external] {
        installSettingsPage(tabs, app, *diary, *external);
    });
    tabs.setTabEnabled(MainTabBarController::SettingsTab, true);
    new AfterFirstFrame(*tabs.window(), [&tabs] {
        for (const auto tab : {MainTabBarController::SoundsTab, MainTabBarController::AnalysisTab,
                               MainTabBarController::SettingsTab, MainTabBarController::MetronomeTab})
            tabs.container(tab)->makePage();
    });
    followNews(tabs, app);
    followDiary(tabs, app, *diary);
    // Another computer's network MIDI session asks to join over whatever page is shown.
    new NetworkJoinPrompt(app.midi().manager(), tabs.window());
}

}  // namespace ov::ui
