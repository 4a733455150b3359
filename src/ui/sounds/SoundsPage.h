#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/Screens.h"
#include "ui/common/TunerDisplayFeed.h"
#include "ui/kit/ViewController.h"

#include <QPointer>

class QLabel;

#include "ui/common/PageContext.h"

namespace ov {
class AudioSessionPolicy;
class Clock;
class DroneController;
class InstrumentLoader;
class ListenMode;
class MetronomeController;
class MetronomeGroupDocument;
class OVConfig;
struct SessionState;
class PlaybackTransport;
class PracticeSession;
class Recorder;
class StatsManager;
class SystemVolume;
class TimedEvents;
class ToneVoices;
class WallClock;
}  // namespace ov
namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
class QuilUtility;
class ScaleManager;
struct ScaleInfo;
struct TunerState;
}  // namespace QuilAudio

namespace ov::ui {

class SequenceEditorDock;

class Button;
class ButtonRow;
class MixerPanel;
class SidePanels;
class KeyboardSurface;
class ListenStrip;
class NoteGridSurface;
class NoteInput;
class NoteReadout;
class NoteStatsFeed;
struct NoteReading;
class PitchStatsBar;
class PlaySurface;
class SegmentedControl;
class WheelSurface;
class Sustain;
class TuningGroupLine;

/// What the mixer as the pages show it works with; all of it outlives the mixer.
struct MixerServices {
    OVConfig& config;
    /// The run-time state an instrument choice reads (whether each surface keeps its own).
    const SessionState& sessionState;
    MetronomeController& metronome;
    InstrumentLoader& instruments;
    ToneVoices& voices;
    const Clock& clock;
    SystemVolume* systemVolume;  ///< null: the mixer shows none
};
/// The mixer as the pages show it, on the application's settings, metronome and instruments; without the
/// metronome's sound chooser, which the program adds.
MixerPanel* makeMixerPanel(const MixerServices& services, QWidget* parent = nullptr);

/// What the sounds page reads and asks of the application; all of it outlives the page. The engine, the detector
/// and the note names are read-outs; the page changes what plays through settings and the collaborators' calls.
struct SoundsPageServices {
    OVConfig& config;
    SessionState& sessionState;  ///< the run-time state the pages share (the recorder's mode, the listen guides)
    const QuilAudio::AudioMixEngine& engine;  ///< the metronome's tempo, the exercise's drones
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    ToneVoices& voices;
    ListenMode& listen;
    AudioSessionPolicy& audio;
    InstrumentLoader& instruments;
    MetronomeController& metronome;
    MetronomeGroupDocument& groups;
    DroneController& drones;
    Recorder& recorder;
    PlaybackTransport& transport;
    PracticeSession& session;
    TimedEvents& timedEvents;
    StatsManager& stats;  ///< the grid's note statistics
    const Clock& clock;
    const WallClock& wallClock;
    SystemVolume* systemVolume;  ///< for the page's own mixer, when the parts bring none
    /// The scale library (read on first use) and the scale the configuration names.
    std::function<const QuilAudio::ScaleManager&()> scales;
    std::function<const QuilAudio::ScaleInfo&()> currentScale;
    std::function<bool()> metronomeRunning;
    std::function<void(bool)> setMetronomeEnabled;
    /// The pages are to show the configuration again; a take or playback started or ended.
    Notice viewStatesChanged;
    Notice transportStateChanged;
};

/// What other parts of the program put into the sounds page: the tuner bar, the contents of its metronome
/// panel and its mixer. Whatever is left empty, the page leaves out (a mixer of its own without the metronome's
/// sound chooser stands in for a missing one).
struct SoundsPageParts {
    std::function<std::unique_ptr<TunerDisplayFeed>(QWidget* parent)> tunerBar;
    std::function<QWidget*(QWidget* parent)> metronomePanel;
    std::function<QWidget*(QWidget* parent)> basicMetronomePanel;
    std::function<MixerPanel*(QWidget* parent)> mixerPanel;
    /// The recorder side bar's controls, and the record and play panel that the record button opens.
    std::function<QWidget*(QWidget* parent)> recorderPanel;
    std::function<ViewController*()> recordPanel;
};

/// The sounds page: a tone generator played on the tone wheel, the piano keyboard or the note grid. Above the
/// surface: the instrument, transposition and temperament at the left, the tuner's mode, the metronome and the
/// day's practice at the right, the note last heard between them and the tuner bar across; below it: sustain,
/// listen mode, vibrato, the surface's own controls and the play-type switch. One surface is shown at a time;
/// switching, leaving the page or losing the window's focus lets go of every finger, and every note the page
/// started stops when it goes. Main thread only.
class SoundsPage : public ViewController {
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 0.05;  ///< the live read-out's period while shown
    static constexpr double kSwitchSeconds = 0.25;
    static constexpr int kTicksPerStateRefresh = 10;  ///< settings changed elsewhere show within half a second

