#pragma once

#include "ui/common/NoteSustain.h"
#include "ui/kit/Animation.h"
#include "ui/metronome/displays/AnimatedBeat.h"
#include "ui/metronome/displays/BeatFigurePainter.h"
#include "ui/metronome/displays/BeatPictureCache.h"
#include "ui/metronome/displays/HandsFigure.h"
#include "ui/metronome/displays/ShoeFigure.h"
#include "ui/metronome/displays/TimerFramePainter.h"

#include "base/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace QuilAudio {
struct MetronomeDisplayState;
}

namespace ov {
class OVConfig;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;
class PageDots;
class TapGesture;
class LongPressGesture;
class SwipeGesture;
class FitLabel;
class PitchTunerBar;

/// The metronome page's animated beat display: eleven figures, chosen by swiping along it or with the dots of
/// its bottom strip. Figure 0 holds the beat grids (or, on the basic page, a smiling face), 9 the practice timer
/// panel and 10 the tuner bar, which the page hands in; the others are drawn here.
///
/// It keeps no clock: it is fed the tempo, the subdivision and the heard beat position, either by calls or by a
/// source that it reads on the display link. It repaints only while running, only when the beat phase moved, and
/// never while hidden. Main thread only.
class BeatDisplay : public QWidget {
    Q_OBJECT
public:
    /// What the display reads from its source on each frame while running.
    struct Sample {
        bool running = false;
        double tempo = 0.0;  ///< heard beats per minute
        int subdivisions = 1;
        double beatPosition = 0.0;  ///< beats, as heard (output latency included)
    };
    /// The sample of a published metronome state at a host time.
    static Sample sampleFrom(const QuilAudio::MetronomeDisplayState& state, double hostNow);

    /// What the practice timer's frame shows: whether the timer runs, and how far.
    struct TimerProgress {
        bool active = false;
        double elapsed = 0.0;  ///< seconds
        double limit = 0.0;    ///< seconds; 0 for none
    };

    /// `session` holds the working bar's free count, which its grids show.
    BeatDisplay(OVConfig& config, const SessionState& session, QWidget* parent = nullptr);
    ~BeatDisplay() override;

    /// The normal page (true) or the basic page (false). Takes effect at the next mode or state update.
    void setAdvancedMode(bool advanced) { m_advanced = advanced; }
    bool advancedMode() const { return m_advanced; }

    /// Shows a figure and stores it as the page's display mode. Modes outside 0..10 are ignored.
    void setDisplayMode(int mode);
    int displayMode() const { return m_mode; }

    /// Stopped (true) or running. Going either way starts the beat afresh.
    void setIdle(bool idle);
    bool isIdle() const { return m_idle; }
    void setTempo(double bpm);
    void setSubdivisions(int pulsesPerBeat);
    /// The heard beat position in beats; repaints when the phase moved.
    void setBeatPosition(double beats);

    /// Read on every frame while running and shown; a sample that is not running makes the display idle.
    void setSource(std::function<Sample()> source);
    /// Read when the timer frame is drawn.
    void setTimerProgress(std::function<TimerProgress()> progress) { m_timerProgress = std::move(progress); }
    /// The practice timer panel shown in figure 9, handed in by the page; the display lays it out and shows it in
    /// that figure only. May be null.
    void setTimerPanel(QWidget* panel);
    /// The tuner bar of figure 10 (the page sets its thresholds) and what the tuner heard, fed while it shows:
    /// the note (MIDI number, unrounded), its offset, whether the tuner is idle, its consistency (0..1) and the
    /// note's onset in cents with its timbre.
    PitchTunerBar* pitchTunerBar() const { return m_pitchTunerBar; }
    void updateTunerNote(float note, float offsetCents, bool idle, float consistency, float onsetCents,
                         float onsetTimbre);
    /// Called when figure 10 is shown, so that the microphone feeds the tuner.
    std::function<void()> onTunerShown;

