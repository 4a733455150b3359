/*
 * Builds the parts that take requests from outside the window and wires them to the application's
 * collaborators. The nested Targets class is the single adapter through which both the action
 * router and the companion link act on the application. Signals of the router, the set-list
 * handler and the importer are passed on as signals of LinkParts, so listeners need to know just
 * this object. Opened targets are split into links, handled at once, and files, which go through
 * one import queue whose callbacks show the outcome. The constructor creates each part after those
 * it refers to, and the destructor takes the dependent ones down first.
 */
#include "app/links/LinkParts.h"

#include <QDateTime>
#include <QLocalSocket>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include "app/AppGlobals.h"
#include "app/AppPresenter.h"
#include "app/AudioSessionPolicy.h"
#include "app/ExerciseAssistant.h"
#include "app/Lifecycle.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/PracticeSession.h"
#include "app/SettingsStore.h"
#include "app/TunerAppDelegate.h"
#include "app/links/ActionRouter.h"
#include "app/links/SetlistLinks.h"
#include "app/links/WatchLink.h"
#include "app/links/WatchSocket.h"
#include "app/media/DocumentImporter.h"
#include "app/media/ImportQueue.h"
#include "app/media/NewsService.h"
#include "app/media/TuningCapture.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "platform/SingleInstance.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "stats/WallClock.h"

namespace ov {

/// What the actions and the companion work on, carried to the application's collaborators.
class LinkParts::Targets final : public ActionTargets, public WatchTargets {
public:
    explicit Targets(TunerAppDelegate& app) : m_app(app) {}

    // ActionTargets
    std::filesystem::path loadedFile() const override {
        // No loaded file becomes an empty path, which the router takes as its cue to try the last
        // take.
        return m_app.transport().currentLoadedFilename().value_or(std::filesystem::path{});
    }
    std::filesystem::path lastRecordedFile() const override { return m_app.recorder().lastRecordedFile(); }
    // No path means the file already loaded; the router calls this after checking that
    // loadedFile() is not empty.
    void startPlaying() override { m_app.startPlayingFile(std::nullopt); }
    void startPlayingFile(const std::filesystem::path& file) override { m_app.startPlayingFile(file); }
    void stopPlaying() override { m_app.stopPlaying(); }
    void startRecordingMic() override { m_app.recorder().startRecordingMic(); }
    void stopRecording() override { m_app.recorder().stopRecording(false); }
    void startExercise() override {
        // The assistant offers a toggle, so the state is tested first. Without the test, a second
        // start request would end the running exercise, and a stop request would start an idle
        // one.
        if (!m_app.exerciseAssistant().running()) m_app.exerciseAssistant().toggleStart();
    }
    void stopExercise() override {
        if (m_app.exerciseAssistant().running()) m_app.exerciseAssistant().toggleStart();
    }
    void setSidePanelAudio() override {}
    void updatePageSessionDurations() override { m_app.practiceSession().updatePageDurations(); }

