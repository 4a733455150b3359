/*
 * Builds a panel of recorder buttons, a tempo bar and a position slider, and lays them out by
 * hand. Presses and drags go to the recorder, transport or session state, and the button handlers
 * then run `updateTransportStuff`, which reads everything back and sets each control from it.
 * Starting or stopping may take a moment to show, so `recordPressed` and `playPressed` also book a
 * later redraw through `redrawAfter`. `presentRecordPanel` puts the panel in a popover and ties
 * its request to close to the host.
 */
#include "ui/common/recorder/RecordingPanel.h"

#include "app/SessionState.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "ui/common/StatusTexts.h"
#include "ui/common/recorder/RecorderControls.h"
#include "ui/common/recorder/RecorderState.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QLabel>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kRow = 48;
constexpr int kStretchWidth = 64;
constexpr int kStretchExpanded = 140;

QLabel* makeLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(l, colors::kText);
    l->setAlignment(Qt::AlignCenter);
    // Labels start invisible; `updateTransportStuff` fades them in once there is something to
    // tell.
    setOpacity(l, 0);
    return l;
}
}  // namespace

RecordingPanel::RecordingPanel(RecorderServices services, QWidget* parent)
    : ViewController(parent), m_services(std::move(services)) {
    setTitle(tr("Record"));
    setPreferredContentSize(QSize(kWidth, kHeight));
    m_audioMode = makeRecorderButton(Icon::Mic, tr("Audio"), tr("Record audio"), this);
    m_audioMode->setCheckable(true);
    m_audioMode->onClick([this] { setVideoMode(false); });
    m_videoMode = makeRecorderButton(Icon::Videocam, tr("Video"), tr("Record video from the camera"), this);
    m_videoMode->setCheckable(true);
    m_videoMode->onClick([this] { setVideoMode(true); });
    m_record = makeRecorderButton(Icon::Mic, tr("Record"), tr("Record from the microphone"), this);
    m_record->setKind(Button::Kind::Destructive);
    m_record->setCheckable(true);
    m_record->onClick([this] { recordPressed(); });
    m_play = makeRecorderButton(Icon::Play, tr("Play"), tr("Play the take"), this);
    m_play->setCheckable(true);
    m_play->onClick([this] { playPressed(); });
    m_load = makeRecorderButton(Icon::Folder, tr("Load"), tr("Open the recordings"), this);
    m_load->onClick([this] { loadPressed(); });
    // Load works only through this callback, so without it the button is disabled and its tooltip
    // says why.
    if (!m_services.recordingsBrowser) {
        m_load->setEnabled(false);
        m_load->setToolTip(tr("The recordings open here once they are available"));
    }
    m_loopStart = makeRecorderButton(Icon::None, tr("Loop Start"), tr("Start the loop here"), this);
    m_loopStart->onClick([this] {
        m_services.transport.loopStartPressed();
        updateTransportStuff();
    });
    m_loopEnd = makeRecorderButton(Icon::None, tr("Loop End"), tr("End the loop here"), this);
    m_loopEnd->onClick([this] {
        m_services.transport.loopEndPressed();
        updateTransportStuff();
    });
    m_loop = makeRecorderButton(Icon::Repeat, tr("Loop"), tr("Loop the playback"), this);
    m_loop->setCheckable(true);
    m_loop->onClick([this] {
        m_services.transport.toggleLooping();
        updateTransportStuff();
    });

    // The bar counts tempo in percent, while the transport takes a stretch scale that runs the
    // other way: 25 becomes 4, 100 becomes 1 and 200 becomes 0.5.
    m_stretch = makeStretchBar(25, 200, 100, this);
    m_stretch->bgColor = colors::grey(0.1);
    m_stretch->setActivateButtonTitle(sizeClass() == SizeClass::Compact ? tr("Stretch") : tr("Stretch Tempo"));
    connect(m_stretch, &PinchBar::valueChanged, this,
            [this](float v) { m_services.transport.changeTimestretchScale(scaleForTempoPercent(v)); });

    m_slider = new QuilSlider(this);
    m_slider->setLabel(tr("Position"));
    m_slider->integerDisplay = false;  // the whole seconds alone ("4") read as no unit at all
    m_slider->minSecLabel = true;
    connect(m_slider, &QuilSlider::valueChanged, this,
            [this](float seconds) { m_services.transport.locateTransportTo(seconds); });
    m_recordingLabel = makeLabel(this);
    m_playingLabel = makeLabel(this);
    updateState();
}

void RecordingPanel::viewWillAppear() { updateState(); }

