#pragma once

#include "base/Scheduler.h"
#include "model/Setting.h"
#include "ui/common/NoteReading.h"
#include "ui/common/OptionPopover.h"
#include "ui/kit/ViewController.h"
#include "ui/tuner/TunerPageLayout.h"
#include "ui/tuner/TunerPageParts.h"

#include <functional>
#include <memory>

#include "ui/common/PageContext.h"

class QLabel;

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {
class AudioSessionPolicy;
class Clock;
class DroneController;
class InstrumentLoader;
class ListenMode;
class OVConfig;
struct SessionState;
class PlaybackTransport;
class PracticeSession;
class Recorder;
class TimedEvents;
class ToneVoices;
class TuningCapture;
class TuningController;
}  // namespace ov

namespace ov::ui {

class VideoView;

class Button;
class ButtonRow;
class ListenStrip;
class MixerPanel;
class NoteInput;
class ToneWheel;
class NoteReadout;
class StatsHint;
class PitchOffsetIndicator;
class Screens;
class SidePanels;

/// What the tuner page reads and asks of the application; all of it outlives the page. The engine, the detector
/// and the note names are read-outs; the page changes what plays through settings and the collaborators' calls.
struct TunerPageServices {
    OVConfig& config;
    SessionState& sessionState;  ///< the run-time state the pages share (the recorder's mode, the listen guides)
    const QuilAudio::AudioMixEngine&
        engine;  ///< the metronome's tempo and run, the exercise's drones, the take's source
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    ToneVoices& voices;
    ListenMode& listen;
    const AudioSessionPolicy& audio;
    /// The instrument in use: the tone wheel's range.
    const InstrumentLoader& instruments;
    const Clock& clock;
    Recorder& recorder;
    PlaybackTransport& transport;
    PracticeSession& session;
    TimedEvents& timedEvents;
    /// Sets the main detector up for the stored family again when the page shows.
    TuningController& tuning;
    /// An exercise playing along the clicks moves the key.
    DroneController& drones;
    /// The capture of tunings that runs while a screen reader does.
    TuningCapture& capture;
    std::function<bool()> metronomeRunning;
    std::function<void(bool)> setMetronomeEnabled;
    /// The pages are to show the configuration again; a take or playback started or ended.
    Notice viewStatesChanged;
    Notice transportStateChanged;
};

/// The tuner page: the note read-out, the main tuning display (the target or the tuner bar), the page's buttons
/// and listen strip, and the metronome, mixer and recorder panels around it. While it is on screen it reads the
/// main pitch detector 20 times a second and shows what it hears. Main thread only.
class TunerViewController : public ViewController {
    Q_OBJECT
public:
    TunerViewController(Screens& screens, TunerPageServices services, TunerPageParts parts = {},
                        QWidget* parent = nullptr);
    ~TunerViewController() override;

    /// The poll step: reads the detector and brings the page up to date.
    void updateNoteDisplay();
    /// Applies the display settings to the views.
    void updateMisc();
    /// Brings the buttons and status labels in line with the configuration and the engine.
    void updateButtons();
    void updateMetronomeView();
    void updateTransportStuff();
    /// The option screens call this after they change a setting.
    void updateViewStates();
    /// Minimised or hidden: nothing of the page is seen, so its poll stops; back in front it runs again.
    void setInBackground(bool background);

    // Page operations behind the buttons.
    void toggleTemperament();
    void skillSwiped(bool upwards);
    void cycleInstrumentFamily();
    void toggleMetronome();
    void recordPressed();
    /// The record and play panel over the record button (a swipe to the right on it); what the page showed goes.
    void showRecordPanel();
    void hideChooser() { m_popover.hide(); }
    /// Switches the tab between the target tuner and the string tuner (when there is one).
    void showStringTuner();
    void showTargetTuner();
    bool isStringTunerShown() const;

    bool isActive() const { return static_cast<bool>(m_poll.active()); }
    const NoteReading& lastReading() const { return m_reading; }
    const TunerPageLayout& currentLayout() const { return m_layout; }