    // WatchTargets
    bool engineRunning() const override { return m_app.engine().running.load(); }
    bool inBackground() const override { return m_app.lifecycle().inBackground(); }
    bool recording() const override { return m_app.recorder().isRecordingAudio(); }
    int avMode() const override { return m_app.transport().isAudioLoaded() ? 1 : 0; }
    std::optional<WatchMetronomeState> metronome() const override {
        // The state is put together from three places: the position in the sequence from the
        // engine's display state, the tempo from the configuration, and the advance flags from the
        // session's set list.
        const auto d = m_app.engine().metronome().displayState();
        WatchMetronomeState s;
        s.tempo = m_app.globals().config.tempo;
        s.running = m_app.isMetronomeEnabled();
        s.autoAdvance = m_app.globals().session.setList->active;
        s.singleMode = m_app.globals().session.setList->single;
        s.sequenceIndex = d.sequenceIndex;
        return s;
    }
    std::optional<WatchTunerReading> tunerReading() const override {
        const QuilAudio::TunerState state = m_app.mainTuner().state();
        WatchTunerReading r;
        // The note value and the steadiness come from the same state copy, so they describe the
        // same moment. The damping mode is cast by number to an instrument family, so the two
        // enums have to keep matching values.
        r.slowNote = state.slowNoteStats.mean;
        r.steady = state.isNoteSteady(
            static_cast<QuilAudio::InstrumentFamily>(static_cast<int>(m_app.globals().config.damp_mode.get())), false);
        return r;
    }
    void ensureTunerInput() override {
        // Switched on only when it is off, so repeated calls from the companion do not set the
        // feed again.
        if (!m_app.audioPolicy().mainTunerFeed()) m_app.audioPolicy().setMainTunerFeed(true);
    }
    double playedNoteTransposition() const override { return ov::playedNoteTransposition(m_app.globals().config); }
    int instrumentMinNote() const override { return int(patch().min_pitch); }
    int instrumentMaxNote() const override { return int(patch().max_pitch); }
    bool shouldKeepEngineActive() const override { return m_app.shouldKeepEngineActive(); }
    void startEngineForCompanion() override {
        QuilAudio::AudioMixEngine& engine = m_app.writableEngine();
        // Set before the restart below, so that an engine started here comes up with the
        // configured mode. An engine already running gets the flag but no restart.
        engine.outputOnly = m_app.globals().config.output_only;
        if (!engine.running.load()) m_app.audioPolicy().updateAndRestartEngine(false);
    }
    void stopEngine() override { m_app.audioPolicy().suspendEngine(); }
    void setTempo(Tempo tempo) override { m_app.setTempo(tempo); }
    void setMetronomeGain(double gain) override { m_app.globals().config.metro_gain.set(float(gain)); }
    void setMetronomeAccent(bool on) override {
        MetronomeGroupDocument& groups = m_app.groups();
        // The change goes through the group document's edit call instead of writing to the group
        // directly, and it applies to the group current at this moment.
        groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                         [on](MetronomePresetGroup& g) { g.accent_allowed = on; });
    }
    void setMeter(Meter meter) override { m_app.metronome().setMeter(meter); }
    void setSubdivision(Subdivision subdivision) override { m_app.metronome().setSubdivision(subdivision); }
    void setCurrentMetronomeGroup(int index) override { m_app.setCurrentMetronomeGroup(index); }
    void loadMetronomePreset(int index) override { m_app.metronome().loadMetronomePresetWithIndex(index); }
    void setMetronomeSequenceIndex(int index) override { m_app.setMetronomeSequenceIndex(index); }
    void setMetronomeEnabled(bool on) override { m_app.setMetronomeEnabled(on); }
    void setAutoAdvance(bool on, bool singleMode) override {
        m_app.setMetronomeSequenceActive(on, singleMode);
        m_app.metronome().updateAllMetronomeSequenceItems();
        // The drone sequence is ended only when both flags are off. With on false and singleMode
        // true it is left as it is.
        if (!on && !singleMode) m_app.setDroneSequenceActive(false);
    }
    void playNoteInSlot0(int note) override { m_app.voices().playNote(float(note), 0); }
    // Stops the same slot 0 that playNoteInSlot0() uses, so notes in other slots are not touched.
    void stopNoteInSlot0() override { m_app.voices().stopNote(0, false); }
    void updateMetronomeViews() override { m_app.updateMetronomeViews(); }

private:
    // Without a current patch, the pitch limits come from a default-built one, so the companion's
    // range queries still get an answer. It is static because a reference to it is returned.
    const QuilAudio::PatchConfig& patch() const {
        static const QuilAudio::PatchConfig fallback;
        return m_app.globals().currentPatch ? *m_app.globals().currentPatch : fallback;
    }

    TunerAppDelegate& m_app;
};