    SoundsPage(Screens& screens, SoundsPageServices services, SoundsPageParts parts = {}, QWidget* parent = nullptr);
    ~SoundsPage() override;

    /// Shows the surface of `type` and stores it; false, and nothing stored, for a type this page does not offer.
    bool setPlayType(TonePlayType type);
    TonePlayType playType() const { return m_type; }
    PlaySurface* surface() const;
    WheelSurface* wheelSurface() const { return m_wheel; }
    KeyboardSurface* keyboardSurface() const { return m_keyboard; }
    NoteGridSurface* gridSurface() const { return m_grid; }
    NoteInput& input() const { return *m_input; }
    NoteReadout& readout() const { return *m_readout; }
    MixerPanel* mixer() const { return m_mixer; }
    ListenStrip* listenStrip() const { return m_listen; }
    SegmentedControl* playTypeSwitch() const { return m_switch; }
    NoteStatsFeed& noteStats() const { return *m_noteStats; }
    /// How the stretch of playing in progress is divided into in-tune, out-of-tune and far-out time, and its
    /// length; shown while the settings ask for the in-tune share.
    PitchStatsBar* statsBar() const;
    QLabel* statsDurationLabel() const;
    /// The tuner bar across the page, null when the program gave none.
    TunerDisplayFeed* tunerBar() const { return m_bar.get(); }
    /// The grid's statistics switch: each note shows how well it was played since the statistics were reset.
    void setGridStatsMode(bool on);
    /// The tuner bar was pressed or let go: the note last heard plays in slot 0; a press held past
    /// kBarSustainSeconds keeps it until the next press.
    void tunerBarPressBegan();
    void tunerBarPressEnded();
    SidePanels* panels() const { return m_panels.get(); }

    /// The sustain switch: every manual note stops, and then notes stay after their fingers lift (or not).
    void setSustained(bool on);
    Sustain& sustain() const { return *m_sustainSwitch; }
    /// One step of the live display (the page's timer calls it).
    void tick();
    /// The statistics bar's options (how soon a pause ends the stretch of playing), at the bar; a long press on the
    /// practice time or on the bar opens them.
    void showStatisticsBarOptions();
    /// The temperament button's tap (or its long press, when taps open the key and temperament screen).
    /// The current set-list group's drones on or off; the drone sequence follows while the set list plays.
    void toggleDrones();
    /// Opens the exercise groups on the stand-alone exercise.
    void showExerciseGroups();
    void toggleTemperament();
    /// The metronome button: the metronome starts or stops (the first time, a tip about its panel instead).
    void toggleMetronome();
    /// The labels of the transport (playing, recording and its time), and of the practice time and streak.
    void updateTransportStuff();
    void updateSessionTimeLabels();
    const OptionPopover& popover() const { return m_popover; }
    Button* vibratoButton() const { return m_vibrato; }
    Button* dronesButton() const { return m_drones; }
    /// A newly loaded instrument: the wheel moves to its octave when the old one lies outside its range, the
    /// keyboard and the grid take its range, and sustained notes sound again on it.
    void instrumentLoaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void traitsChanged(SizeClass) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void buildControls();
    void buildTopControls();
    void buildReadout();
    void buildBottomRow();
    void buildCaptions();
    /// The buttons in the bottom row that only some surfaces show: scale, sustain mode, scrolling, key width, the
    /// grid's statistics, and the controls whose screens are still to come.
    void buildSurfaceControls();
    void buildPanels();
    void updateMetronomeView();
    void skillSwiped(bool upwards);
    void presentScreen(TunerOptionScreen which, QWidget* anchor, OptionPopover::Done done);
    void showRecordPanel();
    void showInstrumentChooser();
    /// The quick picker: the factory instruments in their order and silence, each loaded as it is chosen;
    /// Cancel brings back the instrument and transposition it found.
    void showInstrumentPicker();
    void showScaleChooser();
    /// The automatic vibrato's options, in a popover at the vibrato button.
    void showVibratoOptions();
    void setupKeyboardRange(bool setStart);
    /// Where the parts above the surface ended up, for the parts placed after them.
    struct TopArea {
        bool narrow = false, low = false;
        bool sideColumn = false;    ///< a wide, low page: buttons, read-out and statistics in a column beside the keys
        bool wheelBetween = false;  ///< a wide, low page: the wheel between two columns
        int below = 0;              ///< the bottom of the controls and the read-out above the surface
        int besides = 0;            ///< room the controls keep at either side of the surface
        int leftInset = 0;          ///< room the left column keeps at the left of the surface
        QRect statsLine;            ///< the statistics bar's line in the side column
    };
    void layoutParts();
    /// The top buttons, their captions and the read-out.
    TopArea layoutTop();
    void layoutTunerBar(TopArea& a);
    void layoutStatsBar(TopArea& a);
    /// The side column's read-out and statistics bar, down to `captionTop`.
    void fitSideReadout(int captionTop);
    /// The buttons and the play-type switch under the surface, with the hint and status; the top of the captions.
    int layoutBottom(const TopArea& a);
    /// The natural width of the buttons under the surface on the surface that has the most of them.
    int widestBottomRow() const;
    void updateButtons();
    void showSurface(bool animated);
    void updateNoteStatsFeed();
    /// With the grid's statistics on, the note being played shows how it is going on its item.
    void showLiveGridNote(const NoteReading& reading);

