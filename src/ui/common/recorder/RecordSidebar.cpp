/*
 * Builds the panel's controls once, then repaints them from a snapshot of what the recorder,
 * transport and engine report. A press handler calls the matching service and then redraws:
 * facts() gathers the state, lookOf() turns it into m_look, and the buttons, the row layout and
 * the background all follow m_look. Record and play schedule a second redraw shortly after the
 * first. The speed chooser and the recordings browser share m_shown, and both lead to
 * browserClosed() when they go.
 */
#include "ui/common/recorder/RecordSidebar.h"

#include "app/SessionState.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "ui/common/recorder/RecorderControls.h"
#include "ui/common/recorder/RecordingsPresenter.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/ViewController.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ov::ui {

namespace {
const QColor kIdleBackground = colors::grey(0.1);
const QColor kRecordingBackground = colors::rgb(0.3, 0.1, 0.1);
const QColor kPlayingBackground = colors::grey(0.15);
constexpr int kRow = 52;
constexpr int kRecordRow = 64;
constexpr int kSliderRow = 44;
constexpr int kStretchExpanded = 140;
constexpr double kRecordWidthShare = 0.8;  // leaves the pulse room to grow
constexpr int kStatusRow = 92;
// About 15 refreshes a second, enough for a level meter to look continuous.
constexpr int kStatusRefreshMs = 66;
// Both the left end of the meter and the reading given to a peak of zero, whose logarithm would be
// minus infinity.
constexpr double kMeterFloorDb = -60.0;

/// "1:05" and, past an hour, "1:02:05".
QString elapsedText(double seconds) {
    // Negative input counts as zero and fractions are cut, not rounded: 3725.9 becomes 3725, so h
    // = 1, m = 62 % 60 = 2 and sec = 5. Minutes are padded only behind an hour.
    const auto total = static_cast<long long>(std::max(0.0, seconds));
    const long long h = total / 3600, m = total / 60 % 60, sec = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

}  // namespace

/// What a running take shows under the record button: how long it has run, the file it goes to and the level
/// coming in, so that a silent or clipping input is seen before the take is over.
class RecordSidebar::TakeStatus : public QWidget {
public:
    explicit TakeStatus(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(tr("Running take"));
    }
    // Hides QWidget::show(), so this only stores the reading and asks for a repaint; whether the
    // widget is visible is decided by setVisible() in updateTransportStuff().
    void show(double seconds, const QString& name, std::optional<float> peak) {
        m_seconds = seconds;
        m_name = name;
        m_peak = peak;
        // The text is painted by hand, so a screen reader learns of it only through this
        // description.
        setAccessibleDescription(QStringLiteral("%1, %2").arg(elapsedText(seconds), name));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont big = Theme::font(FontRole::Title, 28);
        const QFont small = Theme::font(FontRole::Caption);
        // The lines stack by font height, while layoutContent() gives the widget the fixed
        // kStatusRow; larger fonts or another line need that constant raised too.
        const int bigHeight = QFontMetrics(big).height(), smallHeight = QFontMetrics(small).height();
        p.setFont(big);
        p.setPen(colors::kText);
        p.drawText(QRect(0, 0, width(), bigHeight), Qt::AlignCenter, elapsedText(m_seconds));
        p.setFont(small);
        p.setPen(colors::kCaption);
        // Eliding in the middle keeps both the start of a long file name and its extension.
        p.drawText(QRect(0, bigHeight, width(), smallHeight), Qt::AlignCenter,
                   QFontMetrics(small).elidedText(m_name, Qt::ElideMiddle, width()));
        // No peak means no meter at all, unlike a peak of 0, which still draws the empty track.
        if (!m_peak) return;
        // The input's peak on a scale of decibels from −60 to 0; its last sixth is the top 10 dB.
        const QRectF track(0, bigHeight + smallHeight + metrics::kGrid, width(), 8);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::grey(0.05));
        p.drawRoundedRect(track, 4, 4);
        // A peak of 0.1 gives -20 dB, and (-20 + 60) / 60 fills two thirds of the track.
        const double db = *m_peak > 0 ? 20.0 * std::log10(*m_peak) : kMeterFloorDb;
        // The clamp keeps a peak above 1.0, whose decibels are positive, from drawing past the
        // track's right end.
        const double share = std::clamp((db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
        if (share > 0) {
            // 0.99 is about -0.09 dB, so the bar changes colour just before full scale.
            p.setBrush(*m_peak >= 0.99f ? colors::kDestructive : colors::kAccent);
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), 4, 4);
        }
    }

private:
    double m_seconds = 0;
    QString m_name;
    std::optional<float> m_peak;
};

