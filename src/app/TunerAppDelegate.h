#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEnvironment.h"
#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "model/Tempo.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
class SimpleSampleRenderer;
class SampleSetManager;
class PatchConfigManager;
class AudioPlayRecLooper;
class QuilUtility;
class ScaleManager;
struct ScaleInfo;
}  // namespace QuilAudio

namespace ov {

struct AppGlobals;
class StatsManager;
class MeterSubdivInfo;
class EngineObjects;
class AudioSessionPolicy;
class InstrumentLoader;
class Launcher;
class SettingsStore;
class StorageAlerts;
class TuningController;
class TuningApplier;
class DisplayApplier;
class MetronomeApplier;
class TemperamentStore;
class MetronomeController;
class MetronomeGroupDocument;
class DroneController;
class ExerciseEditing;
class ExerciseGroupDocument;
class PracticeSession;
class TimedEvents;
class Lifecycle;
class PlaybackTransport;
class PeakCacheControl;
class WaveformPeakGenWrap;
class Recorder;
class CameraControl;
class LinkParts;
class MidiParts;
class RemoteCommands;
class ExerciseAssistant;
struct KeepAliveState;
class VoiceParts;
class ToneVoices;
class MidiNoteInput;
class ListenMode;
class MixAdjusters;
class SoundsApplier;
class EnginePlotFeed;
class HistoryTransport;
class HistorySaver;
class OverlayDocument;

/// What a launch was asked to do besides starting: files or links to open, quick actions by their last word.
struct LaunchOptions {
    std::vector<std::string> openTargets;
    std::vector<std::string> actions;
};

/// The application object: owns the long-lived engine objects and the small collaborators that hold the
/// application's behaviour, and forwards to them. It holds no logic of its own. Screens reach the collaborators
/// through the accessors and listen to their signals; nothing here calls a page.
///
/// Main thread only.
class TunerAppDelegate final : public QObject {
    Q_OBJECT
public:
    TunerAppDelegate(AppGlobals& globals, AppEnvironment environment, QObject* parent = nullptr);
    ~TunerAppDelegate() override;

    /// Creates and wires everything, loads the stored files, starts the engine and schedules the deferred load
    /// a moment later. Returns false when the launch was asked to open something (it is opened then).
    bool launch(const LaunchOptions& options = {});
    /// A later launch handed its arguments over: its files and links are opened and its actions run. `done` runs
    /// once its files are imported and saved, or have failed and been told (they are imported off the main thread).
    void handleLaunchRequest(const LaunchOptions& options, std::function<void()> done = {});
    /// The window lost the focus: saves (nothing stops).
    void resignActive();
    /// The window is active again: the audio is checked soon.
    void becomeActive();
    /// The program ends (quit, or SIGTERM, SIGINT, SIGHUP): finishes what runs, the imports too, and saves.
    void terminate();
    /// The window was minimised or hidden; shown again.
    void enteredBackground();
    void enteredForeground();

    AppGlobals& globals() const { return m_globals; }
    const AppEnvironment& environment() const { return m_environment; }

    /// The engine, for reading: its state, its metronome as heard, its sessions. A change of what it does goes
    /// through a collaborator (the appliers, the audio policy, the metronome controller, the group document).
    const QuilAudio::AudioMixEngine& engine() const;
    /// The engine, writable: for app/ and tests only; ui/ never calls it (a tree rule checks).
    QuilAudio::AudioMixEngine& writableEngine() const;

    // The other engine objects and the statistics store, for reading. app/ writes the engine's objects through
    // its collaborators, which hold them from the start; the screens are handed these by ui/shell.
    const QuilAudio::SimpleSampleRenderer& renderer() const;
    const QuilAudio::SampleSetManager& sampleSetManager() const;
    const QuilAudio::PatchConfigManager& patchManager() const;
    const StatsManager& statsManager() const;
    const QuilAudio::AudioTuner& mainTuner() const;
    const QuilAudio::AudioTuner& secondTuner() const;
    const QuilAudio::AudioPlayRecLooper& recordLooper() const;
    const QuilAudio::AudioPlayRecLooper& fileLooper() const;
    /// The engine's objects, writable: for app/ and tests only; ui/ never calls it (a tree rule checks).
    EngineObjects& writableObjects() const { return *m_objects; }
    /// The statistics store, writable: the diary edits and deletes what it shows, and the statistics settings
    /// export, rebuild and reset it. Only ui/shell, which hands it to them, may take it (a tree rule checks).
    StatsManager& writableStatsManager() const;