void RecordingPanel::updateState() { updateTransportStuff(); }

void RecordingPanel::setVideoMode(bool video) {
    // Every mode but Video counts as audio here, so pressing Audio in FrozenHistory leaves the
    // mode alone. The redraw still runs, as it sets both check marks from the mode whatever the
    // click did to them.
    if (video == (m_services.sessionState.avMode == RecorderMode::Video)) {
        updateTransportStuff();
        return;
    }
    const RecorderMode mode = video ? RecorderMode::Video : RecorderMode::Microphone;
    m_services.sessionState.avMode.set(mode);
    m_services.sessionState.lastAvMode.set(mode);
    updateTransportStuff();
}

void RecordingPanel::updateTransportStuff() {
    const bool playing = m_services.engine.isFilePlaying(0);
    const bool video = m_services.sessionState.avMode == RecorderMode::Video;
    const bool camera = m_services.recorder.hasCamera();
    const bool recordingVideo = m_services.recorder.isRecordingVideo();
    // A video take counts as recording even when no audio take is reported.
    const bool recording = m_services.recorder.isRecordingAudio() || recordingVideo;
    m_audioMode->setChecked(!video);
    m_videoMode->setChecked(video);
    // With no camera the button stays enabled while video is the current mode; it is disabled once
    // the mode is audio.
    m_videoMode->setEnabled(camera || video);
    m_videoMode->setToolTipAndName(camera ? tr("Record video from the camera") : tr("No camera"));
    // Playing outranks recording for the labels: when both are reported, the playing label fades
    // in and the recording one fades out. With no loaded file name, the label keeps its last text.
    if (playing) {
        if (const auto& loaded = m_services.transport.currentLoadedFilename())
            m_playingLabel->setText(playingText(false, QString::fromStdString(loaded->string())));
        fadeIn(m_playingLabel);
    } else {
        fadeOut(m_playingLabel);
    }
    if (!playing && recording) {
        // A take of the tone generator's output keeps the text it had.
        if (recordingVideo)
            m_recordingLabel->setText(tr("Recording Video"));
        else if (!m_services.engine.recordInstrumentOutput.load())
            m_recordingLabel->setText(tr("Recording From Mic"));
        fadeIn(m_recordingLabel);
    } else {
        fadeOut(m_recordingLabel);
    }
    m_play->setChecked(playing);
    m_play->setIcon(playing ? Icon::Stop : Icon::Play);
    m_play->setText(playing ? tr("Stop") : tr("Play"));
    // The check mark needs recording without playback, but the icon, text and tooltip turn to Stop
    // on recording alone, matching `recordPressed`, which stops a running take whether or not a
    // file plays.
    m_record->setChecked(!playing && recording);
    m_record->setIcon(recording ? Icon::Stop : video ? Icon::Videocam : Icon::Mic);
    m_record->setText(recording ? tr("Stop") : tr("Record"));
    m_record->setToolTipAndName(recording ? tr("Stop recording")
                                : video   ? tr("Record video from the camera")
                                          : tr("Record from the microphone"));
    // A bar under the finger is left alone, so that a redraw during a drag doesn't pull it away
    // from the touch. Otherwise it follows the transport: a stretch ratio of 2 shows as 50.
    if (!m_stretch->touchIsActive())
        m_stretch->setValue(static_cast<float>(tempoPercentForScale(m_services.transport.settings().stretchRatio)));
    m_loop->setChecked(m_services.transport.settings().looping);
    const bool loaded = m_services.transport.isAudioLoaded();
    // These four act on a loaded take. Play and Load aren't in the list, so they keep their state
    // without one.
    for (QWidget* w : {static_cast<QWidget*>(m_loopStart), static_cast<QWidget*>(m_loopEnd),
                       static_cast<QWidget*>(m_loop), static_cast<QWidget*>(m_slider)})
        w->setEnabled(loaded);
    // A negative duration is taken as 0, which keeps the slider's range from turning upside down.
    m_slider->setMaximumValue(static_cast<float>(std::max(0.0, m_services.transport.getFileDuration())));
}

// One button both starts and stops. Stopping redraws now and again after the delay and leaves the
// panel open; a successful start redraws and then asks the host to close.
void RecordingPanel::recordPressed() {
    Recorder& recorder = m_services.recorder;
    if (recorder.isRecordingAudio() || recorder.isRecordingVideo()) {
        recorder.stopRecording();
        updateTransportStuff();
        redrawAfter(kRecordRedrawDelay);
        return;
    }
    // A take that can't start is told by the application, with its reason; the panel stays.
    const bool video = m_services.sessionState.avMode == RecorderMode::Video;
    // The mode picks which kind of take to start. On failure nothing has changed, so there is
    // neither a redraw nor a request to close.
    if (!(video ? recorder.startRecordingVideo() : recorder.startRecordingMic())) return;
    updateTransportStuff();
    emit dismissRequested(true);
}

