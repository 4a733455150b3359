#pragma once

#include "app/metronome/VisualMetronome.h"
#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "ui/common/Screens.h"

#include <functional>
#include "ui/kit/ViewController.h"

#include <array>

namespace ov::ui {

class Button;
class PageContainer;
class Presentation;
class ShellHost;

/// The five main pages under a tab bar: tuner, sounds, analysis, metronome, settings. A tap on the selected tuner,
/// sounds or metronome tab opens that page's menu; the page in use is stored in the configuration; a flash over the
/// tab bar follows the metronome's beats. Main thread only.
class MainTabBarController : public ViewController, public Screens {
    Q_OBJECT
public:
    enum Tab { TunerTab = 0, SoundsTab = 1, AnalysisTab = 2, MetronomeTab = 3, SettingsTab = 4, TabCount = 5 };
    static constexpr double kMenuAutoCloseSeconds = 3.0;
    static constexpr double kFirstSoundsMenuDelay = 0.5;
    static constexpr double kVisualTickSeconds = 0.02;

    explicit MainTabBarController(ShellHost& host, QWidget* parent = nullptr);
    ~MainTabBarController() override;

    PageContainer* container(int tab) const { return m_containers[std::size_t(tab)]; }
    Button* tabButton(int tab) const { return m_buttons[std::size_t(tab)]; }
    int currentIndex() const { return m_current; }
    /// The page shown has a screen pushed over its own (an option screen of the settings, the camera screen).
    bool screenOverCurrentPage() const;
    /// Selects a tab without the selection rule (launch: the stored page).
    void selectStoredPage();
    /// The tuner and sounds tabs show the tuner's face and the sounds page's player of the configuration.
    void updatePageIcons();
    /// A tap on a tab: runs the selection rule, then switches if it allows.
    void tapTab(int tab);
    void setTabEnabled(int tab, bool enabled);
    bool isTabEnabled(int tab) const;
    /// The menu shown above the tab bar, or null.
    Presentation* menu() const;

    /// The metronome started or stopped, or the window came back: starts or stops the visual metronome (never
    /// while the window is in the background).
    void metronomeStateChanged();
    /// The window was minimised or hidden (true), or shown again: the visual metronome stops or is re-evaluated,
    /// and backgroundChanged tells the rest.
    void setInBackground(bool background);
    bool inBackground() const { return m_inBackground; }
    void stopTimer();
    bool visualMetronomeRunning() const;
    QWidget* beatFlashView() const { return m_flash; }
    QWidget* barFlashView() const { return m_barFlash; }
    QRect tabBarRect() const;

    // Screens
    void showPage(MainPage page) override;
    void dismissTop() override;
    ViewController* makeTunerOptionScreen(TunerOptionScreen screen) override;
    void showActivityStats(QWidget* anchor, std::int64_t eventId) override;
    void showStreakGreeting(bool atLaunch) override;
    void saveStreakShareCard(const std::filesystem::path& file, std::function<void(bool, QString)> done) override;
    void copyStreakShareCard() override;
    /// The practice diary's screens (set when the pages are installed).
    void setDiaryScreens(Screens* diary) { m_diary = diary; }
    /// Where makeTunerOptionScreen gets its screens (set when the pages are installed).
    void setTunerOptionScreens(std::function<ViewController*(TunerOptionScreen)> make) {
        m_tunerOptionScreens = std::move(make);
    }
    ViewController* makeRecordingsBrowser() override { return m_recordingsBrowser ? m_recordingsBrowser() : nullptr; }
    void setRecordingsBrowser(std::function<ViewController*()> make) { m_recordingsBrowser = std::move(make); }
    using ExerciseScoreMaker = std::function<ViewController*(const DroneSequencePreset&, const ExerciseScoreRequest&)>;
    ViewController* makeExerciseScore(const DroneSequencePreset& exercise,
                                      const ExerciseScoreRequest& request) override {
        return m_exerciseScores ? m_exerciseScores(exercise, request) : nullptr;
    }
    void setExerciseScores(ExerciseScoreMaker make) { m_exerciseScores = std::move(make); }
    ViewController* makeSetListEditor(int group) override {
        return m_setListEditors ? m_setListEditors(group) : nullptr;
    }
    ViewController* makePresetEditor(int group, int preset) override {
        return m_presetEditors ? m_presetEditors(group, preset) : nullptr;
    }
    /// Where makeSetListEditor and makePresetEditor get their screens (set when the pages are installed).
    void setSetListEditors(std::function<ViewController*(int)> setList,
                           std::function<ViewController*(int, int)> preset) {
        m_setListEditors = std::move(setList);
        m_presetEditors = std::move(preset);
    }