    // Collaborators.
    SettingsStore& settings() const { return *m_settings; }
    TuningController& tuning() const { return *m_tuning; }
    /// The user temperaments and the choice of the alternate temperament.
    TemperamentStore& temperaments() const { return *m_temperaments; }
    Launcher& launcher() const { return *m_launcher; }
    InstrumentLoader& instruments() const { return *m_instruments; }
    MetronomeController& metronome() const { return *m_metronome; }
    /// Every edit of the set lists, the basic group and the automation presets.
    MetronomeGroupDocument& groups() const { return *m_groups; }
    DroneController& drones() const { return *m_drones; }
    /// Every edit of the exercise groups.
    ExerciseGroupDocument& exerciseGroups() const { return *m_exerciseGroups; }
    /// Every edit of the exercise that the drone-sequence editor works on.
    ExerciseEditing& exerciseEditing() const { return *m_exerciseEditing; }
    AudioSessionPolicy& audioPolicy() const { return *m_audioPolicy; }
    PracticeSession& practiceSession() const { return *m_practice; }
    TimedEvents& timedEvents() const { return *m_timedEvents; }
    Lifecycle& lifecycle() const { return *m_lifecycle; }
    PlaybackTransport& transport() const { return *m_transport; }
    Recorder& recorder() const { return *m_recorder; }
    /// The camera the pages show and video takes record; null when the program was given no cameras.
    CameraControl* camera() const { return m_camera.get(); }
    PeakCacheControl& peakCaches() const { return *m_peakCaches; }
    /// What the time plots draw (one snapshot a frame) and the transport they drive (the frozen history or the
    /// loaded recording).
    EnginePlotFeed& plotFeed() const { return *m_plotFeed; }
    HistoryTransport& plotTransport() const { return *m_plotTransport; }
    /// "Save Session As" of the frozen live history.
    HistorySaver& historySaver() const { return *m_historySaver; }
    LinkParts& links() const { return *m_links; }
    MidiParts& midi() const { return *m_midi; }
    RemoteCommands& remoteCommands() const { return *m_remote; }
    ExerciseAssistant& exerciseAssistant() const { return *m_assistant; }
    /// The sheet-music overlay's stored document and the page turns asked of it.
    OverlayDocument& overlayDocument() const { return *m_overlayDocument; }
    /// The one temperament and note-name catalogue: the user temperaments, the played and detected notes.
    QuilAudio::QuilUtility& theory() const { return *m_theory; }
    ToneVoices& voices() const;
    MidiNoteInput& midiInput() const;
    ListenMode& listenMode() const;
    MixAdjusters& mixAdjusters() const;
    /// The scale library (the installed scales, then the user's), read on first use.
    QuilAudio::ScaleManager& scales() const;
    /// The scale the configuration names (`scale_name`); the library's first, or the default scale, when it has
    /// none of that name.
    const QuilAudio::ScaleInfo& currentScale() const;
    /// The one catalogue of meters and subdivisions (texts, codes, rhythms).
    const MeterSubdivInfo& meterSubdivInfo() const { return *m_meterInfo; }

    /// Copies the tuner thresholds of a family at a damping and skill level into the main detector.
    void updateSettingsForDamp(InstrumentFamily family, Damping damping, SkillLevel skill);

    // Forwarding operations that several screens call.
    /// A setting that the pages show changed: every page refreshes its views (viewStatesChanged).
    void updateViewStates();
    bool loadMainConfig();
    void saveAllConfig();
    bool saveMetPresets();
    void saveDroneSequencePresets();
    /// A stored setting changed: it is saved within a minute.
    void settingsChanged();
    /// Every stored setting back to its default, the reverb's room too, and the chosen language removed: the
    /// engine, the detectors and the note names follow as they follow any change. Presets, set lists, exercises,
    /// recordings and the diary stay as they are.
    void resetOptionsToDefault();
    /// Whether `input_gain` reaches the input now (see SoundsApplier).
    bool inputGainSettable() const;
    void resetHistory();
    bool loadInstrument(const std::string& patchName);
    void loadSampleSet(const std::string& setName);
    void setTempo(Tempo tempo);
    /// Stores `use_custom_temperament`: the detectors, the drones, the locked reference and the sounding notes
    /// follow it as they follow every write of the setting.
    void setUseCustomTemperament(bool on);
    /// Starts or stops the clicks; `autoDrone` starts them with the exercise assistant's automatic drone.
    void setMetronomeEnabled(bool on, bool autoDrone = false);
    bool isMetronomeEnabled() const;
    /// Joins (on) or leaves the tempo-sync session on the network; the session is made on the first join.
    void setTempoSyncEnabled(bool on);
    /// A page stored another `tuning_page_type` or `tone_play_type`.
    void updatePageIcons() { emit pageIconsChanged(); }
    /// Seconds the metronome played in this practice session, the running run included.
    double currentSessionMetDuration() const;
    void setCurrentMetronomeGroup(int index);
    void setMetronomeSequenceActive(bool on, bool single = false);
    void setMetronomeSequenceIndex(int index);
    void setDroneSequenceActive(bool on);
    /// Refreshes what shows the metronome: the companion, then every view (metronomeChanged).
    void updateMetronomeViews();