// The targets are created first because the watch link and the router below are both given a
// reference to them. The socket likewise has to exist before the watch link.
LinkParts::LinkParts(TunerAppDelegate& app) : m_app(app), m_targets(std::make_unique<Targets>(app)) {
    AppGlobals& globals = app.globals();
    OVConfig& config = globals.config;
    const AppEnvironment& env = app.environment();

    m_socket = std::make_unique<WatchSocket>();
    m_watch = std::make_unique<WatchLink>(config, app.theory(), *m_targets, *env.scheduler, *m_socket);
    // After the link's own handling (connections run in order): the flag the life cycle reads, and the activity
    // that keeps the engine in the background.
    connect(m_socket.get(), &WatchSocket::messageReceived, this, [this](const QVariantMap&, QLocalSocket*) {
        m_app.globals().watchActive = m_watch->watchActive();
        m_app.lifecycle().markActivity();
    });

    m_actions = std::make_unique<ActionRouter>(config, *m_targets, *env.scheduler);
    // These connect signal to signal: the router's request is emitted again by this object with
    // the same arguments.
    connect(m_actions.get(), &ActionRouter::pageRequested, this, &LinkParts::pageRequested);
    connect(m_actions.get(), &ActionRouter::tonePlayTypeRequested, this, &LinkParts::tonePlayTypeRequested);
    connect(m_actions.get(), &ActionRouter::stringTunerRequested, this, &LinkParts::stringTunerRequested);
    connect(m_actions.get(), &ActionRouter::recordingFilesRequested, this, &LinkParts::recordingFilesRequested);

    m_setlists = std::make_unique<SetlistLinkHandler>();
    connect(m_setlists.get(), &SetlistLinkHandler::metronomeGroupsChanged, this, &LinkParts::metronomeGroupsChanged);
    connect(m_setlists.get(), &SetlistLinkHandler::alertRequested, this,
            [this](const QString& title, const QString& message, const QString& button) {
                // The presenter is looked up when the alert arrives, not when the connection is
                // made. With none set, the message is dropped.
                if (AppPresenter* p = m_app.environment().presenter) p->showAlert({title, message, {button}});
            });

    DocumentImporter::Savers savers;
    savers.saveMetronomePresets = [this] { return m_app.settings().saveMetPresets(); };
    savers.saveExercises = [this] { return m_app.settings().saveDroneSequencePresets(); };
    savers.saveTemperaments = [this] { return m_app.settings().saveTemperaments(); };
    m_importer = std::make_unique<DocumentImporter>(
        config, app.theory(), DocumentImporter::Folders{env.documents, env.documents / "Recordings"},
        std::move(savers));
    // Imported groups are added through the group document, the same object that
    // setMetronomeAccent() edits.
    m_importer->setMetronomeGroupAdder([this](const MetronomePresetGroup& g) { m_app.groups().importGroup(g); });
    connect(m_importer.get(), &DocumentImporter::metronomeGroupsChanged, this, &LinkParts::metronomeGroupsChanged);
    m_imports = std::make_unique<ImportQueue>(*m_importer, env.threaded);
    // Completes a chain: a change reported by the set-list handler or the importer is emitted by
    // this object and from there reaches the companion link. Both sources are covered by this one
    // connection.
    connect(this, &LinkParts::metronomeGroupsChanged, m_watch.get(), &WatchLink::metronomeGroupsChanged);

    TuningCapture::Sources sources;
    sources.steadySample = [this]() -> std::optional<TuningSample> {
        const QuilAudio::TunerState state = m_app.mainTuner().state();
        const auto family =
            static_cast<QuilAudio::InstrumentFamily>(static_cast<int>(m_app.globals().config.damp_mode.get()));
        // An unsteady note gives no sample at all, so the capture never receives means from a note
        // still moving. The three means returned come from the state that was tested.
        if (!state.isNoteSteady(family, false)) return std::nullopt;
        return TuningSample{state.fastNoteStats.mean, state.mediumNoteStats.mean, state.slowNoteStats.mean};
    };
    sources.transposition = [this] { return double(ov::playedNoteTransposition(m_app.globals().config)); };
    sources.wallClock = [this] {
        // A wall clock in the environment replaces the system time. Its seconds are rounded to
        // whole milliseconds, so 12.3456 s becomes 12346 ms; a plain cast would cut it to 12345.
        if (const WallClock* wall = m_app.environment().wallClock)
            return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(wall->secondsSince1970() * 1000.0)));
        return QDateTime::currentDateTime();
    };
    sources.screenReaderRunning = [] { return false; };
    m_capture =
        std::make_unique<TuningCapture>(config, app.theory(), *env.scheduler, env.documents, std::move(sources));

    // The service takes references to both, so it is built only when both exist. Otherwise m_news
    // stays null, which checkForNews() tests and news() passes on to its callers.
    if (env.network && env.userDefaults) {
        NewsService::Options options;
        options.host = QString::fromStdString(config.news_host);
        options.libraryFolder = env.library;
        options.appVersion = QString::fromStdString(env.appVersion);
        // Seconds since 1970, from the same choice of clock as the tuning capture uses; the
        // system's 1500 ms would be returned as 1.5.
        options.now = [this] {
            if (const WallClock* wall = m_app.environment().wallClock) return wall->secondsSince1970();
            return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        };
        m_news = std::make_unique<NewsService>(config, *env.userDefaults, *env.network, std::move(options));
    }
}

