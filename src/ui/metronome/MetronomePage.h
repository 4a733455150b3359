#pragma once

#include "base/Scheduler.h"
#include "ui/kit/Animation.h"
#include "ui/kit/ViewController.h"
#include "ui/metronome/BeatDisplay.h"
#include "ui/metronome/BeatFollower.h"
#include "ui/metronome/MeterSelectorViewController.h"
#include "ui/metronome/RhythmMenu.h"
#include "ui/metronome/TapTempo.h"

#include <QPointer>

#include <cstdint>
#include <functional>

namespace QuilAudio {
class Metronome;
struct MetronomeDisplayState;
}  // namespace QuilAudio

namespace ov {
class OVConfig;
class TunerAppDelegate;
class MetronomeController;
class MeterSubdivInfo;
class Clock;
struct MetroMeterMapInfo;
}  // namespace ov

namespace ov::ui {

struct PageContext;
class QuilButton;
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

/// The metronome page, in its normal or basic variant, as the metronome tab or as the slide-down panel of the
/// other pages: start and stop, the tempo field with its steps, wheel, slider and tap tempo, the volume, the meter
/// and subdivision menus and the meter selector, the beat grids that edit the beat and accent masks and light the
/// beat as it is heard, the count-in, accent and flash switches and the practice timer. Everything it changes
/// goes to the application; it shows the engine's metronome and the configuration. Main thread only.
class MetronomePage : public ViewController {
    Q_OBJECT
public:
    enum class Variant { Normal, Basic };
    enum class Role { Tab, Panel };
    /// Makes the sound mixer that the tab pulls in from the right (none: the tab has no mixer).
    using MixerFactory = std::function<MixerPanel*(QWidget* parent)>;

    MetronomePage(const PageContext& context, Variant variant, Role role, QWidget* parent = nullptr,
                  MixerFactory mixer = {});
    ~MetronomePage() override;

    bool isBasic() const { return m_basic; }
    bool isTopLevel() const { return m_topLevel; }
    /// A control is held; the embedding page lets its own gestures wait.
    bool isControlActive() const { return m_controlPressed; }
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
    QWidget* beatDisplaySlot() const { return m_displaySlot; }

    /// The heard beat as shown on the main grid (−1: none), for tests and the display.
    int shownBeat() const { return m_shownBeat; }
    bool beatTimerIsDisplayLink() const { return static_cast<bool>(m_beatLink); }
    double beatTimerInterval() const { return m_beatInterval; }

    // Controls, for tests and the screenshot tool.
    QuilButton* startButton() const { return m_start; }
    QuilButton* plusButton() const { return m_plus; }
    QuilButton* minusButton() const { return m_minus; }
    QuilButton* tapButton() const { return m_tap; }
    NumberField* tempoField() const { return m_tempoField; }
    QuilButton* meterButton() const { return m_meterButton; }
    QuilButton* subdivButton() const { return m_subdivButton; }
    QuilButton* meterSelectButton() const { return m_meterSelect; }
    QuilButton* countInButton() const { return m_countIn; }
    QuilButton* accentButton() const { return m_accent; }
    QuilButton* flashButton() const { return m_flash; }
    QuilButton* modeButton() const { return m_mode; }
    QuilButton* timerButton() const { return m_timer; }
    QuilButton* soundButton() const { return m_sound; }
    QuilButton* optionsButton() const { return m_options; }
    QuilButton* assistantButton() const { return m_assistant; }
    QuilButton* polyButton() const { return m_poly; }
    QList<QuilButton*> subdivisionButtons() const { return m_subdivButtons; }
    BeatToggleGrid* beatGrid() const { return m_grid; }
    BeatToggleGrid* polyGrid() const { return m_polyGrid; }
    PinchBar* volumeBar() const { return m_volume; }
    SidePanels* sidePanels() const { return m_panels; }
    TempoWheelView* tempoWheel() const { return m_wheel; }
    TempoSliderView* tempoSlider() const { return m_slider; }
    SegmentedControl* tempoChoice() const { return m_tempoChoice; }
    FitLabel* barLabel() const { return m_barLabel; }
    FitLabel* elapsedLabel() const { return m_elapsedLabel; }
    FitLabel* tapStatusLabel() const { return m_tapStatus; }
    FitLabel* tapDeviationLabel() const { return m_tapDeviation; }
    RhythmMenu* openMenu() const { return m_menu; }
    MeterSelectorViewController* meterSelector() const { return m_selector; }
    /// The tap tempo's "measure only" switch (not stored; off at every start).
    void setTapTempoLocked(bool on) { m_tapLocked = on; }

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
    void buildControls();
    void buildPanels();
    void layoutControls();
    void layoutTall(QRect area);
    void layoutShort(QRect area);
    void layoutLow(QRect area);
    void layoutStacked(QRect area);

    // Beat timer.
    void beginBeatTimer();
    void stopBeatTimer();
    void metronomeStateChanged();
    void tick();
    /// The first-use tips: one of them a while after the page appears, each only until it has been shown once.
    void scheduleFirstUseTip();
    void showFirstUseTip(QWidget* anchor, const QString& text, double seconds, bool& shown);
    /// Feeds the main tuner's reading to the beat display's tuner bar.
    void updateAnimatedTuner();

