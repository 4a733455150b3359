/*
 * Builds, connects and tears down the long-lived parts of the application and gives the rest of
 * the program one object to ask for them. The constructor makes the parts in stages, because later
 * ones take references to earlier ones, and joins them with callbacks and signals. launch() then
 * loads the stored state, and from there changes travel through those callbacks to the engine, the
 * watch link and the pages. Several callbacks are set before the part they call exists, so they
 * test its pointer first. The destructor undoes the links in an order of its own.
 */
#include "app/TunerAppDelegate.h"
#include "platform/Mailbox.h"
#include "platform/UserDefaults.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "app/AppGlobals.h"
#include "app/AppPresenter.h"
#include "app/AudioSessionPolicy.h"
#include "app/DisplayApplier.h"
#include "app/DroneController.h"
#include "app/EngineObjects.h"
#include "app/ExerciseAssistant.h"
#include "app/ExerciseEditing.h"
#include "app/ExerciseGroupDocument.h"
#include "app/InstrumentLoader.h"
#include "app/Launcher.h"
#include "app/Lifecycle.h"
#include "app/MetronomeApplier.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/MidiParts.h"
#include "app/PracticeSession.h"
#include "app/RemoteCommands.h"
#include "app/SettingsStore.h"
#include "app/SoundsApplier.h"
#include "app/StorageAlerts.h"
#include "app/TemperamentStore.h"
#include "app/TimedEvents.h"
#include "app/TunerSkillSettings.h"
#include "app/TuningApplier.h"
#include "app/TuningController.h"
#include "app/links/LinkParts.h"
#include "app/links/WatchLink.h"
#include "app/media/CameraControl.h"
#include "app/media/OverlayDocument.h"
#include "app/media/PeakCacheControl.h"
#include "app/media/PlotFeed.h"
#include "app/media/TuningCapture.h"
#include "app/transport/HistorySaver.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ListenMode.h"
#include "app/voices/MixAdjusters.h"
#include "app/voices/ToneVoices.h"
#include "app/voices/VoiceParts.h"
#include "base/Clock.h"
#include "media/WaveformPeakGenWrap.h"
#include "model/MeterSubdivInfo.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/metronome/LinkSync.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleManager.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"

