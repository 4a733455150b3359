#pragma once

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "ui/analysis/AnalysisPlots.h"
#include "ui/analysis/AnalysisServices.h"
#include "ui/analysis/PlotTransportRow.h"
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

namespace ov::ui {

class VideoView;

class Button;
class ButtonRow;
class ListenStrip;
class MixerPanel;
class NoteInput;
class NoteReadout;
class SidePanels;
class StatsHint;
class ToneWheel;
struct PageContext;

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
    PlotType shownPlotType() const { return m_plots->shownType(); }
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
    SpectrumPlot* spectrumPlot() const { return m_plots->spectrum(); }
    PinchBar* timeSpanBar() const { return m_plots->timeSpan(); }
    /// The waveform plot's automatic vertical scale, switched on and off.
    Button* autoBoxButton() const { return m_plots->autoBoxButton(); }
    StaffPitchPlot* waveformPlot() const { return m_plots->waveform(); }
    PartialsPlot* partialsPlot() const { return m_plots->partials(); }
    IntervalTrainer* intervalTrainer() const { return m_plots->trainer(); }
    QWidget* plotWidget(PlotType type) const { return m_plots->plotWidget(type); }
    NoteReadout* readout() const { return m_readout; }
    ToneWheel* toneWheel() const { return m_toneWheel; }
    SidePanels* panels() const { return m_panels; }
    ListenStrip* listenStrip() const { return m_listen; }
    Button* plotChooserButton() const { return m_plots->chooserButton(); }
    Button* temperamentButton() const { return m_temperamentButton; }
    Button* keyButton() const { return m_keyButton; }
    Button* transposeButton() const { return m_transposeButton; }
    Button* modeButton() const { return m_modeButton; }
    Button* metronomeButton() const { return m_metronomeButton; }
    Button* recordButton() const { return m_recordButton; }
    Button* noiseFilterButton() const { return m_noiseButton; }
    Button* displayButton() const { return m_displayButton; }
    Button* overlayButton() const { return m_overlayButton; }
    Button* playButton() const { return m_plots->transportRow()->playButton(); }
    Button* backButton() const { return m_plots->transportRow()->backButton(); }
    QLabel* positionLabel() const { return m_plots->transportRow()->positionLabel(); }
    /// The transport row stands under the plot while a take is loaded or the history is frozen.
    bool transportRowShown() const { return m_plots->transportShown(); }
    QLabel* levelLabel() const { return m_levelLabel; }
    /// "Recording From Mic [0:12]", "Playing: History" under the level.
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* quietLabel() const { return m_plots->quietLabel(); }
    QWidget* plotCard() const { return m_plots->card(); }
    /// The pitch plots' layer switches: wave, tone, race track, beats, pitch line, clef, staff colours.
    Button* plotToggle(int i) const { return m_plots->toggle(i); }
    const AnalysisFrame& frame() const { return m_plots->frame(); }

    static constexpr double kTickInterval = 0.05;
    static constexpr double kNoiseFilterDelay = 1.5;
    static constexpr int kToggleCount = AnalysisPlots::kToggleCount;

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
    /// A plot took the whole page (but the tab bar) or gave it back.
    void plotExpanded(bool expanded);
    void buildPanels();
    struct PageLayout;
    struct HeaderLayout;
    void relayout();
    /// The top buttons, clear of the metronome's handle; returns their bottom.
    int layOutTopBar(const PageLayout& layout);
    HeaderLayout layOutHeader(const PageLayout& layout);
    void layOutDisplay(const HeaderLayout& header, bool compact);
    void layOutReadoutLine(const HeaderLayout& header, bool compact);
    void layOutPlotCard(const PageLayout& layout, const QRect& header);
    /// The practice time and streak, as much as fits whole.
    void fitTimeLabel();
    void activateStuff();
    void deactivateStuff();
    void setupThresholds();
    void updateSessionTimeLabels();
    void releaseHeldNotes();
    void presentScreen(const std::function<ViewController*()>& make, QWidget* anchor);
    /// A first-press tip at `anchor`, which stays until it is tapped.
    void showTip(QWidget* anchor, const QString& text);
    TunerDisplayFeed* shownDisplay() const;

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

    AnalysisPlots* m_plots = nullptr;

    SidePanels* m_panels = nullptr;
    SettingConnection m_recorderModeWatch;
    MixerPanel* m_mixer = nullptr;
    OptionPopover m_popover;
    TimerHandle m_timer, m_noiseDelay;
    ScalePulse m_recordPulse;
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