// The first case that holds wins: a running take is stopped, else a playing file is stopped, else
// playback starts. A press during a take therefore just ends it, and a second press is needed to
// hear it. With no `startPlaying` callback the last case does nothing but redraw.
void RecordingPanel::playPressed() {
    if (m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo())
        m_services.recorder.stopRecording();
    else if (m_services.engine.isFilePlaying(0))
        m_services.transport.stopPlaying();
    else if (m_services.startPlaying)
        m_services.startPlaying();
    updateTransportStuff();
    redrawAfter(kPlayRedrawDelay);
}

void RecordingPanel::loadPressed() {
    // The navigation controller is checked before the browser is asked for, so that no browser is
    // fetched with nowhere to push it. The callback may also return null, which leaves the panel
    // as it is.
    if (!m_services.recordingsBrowser || !navigation()) return;
    if (ViewController* browser = m_services.recordingsBrowser()) navigation()->push(browser);
}

void RecordingPanel::redrawAfter(double seconds) {
    // One handle is kept, that of the latest redraw. The callback uses `this`, so it must not run
    // after the panel is gone.
    m_redraw = uiScheduler().callAfter(seconds, [this] { updateState(); });
}

void RecordingPanel::resizeEvent(QResizeEvent* e) {
    ViewController::resizeEvent(e);
    const int gap = metrics::kGrid;
    // Five rows; a short window takes them down to the least a finger needs.
    const int row = std::clamp((height() - 6 * gap) / 5, metrics::kTouch, kRow);
    const int w = width() - 2 * gap;
    const int left = gap;
    const int main = w - kStretchWidth - gap;  // the stretch bar stands at the right
    const int half = (main - gap) / 2;
    int y = gap;
    // Places two widgets side by side and moves `y` on to the next row, so the order of the calls
    // is the order on screen. The right one takes the remainder: with `main` 201 and a gap of 8,
    // the widths are 96 and 97, and no pixel is lost.
    auto pair = [&](QWidget* a, QWidget* b) {
        a->setGeometry(left, y, half, row);
        b->setGeometry(left + half + gap, y, main - half - gap, row);
        y += row + gap;
    };
    pair(m_audioMode, m_videoMode);
    const int barTop = y;
    pair(m_record, m_play);
    pair(m_loopStart, m_loopEnd);
    pair(m_loop, m_load);
    // The shrunken bar stands beside the three rows below the mode buttons. `y` is already one gap
    // past the last of them, hence the subtraction.
    const QRect shrunk(left + main + gap, barTop, kStretchWidth, y - gap - barTop);
    m_stretch->setShrunkenFrame(shrunk);
    // Twice as wide but starting one width further left, the expanded bar keeps its right edge and
    // grows over the buttons, centred on the shrunken one's height.
    m_stretch->setExpandedFrame(QRect(shrunk.x() - kStretchWidth, shrunk.center().y() - kStretchExpanded / 2,
                                      2 * kStretchWidth, kStretchExpanded));
    m_slider->setGeometry(left, y, w, row);
    y += row + gap;
    // The two labels share the height left under the slider, with at least 16 pixels each.
    const int labelHeight = std::max(16, (height() - y - gap) / 2);
    m_recordingLabel->setGeometry(left, y, w, labelHeight);
    m_playingLabel->setGeometry(left, y + labelHeight, w, labelHeight);
}

void presentRecordPanel(OptionPopover& popover, ViewController* panel, QWidget* anchor, std::function<void()> closed) {
    if (!panel) return;
    // Another kind of panel is presented without this connection. With `anchor` as its context,
    // the connection ends when the anchor is destroyed; `popover` is held by reference and must
    // live as long as the connection can fire.
    if (auto* recording = qobject_cast<RecordingPanel*>(panel))
        QObject::connect(recording, &RecordingPanel::dismissRequested, anchor,
                         [&popover, closed = std::move(closed)](bool animated) {
                             popover.hide(animated);
                             if (closed) closed();
                         });
    popover.present(panel, {anchor, {}, OptionPopover::Done::Right, PopoverArrow::Any, {}, {}});
}

}  // namespace ov::ui