// The import queue goes first, while the importer and everything its callbacks touch still exist.
// The watch link goes before the socket it was given a reference to. The remaining members follow
// in reverse order of declaration, which leaves the targets until after the router that refers to
// them.
LinkParts::~LinkParts() {
    m_imports.reset();
    m_capture.reset();
    m_watch.reset();
    m_socket.reset();
}

std::filesystem::path LinkParts::watchSocketPath() const { return m_app.environment().runtime / "watch.sock"; }

bool LinkParts::startWatchLink() {
    QString error;
    // A failure to listen is reported and returned but ends nothing: the other parts do not depend
    // on the socket listening.
    if (m_socket->listen(QString::fromStdString(watchSocketPath().string()), &error)) return true;
    std::fprintf(stderr, "The companion link is off: %s\n", qPrintable(error));
    return false;
}

void LinkParts::refuseKind(const std::filesystem::path& file) {
    // The full path goes to stderr, while the alert below names just the file.
    std::fprintf(stderr, "Nothing here opens %s\n", file.c_str());
    if (AppPresenter* p = m_app.environment().presenter)
        p->showAlert(
            {tr("Import Error"),
             tr("%1 is not a kind of file that can be imported.").arg(QString::fromStdString(file.filename().string())),
             {tr("OK")}});
}

// The scheme is tested before the text is treated as a path, since a link would otherwise be
// judged as a file by its kind. For a file, true means that it was queued, not that the import
// succeeded; that is known only when the callback runs.
bool LinkParts::openTarget(const std::string& target) {
    const QString text = QString::fromStdString(target);
    if (text.startsWith(QLatin1String(LaunchRequest::kLinkScheme), Qt::CaseInsensitive))
        return m_setlists->handle(QUrl(text));
    const std::filesystem::path file(target);
    // Refused before it reaches the queue, so the caller gets false at once and the user a single
    // alert.
    if (documentKind(file) == DocumentKind::Unhandled) {
        refuseKind(file);
        return false;
    }
    m_imports->add(file, [this](const ImportResult& result) {
        showImportResult(result);
        // Sound is loaded into the player after the import; a video is imported but not loaded
        // here.
        if (!result.mediaToOpen.empty() && !result.mediaIsVideo) m_app.transport().setupPlayingFile(result.mediaToOpen);
    });
    return true;
}

void LinkParts::importFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                            std::function<void()> done) {
    // A refused file is skipped and the rest go on. Of three files with one of an unhandled kind,
    // two are queued and one alert is shown at once.
    for (const auto& file : files) {
        if (documentKind(file) == DocumentKind::Unhandled) {
            refuseKind(file);
            continue;
        }
        // The list shows the new takes; only what else came of an import, or went wrong, is told.
        m_imports->add(
            file,
            [this](const ImportResult& result) {
                // A successful import that yields media stays quiet. A successful one without
                // media, such as presets, is passed on, and so is a failed one, whether or not it
                // names media.
                if (!(result.ok && !result.mediaToOpen.empty())) showImportResult(result);
            },
            folder);
    }
    // Asked for after the loop, so the files of this call are already queued. It is reached even
    // when the list was empty or every file was refused, so the caller's callback is still handed
    // over.
    m_imports->whenDone(std::move(done));
}

void LinkParts::afterImports(std::function<void()> then) { m_imports->whenDone(std::move(then)); }

void LinkParts::finishImports() { m_imports->finishAll(); }

void LinkParts::showImportResult(const ImportResult& result) {
    // A result without an alert has nothing to tell; this test also guards the dereferences below.
    if (!result.alert) return;
    if (AppPresenter* p = m_app.environment().presenter)
        p->showAlert({result.alert->title, result.alert->message, {result.alert->button}});
}

bool LinkParts::performAction(const QString& name) { return m_actions->perform(name); }

void LinkParts::checkForNews() {
    if (!m_news) return;
    // The host is read from the configuration again before each check, so a change made since the
    // service was built takes effect without building it anew.
    m_news->setHost(QString::fromStdString(m_app.globals().config.news_host));
    m_news->checkForNews();
}

}  // namespace ov