    /// What a press on the tuner bar plays: the note the tuner showed last, in the sound's range.
    struct SustainSound {
        std::function<void(int note)> play;                ///< in the first voice
        std::function<void()> stop;                        ///< that voice, let ring out
        std::function<void()> stopKeyboard;                ///< every note the keyboard holds
        std::function<std::pair<double, double>()> range;  ///< lowest and highest playable note
    };
    void setSustainSound(SustainSound sound) { m_sustainSound = std::move(sound); }
    const NoteSustain& sustain() const { return m_sustain; }

    /// The grids of figure 0 on the normal page: the main layer's, and the polyrhythm layer's below it. They show
    /// the configuration's pads, light the pad heard while running, and step a pad off, on, accented on a press.
    BeatToggleGrid* beatGrid() const { return m_grid; }
    BeatToggleGrid* polyBeatGrid() const { return m_polyGrid; }
    /// Shows or hides the grids of figure 0 (the user's choice; shown at first), fading over `seconds`.
    void setGridsShown(bool shown, double seconds = 0.0);
    bool gridsShown() const { return m_gridsShown; }
    /// Called after a pad of the grids was stepped (the metronome applier makes the masks heard).
    std::function<void()> onGridsEdited;
    /// The meter, the pads, the polyrhythm switch or the timer changed: the grids and the timer frame follow.
    void updateBasicState();
    /// Shows the swipe hint in the strip for four seconds, unless it is showing.
    void showSwipeHint();

    const BeatMotion& motion() const { return m_motion; }
    const BeatFigureOptions& options() const { return m_options; }
    /// The plot: the display less the strip of dots.
    QRectF plotRect() const { return m_plot; }
    /// Paints so far, for the benchmark and the tests.
    int paintCount() const { return m_paints; }
    double swipeHintOpacity() const { return m_hintAlpha; }

signals:
    /// The user chose a figure (swipe or dots).
    void modeChangedByUser(int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    /// A tap changes the figure's options, a long press (or a right click) too on the shoe, a swipe along the
    /// strip (or, on the basic page, anywhere) the figure.
    void installGestures();
    void layoutChildren();
    void refreshGrids();
    void lightGrids(double beats);
    void gridPadPressed(bool poly, int pad);
    void updateModeState();
    void updateLink();
    void pullSource();
    void chooseByUser(int mode);
    FigureFrame figureFrame(double phase) const;
    QColor beatColor() const;

    BeatLook look() const;
    /// Makes the shoe's turns, a few each tick, while it stands still on screen.
    void prepareShoeTurns();
    /// Makes the raised hand's poses, a few each tick, while the hands stand still on screen.
    void prepareHandPoses();
    void paintSwipeHint(QPainter& p) const;

    OVConfig& m_config;
    const SessionState& m_session;
    bool m_advanced = false;
    int m_mode = int(BeatFigure::Wipers);
    bool m_idle = true;
    bool m_polyBeatMode = false;
    bool m_gridsShown = true;
    BeatMotion m_motion;
    BeatFigureOptions m_options;

    QRectF m_plot;
    double m_strip = 20;

    PageDots* m_dots;
    BeatToggleGrid* m_grid;
    BeatToggleGrid* m_polyGrid;
    QPointer<QWidget> m_timerPanel;
    PitchTunerBar* m_pitchTunerBar;
    TapGesture* m_tap;
    LongPressGesture* m_press;
    SwipeGesture* m_swipe;

    std::function<Sample()> m_source;
    std::function<TimerProgress()> m_timerProgress;
    DisplayLink::Subscription m_link;
    Tween m_sleepFade;
    double m_sleepAlpha = 1.0;
    Tween m_hintFade;
    double m_hintAlpha = 0.0;
    TimerHandle m_hintTimer;
    int m_paints = 0;
    int m_litMain = -1, m_litPoly = -1;
    NoteSustain m_sustain;
    SustainSound m_sustainSound;
    FitLabel* m_sustainHint = nullptr;
    BeatPictureCache m_pictures;
    BeatFigurePainter m_figures{m_pictures};
    ShoeFigure m_shoe;
    TimerHandle m_shoeTurnsTimer;
    HandsFigure m_hands;
    TimerHandle m_handPosesTimer;
    TimerFramePainter m_timerFrame;
};

}  // namespace ov::ui