    // The page's parts, for tests and the screenshot tool.
    NoteReadout* readout() const { return m_readout; }
    PitchOffsetIndicator* offsetIndicator() const { return m_offsetIndicator; }
    SidePanels* panels() const { return m_panels; }
    ListenStrip* listenStrip() const { return m_listen; }
    Button* temperamentButton() const { return m_temperamentButton; }
    Button* keyButton() const { return m_keyButton; }
    Button* modeButton() const { return m_modeButton; }
    Button* metronomeButton() const { return m_metronomeButton; }
    Button* displayButton() const { return m_displayButton; }
    Button* stringsButton() const { return m_stringsButton; }
    Button* overlayButton() const { return m_overlayButton; }
    Button* recordButton() const { return m_recordButton; }
    /// Shown beside the string tuner: back to the target tuner.
    QLabel* referenceLabel() const { return m_referenceLabel; }
    QLabel* transposeLabel() const { return m_transposeLabel; }
    QLabel* levelLabel() const { return m_levelLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* centerLabel() const { return m_centerLabel; }
    QWidget* displaySlot() const { return m_displaySlot; }
    /// The camera's or the movie's picture behind the displays.
    VideoView* videoView() const { return m_video; }
    /// Decides what lies behind the displays (the camera, the movie or nothing) and lays the page out for it.
    void setupVideoBackground();
    ToneWheel* toneWheel() const { return m_toneWheel; }

    static constexpr double kPollInterval = 0.05;
    /// Between polls the page looks this often (a display frame) for a note the detector has just named, and shows
    /// it at once rather than at the next poll.
    static constexpr double kNoteWatchInterval = 1.0 / 60.0;
    static constexpr double kTipDelay = 4.0;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void traitsChanged(SizeClass) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void showRecordAvailability(bool recording);
    void buildTopBar();
    /// The note read-out with the offset indicator and the reference, transposition, temperament and level.
    void buildReadoutCard();
    /// The statistics bar, the practice time, the streak and the recording or playback status.
    void buildStatsCard();
    /// The target display, the tuner bar and the wheel of reference notes, in the page's main place.
    void buildDisplay();
    void buildButtons();
    void buildPanels();
    void relayout();
    /// The level or cents text in the middle of the target, clear of the face, the ring and the wheel of notes.
    void placeCentreLabel();
    /// The page's own parts; hidden while the string tuner stands in their place.
    void showOwnParts(bool shown);
    bool statisticsFit() const;
    /// Where the statistics card stands within its place in the layout.
    QRect statsCardRect() const;
    void placeStatsCard();
    void activateStuff();
    void deactivateStuff();
    void setupThresholds();
    void updateSessionTimeLabels();
    /// "Recording From Mic [0:12]", or the internal-sound form while the take records the program's own output.
    QString recordingStatus() const;
    /// The line under the statistics that says what records or plays; hidden while it says nothing.
    void setStatus(const QString& text);
    /// Where a first-use tip stands beside its control (it moves where the window leaves no room).
    enum class TipSide { Below, Left, Right };
    void showTip(QWidget* anchor, const QString& text, double seconds, TipSide side, int width);
    void showModeTipIfNecessary();
    void presentScreen(const std::function<ViewController*()>& make, QWidget* anchor, OptionPopover::Done done);
    TunerDisplayFeed* shownDisplay() const;
    bool wheelShown() const;

    TunerPageServices m_services;
    Screens& m_screens;
    OVConfig& m_config;
    TunerPageParts m_parts;

    QWidget* m_topBar = nullptr;
    ButtonRow* m_topLeft = nullptr;
    ButtonRow* m_topRight = nullptr;
    Button* m_temperamentButton = nullptr;
    Button* m_keyButton = nullptr;
    Button* m_modeButton = nullptr;
    Button* m_metronomeButton = nullptr;

    QWidget* m_readoutCard = nullptr;
    NoteReadout* m_readout = nullptr;
    PitchOffsetIndicator* m_offsetIndicator = nullptr;
    QLabel* m_referenceLabel = nullptr;
    QLabel* m_transposeLabel = nullptr;
    QLabel* m_temperamentLabel = nullptr;
    QLabel* m_levelLabel = nullptr;
    QWidget* m_statsCard = nullptr;
    QLabel* m_groupLabel = nullptr;
    std::unique_ptr<StatsHint> m_statsHint;  ///< "Click for stats" until a group shows
    QLabel* m_timeLabel = nullptr;
    QLabel* m_streakLabel = nullptr;
    QLabel* m_statusLabel = nullptr;  ///< recording or playing
    QWidget* m_displaySlot = nullptr;
    VideoView* m_video = nullptr;
    bool m_cameraShown = false;  ///< the page holds the shared camera
    bool m_recordPopup = false;  ///< the record panel is open over the page
    QLabel* m_displayOffLabel = nullptr;
    QLabel* m_centerLabel = nullptr;     ///< cents or level in the middle of the target
    QRect m_centerBelow, m_centerAbove;  ///< its places below and above the face
    bool m_centerAboveShown = false;     ///< it stands above the middle: the note is flat, or in tune
    bool m_inBackground = false;
    std::unique_ptr<TunerDisplayFeed> m_target, m_bar, m_statsBar;
    NoteInput* m_noteInput = nullptr;
    ToneWheel* m_toneWheel = nullptr;
    MixerPanel* m_mixer = nullptr;

    QWidget* m_buttonArea = nullptr;
    ListenStrip* m_listen = nullptr;
    ButtonRow* m_pageButtons = nullptr;
    Button* m_displayButton = nullptr;
    Button* m_stringsButton = nullptr;
    Button* m_overlayButton = nullptr;
    Button* m_recordButton = nullptr;
    QWidget* m_stringTuner = nullptr;

    SidePanels* m_panels = nullptr;
    SettingConnection m_recorderModeWatch;
    OptionPopover m_popover;
    TunerPageLayout m_layout;

    class ScreenReaderObserver;
    std::unique_ptr<ScreenReaderObserver> m_screenReader;
    /// Starts the poll and the watch for a newly named note.
    void startPolling();
    TimerHandle m_poll, m_noteWatch, m_tipTimer;
    std::uint32_t m_notesNamedSeen = 0;
    NoteReading m_reading;
    bool m_visible = false;
    void pictureLayout(bool picture);
    float m_keyNote = -1;
    double m_lastTempo = -1;
    double m_lastTimeLabels = -1;
};

}  // namespace ov::ui
