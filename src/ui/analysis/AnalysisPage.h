#pragma once

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "ui/analysis/TimePlotOptions.h"
#include "ui/analysis/plots/AnalysisFrame.h"
#include "ui/common/NoteReading.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/TunerDisplayFeed.h"
#include "ui/common/TuningPageParts.h"
#include "ui/kit/Animation.h"
#include "ui/kit/ViewController.h"

#include <array>
#include <functional>
#include <memory>

class QLabel;

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {
class AudioSessionPolicy;
class Clock;
class InstrumentLoader;
class ListenMode;
class OVConfig;
struct SessionState;
class PlaybackTransport;
class PlotTransport;
class Recorder;
class ToneVoices;
}  // namespace ov

namespace ov::ui {

class VideoView;

class Button;
class ButtonRow;
class IntervalTrainer;
class ListenStrip;
class MixerPanel;
class NoteInput;
class NoteReadout;
class PartialsPlot;
class PinchBar;
class PlotSurface;
class SidePanels;
class SpectrumPlot;
class StaffPitchPlot;
class StatsHint;
class ToneWheel;
struct PageContext;

/// What other parts of the program put into the analysis page: what every tuning page takes, and its pitch plots.
struct AnalysisPageParts : TuningPageParts {
    /// The time plots of the live history: "Waveform/Pitch" and "Note Staff" each take one. Without it their rows
    /// of the plot chooser stand disabled.
    std::function<StaffPitchPlot*(QWidget* parent)> pitchPlot;
};

/// What the page reads and asks of the application. Read-outs are const; every action is a call that the
/// application carries out (the page writes settings, never the engine or the detector).
struct AnalysisServices {
    OVConfig& config;
    SessionState& sessionState;  ///< the run-time state the pages share (the recorder's mode, the listen guides)
    const QuilAudio::AudioTuner& tuner;
    const QuilAudio::QuilUtility& theory;
    ToneVoices& voices;
    /// The listen strip's, the tone wheel's and the side panels' collaborators.
    ListenMode& listen;
    const AudioSessionPolicy& audio;
    const InstrumentLoader& instruments;
    const Clock& clock;
    const Recorder& recorder;
    PlaybackTransport& transport;
    std::function<double()> tempo;  ///< what the metronome plays, bpm
    std::function<bool()> metronomeRunning;
    std::function<void(bool)> setMetronomeEnabled;
    std::function<void()> toggleTemperament;
    std::function<bool()> recording;
    std::function<void()> stopRecording;
    std::function<bool()> playing;
    std::function<void()> stopPlaying;
    /// "Recording From Mic [0:12]", "Playing: take", or empty while nothing records or plays.
    std::function<QString()> transportStatus;
    /// Playback of the loaded take or of the frozen history, which the time plots follow with their playhead.
    PlotTransport* plotTransport = nullptr;
    /// The detector's noise filter, which measures the background when switched on.
    std::function<void(bool)> setNoiseFilter;
    std::function<bool()> noiseFilterOn;
    /// The detector records notes into its history (the interval trainer's freeze and its tones).
    std::function<void(bool)> setNoteRecording;
    std::function<void()> clearNotes;
    /// A loudness averaging run of the detector's level.
    std::function<void(bool)> setLevelAveraging;
    std::function<QString()> practiceTime;
    std::function<QString()> streak;
    /// The statistics menu, opened from the statistics area.
    std::function<void(QWidget* anchor)> showStatsChoices;
};

/// The analysis page: the note read-out with the level, a tuning display with the tone wheel around it, and one
/// large plot of five: pitch over time, spectrum, harmonic partials, note staff or interval trainer, chosen in
/// the plot's corner. The metronome, mixer and recorder panels slide in around it. While it is on screen it
/// reads the main detector 20 times a second, and the plots draw from a copy of what the detector published.
/// Main thread only.
class AnalysisPage : public ViewController {
    Q_OBJECT
public:
    AnalysisPage(const PageContext& context, AnalysisServices services, AnalysisPageParts parts = {},
                 QWidget* parent = nullptr);
    ~AnalysisPage() override;

