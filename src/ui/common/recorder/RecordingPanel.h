#pragma once

#include "base/Scheduler.h"
#include "ui/common/OptionPopover.h"
#include "ui/common/recorder/RecorderServices.h"
#include "ui/kit/ViewController.h"

class QLabel;

namespace ov::ui {

class Button;
class PinchBar;
class QuilSlider;

/// The small record and play panel that the tuner, sounds and analysis pages present as a popover: record from the
/// microphone, play and stop the loaded take, set its loop from the playing position, loop it, change its tempo
/// and locate it, and open the recordings. It keeps no transport state; it redraws from the recorder and the
/// transport whenever the host says the transport changed. Starting a take asks the host to close the panel
/// (`dismissRequested`); every stop keeps it open.
///
/// Audio or video takes, as the recorder's mode says; video stands disabled while there is no camera. Main thread
/// only.
class RecordingPanel : public ViewController {
    Q_OBJECT
public:
    static constexpr double kRecordRedrawDelay = 0.25;
    static constexpr double kPlayRedrawDelay = 0.3;
    static constexpr int kWidth = 340, kHeight = 370;

    explicit RecordingPanel(RecorderServices services, QWidget* parent = nullptr);

    void updateTransportStuff();
    void updateState();

    Button* recordButton() const { return m_record; }
    Button* playButton() const { return m_play; }
    Button* loadButton() const { return m_load; }
    Button* loopStartButton() const { return m_loopStart; }
    Button* loopEndButton() const { return m_loopEnd; }
    Button* loopButton() const { return m_loop; }
    Button* videoModeButton() const { return m_videoMode; }
    PinchBar* stretchBar() const { return m_stretch; }
    QuilSlider* transportSlider() const { return m_slider; }
    QLabel* recordingLabel() const { return m_recordingLabel; }
    QLabel* playingLabel() const { return m_playingLabel; }

signals:
    /// A take started: the host closes the panel.
    void dismissRequested(bool animated);

protected:
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    void recordPressed();
    void setVideoMode(bool video);
    void playPressed();
    void loadPressed();
    void redrawAfter(double seconds);

    RecorderServices m_services;
    Button* m_audioMode = nullptr;
    Button* m_videoMode = nullptr;
    Button* m_record = nullptr;
    Button* m_play = nullptr;
    Button* m_load = nullptr;
    Button* m_loopStart = nullptr;
    Button* m_loopEnd = nullptr;
    Button* m_loop = nullptr;
    PinchBar* m_stretch = nullptr;
    QuilSlider* m_slider = nullptr;
    QLabel* m_recordingLabel = nullptr;
    QLabel* m_playingLabel = nullptr;
    TimerHandle m_redraw;
};

/// Presents `panel` in a page's `popover` over `anchor` (its record button), with Done on the right: a panel
/// that asks to close (a take started) is closed, and `closed` runs then, for the page to show the take.
void presentRecordPanel(OptionPopover& popover, ViewController* panel, QWidget* anchor, std::function<void()> closed);

}  // namespace ov::ui