// build() has to come first, because updateState() dereferences the controls it creates. The
// services are held by reference, so they must outlive the panel.
RecordSidebar::RecordSidebar(RecorderServices services, Options options, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_options(options) {
    build();
    updateState(false);
}

// What is still open refers to this panel's buttons, so it closes with the panel, without
// animation. Both members are QPointers and read as null once their presentation has been deleted.
RecordSidebar::~RecordSidebar() {
    if (m_shown) m_shown->dismiss(false);
    if (m_notice) m_notice->dismiss(false);
}

void RecordSidebar::build() {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the pane
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutContent() sizes the content itself; a resizable scroll area would override that size
    // with its own.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);  // after setWidget, which turns it on: the panel's colour shows through

    m_micMode = makeRecorderButton(Icon::Mic, tr("Mic"), tr("Record from the microphone"), m_content);
    m_micMode->setCheckable(true);
    m_micMode->onClick([this] { microphoneModePressed(); });
    m_videoMode = makeRecorderButton(Icon::Videocam, tr("Video"), tr("Record video from the camera"), m_content);
    m_videoMode->setCheckable(true);
    m_videoMode->onClick([this] { videoModePressed(); });

    m_record = makeRecorderButton(Icon::Record, tr("Record"), tr("Record"), m_content);
    m_record->setKind(Button::Kind::Destructive);
    m_record->setCheckable(true);
    // Both record buttons share one handler; the flag tells which of them was pressed.
    m_record->onClick([this] { recordPressed(false); });
    m_recordInstrument =
        makeRecorderButton(Icon::MusicNote, tr("Record Sounds"), tr("Record the instrument"), m_content);
    m_recordInstrument->setKind(Button::Kind::Destructive);
    m_recordInstrument->setCheckable(true);
    m_recordInstrument->onClick([this] { recordPressed(true); });

    m_play = makeRecorderButton(Icon::Play, tr("Play"), tr("Play the take"), m_content);
    m_play->setCheckable(true);
    m_play->onClick([this] { playPressed(); });
    m_loop = makeRecorderButton(Icon::Repeat, tr("Loop"), tr("Loop the playback"), m_content);
    m_loop->setCheckable(true);
    // The looping choice lives in the transport, so the button is lit from what the redraw reads
    // back, not from the press.
    m_loop->onClick([this] {
        m_services.transport.toggleLooping();
        updateTransportStuff();
    });
    m_file = makeRecorderButton(Icon::Folder, tr("Recordings"), tr("Open the recordings"), m_content);
    m_file->onClick([this] { presentFileBrowser(); });
    // Decided once, since the redraws never touch this button's enabled state.
    // presentFileBrowser() tests the function again because playPressed() can reach it without
    // this button.
    if (!m_services.recordingsBrowser) {
        m_file->setEnabled(false);
        m_file->setToolTip(tr("The recordings open here once they are available"));
    }
    m_tempo = makeRecorderButton(Icon::Tune, tr("Tempo + Pitch"), tr("Tempo + Pitch"), m_content);
    m_tempo->setCheckable(true);
    m_tempo->onClick([this] { tempoPressed(); });
    m_analysis = makeRecorderButton(Icon::Waveform, tr("Analyse"), tr("Analyse the playback instead of the microphone"),
                                    m_content);
    m_analysis->setCheckable(true);
    m_analysis->onClick([this] { analysisPressed(); });

    m_stretch = makeStretchBar(-75, 100, 0, m_content);
    // A control among the panel's buttons, not a hole in it.
    m_stretch->bgColor = colors::grey(0.2);
    m_stretch->setActivateButtonTitle(tr("Stretch Tempo"));
    connect(m_stretch, &PinchBar::valueChanged, this, &RecordSidebar::stretchChanged);

    m_status = new TakeStatus(m_content);
    // Hidden explicitly, so that layoutContent() reserves no row for it until a take runs.
    m_status->hide();
    m_statusTimer.setInterval(kStatusRefreshMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &RecordSidebar::showTakeStatus);

    m_slider = new QuilSlider(m_content);
    m_slider->setLabel(tr("Position"));
    m_slider->integerDisplay = false;  // the whole seconds alone ("4") read as no unit at all
    m_slider->minSecLabel = true;
    // The range stays empty until a redraw sets the maximum from m_look.
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(0);
    connect(m_slider, &QuilSlider::valueChanged, this, &RecordSidebar::sliderChanged);
    // While the flag is set, followPosition() leaves the slider alone, so playback can't pull it
    // away from the user's drag.
    connect(m_slider, &QuilSlider::touchDown, this, [this] { m_sliderHeld = true; });
    connect(m_slider, &QuilSlider::touchUpInside, this, [this] { m_sliderHeld = false; });
}

// Needs the full updateState(): the option feeds lookOf() and also decides whether the
// instrument's row exists.
void RecordSidebar::setShowInstrument(bool show) {
    m_options.showInstrument = show;
    updateState(false);
}

// Reads everything afresh on each call and caches nothing, so lookOf() can work on plain values
// without touching the services.
RecorderFacts RecordSidebar::facts() const {
    RecorderFacts f;
    f.playing = m_services.engine.isFilePlaying(0);
    f.recording = m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo();
    f.instrumentTake = m_services.engine.recordInstrumentOutput.load();
    f.loaded = m_services.transport.isAudioLoaded();
    f.looping = m_services.transport.settings().looping;
    f.stretchScale = m_services.transport.settings().stretchRatio;
    f.pitchOffset = m_services.transport.settings().pitchOffset;
    f.avMode = m_services.sessionState.avMode;
    f.duration = m_services.transport.getFileDuration();
    return f;
}

void RecordSidebar::updateTransportStuff(bool) {
    // Must be renewed first: the lines below, layoutContent() and paintEvent() all read m_look.
    m_look = lookOf(facts(), m_options.showInstrument);
    m_record->setChecked(m_look.recordLit);
    m_recordInstrument->setChecked(m_look.instrumentLit);
    m_record->setIcon(m_look.recordLit ? Icon::Stop : Icon::Record);
    m_record->setText(m_look.recordLit ? tr("Stop") : tr("Record"));
    m_record->setToolTipAndName(m_look.recordLit ? tr("Stop recording") : tr("Record"));
    m_recordInstrument->setIcon(m_look.instrumentLit ? Icon::Stop : Icon::MusicNote);
    m_recordInstrument->setToolTipAndName(m_look.instrumentLit ? tr("Stop recording") : tr("Record the instrument"));
    m_play->setChecked(m_look.playLit);
    m_play->setIcon(m_look.playLit ? Icon::Stop : Icon::Play);
    m_play->setText(m_look.playLit ? tr("Stop") : tr("Play"));
    m_play->setToolTipAndName(m_look.playLit ? tr("Stop playing") : tr("Play the take"));
    // At most one button pulses; with neither chosen, the null pointer stops the animation.
    Button* pulsing = m_look.pulse == PulsingButton::Instrument ? m_recordInstrument
                      : m_look.pulse == PulsingButton::Record   ? m_record
                                                                : nullptr;
    if (pulsing)
        m_pulse.start(pulsing, kPulseFrom, kPulseTo, kPulseSeconds);
    else
        m_pulse.stop();
    // Writing the value back during a drag would fight the finger, so the bar catches up at the
    // first redraw after its release.
    if (!m_stretch->touchIsActive()) m_stretch->setValue(static_cast<float>(m_look.stretchPercent));
    m_slider->setMaximumValue(static_cast<float>(m_look.sliderMaximum));
    m_loop->setChecked(m_look.loopLit);
    m_tempo->setChecked(m_look.tempoLit);
    m_micMode->setChecked(m_look.microphoneModeLit);
    m_videoMode->setChecked(m_look.videoModeLit);
    // Video takes need a camera; without one the mode can't be chosen, and says why.
    const bool camera = m_services.recorder.hasCamera();
    // When the camera is missing, a lit video button still stays enabled, so the mode in force
    // isn't shown greyed out.
    m_videoMode->setEnabled(camera || m_look.videoModeLit);
    m_videoMode->setToolTipAndName(camera ? tr("Record video from the camera") : tr("No camera"));
    // These six come and go together, and layoutContent() gives them rows under the same
    // condition. The recordings button isn't among them, so a take can be opened while they are
    // hidden.
    for (QWidget* w :
         {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_loop), static_cast<QWidget*>(m_stretch),
          static_cast<QWidget*>(m_analysis), static_cast<QWidget*>(m_tempo), static_cast<QWidget*>(m_slider)})
        w->setVisible(m_look.transportShown);
    const bool recording = m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo();
    m_status->setVisible(recording);
    // Starting an active QTimer restarts its interval, so redraws arriving faster than 66 ms would
    // keep putting off the refresh; hence the check.
    if (recording && !m_statusTimer.isActive()) m_statusTimer.start();
    if (!recording) m_statusTimer.stop();
    // Fills the status at once instead of at the first tick. It comes after setVisible() because
    // it returns early for a hidden widget.
    showTakeStatus();
    // Follows the visibility changes above, since the rows are chosen by what is shown.
    layoutContent();
    update();
}