    /// One tick of the display timer: the read-out, then the plot shown, then the trainer and the labels.
    void timerCallback();
    void updateNoteDisplay();
    /// The plot to show; the choice is stored. A type whose plot is missing shows the spectrum instead.
    void setActivePlotType(PlotType type);
    PlotType shownPlotType() const { return m_shownType; }
    void updateButtons();
    void updateMisc();
    void updateViewStates();
    void updateTransportStuff();
    void updateTimeSpan();
    /// The position shown beside the transport buttons, when it moved by more than 0.05 s.
    void updateTransportPos();
    void updateMetronomeView();
    /// Minimised or hidden: the page stops reading the detector.
    void setInBackground(bool background);
    bool isActive() const { return static_cast<bool>(m_timer.active()); }

    // Page operations behind the buttons.
    void toggleMetronome();
    void cycleInstrumentFamily();
    void skillSwiped(bool upwards);
    void recordPressed();
    /// The record and play panel over the record button (a swipe to the right on it); what the page showed goes.
    void showRecordPanel();
    /// Decides what lies behind the tuning display (the camera, the movie or nothing) and lays it out for it.
    void setupVideoBackground();
    VideoView* videoView() const { return m_video; }
    /// The transport row: play or pause the loaded take (or the frozen history), and back to its start.
    void playPausePressed();
    void backPressed();
    void setNoiseFilter(bool on);
    void toggleLevelAveraging();
    void hideChooser() { m_popover.hide(); }
    /// The plot chooser, at its button.
    void showPlotChooser();

    // Parts, for tests and the screenshot tool.
    SpectrumPlot* spectrumPlot() const { return m_spectrum; }
    PinchBar* timeSpanBar() const { return m_timeSpan; }
    /// The waveform plot's automatic vertical scale, switched on and off.
    Button* autoBoxButton() const { return m_autoBoxButton; }
    StaffPitchPlot* waveformPlot() const { return m_waveform; }
    PartialsPlot* partialsPlot() const { return m_partials; }
    IntervalTrainer* intervalTrainer() const { return m_trainer; }
    QWidget* plotWidget(PlotType type) const;
    NoteReadout* readout() const { return m_readout; }
    ToneWheel* toneWheel() const { return m_toneWheel; }
    SidePanels* panels() const { return m_panels; }
    ListenStrip* listenStrip() const { return m_listen; }
    Button* plotChooserButton() const { return m_plotChooser; }
    Button* temperamentButton() const { return m_temperamentButton; }
    Button* keyButton() const { return m_keyButton; }
    Button* transposeButton() const { return m_transposeButton; }
    Button* modeButton() const { return m_modeButton; }
    Button* metronomeButton() const { return m_metronomeButton; }
    Button* recordButton() const { return m_recordButton; }
    Button* noiseFilterButton() const { return m_noiseButton; }
    Button* displayButton() const { return m_displayButton; }
    Button* overlayButton() const { return m_overlayButton; }
    Button* playButton() const { return m_playButton; }
    Button* backButton() const { return m_backButton; }
    QLabel* positionLabel() const { return m_positionLabel; }
    /// The transport row stands under the plot while a take is loaded or the history is frozen.
    bool transportRowShown() const { return m_transportShown; }
    QLabel* levelLabel() const { return m_levelLabel; }
    /// "Recording From Mic [0:12]", "Playing: History" under the level.
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* quietLabel() const { return m_quietLabel; }
    QWidget* plotCard() const { return m_plotCard; }
    /// The pitch plots' layer switches: wave, tone, race track, beats, pitch line, clef, staff colours.
    Button* plotToggle(int i) const { return m_toggles[std::size_t(i)]; }
    const AnalysisFrame& frame() const { return m_frame; }

