#pragma once

#include "base/Scheduler.h"
#include "ui/common/recorder/RecorderServices.h"
#include "ui/common/recorder/RecorderState.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Presentation.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;

namespace ov::ui {

class Button;
class PinchBar;
class QuilSlider;

/// The recorder and player side panel that the tuner, sounds, analysis and metronome pages show at their left
/// edge: the recorder's mode, record (and, where the page plays the tone generator, record its output), play and
/// stop the loaded take, loop it, analyse its playback instead of the microphone, change its speed and pitch,
/// locate it, and open the recordings. While a take runs it shows the take's time, its file's name and the input's
/// level. It keeps no transport state: every redraw reads the recorder, the transport
/// and the engine, and the host calls updateTransportStuff() when the application says the transport changed.
///
/// The video mode's button stands disabled while there is no camera. Main thread only.
class RecordSidebar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// A second record button that records the tone generator's output.
        bool showInstrument = false;
    };

    static constexpr double kRecordRedrawDelay = 0.25;
    static constexpr double kPlayRedrawDelay = 0.3;
    static constexpr double kNoticeSeconds = 2.0;
    static constexpr int kNoticeWidth = 200;
    static constexpr double kPulseFrom = 1.0, kPulseTo = 1.2, kPulseSeconds = 0.5;

    RecordSidebar(RecorderServices services, Options options, QWidget* parent = nullptr);
    ~RecordSidebar() override;

    void setShowInstrument(bool show);
    bool showsInstrument() const { return m_options.showInstrument; }

    /// Redraws the transport's controls (the host calls it when the transport changed).
    void updateTransportStuff(bool animated = true);
    /// Also follows the recorder mode and the analysis choice.
    void updateState(bool animated = true);
    /// While a take plays: the transport slider follows the position heard.
    void followPosition();
    /// Opens the recordings (a popover on a regular window, the whole window on a compact one).
    void presentFileBrowser();
    /// Brings the mode buttons, or the analysis button, into view.
    void scrollToTop();
    void scrollToBottom();

    // The controls, for the hosts' layouts and for tests.
    Button* microphoneModeButton() const { return m_micMode; }
    Button* videoModeButton() const { return m_videoMode; }
    Button* recordButton() const { return m_record; }
    Button* instrumentRecordButton() const { return m_recordInstrument; }
    Button* playButton() const { return m_play; }
    Button* fileButton() const { return m_file; }
    Button* loopButton() const { return m_loop; }
    Button* analysisButton() const { return m_analysis; }
    Button* tempoButton() const { return m_tempo; }
    PinchBar* stretchBar() const { return m_stretch; }
    QuilSlider* transportSlider() const { return m_slider; }
    RecorderLook look() const { return m_look; }
    /// The popover or screen the panel shows (the recordings or the speed and pitch chooser), or null.
    Presentation* shownPresentation() const { return m_shown; }

    /// As tall as its buttons: a panel that stands over a narrow page ends below them.
    QSize sizeHint() const override;

signals:
    /// The panel changed the recorder mode (a `RecorderMode`).
    void modeChanged(int mode);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void layoutContent();
    RecorderFacts facts() const;
    void setMode(RecorderMode mode);
    void microphoneModePressed();
    void videoModePressed();
    void recordPressed(bool instrument);
    void playPressed();
    void analysisPressed();
    void tempoPressed();
    void stretchChanged(float percent);
    void sliderChanged(float seconds);
    void browserClosed();
    void redrawAfter(double seconds);
    void showTakeStatus();

    RecorderServices m_services;
    Options m_options;
    RecorderLook m_look;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    Button* m_micMode = nullptr;
    Button* m_videoMode = nullptr;
    Button* m_record = nullptr;
    Button* m_recordInstrument = nullptr;
    Button* m_play = nullptr;
    Button* m_loop = nullptr;
    Button* m_file = nullptr;
    Button* m_analysis = nullptr;
    Button* m_tempo = nullptr;
    PinchBar* m_stretch = nullptr;
    QuilSlider* m_slider = nullptr;
    class TakeStatus;
    TakeStatus* m_status = nullptr;
    QTimer m_statusTimer;  ///< while a take runs: its time and level
    bool m_sliderHeld = false;
    ScalePulse m_pulse;
    QPointer<Presentation> m_shown;
    QPointer<Presentation> m_notice;
    TimerHandle m_redraw;
};

}  // namespace ov::ui