// Runs on each timer tick and each redraw. While the panel is hidden the ticks do nothing, and
// showEvent() brings the reading up to date again.
void RecordSidebar::showTakeStatus() {
    if (!m_status->isVisible()) return;
    const Recorder& recorder = m_services.recorder;
    // The meter shows what a microphone take hears; an instrument take records the tone generator instead.
    std::optional<float> peak;
    // A video take shows the input's level whatever the instrument flag says; otherwise a set flag
    // leaves the peak empty and the meter undrawn.
    if (!m_services.engine.recordInstrumentOutput.load() || recorder.isRecordingVideo())
        peak = m_services.engine.inputPeak.load();
    m_status->show(recorder.getRecordedDuration(), QString::fromStdString(recorder.takePath().filename().string()),
                   peak);
}

void RecordSidebar::updateState(bool animated) {
    updateTransportStuff(animated);
    // The instrument's row goes in video mode.
    m_recordInstrument->setVisible(m_options.showInstrument && m_services.sessionState.avMode != RecorderMode::Video);
    m_analysis->setChecked(m_services.config.analyze_playback);
    // updateTransportStuff() has already laid out the rows, but before the instrument's button was
    // shown or hidden, so the rows are placed again.
    layoutContent();
}

void RecordSidebar::followPosition() {
    if (m_sliderHeld || !m_slider->isVisible()) return;
    // Without the blocker, setValue() would emit valueChanged, and sliderChanged() would make the
    // transport seek to its own position on each update.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(static_cast<float>(m_services.transport.getCurrentTransportPos(true)));
}