    ViewController* makeExerciseAssistant() override { return m_exerciseAssistant ? m_exerciseAssistant() : nullptr; }
    void setExerciseAssistant(std::function<ViewController*()> make) { m_exerciseAssistant = std::move(make); }
    ViewController* makeDroneSequenceEditor(ExerciseTarget target, NoteInput* played = nullptr) override {
        return m_droneSequenceEditors ? m_droneSequenceEditors(target, played) : nullptr;
    }
    /// Where makeDroneSequenceEditor gets its screens (set when the pages are installed).
    void setDroneSequenceEditors(std::function<ViewController*(ExerciseTarget, NoteInput*)> make) {
        m_droneSequenceEditors = std::move(make);
    }
    ViewController* makeExerciseStartKeyOptions(ExerciseTarget target) override {
        return m_startKeyOptions ? m_startKeyOptions(target) : nullptr;
    }
    /// Where makeExerciseStartKeyOptions gets its screens (set when the pages are installed).
    void setExerciseStartKeyOptions(std::function<ViewController*(ExerciseTarget)> make) {
        m_startKeyOptions = std::move(make);
    }
    ViewController* makeExerciseGroups(ExerciseTarget target = {}) override {
        return m_exerciseGroups ? m_exerciseGroups(-1, target) : nullptr;
    }
    ViewController* makeExerciseGroup(int group, ExerciseTarget target = {}) override {
        return m_exerciseGroups && group >= 0 ? m_exerciseGroups(group, target) : nullptr;
    }
    /// Where makeExerciseGroups (group −1) and makeExerciseGroup get their screens (set when the pages are
    /// installed).
    void setExerciseGroups(std::function<ViewController*(int, ExerciseTarget)> make) {
        m_exerciseGroups = std::move(make);
    }

signals:
    void currentChanged(int tab);
    /// A flash view lit (for the screen reader and tests).
    void flashed(ov::VisualFlash::View view);
    /// The window went into the background (minimised or hidden) or came back.
    void backgroundChanged(bool background);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool shouldSelect(int tab);
    void setCurrent(int tab);
    void recordPage(int tab);
    void feedOn();
    void metronomeFeedRule();
    void menuOrClose(int tab);
    void openMenu(int tab);
    void menuChose(int tab, int row);
    void beginTimer();
    void hideBg();
    void updateVisualMetro();
    void place();

    ShellHost& m_host;
    std::function<ViewController*(TunerOptionScreen)> m_tunerOptionScreens;
    std::function<ViewController*()> m_recordingsBrowser;
    ExerciseScoreMaker m_exerciseScores;
    std::function<ViewController*(int)> m_setListEditors;
    std::function<ViewController*(int, int)> m_presetEditors;
    std::function<ViewController*(ExerciseTarget, NoteInput*)> m_droneSequenceEditors;
    std::function<ViewController*(ExerciseTarget)> m_startKeyOptions;
    std::function<ViewController*(int, ExerciseTarget)> m_exerciseGroups;
    std::function<ViewController*()> m_exerciseAssistant;
    Screens* m_diary = nullptr;
    std::array<PageContainer*, TabCount> m_containers{};
    std::array<Button*, TabCount> m_buttons{};
    int m_current = -1;
    bool m_firstShow = true;
    bool m_inBackground = false;
    QPointer<Presentation> m_menu;
    std::int32_t m_dismissKey = 0;
    TimerHandle m_menuTimer, m_firstMenuTimer, m_screenUpdateTimer, m_hideTimer;
    QWidget* m_flash = nullptr;
    QWidget* m_barFlash = nullptr;
    VisualMetronome m_beat;
};

}  // namespace ov::ui
