#pragma once

#include "base/Scheduler.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace ov {

class OVConfig;

/// The everyday actions that the desktop entry, `--action NAME` and a second launch can ask for.
enum class AppAction {
    StartPlayback,
    StopPlayback,
    StartRecording,
    StopRecording,
    StartMet,
    StopMet,
    StartExercise,
    StopExercise,
    ShowTuner,
    ShowSoundWheel,
    ShowSoundKeyboard,
    ShowSoundString,
    ShowMet,
    ShowAnalysis,
};

/// The action's name as given to `--action` ("startMet").
QString actionName(AppAction action);
/// The action's title for menus and the desktop entry ("Start Metronome"), localised.
QString actionTitle(AppAction action);
/// The action named (letters compared without case, so "showtuner" is ShowTuner); nothing for another name.
std::optional<AppAction> actionFromName(const QString& name);
/// All actions in the order the shortcut list shows them.
const std::vector<AppAction>& actionsInListOrder();

/// What the actions work on; the application's collaborators provide it. Main thread only.
class ActionTargets {
public:
    virtual ~ActionTargets() = default;
    /// The file loaded in the player, empty when none.
    virtual std::filesystem::path loadedFile() const = 0;
    /// The take recorded last in this run, empty when none.
    virtual std::filesystem::path lastRecordedFile() const = 0;
    virtual void startPlaying() = 0;
    virtual void startPlayingFile(const std::filesystem::path& file) = 0;
    virtual void stopPlaying() = 0;
    virtual void startRecordingMic() = 0;
    /// Stops the take without asking for a name.
    virtual void stopRecording() = 0;
    virtual void setMetronomeEnabled(bool enabled) = 0;
    /// The sounds page's exercise, built from the tone settings as they stand, starts with the metronome; a
    /// running one goes on.
    virtual void startExercise() = 0;
    /// A running exercise ends, and its clicks with it.
    virtual void stopExercise() = 0;
    /// Opens the recording side panel as the audio panel.
    virtual void setSidePanelAudio() = 0;
    /// Closes the time span of the page being left (still the stored `last_used_page`).
    virtual void updatePageSessionDurations() = 0;
};

/// Performs the everyday actions. It never reaches a page: page changes and views are asked for by signals.
/// Main thread only.
class ActionRouter : public QObject {
    Q_OBJECT
public:
    /// How long after a take or playback starts the side panel is refreshed.
    static constexpr double kPanelRefreshDelaySeconds = 0.7;

    ActionRouter(OVConfig& config, ActionTargets& targets, Scheduler& scheduler, QObject* parent = nullptr);

    void perform(AppAction action);
    /// Performs the named action; false, doing nothing, for an unknown name.
    bool perform(const QString& name);

    /// The tab shown now (0 tuner, 1 sounds, 2 analysis, 3 metronome); the tab bar keeps it up to date.
    void setCurrentPage(int page) { m_currentPage = page; }

signals:
    /// Show tab `page`; `last_used_page` is already stored.
    void pageRequested(int page);
    /// The sounds page shows this player (a TonePlayType code).
    void tonePlayTypeRequested(int type);
    void stringTunerRequested();
    /// Open the file list of the recording side panel on tab `page`.
    void recordingFilesRequested(int page);
    void sidePanelRefreshRequested();

private:
    void goToPage(int page);
    void refreshPanelLater();

    OVConfig& m_config;
    ActionTargets& m_targets;
    Scheduler& m_scheduler;
    TimerHandle m_refresh;
    int m_currentPage = 0;
};

}  // namespace ov