// The services may have changed while the panel was hidden, so everything is read again.
void RecordSidebar::showEvent(QShowEvent*) { updateState(false); }

void RecordSidebar::resizeEvent(QResizeEvent*) {
    // The short title on a phone-sized window, where the panel is narrow.
    m_stretch->setActivateButtonTitle(sizeClassFor(window()->size()) == SizeClass::Compact ? tr("Stretch")
                                                                                           : tr("Stretch Tempo"));
    // Comes before layoutContent(), which takes its width from the scroll area's viewport.
    m_scroll->setGeometry(rect());
    layoutContent();
}

// Stacks the rows from the top and gives hidden ones no space. row() returns the current top and
// moves y past the row and one gap: with a gap of 8, the mode row starts at 8 and the record row
// at 8 + 52 + 8 = 68.
void RecordSidebar::layoutContent() {
    const int gap = metrics::kGrid;
    const int w = std::max(0, m_scroll->viewport()->width());
    // Integer division can lose a pixel, so the right-hand button takes what remains: for a width
    // of 301 and a gap of 8, the left is 146 and the right 147.
    const int half = (w - gap) / 2;
    int y = gap;
    auto row = [&](int height) {
        const int top = y;
        y += height + gap;
        return top;
    };
    int top = row(kRow);
    m_micMode->setGeometry(0, top, half, kRow);
    m_videoMode->setGeometry(half + gap, top, w - half - gap, kRow);
    top = row(kRecordRow);
    const int recordWidth = static_cast<int>(w * kRecordWidthShare);
    // The pulse places the button itself while it runs; it starts again from the new place.
    m_record->setGeometry((w - recordWidth) / 2, top, recordWidth, kRecordRow);
    // isVisibleTo() asks whether the button would show along with its parent. isVisible() is false
    // for everything until the panel itself is on screen, and the constructor lays out before
    // that.
    if (m_recordInstrument->isVisibleTo(m_content)) {
        top = row(kRow);
        m_recordInstrument->setGeometry((w - recordWidth) / 2, top, recordWidth, kRow);
    }
    if (m_status->isVisibleTo(m_content)) {
        top = row(kStatusRow);
        m_status->setGeometry(0, top, w, kStatusRow);
    }
    top = row(kRow);
    m_file->setGeometry(0, top, w, kRow);
    if (m_look.transportShown) {
        top = row(kRow);
        m_play->setGeometry(0, top, half, kRow);
        m_loop->setGeometry(half + gap, top, w - half - gap, kRow);
        top = row(kRow);
        m_tempo->setGeometry(0, top, w, kRow);
        top = row(kRow);
        m_analysis->setGeometry(0, top, w, kRow);
        top = row(kRow);
        const QRect shrunk(0, top, w, kRow);
        m_stretch->setShrunkenFrame(shrunk);
        // Centred on the collapsed row: the frame starts 140 / 2 - 52 / 2 = 44 above it, so both
        // have their middle at top + 26. The intersection cuts off whatever would rise above the
        // content's upper edge.
        m_stretch->setExpandedFrame(
            QRect(0, top - kStretchExpanded / 2 + kRow / 2, w, kStretchExpanded).intersected(QRect(0, 0, w, 10000)));
        top = row(kSliderRow);
        m_slider->setGeometry(0, top, w, kSliderRow);
    }
    // True for a shorter content as well as a taller one. The parent layout is asked to read
    // sizeHint() again only when the height changed, so an ordinary resize doesn't set off another
    // round of layout.
    const bool grew = m_content->height() != y;
    m_content->resize(w, y);
    if (grew) updateGeometry();
}