namespace ov {

namespace {
// Raises the first character and leaves the rest as it is, so "the device went away" becomes "The
// device went away" and names inside the text keep their case. An empty text stays empty, since
// left() and mid() both give nothing.
QString capitalised(const QString& text) { return text.left(1).toUpper() + text.mid(1); }

// The clock is built at the first call and lives until the program ends, so a part may hold the
// returned reference for as long as it exists.
const WallClock& systemWallClock() {
    static const SystemWallClock clock;
    return clock;
}

// The folder or file stands on a line of its own: a long path wraps only at its slashes.
QString unwritableFolderMessage(const std::filesystem::path& folder, const std::string& reason, bool diaryKept) {
    // A free function has no translation context of its own, so the texts are looked up under
    // TunerAppDelegate. They are whole sentences per case, not joined pieces, so that a
    // translation can order the words freely.
    const QString text = diaryKept ? TunerAppDelegate::tr(
                                         "Orvalta can't write to its data folder (%2):\n%1\nEverything else works, "
                                         "but changes to settings and presets are lost when Orvalta ends. They are "
                                         "saved again as soon as the folder can be written.")
                                   : TunerAppDelegate::tr(
                                         "Orvalta can't write to its data folder (%2):\n%1\nEverything else works, "
                                         "but changes to settings and presets are lost when Orvalta ends, and the "
                                         "practice diary is not kept: nothing you practise now is recorded in it. "
                                         "Settings and presets are saved again as soon as the folder can be "
                                         "written; the diary is kept again from the next start.");
    // One arg() call with both values fills %1 and %2 in a single pass. With two chained calls, a
    // folder whose name contains "%2" would have the reason written into its path.
    return text.arg(QString::fromStdString(folder.string()), QString::fromStdString(reason));
}

// This is the case where the diary alone is affected: the folder can be written, so the text says
// that settings are saved. The file is %1 and the reason %2, although the reason comes first in
// the sentence.
QString unavailableDiaryMessage(const QString& file, const QString& reason) {
    return TunerAppDelegate::tr(
               "Orvalta can't open its practice diary (%2):\n%1\nEverything else works and your settings are "
               "saved, but nothing you practise now is recorded in the diary. It is kept again from the next start "
               "once the file can be opened.")
        .arg(file, reason);
}
}  // namespace

// The environment is moved into m_environment, so everything after that reads the member and not
// the parameter. The later initialisers dereference m_objects, m_settings, m_tuning and
// m_instruments. C++ initialises members in the order the class declares them, not in the order
// written here, so these must stay declared before the members that use them.
TunerAppDelegate::TunerAppDelegate(AppGlobals& globals, AppEnvironment environment, QObject* parent)
    : QObject(parent),
      m_globals(globals),
      m_environment(std::move(environment)),
      m_objects(std::make_unique<EngineObjects>(m_environment)),
      m_settings(std::make_unique<SettingsStore>(globals.config, *m_environment.scheduler, m_environment.documents,
                                                 m_environment.threaded)),
      m_tuning(std::make_unique<TuningController>(globals.config, globals.session, m_objects->mainTuner(),
                                                  m_objects->secondTuner())),
      m_instruments(std::make_unique<InstrumentLoader>(globals, m_objects->renderer(), m_objects->sampleSets(),
                                                       m_objects->patches(), m_environment.threaded)),
      m_audioPolicy(std::make_unique<AudioSessionPolicy>(
          globals.config, globals.session, m_objects->engine(), m_objects->mainTuner(), m_objects->secondTuner(),
          *m_environment.scheduler, m_environment.clock ? *m_environment.clock : SystemClock::instance(),
          m_environment.presenter)),
      m_launcher(
          std::make_unique<Launcher>(globals, m_environment, *m_objects, *m_settings, *m_tuning, *m_instruments)) {
    // The order of these calls matters. makeSoundParts() dereferences the m_theory that
    // makeMetronomeParts() creates, makeControlParts() takes the MIDI input from m_voices, and
    // wireStorageAlerts() sets callbacks on the recorder, the history saver and the transport, so
    // it has to come after makeRecordingParts().
    makeMetronomeParts();
    makeSoundParts();
    makeControlParts();
    wireMetronome();
    // The launcher exists already, but its work starts in launch(), so connecting in the
    // constructor body is early enough to catch its signals.
    connect(m_launcher.get(), &Launcher::engineStarted, this, [this] { m_metronome->applyLaunchSettings(); });
    wireSessionParts();
    connect(m_audioPolicy.get(), &AudioSessionPolicy::sampleRateChanged, this, &TunerAppDelegate::sampleRateChanged);
    connect(m_instruments.get(), &InstrumentLoader::samplesetChanged, this, &TunerAppDelegate::samplesetChanged);
    publishGlobals();
    makeRecordingParts();
    wireStorageAlerts();
    wireLinks();
    wireInitialLoad();
    m_globals.watchActive = false;
    m_globals.watchSessionActivated = false;
    m_globals.watchSessionActivatedOnce = false;
}

void TunerAppDelegate::makeMetronomeParts() {
    // Static, so that the reference handed to the controller below stays valid after this function
    // returns.
    static const SystemClock systemClock;
    m_theory = std::make_unique<QuilAudio::QuilUtility>();
    MetronomeSync sync;
    // The metronome asks these functions while it runs instead of being given values. m_midi is
    // still null here, as makeControlParts() creates it later, hence the test; until then the
    // answer depends on the engine's Link connection alone.
    sync.externalClock = [this] { return (m_midi && m_midi->isClockSyncActive()) || engine().isLinkConnected(); };
    sync.lastBarTime = [this] { return engine().lastBarTime.load(); };
    sync.clockOut = [this](double bpm, double hostTime) {
        if (m_midi) m_midi->setClockTempo(bpm, hostTime);
    };
    m_metronome = std::make_unique<MetronomeController>(
        m_objects->engine().metronome(), m_globals.config, m_globals.session,
        m_environment.clock ? *m_environment.clock : systemClock,
        m_environment.wallClock ? *m_environment.wallClock : SystemWallClock::instance(), m_objects->metronomeSounds(),
        std::move(sync));
    // The document and the controller know each other. The document takes the controller as a
    // reference, so the controller must be built first and receives the document's pointer
    // afterwards.
    m_groups = std::make_unique<MetronomeGroupDocument>(m_globals.config, *m_metronome,
                                                        [this] { m_settings->noteSetListChange(); });
    m_metronome->setGroupDocument(m_groups.get());
    // The set lists' undo history reads as not modified at the point the presets file was last written.
    m_settings->setSavedHandler([this] { m_groups->markSaved(); });
    m_meterInfo = std::make_unique<const MeterSubdivInfo>();
    m_drones = std::make_unique<DroneController>(
        m_objects->engine(), m_globals.config, m_globals.session, *m_metronome, *m_groups,
        DroneKeyHooks{[this] { m_tuning->keyChanged(); },
                      [this](bool on) { m_globals.config.use_custom_temperament.set(on); }});
    // Passing a function puts off reading the scale library: currentScale() loads it at its first
    // use, and it looks up the configured name at every call, so a changed scale is found without
    // telling the drone controller.
    m_drones->setCurrentScale([this] { return currentScale(); });
    ExerciseGroupDocument::Hooks exerciseHooks;
    // The preset passed in is not used. The drone controller sets up the sequencer from what is
    // current, the same way as after a metronome preset with a drone is loaded.
    exerciseHooks.loaded = [this](DroneSequencePreset&) { m_drones->setDroneSequencerFromCurrent(false); };
    exerciseHooks.saveNow = [this] { m_settings->saveDroneSequencePresets(); };
    exerciseHooks.saveAll = [this] { m_settings->saveAllConfig(); };
    exerciseHooks.markForSaving = [this] { m_settings->noteChange(); };
    m_exerciseGroups =
        std::make_unique<ExerciseGroupDocument>(m_globals.config, m_environment.caches, std::move(exerciseHooks));
    connect(m_exerciseGroups.get(), &ExerciseGroupDocument::changed, this, &TunerAppDelegate::metronomeGroupsChanged);
    m_exerciseEditing = std::make_unique<ExerciseEditing>(m_globals.config, m_globals.session, *m_groups, *m_drones,
                                                          [this] { m_settings->noteChange(); });
}

void TunerAppDelegate::makeSoundParts() {
    VoiceParts::MidiMirror mirror;
    // The mirror is handed over before the MIDI parts exist, because those need the note input
    // that m_voices owns. Until then an event counts as not sent, and the pitch-bend range reads
    // as 2.
    mirror.send = [this](const QuilAudio::RTevent& event) { return m_midi && m_midi->send(event); };
    mirror.pitchbendRange = [this] { return m_midi ? m_midi->pitchbendRange() : 2.0f; };
    m_voices = std::make_unique<VoiceParts>(m_globals, m_environment, *m_objects, *m_tuning, *m_audioPolicy, *m_theory,
                                            std::move(mirror));
    // Takes the voices and the mix out of m_voices as references, so it is created after it, and
    // the destructor drops it before it.
    m_sounds = std::make_unique<SoundsApplier>(m_globals.config, m_objects->engine(), m_objects->renderer(),
                                               m_voices->voices(), *m_audioPolicy, m_voices->mix(),
                                               m_environment.systemVolume, m_environment.audioDevice);
    m_temperaments = std::make_unique<TemperamentStore>(m_globals.config, *m_theory, *m_tuning);
    // The settings store receives a plain pointer and does not own the temperaments. It outlives
    // them, so the destructor sets this pointer back to null before it deletes the store.
    m_settings->setTemperaments(m_temperaments.get());
    m_temperaments->setEditedHandler([this] {
        m_settings->noteChange();
        emit viewStatesChanged();
    });
    TuningHooks tuningHooks;
    // A plain pointer to m_theory goes into the hooks, and the other hooks capture this object.
    // The destructor therefore replaces the hooks with empty ones before m_theory and the voices
    // go.
    tuningHooks.temperaments = m_theory.get();
    tuningHooks.setRendererReference = [this](double hz) { m_objects->renderer().setReferenceFrequency(hz); };
    tuningHooks.setDroneTemperament = [this](bool on, const std::array<float, 12>& offsets) {
        // The offsets arrive as fractions of a semitone, while the drone sequencer takes cents, so
        // each of the twelve is multiplied by 100: an offset of 0.14 becomes 14 cents, and -0.5
        // becomes -50.
        std::array<double, 12> cents{};
        for (size_t i = 0; i < offsets.size(); ++i)
            cents[i] = 100.0 * offsets[i];
        m_objects->engine().droneSequencer().setCustomTemperament(on, cents);
    };
    tuningHooks.retuneSoundingNotes = [this] { voices().replayAllNotes(0.0f, false); };
    m_tuning->setHooks(std::move(tuningHooks));
    m_metronome->onPresetDroneLoaded = [this] { m_drones->setDroneSequencerFromCurrent(false); };
}

void TunerAppDelegate::makeControlParts() {
    // m_midiActivity is shared with the life cycle: the takeOutsideActivity hook in
    // wireSessionParts() reads it and sets it back to false in one atomic step, so activity noted
    // between a separate read and reset cannot get lost.
    m_midi = std::make_unique<MidiParts>(m_environment, *m_objects, m_voices->midiInput(), m_midiActivity);
    m_settings->setMidiPreferencesWriter([this](const std::filesystem::path& p) { return m_midi->save(p); });
    m_audioPolicy->setOutsideNotesPossible([this] { return m_midi && m_midi->notesMayComeIn(); });
    m_overlayDocument = std::make_unique<OverlayDocument>(m_globals.config, m_environment.caches);
    m_assistant = std::make_unique<ExerciseAssistant>(*this);
    m_remote = std::make_unique<RemoteCommands>(*this, m_environment.userDefaults);
    // The writer goes through m_remote, which ends before the settings store does. The destructor
    // takes the writer back first, so that a late save does not reach a deleted object.
    m_settings->setRemoteControlWriter([this] { return m_remote->storeBindings(); });
}

// These pointers lend the parts to code that knows only the globals; ownership stays here. They
// are set in the constructor and cleared at the end of the destructor, so such code must not keep
// a copy beyond the delegate's life.
void TunerAppDelegate::publishGlobals() {
    m_globals.meterSubdivInfo = m_meterInfo.get();
    m_globals.delegate = this;
    m_globals.engine = &m_objects->engine();
    m_globals.renderer = &m_objects->renderer();
    m_globals.sampleSetManager = &m_objects->sampleSets();
    m_globals.patchManager = &m_objects->patches();
    m_globals.statsManager = &m_objects->stats();
}

void TunerAppDelegate::makeRecordingParts() {
    m_transport = std::make_unique<PlaybackTransport>(m_globals, m_objects->engine(), m_objects->fileLooper(),
                                                      *m_environment.scheduler);
    m_transport->onStateChanged = [this] { emit transportStateChanged(); };
    m_peakWrap = std::make_unique<WaveformPeakGenWrap>();
    // Holds a reference to the peak generator, which is why m_peakWrap is made first and released
    // later. The transport in turn gets a pointer to these caches, and is released before them.
    m_peakCaches = std::make_unique<PeakCacheControl>(*m_peakWrap, m_environment.caches);
    m_transport->setPeakCaches(m_peakCaches.get(), m_environment.documents / "Recordings");
    m_recorder = std::make_unique<Recorder>(m_objects->engine(), m_objects->recordLooper(), *m_transport,
                                            &m_objects->stats(), *m_environment.scheduler, *m_environment.clock,
                                            m_environment.wallClock ? *m_environment.wallClock : systemWallClock());
    // Without a camera source m_camera stays null, and the recorder gets no camera. The settings
    // for video quality and stabilisation are then not followed either, so code that uses m_camera
    // has to allow for null.
    if (m_environment.cameras) {
        m_camera = std::make_unique<CameraControl>(*m_environment.cameras);
        auto& quality = m_globals.config.video_quality_mode_new;
        // The stored value is applied by hand first, and the handler takes over for later changes.
        // The captured reference names the setting inside the configuration, not a local variable,
        // so it stays valid after this function. The registration is kept in m_cameraQuality,
        // which the destructor releases before the camera that the handler dereferences.
        m_camera->setQuality(quality.get());
        m_cameraQuality = quality.onChange([this, &quality] { m_camera->setQuality(quality.get()); });
        auto& steady = m_globals.config.video_stabilization_mode;
        m_camera->setStabilization(steady.get());
        m_cameraStabilization = steady.onChange([this, &steady] { m_camera->setStabilization(steady.get()); });
        // A camera plugged in or out, or lost mid-take, shows on the pages at once.
        m_camera->onChanged = [this] {
            updateViewStates();
            emit transportStateChanged();
        };
        m_recorder->setCamera(m_camera.get());
        // The pages show the camera in the recorder's video mode, however the mode was chosen.
        m_recorderMode = m_globals.session.avMode.onChange([this] { emit transportStateChanged(); });
    }
    m_plotFeed = std::make_unique<EnginePlotFeed>(m_objects->engine(), m_objects->mainTuner(), *m_environment.clock,
                                                  m_peakWrap.get());
    m_plotTransport = std::make_unique<HistoryTransport>(
        m_objects->engine(), std::array<QuilAudio::AudioTuner*, 2>{&m_objects->mainTuner(), &m_objects->secondTuner()},
        *m_transport, *m_peakCaches, *m_recorder, m_environment.caches);
    // A change of the recorder's mode affects two kinds of views: the general view states and the
    // transport. Both are told, so that neither keeps showing the former mode.
    m_plotTransport->followRecorderMode(&m_globals.session.avMode, [this] {
        updateViewStates();
        emit transportStateChanged();
    });
    // A take begins from the live state: the audio history mode is left and a frozen history is
    // released before recording starts.
    m_recorder->beforeTake = [this] {
        m_plotTransport->setAudioHistoryMode(false);
        m_plotTransport->setHistoryFrozen(false);
    };
    // The session folder is passed as a question, since it is asked for when a save happens and
    // may differ from the one at start-up. The work is put on the queue that also builds the peak
    // caches.
    m_historySaver = std::make_unique<HistorySaver>(
        m_objects->mainTuner(), *m_plotTransport, [this] { return m_recorder->sessionFolder(); },
        [this](std::function<void()> task) { m_peakCaches->runOnBuildQueue(std::move(task)); });
    // Peaks and pitch are reported separately, because one cache can be fresh while the other is
    // not. The plot feed gets both states at every update.
    connect(m_peakCaches.get(), &PeakCacheControl::cachesUpdated, this,
            [this] { m_plotFeed->setCacheReady(m_peakCaches->peaksFresh(), m_peakCaches->pitchFresh()); });
}

void TunerAppDelegate::wireStorageAlerts() {
    AppPresenter* presenter = m_environment.presenter;
    // Without a presenter there is nobody to show a message, so none of the handlers below are
    // set. Saving still marks the set lists as saved, through the handler that
    // makeMetronomeParts() installed.
    if (!presenter) return;
    m_storageAlerts =
        std::make_unique<StorageAlerts>(*presenter, [settings = m_settings.get()] { return settings->writeProblem(); });
    // The callbacks below capture this reference. It names the object that m_storageAlerts owns,
    // not a local copy, so it remains valid for as long as that member does.
    StorageAlerts& storage = *m_storageAlerts;
    // Takes the place of the handler from makeMetronomeParts() and therefore repeats its
    // markSaved(). Without that call the set lists would go on reading as modified after a
    // successful save.
    m_settings->setSavedHandler([this, &storage] {
        storage.folderWritable();
        if (m_groups) m_groups->markSaved();
    });
    // The folder is copied into the handler, but whether the diary is kept is asked when the
    // failure happens. That is known only after the launch, and it decides which of the two texts
    // is true.
    m_settings->setUnwritableHandler([this, &storage, folder = m_environment.documents](const std::string& reason) {
        storage.raise({tr("Settings Can't Be Saved"),
                       unwritableFolderMessage(folder, reason, m_launcher->diaryKept()),
                       {tr("OK")},
                       true,
                       {},
                       tr("settings and presets are not saved until the folder can be written")});
    });
    connect(
        m_launcher.get(), &Launcher::diaryUnavailable, this, [presenter](const QString& file, const QString& reason) {
            presenter->showAlert({tr("Practice Diary Not Kept"), unavailableDiaryMessage(file, reason), {tr("OK")}});
        });
    connect(m_launcher.get(), &Launcher::storedFilesSetAside, this,
            [presenter](const QString& folder, const QStringList& lines) {
                presenter->showAlert({tr("Damaged Files Kept"),
                                      tr("Some of Orvalta's files in %1 could not be read. Nothing of them was "
                                         "overwritten:")
                                              .arg(folder) +
                                          QStringLiteral("\n\n") + lines.join(QStringLiteral("\n")),
                                      {tr("OK")}});
            });
    // The same phrase is used twice: with a raised first letter where it opens a sentence, and
    // unchanged in the short text at the end. So "the last event" reads "The last event could not
    // be written" in one and "the last event was not written" in the other.
    connect(m_launcher.get(), &Launcher::diaryRecordLost, this, [&storage](const QString& what, const QString& reason) {
        storage.raise({tr("Practice Diary Not Updated"),
                       tr("%1 could not be written to the practice diary: %2. What the diary held "
                          "before is kept.")
                           .arg(what.left(1).toUpper() + what.mid(1), reason),
                       {tr("OK")},
                       true,
                       {},
                       tr("%1 was not written to the practice diary").arg(what)});
    });
    // A take that stops is told whole, whatever else its cause brings. One that a gap in the sound ended is told
    // as interrupted while the next one waits for the sound, and told anew once that one has begun, so that the
    // words never say a take failed while another records.
    auto interrupted = std::make_shared<std::optional<AppAlert>>();
    // Both recorder callbacks share one optional alert, which holds the interruption message now
    // on show. An interruption fills it, a second one before the sound returns replaces it, and
    // onTakeResumed empties it. A failure after which the recorder does not wait to resume leaves
    // it alone and goes to the storage alerts.
    m_recorder->onTakeFailed = [this, &storage, presenter, interrupted](const std::string& reason, bool kept) {
        QString text = QString::fromStdString(reason);
        if (m_recorder->waitsToResume()) {
            AppAlert alert{tr("Recording Interrupted"),
                           kept ? tr("%1. What was recorded until then is kept.").arg(capitalised(text))
                                : tr("%1. Nothing was recorded before it.").arg(capitalised(text)),
                           {tr("OK")}};
            // Withdraws the message of the previous gap before the new one is shown. If the sound
            // breaks off twice before a take resumes, the user thus sees one interruption message
            // and not two.
            if (*interrupted) presenter->withdrawAlert(**interrupted);
            *interrupted = alert;
            presenter->showAlert(alert);
            return;
        }
        // Whether anything was kept decides the wording. With nothing kept the reason stands alone
        // under a title that says the recording failed; otherwise the text adds that the part
        // recorded so far still exists.
        if (!kept) {
            storage.raise({tr("Recording failed"), text, {tr("OK")}});
            return;
        }
        storage.raise({tr("Recording Stopped"),
                       tr("%1. What was recorded until then is kept.").arg(capitalised(text)),
                       {tr("OK")}});
    };
    m_recorder->onTakeResumed = [presenter, interrupted] {
        // A resumed take with no interruption message on record has nothing to replace, so no
        // alert appears.
        if (!*interrupted) return;
        // A copy is needed because reset() destroys the stored alert, while withdrawAlert() still
        // has to know which one to take away.
        const AppAlert before = **interrupted;
        interrupted->reset();
        presenter->withdrawAlert(before);
        presenter->showAlert({tr("Recording Resumed"),
                              tr("The sound stopped during a take (the sound server restarted, or the device went "
                                 "away), and has returned: what was recorded until then is kept, and a new take "
                                 "began as the sound came back."),
                              {tr("OK")}});
    };
    // However a take was asked for (a button, a remote command, a quick action), a refusal is told with its reason.
    m_recorder->onStartFailed = [&storage](const std::string& reason) {
        storage.raise({tr("Recording Not Started"),
                       tr("The take could not start: %1.").arg(QString::fromStdString(reason)),
                       {tr("OK")}});
    };
    // The save work runs on the build queue, so a failure is posted through a mailbox rather than
    // shown on the spot. The reason is captured by value, because the string behind the reference
    // may be gone by the time the posted task runs. The mailbox is created with this object as its
    // parent.
    m_historySaver->onSaveFailed = [&storage, mailbox = new Mailbox(this)](const std::string& reason) {
        mailbox->post([&storage, reason] {
            storage.raise({tr("Session not saved"),
                           QString::fromStdString(reason),
                           {tr("OK")},
                           true,
                           {},
                           tr("the session was not saved")});
        });
    };
    m_transport->onSideFileFailed = [&storage](const std::filesystem::path& file, const std::string& reason) {
        // The message names the file without its folder: for "Recordings/take.wav" the user reads
        // "take.wav".
        const QString name = QString::fromStdString(file.filename().string());
        storage.raise({tr("Playback settings not saved"),
                       name + QStringLiteral(": ") + QString::fromStdString(reason),
                       {tr("OK")},
                       true,
                       {},
                       tr("the playback settings of “%1” were not saved").arg(name)});
    };
}

void TunerAppDelegate::wireLinks() {
    // Made after the metronome and the session are wired, which is why their callbacks test
    // m_links before they use it. It takes the whole delegate, and its signals are passed on
    // unchanged so that the pages need to connect to the delegate alone.
    m_links = std::make_unique<LinkParts>(*this);
    connect(m_links.get(), &LinkParts::pageRequested, this, &TunerAppDelegate::pageRequested);
    connect(m_links.get(), &LinkParts::metronomeGroupsChanged, this, &TunerAppDelegate::metronomeGroupsChanged);
}

void TunerAppDelegate::wireInitialLoad() {
    connect(m_launcher.get(), &Launcher::initialLoadFinished, this, [this] {
        OVConfig& config = m_globals.config;
        // The sound sets are indexed now: the set list's clicks and voices can load, MIDI can open its ports.
        m_metronome->reloadGroupSounds();
        m_drones->setDroneSequencerFromCurrent(false);
        QuilAudio::QuilUtility::setNotationType(static_cast<int>(config.notation_type.get()));
        // The name is derived from the type and overwritten at every start, so a stored name that
        // does not match the stored type is corrected here.
        config.notation_type_name.set(
            QuilAudio::QuilUtility::getNotationNameForType(static_cast<int>(config.notation_type.get())));
        m_sounds->sessionReady();
        m_midi->start(m_settings->pathOf(".midi_prefs.xml"));
        m_links->checkForNews();
    });
}

void TunerAppDelegate::wireSessionParts() {
    static const SystemClock systemClock;
    const Clock& clock = m_environment.clock ? *m_environment.clock : systemClock;
    const WallClock& wall = m_environment.wallClock ? *m_environment.wallClock : SystemWallClock::instance();
    // The functions below capture the configuration by reference and read it when asked. A page
    // change or a new daily goal therefore counts without rebuilding the session object.
    OVConfig& config = m_globals.config;
    m_practice = std::make_unique<PracticeSession>(
        m_objects->stats(), clock, wall, *m_environment.scheduler, m_environment.presenter,
        PracticeSession::Inputs{[&config] { return static_cast<int>(config.last_used_page.get()); },
                                [&config] { return static_cast<int>(config.daily_goal_minutes_new); }});

    // showEvent and showAllActivity stay empty here. They arrive through setStatisticsScreens(),
    // and hasStatisticsScreens() answers false until both are set.
    TimedEvents::Hooks events;
    events.closeTuneGroup = [this] { m_objects->mainTuner().m_closeGroupRequest = true; };
    events.stopSound = [this] {
        // Stops what sounds and leaves the rest alone: the clicks if they run, notes if there are
        // some, and the drone sequence if the active automation preset uses a drone. A drone
        // started by hand next to a preset without one keeps playing.
        if (m_metronome->isMetronomeRunning()) m_metronome->setMetronomeEnabled(false);
        if (voices().isPlayingAnyNote()) voices().stopAllNotes();
        // The automatic drone of the automation preset goes with the clicks.
        if (m_globals.config.activeAutomatePreset().usedrone) m_drones->setDroneSequenceActive(false);
    };
    events.setMetronome = [this](bool on) { m_metronome->setMetronomeEnabled(on); };
    m_timedEvents =
        std::make_unique<TimedEvents>(m_objects->stats(), clock, wall, *m_environment.scheduler, std::move(events));
    // The limit is read straight from the active automation preset but written through the group
    // document's editAutomation(), so the edit goes the document's way. A limit of five minutes is
    // stored as 300 in overallTimeLimit.
    m_timedEvents->setPracticeTimerLimitAccess(
        [&config] { return config.activeAutomatePreset().overallTimeLimit; },
        [this](double v) { m_groups->editAutomation([v](MetroPreset& a) { a.overallTimeLimit = v; }); });

    Lifecycle::Hooks life;
    life.keepAliveState = [this] { return keepAliveState(); };
    life.engineRunning = [this] { return m_objects->engine().running.load(); };
    life.stopEngine = [this] { m_audioPolicy->suspendEngine(); };
    life.restoreEngine = [this] {
        // An engine that already runs is left as it is, since a restart would interrupt sound that
        // survived the background.
        if (!m_objects->engine().running.load()) m_audioPolicy->updateAndRestartEngine(false);
    };
    life.saveAll = [this] { m_settings->saveAllConfig(); };
    life.pushSession = [this] { m_practice->push(); };
    life.endSession = [this] { m_practice->end(); };
    life.startSession = [this] { m_practice->start(); };
    life.playing = [this] { return m_objects->engine().isFilePlaying(); };
    // The argument is false here, while terminate() stops a running take with true before it calls
    // the life cycle.
    life.stopRecording = [this] { m_recorder->stopRecording(false); };
    life.routesMidiClock = [this] { return m_midi && m_midi->routesClock(); };
    // exchange() returns the old value and clears the flag, so each burst of activity is reported
    // once: the next call answers false unless something came in meanwhile.
    life.takeOutsideActivity = [this] { return m_midiActivity.exchange(false); };
    life.playbackEnded = [this] { m_transport->playbackEnded(); };
    m_lifecycle =
        std::make_unique<Lifecycle>(*m_environment.scheduler, clock, &m_objects->recordLooper(), std::move(life));
    connect(m_lifecycle.get(), &Lifecycle::transportPositionTick, this, &TunerAppDelegate::transportPositionTick);
    connect(m_lifecycle.get(), &Lifecycle::transportStateChanged, this, &TunerAppDelegate::transportStateChanged);
}

void TunerAppDelegate::wireMetronome() {
    // Turns a finished run into a diary entry. The time stamp is the start of the run, not its
    // end, and the readable meter is looked up from the code, which is stored next to it. A run is
    // recorded here only once it has finished; currentSessionMetDuration() accounts for the one
    // still going.
    m_metronome->onRunFinished = [this](const MetronomeRun& run) {
        MetroRunStats stats;
        stats.timestamp = run.startWallSeconds;
        stats.duration = float(run.durationSeconds);
        stats.tempo = run.tempo.bpm();
        stats.meter = m_meterInfo->meterStringForCode(run.meterCode);
        stats.meterCode = run.meterCode;
        stats.subdivCode = run.subdivCode;
        stats.autoAdvance = run.autoAdvance;
        m_objects->stats().pushMetronomeRun(stats);
    };
    m_metronome->onPresetDroneLoaded = [this] { m_drones->setDroneSequencerFromCurrent(false); };
    m_metronome->onDroneSequenceWanted = [this](bool on) { m_drones->setDroneSequenceActive(on); };
    m_metronome->onGroupChanged = [this] {
        // Covers both the pages and the watch. The extra call below tells the watch that the
        // current group itself has changed.
        updateMetronomeViews();
        if (m_links) m_links->watchLink().currentGroupChanged();
    };
    m_metronome->onConfigured = [this] {
        if (m_links) m_links->watchLink().metronomeChanged();
    };
    // One tempo change is passed on to the engine, the MIDI clock and the watch, in this order, so
    // the sound follows before a remote display does.
    m_metronome->onTempoChanged = [this](Tempo tempo) {
        m_objects->engine().setTempo(tempo.bpm());
        m_midi->setConfiguredTempo(tempo.bpm());
        if (m_links) m_links->watchLink().metronomeChangedWhileActive();
    };
    m_metronome->onRunningChanged = [this](bool running) {
        // The engine's own flag: the drones play along only while it is set, and the pages read it. A new run
        // starts the drone sequence from its beginning.
        m_objects->engine().metronomeRunning.store(running);
        if (running) m_objects->engine().droneSequencer().restart();
        // The transport is made in makeRecordingParts(), after this handler is set, hence the
        // test.
        if (m_transport) m_transport->scheduleTransportUpdates();
        emit metronomeRunningChanged(running);
        if (m_links) m_links->watchLink().metronomeChangedWhileActive();
        emit metronomeChanged();
    };
}

void TunerAppDelegate::sampleRateChanged(double rate) {
    // Everything that counts in frames of the device follows: both detectors and both loopers.
    m_tuning->sampleRateChanged(rate);
    m_objects->recordLooper().setSampleRate(rate);
    m_objects->fileLooper().setSampleRate(rate);
}

// Collects everything that may justify a running engine in one plain value and decides nothing
// itself. The life cycle and shouldKeepEngineActive() use the same snapshot, so a new reason has
// to be added here to count for both. The recorder is tested because the life cycle receives this
// function before the recorder is made.
KeepAliveState TunerAppDelegate::keepAliveState() const {
    const OVConfig& config = m_globals.config;
    KeepAliveState s;
    s.backgroundAudio = config.background_audio;
    s.metronomeRunning = m_metronome->isMetronomeRunning();
    s.allowBackgroundDrone = config.allow_background_drone;
    s.playingAnyNote = voices().isPlayingAnyNote();
    s.sustained = voices().isSustained();
    s.listening = listenMode().isListening();
    s.watchActive = m_globals.watchActive.load();
    s.playingAudio = m_objects->engine().isFilePlaying();
    s.recordingAudio = m_recorder && m_recorder->isRecordingAudio();
    return s;
}

// The qualifier is needed: inside the class the plain name finds this member, which takes no
// arguments and hides the free function that judges the state.
bool TunerAppDelegate::shouldKeepEngineActive() const { return ov::shouldKeepEngineActive(keepAliveState()); }

void TunerAppDelegate::updateMetronomeViews() {
    if (m_links) m_links->watchLink().metronomeChanged();
    emit metronomeChanged();
}

void TunerAppDelegate::startPlayingFile(const std::optional<std::filesystem::path>& file) {
    m_transport->startPlayingFile(file);
    m_lifecycle->startTransportTimer();
}

void TunerAppDelegate::stopPlaying() { m_transport->stopPlaying(); }

// Releases users before what they use. The order is written out because it has to hold whatever
// order the class declares its members in; reordering these lines can leave a part with a
// reference to something deleted. Members not named here go after the body has run.
TunerAppDelegate::~TunerAppDelegate() {
    // The appliers react to changed settings by calling the tuning, the metronome or this object,
    // so they stop listening first.
    m_displayApplier.reset();
    m_metronomeApplier.reset();
    m_tuningApplier.reset();
    m_links.reset();
    m_lifecycle.reset();
    m_timedEvents.reset();
    m_practice.reset();
    // m_settings and m_tuning live on past this body, so their pointers and hooks into parts that
    // end here are withdrawn before those parts go.
    m_settings->setTemperaments(nullptr);
    m_tuning->setHooks({});
    m_temperaments.reset();
    m_settings->setRemoteControlWriter(nullptr);
    m_remote.reset();
    m_midi.reset();
    m_sounds.reset();
    m_voices.reset();
    m_theory.reset();
    m_launcher.reset();
    // The recorder holds a pointer to the camera and a reference to the transport, so it goes
    // before both. The two setting handlers that follow are dropped before the camera for the same
    // kind of reason.
    m_recorder.reset();
    m_cameraQuality.reset();
    m_recorderMode.reset();
    m_camera.reset();
    m_transport.reset();
    m_peakCaches.reset();
    m_historySaver.reset();
    m_peakWrap.reset();
    m_exerciseEditing.reset();
    m_exerciseGroups.reset();
    m_drones.reset();
    m_metronome.reset();
    m_instruments.reset();
    m_audioPolicy.reset();
    // The last of the parts to go here, because the engine, the detectors and the loopers in it
    // are referenced by nearly everything released above.
    m_objects.reset();
    m_globals.delegate = nullptr;
    m_globals.engine = nullptr;
    m_globals.renderer = nullptr;
    m_globals.sampleSetManager = nullptr;
    m_globals.patchManager = nullptr;
    m_globals.statsManager = nullptr;
    m_globals.meterSubdivInfo = nullptr;
}

// Returns true when no target was given to open. An action alone does not change that: a start
// with one action and no target gives true, a start with one link gives false.
bool TunerAppDelegate::launch(const LaunchOptions& options) {
    // Comes first, since the appliers and the loopers below build on the state it sets up. The
    // loopers, for example, take the engine's sample rate, which is read after it.
    m_launcher->launch();
    m_overlayDocument->clearAtLaunch();
    // From here on a stored setting reaches what it sets as it changes; the launch has set up the whole state.
    // The detectors learn a change before the pages show it.
    AnalysisTargets analysis{&m_objects->engine(), m_audioPolicy.get(),
                             [this] { return m_transport->isPlayingAudio(); }};
    m_tuningApplier = std::make_unique<TuningApplier>(m_globals.config, *m_tuning, std::move(analysis));
    m_metronomeApplier = std::make_unique<MetronomeApplier>(m_globals.config, m_globals.session,
                                                            m_objects->engine().metronome(), *m_metronome);
    m_metronomeApplier->applyAll();
    m_displayApplier = std::make_unique<DisplayApplier>(
        m_globals.config,
        DisplayApplier::Targets{[this] { emit viewStatesChanged(); }, [this] { emit pageIconsChanged(); }});
    // Loads the stored temperaments before the theory object is given the chosen one on the next
    // line.
    m_settings->loadTemperaments();
    m_theory->setTemperament(m_globals.config.custom_temperament.get());
    // Gives both loopers their starting rate. Later changes of the device's rate reach them
    // through sampleRateChanged().
    m_objects->recordLooper().setSampleRate(engine().sampleRate.load());
    m_objects->fileLooper().setSampleRate(engine().sampleRate.load());
    m_audioPolicy->engineLaunched();
    m_practice->start();
    m_links->startWatchLink();
    // Last, because opening a link or performing an action may use any of the parts started above.
    handleLaunchRequest(options);
    return options.openTargets.empty();
}

// Opens the targets in the given order, then performs the actions. An unknown action is named on
// stderr and the loop goes on, so one misspelt word does not hold up the others. The callback is
// handed to the links, to be called after the imports, not when this function returns.
void TunerAppDelegate::handleLaunchRequest(const LaunchOptions& options, std::function<void()> done) {
    for (const std::string& target : options.openTargets)
        m_links->openTarget(target);
    for (const std::string& action : options.actions)
        if (!m_links->performAction(QString::fromStdString(action)))
            std::fprintf(stderr, "There is no action called %s\n", action.c_str());
    m_links->afterImports(std::move(done));
}

void TunerAppDelegate::resignActive() { m_settings->focusLost(); }

void TunerAppDelegate::becomeActive() { m_audioPolicy->becameActive(); }

void TunerAppDelegate::terminate() {
    // What later launches were told is taken gets in before the last save.
    m_links->finishImports();
    // A running take is finished and named first; the life cycle then waits for its file, saves and logs.
    if (m_recorder->isRecordingAudio()) m_recorder->stopRecording(true);
    // The loaded file is let go after the take has ended and before the life cycle closes the
    // rest.
    m_transport->cleanupLoadedFile();
    m_lifecycle->terminate();
}
void TunerAppDelegate::enteredBackground() {
    // Capturing a tuning ends before the life cycle handles the background. The watch gets its
    // context last, so that it describes the state after that.
    m_links->tuningCapture().stop();
    m_lifecycle->enteredBackground();
    m_links->watchLink().sendContext();
}
void TunerAppDelegate::enteredForeground() {
    m_lifecycle->enteredForeground();
    // MIDI devices may have come or gone while the application was in the background, so the ports
    // are looked through again.
    m_midi->rescan();
    m_links->watchLink().sendContext();
}

ToneVoices& TunerAppDelegate::voices() const { return m_voices->voices(); }
MidiNoteInput& TunerAppDelegate::midiInput() const { return m_voices->midiInput(); }
ListenMode& TunerAppDelegate::listenMode() const { return m_voices->listenMode(); }
MixAdjusters& TunerAppDelegate::mixAdjusters() const { return m_voices->mix(); }

// Reads the library at the first call and keeps it. The method is const but fills m_scales, so the
// first call is not a plain read and belongs on the thread that uses the delegate.
QuilAudio::ScaleManager& TunerAppDelegate::scales() const {
    if (!m_scales) {
        QuilAudio::ScaleManager::Folders folders;
        folders.factory = m_environment.resources / "scales";
        // Without a library folder only the factory scales are named; the user's folder and the
        // favourites file stay unset rather than being built from an empty path.
        if (!m_environment.library.empty()) {
            folders.user = m_environment.library / "Scales";
            folders.favorites = m_environment.library / QuilAudio::ScaleManager::kFavoritesFileName;
        }
        m_scales = std::make_unique<QuilAudio::ScaleManager>(std::move(folders));
        m_scales->load();
    }
    return *m_scales;
}

const QuilAudio::ScaleInfo& TunerAppDelegate::currentScale() const {
    QuilAudio::ScaleManager& library = scales();
    return library.scaleAt(library.indexForName(m_globals.config.scale_name.get()));
}

const QuilAudio::AudioMixEngine& TunerAppDelegate::engine() const { return m_objects->engine(); }
// The plain accessors return const references for reading, and the writable ones are named apart
// so that a change to the engine or the statistics stands out at the call. They can be const
// methods because a const unique_ptr still gives access to a non-const object.
QuilAudio::AudioMixEngine& TunerAppDelegate::writableEngine() const { return m_objects->engine(); }
const QuilAudio::SimpleSampleRenderer& TunerAppDelegate::renderer() const { return m_objects->renderer(); }
const QuilAudio::SampleSetManager& TunerAppDelegate::sampleSetManager() const { return m_objects->sampleSets(); }
const QuilAudio::PatchConfigManager& TunerAppDelegate::patchManager() const { return m_objects->patches(); }
const StatsManager& TunerAppDelegate::statsManager() const { return m_objects->stats(); }
const QuilAudio::AudioTuner& TunerAppDelegate::mainTuner() const { return m_objects->mainTuner(); }
const QuilAudio::AudioTuner& TunerAppDelegate::secondTuner() const { return m_objects->secondTuner(); }
const QuilAudio::AudioPlayRecLooper& TunerAppDelegate::recordLooper() const { return m_objects->recordLooper(); }
const QuilAudio::AudioPlayRecLooper& TunerAppDelegate::fileLooper() const { return m_objects->fileLooper(); }
StatsManager& TunerAppDelegate::writableStatsManager() const { return m_objects->stats(); }

// Works out the values from the configuration first and then applies them to the main detector;
// the second one is not touched here.
void TunerAppDelegate::updateSettingsForDamp(InstrumentFamily family, Damping damping, SkillLevel skill) {
    applyTunerSkillSettings(tunerSettingsForDamp(m_globals.config, family, damping, skill), m_objects->mainTuner());
}

void TunerAppDelegate::updateViewStates() { emit viewStatesChanged(); }

bool TunerAppDelegate::loadMainConfig() { return m_settings->loadMainConfig(); }
void TunerAppDelegate::saveAllConfig() { m_settings->saveAllConfig(); }
bool TunerAppDelegate::saveMetPresets() {
    const bool saved = m_settings->saveMetPresets();
    // Marked as saved only when the file was really written. After a failed write the undo history
    // goes on reading as modified, so the unsaved edits stay visible.
    if (saved && m_groups) m_groups->markSaved();
    return saved;
}
void TunerAppDelegate::saveDroneSequencePresets() { m_settings->saveDroneSequencePresets(); }
void TunerAppDelegate::settingsChanged() { m_settings->noteChange(); }
void TunerAppDelegate::resetOptionsToDefault() {
    m_globals.config.setDefaults();
    // The language choice is kept in the user defaults and not in the configuration, so
    // setDefaults() does not reach it. An empty list removes the choice, and sync() writes that
    // out.
    if (UserDefaults* defaults = m_environment.userDefaults) {
        defaults->setLanguages({});
        defaults->sync();
    }
}
bool TunerAppDelegate::inputGainSettable() const { return m_sounds && m_sounds->inputGainSettable(); }
void TunerAppDelegate::resetHistory() { m_tuning->resetHistory(); }
bool TunerAppDelegate::loadInstrument(const std::string& patchName) { return m_instruments->loadInstrument(patchName); }
void TunerAppDelegate::loadSampleSet(const std::string& setName) { m_instruments->loadSampleSet(setName); }
void TunerAppDelegate::setUseCustomTemperament(bool on) { m_globals.config.use_custom_temperament.set(on); }
void TunerAppDelegate::setTempo(Tempo tempo) { m_metronome->setTempo(tempo); }
void TunerAppDelegate::setMetronomeEnabled(bool on, bool autoDrone) {
    m_metronome->setMetronomeEnabled(on, 0, 0, autoDrone);
}
bool TunerAppDelegate::isMetronomeEnabled() const { return m_metronome->isMetronomeRunning(); }
void TunerAppDelegate::setTempoSyncEnabled(bool on) {
    // The Link object is created at the first request, even one to switch it off. If there is
    // still none afterwards, the call does nothing.
    if (!m_objects->engine().link()) m_objects->engine().setupLink();
    if (QuilAudio::LinkSync* link = m_objects->engine().link()) link->enable(on);
}
// Passes in the seconds of the run still going, because a run reaches the statistics only when it
// finishes. Without them the shown time would stand still during a long run and jump at its end.
double TunerAppDelegate::currentSessionMetDuration() const {
    return m_practice->metronomeUse(m_metronome->currentRunSeconds());
}
void TunerAppDelegate::setCurrentMetronomeGroup(int index) { m_metronome->setCurrentMetronomeGroup(index); }
void TunerAppDelegate::setMetronomeSequenceActive(bool on, bool single) {
    m_metronome->setMetronomeSequenceActive(on, single);
}
void TunerAppDelegate::setMetronomeSequenceIndex(int index) { m_metronome->setMetronomeSequenceIndex(index); }
// The same call that the metronome makes through onDroneSequenceWanted, so a request from the
// pages and one from the metronome both go through the drone controller.
void TunerAppDelegate::setDroneSequenceActive(bool on) { m_drones->setDroneSequenceActive(on); }

}  // namespace ov
