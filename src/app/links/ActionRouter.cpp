/*
 * Turns an everyday action, given as an enum value or by name, into calls on ActionTargets and
 * signals that ask for page changes. One table ties each action to its name and title, and the
 * lookups in both directions read it. A request by name is resolved there first and then takes the
 * same path as one by value. Page changes pass through goToPage(), which closes the old page's
 * time span, stores the new page and then announces it.
 */
#include "app/links/ActionRouter.h"

#include "model/OVConfig.h"

#include <QCoreApplication>

#include <array>

namespace ov {

namespace {

struct ActionInfo {
    AppAction action;
    const char* name;
    const char* title;
};

// The titles are only marked for translation here; actionTitle() translates them when asked, so
// the table can stay constexpr. A new action needs a row and a larger array size: a row too many
// does not compile, while a size too large leaves rows with null names that actionFromName() would
// compare against.
constexpr std::array<ActionInfo, 14> kActions = {{
    {AppAction::StartPlayback, "startPlayback", QT_TRANSLATE_NOOP("ActionRouter", "Start File Playback")},
    {AppAction::StopPlayback, "stopPlayback", QT_TRANSLATE_NOOP("ActionRouter", "Stop File Playback")},
    {AppAction::StartRecording, "startRecording", QT_TRANSLATE_NOOP("ActionRouter", "Start Audio Recording")},
    {AppAction::StopRecording, "stopRecording", QT_TRANSLATE_NOOP("ActionRouter", "Stop Audio Recording")},
    {AppAction::StartMet, "startMet", QT_TRANSLATE_NOOP("ActionRouter", "Start Metronome")},
    {AppAction::StopMet, "stopMet", QT_TRANSLATE_NOOP("ActionRouter", "Stop Metronome")},
    {AppAction::StartExercise, "startExercise", QT_TRANSLATE_NOOP("ActionRouter", "Start Exercise")},
    {AppAction::StopExercise, "stopExercise", QT_TRANSLATE_NOOP("ActionRouter", "Stop Exercise")},
    {AppAction::ShowTuner, "showTuner", QT_TRANSLATE_NOOP("ActionRouter", "Show Tuner")},
    {AppAction::ShowSoundWheel, "showSoundWheel", QT_TRANSLATE_NOOP("ActionRouter", "Show Sound Wheel")},
    {AppAction::ShowSoundKeyboard, "showSoundKeyboard", QT_TRANSLATE_NOOP("ActionRouter", "Show Sound Keyboard")},
    {AppAction::ShowSoundString, "showSoundString", QT_TRANSLATE_NOOP("ActionRouter", "Show Sound Strings")},
    {AppAction::ShowMet, "showMet", QT_TRANSLATE_NOOP("ActionRouter", "Show Metronome")},
    {AppAction::ShowAnalysis, "showAnalysis", QT_TRANSLATE_NOOP("ActionRouter", "Show Analysis")},
}};

// An action without a row gets the first one, so callers have a valid reference and need no null
// check.
const ActionInfo& info(AppAction action) {
    for (const ActionInfo& i : kActions)
        if (i.action == action) return i;
    return kActions.front();
}

}  // namespace

QString actionName(AppAction action) { return QString::fromLatin1(info(action).name); }

// The context string has to equal the one in the table's QT_TRANSLATE_NOOP marks, or the lookup
// finds no translation and returns the English title.
QString actionTitle(AppAction action) { return QCoreApplication::translate("ActionRouter", info(action).title); }

std::optional<AppAction> actionFromName(const QString& name) {
    for (const ActionInfo& i : kActions)
        if (name.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0) return i.action;
    return std::nullopt;
}

// Kept apart from kActions, so the order shown can change without touching the lookups; a new
// action has to be added here too. The vector is built on the first call and the reference stays
// valid afterwards.
const std::vector<AppAction>& actionsInListOrder() {
    static const std::vector<AppAction> order = {
        AppAction::StartRecording, AppAction::StopRecording,  AppAction::StartPlayback,     AppAction::StopPlayback,
        AppAction::StartMet,       AppAction::StopMet,        AppAction::StartExercise,     AppAction::StopExercise,
        AppAction::ShowTuner,      AppAction::ShowSoundWheel, AppAction::ShowSoundKeyboard, AppAction::ShowSoundString,
        AppAction::ShowAnalysis,   AppAction::ShowMet,
    };
    return order;
}

ActionRouter::ActionRouter(OVConfig& config, ActionTargets& targets, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_config(config), m_targets(targets), m_scheduler(scheduler) {}

bool ActionRouter::perform(const QString& name) {
    const auto action = actionFromName(name);
    if (!action) return false;
    perform(*action);
    return true;
}

// The order matters: the time span is closed while last_used_page still names the page being left.
// The signal goes out last, so its receivers find both the stored page and m_currentPage already
// changed.
void ActionRouter::goToPage(int page) {
    m_targets.updatePageSessionDurations();
    m_config.last_used_page.set(static_cast<MainPage>(page));
    m_currentPage = page;
    emit pageRequested(page);
}

// The handle is kept in a member because a local one would end with this function, before the
// delay has passed.
void ActionRouter::refreshPanelLater() {
    m_refresh = m_scheduler.callAfter(kPanelRefreshDelaySeconds, [this] { emit sidePanelRefreshRequested(); });
}

void ActionRouter::perform(AppAction action) {
    constexpr int kTuner = static_cast<int>(MainPage::Tuner);
    constexpr int kSounds = static_cast<int>(MainPage::Sounds);
    constexpr int kAnalysis = static_cast<int>(MainPage::Analysis);
    constexpr int kMetronome = static_cast<int>(MainPage::Metronome);
    // There is no default case, so a compiler with switch warnings on can point out a new
    // AppAction that has no branch here.
    switch (action) {
        case AppAction::StartPlayback:
            m_targets.setSidePanelAudio();
            // A loaded file goes before the last take: with both present, the loaded one plays and
            // the take is not looked up.
            if (!m_targets.loadedFile().empty()) {
                m_targets.startPlaying();
                refreshPanelLater();
            } else if (const auto last = m_targets.lastRecordedFile(); !last.empty()) {
                m_targets.startPlayingFile(last);
                refreshPanelLater();
            } else {
                // Nothing to play: offer the recordings in the side panel of the page shown, or of the analysis page.
                if (m_currentPage != kTuner && m_currentPage != kSounds && m_currentPage != kAnalysis)
                    goToPage(kAnalysis);
                // Read after the possible page change: from the metronome (3) goToPage() has made
                // it 2 and the list opens on analysis, while from sounds (1) it stays 1.
                emit recordingFilesRequested(m_currentPage);
            }
            break;
        case AppAction::StopPlayback:
            m_targets.stopPlaying();
            break;
        case AppAction::StartRecording:
            m_targets.setSidePanelAudio();
            m_targets.startRecordingMic();
            refreshPanelLater();
            break;
        case AppAction::StopRecording:
            m_targets.stopRecording();
            refreshPanelLater();
            break;
        case AppAction::StartMet:
            m_targets.setMetronomeEnabled(true);
            break;
        case AppAction::StopMet:
            m_targets.setMetronomeEnabled(false);
            break;
        case AppAction::StartExercise:
            m_targets.startExercise();
            break;
        case AppAction::StopExercise:
            m_targets.stopExercise();
            break;
        case AppAction::ShowTuner:
            goToPage(kTuner);
            break;
        case AppAction::ShowSoundWheel:
            // The player is chosen before the page is asked for, so with direct connections the
            // sounds page has the right one when it appears.
            emit tonePlayTypeRequested(static_cast<int>(TonePlayType::ToneWheel));
            goToPage(kSounds);
            break;
        case AppAction::ShowSoundKeyboard:
            emit tonePlayTypeRequested(static_cast<int>(TonePlayType::Keyboard));
            goToPage(kSounds);
            break;
        case AppAction::ShowSoundString:
            // Here the page comes first, and the string view is then requested on the tuner page
            // already asked for.
            goToPage(kTuner);
            emit stringTunerRequested();
            break;
        case AppAction::ShowMet:
            goToPage(kMetronome);
            break;
        case AppAction::ShowAnalysis:
            goToPage(kAnalysis);
            break;
    }
}

}  // namespace ov