QSize RecordSidebar::sizeHint() const { return {QWidget::sizeHint().width(), m_content->height()}; }

// The scroll area's viewport and content don't fill their backgrounds, so this rounded rectangle
// shows behind the buttons.
void RecordSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_look.background == RecorderBackground::Recording ? kRecordingBackground
                        : m_look.background == RecorderBackground::Playing ? kPlayingBackground
                                                                           : kIdleBackground;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
}

// The redraw made directly after a press may still read the old state; this later one picks up a
// start or stop that shows a moment afterwards.
void RecordSidebar::redrawAfter(double seconds) {
    m_redraw = uiScheduler().callAfter(seconds, [this] { updateState(); });
}

// Both values are stored before the signal goes out, so a listener that reads the session state
// finds the new mode. The signal is sent even if the mode was already set; callers redraw
// afterwards.
void RecordSidebar::setMode(RecorderMode mode) {
    m_services.sessionState.avMode.set(mode);
    m_services.sessionState.lastAvMode.set(mode);
    emit modeChanged(static_cast<int>(mode));
}

void RecordSidebar::microphoneModePressed() {
    setMode(RecorderMode::Microphone);
    updateState();
}

void RecordSidebar::videoModePressed() {
    setMode(RecorderMode::Video);
    updateState();
}

// The mode decides first what a press means, and the instrument flag counts only when a take
// starts in microphone mode. With frozen history, either button saves it.
void RecordSidebar::recordPressed(bool instrument) {
    Recorder& recorder = m_services.recorder;
    switch (m_services.sessionState.avMode.get()) {
        case RecorderMode::FrozenHistory:
            if (m_services.saveHistory) m_services.saveHistory(this);
            break;
        case RecorderMode::Microphone:
            // Tested before the instrument flag, so either record button stops a running audio
            // take.
            if (recorder.isRecordingAudio()) {
                recorder.stopRecording();
            } else if (instrument) {
                recorder.startRecording();  // a take that can't start is told by the application, with its reason
            } else {
                recorder.startRecordingMic();
            }
            break;
        case RecorderMode::Video:
            // The mode buttons don't stop a take, so an audio take may still run after a switch to
            // video; the press then ends it instead of starting a second one.
            if (recorder.isRecordingVideo() || recorder.isRecordingAudio())
                recorder.stopRecording();
            else
                recorder.startRecordingVideo();  // a refusal (no camera, say) is told by the application
            break;
        case RecorderMode::Closed:
            break;
    }
    // Also puts the pressed button back to its true state when nothing was started or stopped.
    updateTransportStuff();
    redrawAfter(kRecordRedrawDelay);
}