    static constexpr double kTickInterval = 0.05;
    static constexpr double kNoiseFilterDelay = 1.5;
    static constexpr int kToggleCount = 7;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void traitsChanged(SizeClass) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar();
    void buildHeader();
    void buildPlots();
    void buildPlotBar();
    /// The switches of the time plot shown.
    TimePlotOptions shownPlotOptions() const;
    /// A click on one of the time plots' switches.
    void toggleClicked(int toggle);
    void buildTimeSpan();
    void buildFrequencyPlots();
    void buildTimePlots();
    void buildQuietLabel();
    void buildPanels();
    void buildTransportRow();
    struct PageLayout;
    struct HeaderLayout;
    void relayout();
    /// The top buttons, clear of the metronome's handle; returns their bottom.
    int layOutTopBar(const PageLayout& layout);
    HeaderLayout layOutHeader(const PageLayout& layout);
    void layOutDisplay(const HeaderLayout& header, bool compact);
    void layOutReadoutLine(const HeaderLayout& header, bool compact);
    void layOutPlotCard(const PageLayout& layout, const QRect& header);
    /// The plot chooser and the switches; returns the height they take at the card's top.
    int layOutPlotBar(int cardWidth, bool compact, bool narrow);
    /// The practice time and streak, as much as fits whole.
    void fitTimeLabel();
    void activateStuff();
    void deactivateStuff();
    void setupThresholds();
    void updateSessionTimeLabels();
    void plotExpanded(QWidget* plot, bool expanded);
    /// The time plots take the layer and size settings.
    void updatePitchPlots();
    void releaseHeldNotes();
    void presentScreen(const std::function<ViewController*()>& make, QWidget* anchor);
    /// A first-press tip at `anchor`, which stays until it is tapped.
    void showTip(QWidget* anchor, const QString& text);
    void showPlotOptions(QWidget* anchor);
    void showClefChooser(QWidget* anchor);
    TunerDisplayFeed* shownDisplay() const;
    bool pitchPlotAvailable(PlotType type) const;
    PlotType effectiveType(PlotType stored) const;

    AnalysisServices m_services;
    OVConfig& m_config;
    AnalysisPageParts m_parts;

    ButtonRow* m_topLeft = nullptr;
    ButtonRow* m_topRight = nullptr;
    Button* m_temperamentButton = nullptr;
    Button* m_keyButton = nullptr;
    Button* m_transposeButton = nullptr;
    Button* m_modeButton = nullptr;
    Button* m_metronomeButton = nullptr;
    Button* m_recordButton = nullptr;
    Button* m_overlayButton = nullptr;
    ListenStrip* m_listen = nullptr;

    QWidget* m_header = nullptr;
    NoteReadout* m_readout = nullptr;
    QLabel* m_levelLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    Button* m_noiseButton = nullptr;
    Button* m_displayButton = nullptr;
    QWidget* m_statsSlot = nullptr;
    std::unique_ptr<StatsHint> m_statsHint;  ///< "Click for stats" on the bar until a group shows
    QWidget* m_displaySlot = nullptr;
    VideoView* m_video = nullptr;
    bool m_cameraShown = false;                ///< the page holds the shared camera
    bool m_displaysUnderPicture = false;       ///< the target, the bar and the wheel give way to a picture
    std::array<double, 3> m_displayOpacity{};  ///< what each of them showed before it gave way
    bool m_recordPopup = false;                ///< the record panel is open over the page
    std::unique_ptr<TunerDisplayFeed> m_target, m_bar, m_statsBar;
    NoteInput* m_noteInput = nullptr;
    ToneWheel* m_toneWheel = nullptr;

    QWidget* m_plotCard = nullptr;
    Button* m_plotChooser = nullptr;
    ButtonRow* m_toggleRow = nullptr;
    std::array<Button*, kToggleCount> m_toggles{};
    PinchBar* m_timeSpan = nullptr;
    Button* m_autoBoxButton = nullptr;
    QWidget* m_transportRow = nullptr;
    Button* m_playButton = nullptr;
    Button* m_backButton = nullptr;
    QLabel* m_positionLabel = nullptr;
    bool m_transportShown = false;
    bool m_updatingPlots = false;  ///< the transport is being passed on to the time plots
    double m_lastLocation = -1;
    QLabel* m_quietLabel = nullptr;
    SpectrumPlot* m_spectrum = nullptr;
    PartialsPlot* m_partials = nullptr;
    IntervalTrainer* m_trainer = nullptr;
    StaffPitchPlot* m_waveform = nullptr;
    StaffPitchPlot* m_staff = nullptr;
    QWidget* m_expandedPlot = nullptr;
    PlotType m_shownType = PlotType::Spectrum;

    SidePanels* m_panels = nullptr;
    SettingConnection m_recorderModeWatch;
    MixerPanel* m_mixer = nullptr;
    OptionPopover m_popover;
    TimerHandle m_timer, m_noiseDelay;
    ScalePulse m_recordPulse;
    AnalysisFrame m_frame;
    NoteReading m_reading;
    bool m_visible = false, m_inBackground = false, m_compact = false;
    bool m_sidebarShown = false;  // the recorder side panel as the last view update left it
    bool m_levelAveraging = false;
    float m_keyNote = -1;
    double m_lastTempo = -1;
    double m_lastTimeLabels = 0;
    QString m_practiceText, m_streakText;
};

}  // namespace ov::ui