    // Start, stop and tempo.
    void startStopPressed();
    void setTempo(double bpm);
    void stepTempo(double step);
    void repeatTempo();
    void stepPressed(QuilButton* button);
    void stepReleased(QuilButton* button);
    void stepLongPressBegan(QuilButton* button, QPointF at);
    void stepLongPressMoved(QPointF at);
    void stepLongPressEnded();
    void showTempoPopup(QPointF at);
    void hideTempoPopup(bool keepChoice);
    void showTempoChoice(bool show);
    void tempoChoiceChanged(int mode);
    void tempoCommitted(double typed);
    bool linkedSequenceMode() const;
    bool presetOwnsTempo() const;
    double basePercent() const;
    void setMasterPercent(double percent);
    void tapPressed();
    void hideTapReadout();
    void volumeChanged(float db);

    // Meter, subdivision and grids.
    void updateBeatButtons(bool poly);
    void padPressed(bool poly, int item);
    void chooseMeterRow(int row);
    void chooseSubdivRow(int row);
    void applySelectorMeter(int code, int top, int bottom);
    void chooseBasicSubdivision(int index);
    void updateSubdivButtons();
    bool sequencePlaying() const;
    void showEditWarning(QWidget* anchor);
    QString meterTitle() const;
    std::vector<int> subdivCodes() const;

    // Labels.
    void updateTempoText(double tempo);
    /// The tempo's font at the layout's size, smaller when the text would not fit the field.
    void fitTempoFont();
    /// Whether the engine sets the tempo as it plays: a followed MIDI clock, or the automation's tempo change.
    bool tempoFollowsEngine() const;
    /// The tempo the field shows: the one asked for, or while the engine sets it, the one it plays.
    double shownTempo(const QuilAudio::MetronomeDisplayState& d) const;
    void updatePracticeTime();
    QString barText(const QuilAudio::MetronomeDisplayState& d) const;
    void followSequence(const QuilAudio::MetronomeDisplayState& d);
    void updatePulses(bool tempo, bool meter, bool subdiv);
    void countInPressed();
    void accentPressed();
    void modePressed();

    TunerAppDelegate& m_app;
    OVConfig& m_config;
    MetronomeController& m_controller;
    QuilAudio::Metronome& m_metronome;
    const MeterSubdivInfo& m_info;
    const Clock& m_clock;
    const bool m_basic, m_topLevel;

    bool m_visible = false, m_controlPressed = false, m_metWasRunning = false, m_timedEventActive = false;
    bool m_tapLocked = false, m_shortLayout = false;
    BeatFollower m_follower;
    int m_shownBeat = -1;
    DisplayLink::Subscription m_beatLink;
    TimerHandle m_pulseTimer;
    double m_pulseStart = 0;
    TimerHandle m_tempoTimer;  // runs while an outside clock is followed
    TimerHandle m_beatTimer, m_firstRepeat, m_fastRepeat, m_choiceHide, m_labelsTimer, m_tipTimer;
    double m_beatInterval = 0;
    double m_step = 0, m_stepInterval = 0.4;
    bool m_waitingForFirstRepeat = false, m_stepCancelled = false, m_longPressing = false;
    QPointer<QuilButton> m_heldButton;
    QPointF m_pressPos;
    TapTempo m_tapTempo;
    double m_lastTapTime = -1e9;
    double m_lastLabelsTime = 0;
    int m_lastBar = -1;
    double m_followedTempoShown = 0.0;
    double m_tempoFontSize = 96;
    int m_followedItem = -1, m_followedMeterIndex = -1;
    int m_subdivRow = 0, m_meterRow = 0;
    bool m_flashingTempo = false, m_flashingMeter = false, m_flashingSubdiv = false;

    // Widgets.
    QuilButton *m_mode = nullptr, *m_timer = nullptr;
    FitLabel *m_barLabel = nullptr, *m_elapsedLabel = nullptr, *m_practiceLabel = nullptr, *m_presetLabel = nullptr;
    QWidget* m_displaySlot = nullptr;
    QPointer<BeatDisplay> m_display;
    BeatToggleGrid *m_grid = nullptr, *m_polyGrid = nullptr;
    QuilButton *m_meterButton = nullptr, *m_subdivButton = nullptr, *m_meterSelect = nullptr, *m_poly = nullptr;
    QuilButton *m_minus = nullptr, *m_plus = nullptr, *m_tap = nullptr, *m_start = nullptr;
    NumberField* m_tempoField = nullptr;
    QuilButton* m_masterTempo = nullptr;
    FitLabel* m_bpmLabel = nullptr;
    FitLabel *m_tapStatus = nullptr, *m_tapDeviation = nullptr, *m_tapPercent = nullptr;
    TapRing* m_tapRing = nullptr;
    PinchBar* m_volume = nullptr;
    QuilButton *m_countIn = nullptr, *m_accent = nullptr, *m_flash = nullptr, *m_sound = nullptr,
               *m_assistant = nullptr, *m_options = nullptr, *m_eighth = nullptr;
    QList<QuilButton*> m_subdivButtons;
    QList<QuilButton*> m_rowButtons;
    QWidget* m_presetStrip = nullptr;
    SegmentedControl* m_tempoChoice = nullptr;
    TempoWheelView* m_wheel = nullptr;
    TempoSliderView* m_slider = nullptr;
    QPointer<RhythmMenu> m_menu;
    QPointer<MeterSelectorViewController> m_selector;
    QRect m_volumeFrame;
    SidePanels* m_panels = nullptr;
    MixerFactory m_mixerFactory;
    MixerPanel* m_mixer = nullptr;
};

}  // namespace ov::ui