// One press does the first thing that applies: end a running take, stop the playback, play the
// loaded take, or open the recordings when there is nothing to play.
void RecordSidebar::playPressed() {
    if (m_services.recorder.isRecordingAudio() || m_services.recorder.isRecordingVideo())
        m_services.recorder.stopRecording();
    else if (m_services.engine.isFilePlaying(0))
        m_services.transport.stopPlaying();
    else if (m_services.transport.isAudioLoaded() && m_services.startPlaying)
        m_services.startPlaying();
    else
        presentFileBrowser();
    updateTransportStuff();
    redrawAfter(kPlayRedrawDelay);
}

void RecordSidebar::analysisPressed() {
    const bool on = !m_services.config.analyze_playback;
    m_services.config.analyze_playback.set(on);
    m_analysis->setChecked(on);
    // Quick presses replace the previous tip instead of piling tips up over the button.
    if (m_notice) m_notice->dismiss(false);
    m_notice = Presentation::tip(on ? tr("Analyzing File Playback") : tr("Analyzing Mic Input"), m_analysis,
                                 kNoticeSeconds, PopoverArrow::Any, kNoticeWidth);
}

void RecordSidebar::tempoPressed() {
    // A second press closes what is open. The recordings browser is held in the same pointer, so
    // the press closes that too.
    if (m_shown) {
        m_shown->dismiss();
        return;
    }
    auto* chooser = new SpeedPitchChooser(m_services.transport);
    PopoverOptions options;
    options.anchor = m_tempo;
    options.arrows = PopoverArrow::Any;
    options.background = colors::kPopover;
    options.passThrough = {QPointer<QWidget>(this)};
    m_shown = Presentation::popover(chooser, options);
    if (m_shown) connect(m_shown, &Presentation::dismissed, this, [this] { browserClosed(); });
}

void RecordSidebar::presentFileBrowser() {
    // A presentation that is already closing doesn't count as open, so the recordings can be
    // requested again before it has gone.
    if (!m_services.recordingsBrowser || (m_shown && !m_shown->isDismissing())) return;
    ViewController* browser = m_services.recordingsBrowser();
    if (!browser) return;
    // The last callback may run after the panel is deleted, so it holds a guarded pointer. It also
    // checks visibility, so that the recordings don't reopen for a page that was left.
    QPointer<RecordSidebar> self(this);
    m_shown = presentRecordings(
        browser, m_file, {m_play, m_loop, m_tempo, m_analysis}, [this] { browserClosed(); },
        [self] {
            if (self && self->isVisible()) self->presentFileBrowser();
        });
}

// Runs after the speed chooser as well as after the recordings. The closing updateState() is
// needed because setMode() may have changed whether the instrument's row shows.
void RecordSidebar::browserClosed() {
    updateTransportStuff();
    // What was chosen there sets the mode: an audio take, the microphone's.
    if (m_services.transport.isAudioLoaded()) setMode(RecorderMode::Microphone);
    updateState();
}

void RecordSidebar::stretchChanged(float percent) {
    m_services.transport.changeTimestretchScale(scaleForSpeedChange(percent));
    // Only this light depends on the drag, so it is worked out from fresh facts without a full
    // redraw and layout at each step.
    m_tempo->setChecked(lookOf(facts(), m_options.showInstrument).tempoLit);
}

void RecordSidebar::sliderChanged(float seconds) { m_services.transport.locateTransportTo(seconds); }

void RecordSidebar::scrollToTop() { m_scroll->ensureWidgetVisible(m_micMode); }

// Scrolls to the analysis button, which isn't the last row: the stretch bar and the slider lie
// below it.
void RecordSidebar::scrollToBottom() { m_scroll->ensureWidgetVisible(m_analysis); }

}  // namespace ov::ui
