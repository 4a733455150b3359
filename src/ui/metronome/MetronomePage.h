#pragma once

#include "base/Scheduler.h"
#include "model/Setting.h"
#include "ui/kit/Animation.h"
#include "ui/kit/ViewController.h"
#include "ui/metronome/BeatFollower.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/MetronomeControls.h"
#include "ui/metronome/displays/BeatDisplay.h"

#include <QPointer>

#include <cstdint>
#include <functional>

namespace QuilAudio {
class Metronome;
struct MetronomeDisplayState;
}  // namespace QuilAudio

namespace ov {
class OVConfig;
template <class T>
class Setting;
class MetronomeController;
class MeterSubdivInfo;
class Clock;
struct MetroMeterMapInfo;
}  // namespace ov

namespace ov::ui {

class QuilButton;
class PresetStrip;
class Button;
class FitLabel;
class NumberField;
class PinchBar;
class BeatToggleGrid;
class SegmentedControl;
class TempoWheelView;
class TempoSliderView;
class RhythmMenu;
class MeterSelectorViewController;
class Presentation;
class TapRing;
class SidePanels;
class MixerPanel;
class TempoControls;
class RhythmChoosers;
class BeatGrids;

/// The metronome page, in its normal or basic variant, as the metronome tab or as the slide-down panel of the
/// other pages: start and stop, the tempo field with its steps, wheel, slider and tap tempo, the volume, the meter
/// and subdivision menus and the meter selector, the beat grids that edit the beat and accent masks and light the
/// beat as it is heard, the count-in, accent and flash switches and the practice timer. Everything it changes
/// goes to the metronome's controller, its settings or its group document; it shows the engine's metronome and the
/// configuration. Main thread only.
class MetronomePage : public ViewController {
    Q_OBJECT
public:
    enum class Variant { Normal, Basic };
    enum class Role { Tab, Panel };
    /// Makes the sound mixer that the tab pulls in from the right (none: the tab has no mixer).
    using MixerFactory = std::function<MixerPanel*(QWidget* parent)>;
    /// Makes the recorder side bar's controls (none: the bar holds only its title).
    using RecorderFactory = std::function<QWidget*(QWidget* parent)>;

    MetronomePage(const MetronomePageContext& context, Variant variant, Role role, QWidget* parent = nullptr,
                  MixerFactory mixer = {}, RecorderFactory recorder = {});
    ~MetronomePage() override;

    bool isBasic() const { return m_basic; }
    bool isTopLevel() const { return m_topLevel; }
    /// A control is held; the embedding page lets its own gestures wait.
    bool isControlActive() const;
    /// False while the beat display shows the tuner bar and needs the detector.
    bool canStopTuner() const;

    /// Starts following the engine (the panel's host calls these when it slides in and out).
    void activate(bool fromShow);
    void deactivate(bool fromHide);
    /// The slide-down panel has come in: the volume bar takes its frames from the final layout.
    void didShow();

    /// Brings every control in line with the engine and the configuration.
    void updateState();
    /// One beat-display tick at host time `now` (the display link's and the timer's work).
    void updateBeatDisplay(double now);

    /// Puts the animated beat display into its slot, wired to the application; its own grids then stand in for
    /// the page's.
    void installBeatDisplay();
    BeatDisplay* beatDisplay() const { return m_display; }
    QWidget* beatDisplaySlot() const { return m_ui.displaySlot; }

    /// The heard beat as shown on the main grid (−1: none), for tests and the display.
    int shownBeat() const { return m_shownBeat; }
    bool beatTimerIsDisplayLink() const { return static_cast<bool>(m_beatLink); }
    double beatTimerInterval() const { return m_beatInterval; }

    // Controls, for tests and the screenshot tool.
    QuilButton* startButton() const { return m_ui.start; }
    QuilButton* plusButton() const { return m_ui.plus; }
    QuilButton* minusButton() const { return m_ui.minus; }
    QuilButton* tapButton() const { return m_ui.tap; }
    NumberField* tempoField() const { return m_ui.tempoField; }
    QuilButton* meterButton() const { return m_ui.meterButton; }
    QuilButton* subdivButton() const { return m_ui.subdivButton; }
    QuilButton* meterSelectButton() const { return m_ui.meterSelect; }
    QuilButton* countInButton() const { return m_ui.countIn; }
    QuilButton* accentButton() const { return m_ui.accent; }
    QuilButton* flashButton() const { return m_ui.flash; }
    QuilButton* modeButton() const { return m_ui.mode; }
    QuilButton* timerButton() const { return m_ui.timer; }
    QuilButton* soundButton() const { return m_ui.sound; }
    QuilButton* optionsButton() const { return m_ui.options; }
    QuilButton* assistantButton() const { return m_ui.assistant; }
    QuilButton* polyButton() const { return m_ui.poly; }
    QuilButton* eighthButton() const { return m_ui.eighth; }
    QuilButton* gridToggleButton() const { return m_ui.gridToggle; }
    QuilButton* overlayButton() const { return m_ui.overlay; }
    PresetStrip* presetStrip() const { return m_ui.presetStrip; }
    QList<QuilButton*> subdivisionButtons() const { return m_ui.subdivButtons; }
    BeatToggleGrid* beatGrid() const { return m_ui.grid; }
    BeatToggleGrid* polyGrid() const { return m_ui.polyGrid; }
    PinchBar* volumeBar() const { return m_ui.volume; }
    SidePanels* sidePanels() const { return m_panels; }
    TempoWheelView* tempoWheel() const { return m_ui.wheel; }
    TempoSliderView* tempoSlider() const { return m_ui.slider; }
    SegmentedControl* tempoChoice() const { return m_ui.tempoChoice; }
    FitLabel* barLabel() const { return m_ui.barLabel; }
    FitLabel* elapsedLabel() const { return m_ui.elapsedLabel; }
    FitLabel* tapStatusLabel() const { return m_ui.tapStatus; }
    FitLabel* tapDeviationLabel() const { return m_ui.tapDeviation; }
    RhythmMenu* openMenu() const;
    MeterSelectorViewController* meterSelector() const;
    /// The tap tempo's "measure only" switch (not stored; off at every start).
    void setTapTempoLocked(bool on);