    /// Loads `file` when given and plays; the position updates come ten times a second until playback ends.
    void startPlayingFile(const std::optional<std::filesystem::path>& file);
    void stopPlaying();

    /// What keeps the engine running out of sight, and whether it does.
    KeepAliveState keepAliveState() const;
    bool shouldKeepEngineActive() const;

signals:
    /// The metronome was reconfigured or its set-list position moved: every metronome view re-reads it.
    void metronomeChanged();
    /// The clicks started or stopped.
    void metronomeRunningChanged(bool running);
    /// What is loaded, playing or recording changed.
    void transportStateChanged();
    /// Ten times a second while a file plays: the pages show the position.
    void transportPositionTick();
    /// The set lists or exercise groups changed.
    void metronomeGroupsChanged();
    /// An instrument's sample set finished loading.
    void samplesetChanged();
    /// Show tab `page` (0 tuner … 3 metronome), asked for by an action or a later launch.
    void pageRequested(int page);
    /// The pages are to show the configuration again (mode, key, temperament, transposition, names).
    void viewStatesChanged();
    /// The tuner's face or the sounds page's player changed: their tabs' pictures follow.
    void pageIconsChanged();

private:
    // The constructor's steps, in their order.
    /// The theory, the metronome with its set lists' document, the meter catalogue and the drones.
    void makeMetronomeParts();
    /// The tone generator's voices, the sounds' applier, the temperaments and the tuning's hooks into the engine.
    void makeSoundParts();
    /// MIDI and the remote-control bindings, with their files.
    void makeControlParts();
    /// What `AppGlobals` hands on to the screens.
    void publishGlobals();
    /// Playback, peak and pitch caches, the recorder, the plots' feed and history, and the session saver.
    void makeRecordingParts();
    /// A write that fails, a diary that can't be kept, a take cut short: each is told in an alert.
    void wireStorageAlerts();
    /// Opened files, links and the companion.
    void wireLinks();
    /// What waits for the sound sets and the stored files: the set list's sounds, the drones, MIDI, the news.
    void wireInitialLoad();
    void wireSessionParts();
    void wireMetronome();
    void sampleRateChanged(double rate);

    AppGlobals& m_globals;
    AppEnvironment m_environment;
    std::unique_ptr<StorageAlerts> m_storageAlerts;  // with a presenter only; outlives every part that raises them
    std::unique_ptr<EngineObjects> m_objects;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<TuningController> m_tuning;
    std::unique_ptr<TuningApplier> m_tuningApplier;
    std::unique_ptr<DisplayApplier> m_displayApplier;
    std::unique_ptr<MetronomeApplier> m_metronomeApplier;
    std::unique_ptr<InstrumentLoader> m_instruments;
    std::unique_ptr<AudioSessionPolicy> m_audioPolicy;
    std::unique_ptr<Launcher> m_launcher;
    std::unique_ptr<MetronomeController> m_metronome;
    std::unique_ptr<MetronomeGroupDocument> m_groups;
    std::unique_ptr<const MeterSubdivInfo> m_meterInfo;
    std::unique_ptr<DroneController> m_drones;
    std::unique_ptr<ExerciseGroupDocument> m_exerciseGroups;
    std::unique_ptr<ExerciseEditing> m_exerciseEditing;
    std::unique_ptr<PracticeSession> m_practice;
    std::unique_ptr<TimedEvents> m_timedEvents;
    std::unique_ptr<Lifecycle> m_lifecycle;
    std::unique_ptr<WaveformPeakGenWrap> m_peakWrap;
    std::unique_ptr<HistorySaver> m_historySaver;  // outlives the build queue that writes its files
    std::unique_ptr<PeakCacheControl> m_peakCaches;
    std::unique_ptr<PlaybackTransport> m_transport;
    std::unique_ptr<CameraControl> m_camera;
    SettingConnection m_cameraQuality;
    SettingConnection m_cameraStabilization;
    SettingConnection m_recorderMode;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<EnginePlotFeed> m_plotFeed;
    std::unique_ptr<HistoryTransport> m_plotTransport;
    std::unique_ptr<QuilAudio::QuilUtility> m_theory;
    /// Raised by the MIDI thread for each incoming event; taken by the background sentinel.
    std::atomic<bool> m_midiActivity{false};
    std::unique_ptr<VoiceParts> m_voices;
    std::unique_ptr<SoundsApplier> m_sounds;
    std::unique_ptr<TemperamentStore> m_temperaments;
    std::unique_ptr<MidiParts> m_midi;
    std::unique_ptr<RemoteCommands> m_remote;
    std::unique_ptr<ExerciseAssistant> m_assistant;
    std::unique_ptr<LinkParts> m_links;
    std::unique_ptr<OverlayDocument> m_overlayDocument;
    mutable std::unique_ptr<QuilAudio::ScaleManager> m_scales;
};

}  // namespace ov