    SoundsPageServices m_services;
    Screens& m_screens;
    SoundsPageParts m_parts;
    std::unique_ptr<NoteInput> m_input;
    TonePlayType m_type = TonePlayType::ToneWheel;
    WheelSurface* m_wheel = nullptr;
    KeyboardSurface* m_keyboard = nullptr;
    NoteGridSurface* m_grid = nullptr;
    NoteReadout* m_readout = nullptr;
    QWidget* m_captions = nullptr;  ///< practice time, streak and reference, under the right-hand buttons
    ButtonRow* m_leftButtons = nullptr;
    ButtonRow* m_rightButtons = nullptr;
    ButtonRow* m_bottomRow = nullptr;
    Button* m_transposition = nullptr;
    Button* m_mode = nullptr;
    Button* m_metronome = nullptr;
    Button* m_vibrato = nullptr;
    Button* m_exercises = nullptr;
    Button* m_drones = nullptr;
    Button* m_droneEditor = nullptr;
    SequenceEditorDock* m_editor = nullptr;  ///< the drone-sequence editor, docked beside the surface
    Button* m_overlay = nullptr;
    Button* m_record = nullptr;
    Button* m_gridStats = nullptr;
    Button* m_keyboardOptions = nullptr;
    Button* m_gridStatsReset = nullptr;
    bool m_shownGridStatsHint = false;
    QLabel* m_time = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<TuningGroupLine> m_groupLine;
    OptionPopover m_popover;
    double m_lastTempo = -1;
    double m_lastTimeLabels = -1e9;
    Button* m_temperament = nullptr;
    Button* m_sustain = nullptr;
    ListenStrip* m_listen = nullptr;
    Button* m_scale = nullptr;
    Button* m_sustainMode = nullptr;
    Button* m_scrollLock = nullptr;
    Button* m_keyWidth = nullptr;
    std::string m_shownScale;
    SegmentedControl* m_switch = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_key = nullptr;
    Button* m_instrument = nullptr;
    QLabel* m_reference = nullptr;
    std::unique_ptr<Sustain> m_sustainSwitch;
    std::unique_ptr<NoteStatsFeed> m_noteStats;
    std::unique_ptr<TunerDisplayFeed> m_bar;
    int m_shownTransposition = 0;
    int m_ticks = 0;
    /// What the buttons show beyond the settings' change count: state that can change elsewhere unannounced.
    struct ButtonsState {
        std::uint64_t settingChanges = 0;
        bool drones = false;
        QString instrument;
        bool sustained = false, sounding = false;
        bool operator==(const ButtonsState&) const = default;
    };
    ButtonsState buttonsState() const;
    ButtonsState m_shownButtons;  ///< as the buttons last showed it
    /// What the live reading was last shown from.
    struct ShownReading;
    std::unique_ptr<ShownReading> m_shownReading;
    /// Whether the reading would show just what it shows: the detector's state (but for its count of samples
    /// analysed), the settings, the surface and the notes played are as they were at the last tick. Notes it.
    bool readingUnchanged(const QuilAudio::TunerState& state);
    TimerHandle m_tick;
    MixerPanel* m_mixer = nullptr;
    std::unique_ptr<SidePanels> m_panels;
    float m_lastStableNote = 0;
    double m_barPressTime = 0;  ///< clock seconds of the tuner bar's press that holds its note, 0 for none
    QString m_barHint;
    float m_previousDefaultOctave = 3;
};

}  // namespace ov::ui