    /// Opens the meter or subdivision menu, the meter selector, the flash menu, the practice timer.
    void showMeterMenu();
    void showSubdivMenu();
    void showMeterSelector();
    void showVisualBeatMenu();
    void showPracticeTimer();
    void showMasterTempoAdjust();
    void showTapTempoOptions();

    /// The preset meter buttons: a tap plays preset `index`'s meter (and, when asked to, its tempo); a long press
    /// stores the current meter and tempo in it. Indexes outside the group and presets without a meter map are
    /// left alone; false then.
    bool applyPresetMeter(int index);
    bool storeMeterInPreset(int index);

    /// Buttons that open screens of their own, enabled once their screen is given.
    std::function<void()> onShowSoundChooser, onShowOptions, onShowAssistant, onShowPolyrhythm, onShowCountInOptions;
    /// The preset strip's editor of the playing preset (offered while a sequence plays).
    std::function<void()> onEditActivePreset;
    /// Enables the buttons whose screens have been given (call after setting the functions above).
    void updateScreenButtons();

signals:
    /// The user switched between the basic and the normal page.
    void variantSwitched();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void wireControls();
    void buildPanels(MixerFactory mixerFactory, RecorderFactory recorderFactory);
    void layoutControls();

    // Beat timer.
    void beginBeatTimer();
    void stopBeatTimer();
    void metronomeStateChanged();
    void tick();
    /// The first-use tips: one of them a while after the page appears, each only until it has been shown once.
    void scheduleFirstUseTip();
    void showFirstUseTip(QWidget* anchor, const QString& text, double seconds, Setting<bool>& shown);
    /// Feeds the main tuner's reading to the beat display's tuner bar.
    void updateAnimatedTuner();

    // Switches.
    void startStopPressed();
    void volumeChanged(float db);
    void countInPressed();
    void accentPressed();
    void modePressed();

    bool sequencePlaying() const;
    void showEditWarning(QWidget* anchor);

    // The steps of `updateState` and of a beat-display tick.
    void updateGrids();
    /// The grids are shown unless the user hid them (the basic page always shows its own).
    bool gridsShown() const;
    /// Brings the grids in line with that choice, fading over `seconds`.
    void showGrids(double seconds);
    void updateTempoField();
    void updateStartButton(bool running);
    void updateTimeLabels(const QuilAudio::MetronomeDisplayState& d, bool running);
    void updateSwitches();
    void updatePresetLabel(const QuilAudio::MetronomeDisplayState& d);
    /// While it plays: the preset sequence's entry and the tempo the engine sets.
    void followEngine(const QuilAudio::MetronomeDisplayState& d);
    void updateRunLabels(const QuilAudio::MetronomeDisplayState& d, bool beatChanged);
    bool runHasEnded(const QuilAudio::MetronomeDisplayState& d) const;
    void showPendingChanges(const QuilAudio::MetronomeDisplayState& d, bool running);

    // Labels.
    /// Whether the engine sets the tempo as it plays: a followed MIDI clock, or the automation's tempo change.
    bool tempoFollowsEngine() const;
    /// The tempo the field shows: the one asked for, or while the engine sets it, the one it plays.
    double shownTempo(const QuilAudio::MetronomeDisplayState& d) const;
    void updatePracticeTime();
    QString barText(const QuilAudio::MetronomeDisplayState& d) const;
    void followSequence(const QuilAudio::MetronomeDisplayState& d);
    void updatePulses(bool tempo, bool meter, bool subdiv);

    MetronomePageContext m_context;
    OVConfig& m_config;
    SettingConnection m_overlayShown;  ///< the overlay button follows whether the overlay shows
    MetronomeController& m_controller;
    const QuilAudio::Metronome& m_metronome;
    const MeterSubdivInfo& m_info;
    const Clock& m_clock;
    const bool m_basic, m_topLevel;

    bool m_visible = false, m_controlPressed = false, m_timedEventActive = false;
    bool m_shortLayout = false;
    BeatFollower m_follower;
    int m_shownBeat = -1;
    DisplayLink::Subscription m_beatLink;
    TimerHandle m_pulseTimer;
    double m_pulseStart = 0;
    TimerHandle m_tempoTimer;  // runs while an outside clock is followed
    TimerHandle m_beatTimer, m_tipTimer;
    double m_beatInterval = 0;
    double m_lastLabelsTime = 0;
    int m_lastBar = -1;
    double m_followedTempoShown = 0.0;
    bool m_flashingTempo = false, m_flashingMeter = false, m_flashingSubdiv = false;

    MetronomeControls m_ui;
    TempoControls* m_tempo = nullptr;
    RhythmChoosers* m_rhythm = nullptr;
    BeatGrids* m_grids = nullptr;
    QPointer<BeatDisplay> m_display;
    SidePanels* m_panels = nullptr;
    SettingConnection m_recorderModeWatch;
    MixerPanel* m_mixer = nullptr;
};

}  // namespace ov::ui
