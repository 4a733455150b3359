#include "ui/media/TakeEditor.h"

#include "ui/controls/QuilSlider.h"

#include "app/media/PeakCacheControl.h"
#include "app/transport/PlaybackTransport.h"
#include "model/OVConfig.h"
#include "ui/common/VideoView.h"
#include "ui/common/plot/StaffPitchPlot.h"
#include "ui/common/plot/TimeAxis.h"
#include "ui/common/plot/WaveformMarker.h"
#include "ui/common/recorder/RecorderControls.h"
#include "ui/common/recorder/RecorderState.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/PinchBar.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"
#include "ui/media/LoopRangeSlider.h"
#include "ui/media/WaveformView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ov::ui {
namespace fs = std::filesystem;

namespace {

constexpr double kEdgeGrab = 12.0;  ///< how near an edge a press grabs it, in points
constexpr double kDragSlop = 4.0;   ///< how far a press in the strip's lower half moves before it drags an edge
constexpr double kLowestLevelDb = -100.0, kHighestLevelDb = 6.0;
constexpr float kLevelDbOffset = 6.0f;        ///< the level slider's decibel scale: where its travel is most even
constexpr double kSkipBackGrace = 0.5;        ///< seconds past the loop's start within which skip back goes to 0
constexpr double kShortestLoop = 0.1;         ///< seconds the slider's handles keep apart
constexpr double kLoopKeySteps = 50.0;        ///< arrow presses of the loop slider across what the waveform shows
constexpr double kLoopKeyLeast = 1.0 / 60.0;  ///< the least of them, in seconds
constexpr int kStretchWidth = 64;             ///< the stretch bar, in points
constexpr int kStretchExpanded = 140;         ///< its height while dragged open
constexpr int kNarrowEditor = 480;            ///< below this width the stretch bar's title is short
constexpr int kChooserClearance = 24;         ///< what a popover needs above its content: the window margin and arrow
// Heights of the strip and the pitch plot: the least that they take with room to spare, and on a short editor.
constexpr int kStripLeast = 96, kShortStripLeast = 44;
constexpr int kPlotLeast = 120, kShortPlotLeast = 56;
// A movie's picture, as tall as it may be at least, and its proportions until the movie says.
constexpr int kPictureLeast = 135, kShortPictureLeast = 72;
constexpr double kPictureAspect = 16.0 / 9.0;
constexpr int kShortLevelWidth = 96;   ///< the level slider's least width beside the take's name
constexpr double kWheelZoom = 1.25;    ///< the strip's zoom for each notch of Ctrl+wheel
constexpr double kWheelScroll = 40.0;  ///< points the strip scrolls for each notch of the wheel
const QColor kStripTrace = QColor::fromRgbF(0.35f, 0.49f, 0.56f);
const QColor kLoopOff = QColor::fromRgbF(0.4f, 0.4f, 0.4f);

/// A position in the take as the loop slider's labels write it, to the tenth.
QString clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    return PositionRatioNumberFormatter::positionToString(seconds, true);
}

}  // namespace

/// Where a movie's picture stands: in a row of its own it asks to be as tall as the movie's proportions make it
/// at its width; beside the pitch plot it takes the width it is given.
class PictureSlot final : public QWidget {
public:
    using QWidget::QWidget;
    void setAspect(double aspect) {
        if (aspect == m_aspect) return;
        m_aspect = aspect;
        updateGeometry();
    }
    double aspect() const { return m_aspect; }
    void setOwnRow(bool own) {
        m_ownRow = own;
        updateGeometry();
    }
    QSize sizeHint() const override { return {0, m_ownRow ? static_cast<int>(std::lround(width() / m_aspect)) : 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != width()) updateGeometry();
    }

private:
    double m_aspect = kPictureAspect;
    bool m_ownRow = true;
};

TakeStrip::TakeStrip(PlaybackTransport& transport, WaveformView* waveform, QWidget* parent)
    : QWidget(parent), m_transport(transport), m_waveform(waveform), m_playhead(new WaveformMarker(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Waveform, loop range and playhead"));
    // The strip itself asks the marker whether a press took its head; the marker takes no events.
    m_playhead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playhead->markerColor = colors::kText;
    m_playhead->diamondStyle = true;
    m_playhead->topHeight = 10;
    m_playhead->markHeight = 12;
    m_playhead->hide();
}

void TakeStrip::follow() {
    const bool shown = m_transport.isAudioLoaded() && length() > 0.0;
    if (shown) {
        const double x = xOf(m_transport.getCurrentTransportPos(true));
        m_playhead->setGeometry(static_cast<int>(std::lround(x - kPlayheadWidth / 2.0)), 0, kPlayheadWidth, height());
        m_playhead->update();
    }
    m_playhead->setVisible(shown);
    update();
}

double TakeStrip::length() const { return m_transport.getFileDuration(); }

double TakeStrip::secondsAt(double x) const {
    const double zoom = m_waveform->zoomFactor();
    return zoom > 0.0 ? std::clamp(m_waveform->startOffsetTime() + x / zoom, 0.0, length()) : 0.0;
}

double TakeStrip::xOf(double seconds) const {
    return (seconds - m_waveform->startOffsetTime()) * m_waveform->zoomFactor();
}

void TakeStrip::paintEvent(QPaintEvent*) {
    if (!m_transport.isAudioLoaded() || length() <= 0.0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double a = xOf(m_transport.getLoopStartTime()), b = xOf(m_transport.getLoopEndTime());
    const bool looping = m_transport.settings().looping;
    QColor shade = colors::kAccent;
    shade.setAlphaF(looping ? 0.16 : 0.07);
    p.fillRect(QRectF(a, 0, b - a, height()), shade);
    QColor edge = looping ? colors::kAccent : colors::kCaption;
    p.setPen(QPen(edge, 2));
    for (double x : {a, b}) {
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
        p.setBrush(edge);
        p.drawRect(QRectF(x - 5, 0, 10, 10));  // a handle to grab
    }
    if (hasFocus() && Theme::showsFocus(this)) {
        p.setPen(QPen(colors::kAccent, metrics::kFocusRing));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

LoopEdges moveLoopEdge(LoopEdges loop, bool startEdge, double t, double length) {
    if (startEdge) {
        loop.start = t;
        if (t >= loop.end) loop.end = t + kShortestLoop;
    } else {
        loop.end = t;
        if (t <= loop.start) loop.start = t - kShortestLoop;
    }
    loop.start = std::clamp(loop.start, 0.0, length);
    loop.end = std::clamp(loop.end, 0.0, length);
    if (loop.end <= loop.start) {
        // Squeezed against an end of the take: an empty loop would be taken for the whole take.
        if (loop.start > 0.0)
            loop.start = std::max(0.0, length - kShortestLoop);
        else
            loop.end = std::min(length, kShortestLoop);
    }
    return loop;
}

void TakeStrip::mousePressEvent(QMouseEvent* e) {
    if (!m_transport.isAudioLoaded() || e->button() != Qt::LeftButton) return;
    const double x = e->position().x();
    const double a = xOf(m_transport.getLoopStartTime()), b = xOf(m_transport.getLoopEndTime());
    m_pressX = x;
    if (m_playhead->isVisible() && m_playhead->hits(m_playhead->mapFrom(this, e->position())))
        m_drag = Drag::Playhead;  // its head, even over a loop edge
    else if (std::abs(x - a) <= kEdgeGrab && std::abs(x - a) < std::abs(x - b))
        m_drag = Drag::LoopStart;
    else if (std::abs(x - b) <= kEdgeGrab)
        m_drag = Drag::LoopEnd;
    else if (e->position().y() > height() / 2.0)
        m_drag = Drag::Undecided;
    else
        m_drag = Drag::Playhead;
    dragTo(x);
}

void TakeStrip::mouseMoveEvent(QMouseEvent* e) {
    const double x = e->position().x();
    if (m_drag == Drag::Undecided && std::abs(x - m_pressX) > kDragSlop) {
        const double a = xOf(m_transport.getLoopStartTime()), b = xOf(m_transport.getLoopEndTime());
        m_drag = std::abs(m_pressX - a) < std::abs(m_pressX - b) ? Drag::LoopStart : Drag::LoopEnd;
    }
    if (m_drag != Drag::None) dragTo(x);
}

void TakeStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (m_drag == Drag::None) return;
    if (m_drag == Drag::Undecided) m_drag = Drag::Playhead;  // a click
    dragTo(e->position().x());
    m_drag = Drag::None;
}

void TakeStrip::moveEdge(bool startEdge, double t) {
    const LoopEdges loop =
        moveLoopEdge({m_transport.getLoopStartTime(), m_transport.getLoopEndTime()}, startEdge, t, length());
    m_transport.setLoopStart(loop.start, loop.end);
    // Playback follows the loop's start.
    if (startEdge) m_transport.locateTransportTo(m_transport.getLoopStartTime());
}

void TakeStrip::dragTo(double x) {
    const double t = secondsAt(x);
    switch (m_drag) {
        case Drag::None:
        case Drag::Undecided:
            return;
        case Drag::Playhead:
            m_transport.locateTransportTo(t);
            break;
        case Drag::LoopStart:
        case Drag::LoopEnd:
            moveEdge(m_drag == Drag::LoopStart, t);
            break;
    }
    follow();
    emit edited();
}

void TakeStrip::keyPressEvent(QKeyEvent* e) {
    const int step = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || !m_transport.isAudioLoaded()) return QWidget::keyPressEvent(e);
    if (e->modifiers() & Qt::ShiftModifier)
        moveEdge(true, m_transport.getLoopStartTime() + step);
    else if (e->modifiers() & Qt::ControlModifier)
        moveEdge(false, m_transport.getLoopEndTime() + step);
    else
        m_transport.locateTransportTo(std::clamp(m_transport.getCurrentTransportPos() + step, 0.0, length()));
    follow();
    emit edited();
}

TakeEditor::TakeEditor(PlaybackTransport& transport, PeakCacheControl& caches, const WaveformPeakGenWrap& peaks,
                       OVConfig& config, TakeTrimmer& trimmer, Playback playback, PitchPlotMaker pitchPlot,
                       QWidget* parent)
    : QWidget(parent), m_transport(transport), m_config(config), m_trimmer(trimmer), m_playback(std::move(playback)) {
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->addLayout(makeHeading());
    m_empty = new QLabel(tr("Choose a recording in the list to play and edit it."), this);
    m_empty->setFont(Theme::font(FontRole::Body));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(m_empty, colors::kCaption);
    column->addWidget(m_empty, 1);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    m_bodyLayout = body;
    body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    body->addWidget(makePicture(), 4);
    body->addLayout(makeStripRow(caches, peaks), 2);
    body->addWidget(makeLoopSlider());
    m_plotRow = new QHBoxLayout;
    m_plotRow->setSpacing(metrics::kGrid);
    if (QWidget* plot = makePitchPlot(pitchPlot)) m_plotRow->addWidget(plot, 1);
    body->addLayout(m_plotRow, 3);
    body->addLayout(makeTransportRow());
    body->addWidget(makeLevelRow());
    arrange(false);

    connect(&m_trimmer, &TakeTrimmer::finished, this, [this](const TrimResult& r) {
        if (r.outcome == TrimResult::Outcome::Failed) return alert(r.title, r.message);
        refresh();
        emit trimmed(r.take);
    });
    // The playhead, the position and the plot follow playback while a take is loaded and the editor shown.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TakeEditor::poll);
    refresh();
}

QLayout* TakeEditor::makeHeading() {
    auto* heading = new QHBoxLayout;
    m_heading = heading;
    // A long name gives way to an ellipsis in its middle before the position, keeping the end that tells a
    // take from its trims.
    m_name = new FitLabel(QString(), this);
    m_name->setElideMode(Qt::ElideMiddle);
    m_name->setFont(Theme::font(FontRole::Body));
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setMinimumScale(1.0);
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_position = new QLabel(this);
    m_position->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_position, colors::kCaption);
    heading->addWidget(m_name, 1);
    heading->addWidget(m_position);
    return heading;
}

QWidget* TakeEditor::makePicture() {
    // The movie's picture over the strip, following the play position; the slot gives it its room, the picture
    // keeps the movie's proportions within it.
    m_pictureSlot = new PictureSlot(m_body);
    m_pictureSlot->setMinimumHeight(kPictureLeast);
    m_pictureSlot->installEventFilter(this);
    m_picture = new VideoView(m_pictureSlot);
    m_picture->setScale(VideoView::Scale::Fit);
    m_picture->setAccessibleName(tr("The movie's picture"));
    m_pictureSlot->hide();
    return m_pictureSlot;
}

QLayout* TakeEditor::makeStripRow(PeakCacheControl& caches, const WaveformPeakGenWrap& peaks) {
    m_waveform = new WaveformView(m_body);
    m_waveform->setPeakSource(&peaks);
    m_waveform->setMinimumHeight(kStripLeast);
    m_waveform->setWaveformColor(kStripTrace);
    m_strip = new TakeStrip(m_transport, m_waveform, m_waveform);
    m_waveform->installEventFilter(this);
    m_strip->installEventFilter(this);  // its wheel steers the axis too
    // Beside the strip, the playback tempo as a vertical bar that opens over its neighbours while dragged; it
    // stands on a slot of the layout.
    auto* stripRow = new QHBoxLayout;
    stripRow->setSpacing(metrics::kGrid);
    stripRow->addWidget(m_waveform, 1);
    m_stretchSlot = new QWidget(m_body);
    m_stretchSlot->setFixedWidth(kStretchWidth);
    m_stretchSlot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_stretchSlot->installEventFilter(this);
    stripRow->addWidget(m_stretchSlot);
    connect(m_strip, &TakeStrip::edited, this, &TakeEditor::refresh);
    connect(&caches, &PeakCacheControl::cachesUpdated, this, [this] {
        m_pitchFitted = false;
        m_waveform->updateFixedData(true);
        m_waveform->fitWholeRecording();
        if (m_pitchPlot) m_pitchPlot->updateState();
        fitPitchPlot();
    });
    return stripRow;
}

QWidget* TakeEditor::makeLoopSlider() {
    // The loop's range: two handles over the take's length.
    m_loopSlider = new LoopRangeSlider(m_body);
    QColor track = kLoopOff;
    track.setAlphaF(0.3f);
    m_loopSlider->setTrackColor(track);
    m_loopSlider->setLabelColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.8f));
    // An arrow moves a handle a fiftieth of what the waveform shows: fine when zoomed in, so that a long take can
    // be trimmed to the tenth of a second by keys, and never less than a frame of the display's 60.
    m_loopSlider->setKeyStep([this] {
        const double length = m_transport.getFileDuration();
        if (!(length > 0.0) || !m_waveform || !(m_waveform->zoomFactor() > 0.0)) return 0.0;
        const double shown = std::min(length, m_waveform->width() / m_waveform->zoomFactor());
        return std::max(shown / kLoopKeySteps, kLoopKeyLeast) / length;
    });
    connect(m_loopSlider, &LoopRangeSlider::touchesBegan, this, [this](double lower, double upper) {
        m_initialLower = lower;
        m_initialUpper = upper;
    });
    connect(m_loopSlider, &LoopRangeSlider::selectionChanged, this, &TakeEditor::loopFromSlider);
    connect(m_loopSlider, &LoopRangeSlider::touchesEnded, this, &TakeEditor::loopFromSlider);
    return m_loopSlider;
}

QWidget* TakeEditor::makePitchPlot(const PitchPlotMaker& maker) {
    // The take's pitch over its length, as the analysis page draws it; no strips of its own above or below.
    m_axis = new TimeAxis(this);
    if (maker) m_pitchPlot = maker(*m_axis, m_body);
    if (!m_pitchPlot) return nullptr;
    // The one axis of the take: the plot lays it out, the strip (waveform, loop and playhead) shows its span.
    connect(m_axis, &TimeAxis::spanChanged, this, &TakeEditor::followAxis);
    m_pitchPlot->installEventFilter(this);
    m_pitchPlot->setPitchMode(StaffPitchPlot::PitchMode::Trace);
    m_pitchPlot->setShowTimbre(false);
    m_pitchPlot->setRaceTrackMode(false);
    m_pitchPlot->setShowBeats(false);
    // The plot is there for the take's pitch: its pitch line follows the pitch-line setting, as the live plot's
    // does, rather than staying off and leaving the waveform alone.
    m_pitchPlot->setPlotPitch(true);
    m_pitchPlot->setHintsVisible(false);
    m_pitchPlot->setNoHeader(true);
    m_pitchPlot->setNoFooter(true);
    m_pitchPlot->setInset(0);
    m_pitchPlot->setStartWithFullZoom(true);
    m_pitchPlot->setMinimumHeight(kPlotLeast);
    return m_pitchPlot;
}

QLayout* TakeEditor::makeTransportRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::kGrid);
    auto* back = new Button(Icon::Back, tr("Skip Back"), m_body);
    back->onClick([this] { skipBack(); });
    m_play = new Button(Icon::Play, tr("Play"), m_body);
    m_play->onClick([this] {
        if (m_transport.isPlayingAudio()) {
            if (m_playback.stop) m_playback.stop();
        } else if (m_playback.play) {
            m_playback.play();
        }
        refresh();
    });
    m_loop = new Button(tr("Loop"), m_body);
    m_loop->setCheckable(true);
    m_loop->onClick([this] {
        m_transport.toggleLooping();
        refresh();
    });
    // Speed and pitch in the recorder's chooser; the button is lit while the take plays stretched or shifted.
    m_tempoPitch = new Button(tr("Tempo + Pitch"), m_body);
    m_tempoPitch->setCheckable(true);
    m_tempoPitch->onClick([this] { toggleTempoPitch(); });
    m_trim = new Button(tr("Trim"), m_body);
    m_trim->onClick([this] { askTrim(); });
    m_stretch = makeStretchBar(25, 200, 100, m_body);
    m_stretch->bgColor = colors::grey(0.1);
    m_stretch->setActivateButtonTitle(tr("Stretch Tempo"));
    connect(m_stretch, &PinchBar::valueChanged, this, [this](float percent) {
        m_transport.changeTimestretchScale(scaleForTempoPercent(percent));
        refresh();
    });
    for (QWidget* w : {static_cast<QWidget*>(back), static_cast<QWidget*>(m_play)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(m_tempoPitch);
    row->addWidget(m_loop);
    row->addWidget(m_trim);
    return row;
}

QWidget* TakeEditor::makeLevelRow() {
    // A caption, a slider and its value; beside the take's name on a short editor, where an icon stands for
    // the caption.
    m_levelRow = new QWidget(m_body);
    auto* row = new QHBoxLayout(m_levelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(metrics::kGrid);
    m_levelIcon = new QLabel(m_levelRow);
    m_levelIcon->setPixmap(makeIcon(Icon::Volume, colors::kCaption).pixmap(QSize(20, 20), devicePixelRatioF()));
    m_level = new QuilSlider(m_levelRow);
    m_level->setMinimumValue(static_cast<float>(kLowestLevelDb));
    m_level->setMaximumValue(static_cast<float>(kHighestLevelDb));
    m_level->setDbScale(true, kLevelDbOffset);
    m_level->defaultValue = 0.0f;
    m_level->doubleTapDefault = true;
    m_level->magneticDefault = true;
    m_level->lineMode = true;
    m_level->setLabel(tr("File Playback Level"));
    m_level->setUnits(tr("dB"));
    m_level->setToolTip(tr("File Playback Level"));
    row->addWidget(m_levelIcon);
    row->addWidget(m_level, 1);
    connect(m_level, &QuilSlider::valueChanged, this, [this](float db) {
        // The lowest position shows minus infinity: it is silence, not the scale's floor.
        if (m_level->ratio() <= 0.0f) db = static_cast<float>(kLowestLevelDb);
        m_config.fileplayback_level.set(db);
        refresh();
    });
    return m_levelRow;
}

int TakeEditor::leastHeight(bool short_, bool pictureOnTop) const {
    // The heading (with the level on a short editor), the strip, the loop slider, the plot, the transport and
    // (roomy) the level, with the margins and spacing of the arrangement.
    const int gap = short_ ? metrics::kGrid / 2 : metrics::kGrid;
    const int margin = short_ ? metrics::kGrid : metrics::kGrid * 2;
    const int heading = short_ ? std::max(m_position->sizeHint().height(), m_level->sizeHint().height())
                               : m_position->sizeHint().height();
    int rows = heading + (short_ ? kShortStripLeast : kStripLeast) + m_loopSlider->sizeHint().height() +
               m_play->sizeHint().height();
    int gaps = 3;
    if (m_pitchPlot) rows += short_ ? kShortPlotLeast : kPlotLeast, ++gaps;
    if (pictureOnTop) rows += short_ ? kShortPictureLeast : kPictureLeast, ++gaps;
    if (!short_) rows += m_level->sizeHint().height(), ++gaps;
    return rows + gaps * gap + 2 * margin;
}

QSize TakeEditor::minimumSizeHint() const {
    // A take's editor gives way to the short arrangement rather than make its owner scroll.
    QSize least = QWidget::minimumSizeHint();
    // A movie's picture can stand beside the pitch plot rather than take a row.
    if (loaded()) least.setHeight(std::min(least.height(), leastHeight(true, showsMovie() && !m_pitchPlot)));
    return least;
}

void TakeEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (loaded()) fitRows();
}

void TakeEditor::fitRows() {
    const bool movie = showsMovie();
    const bool onTop = movie && (!m_pitchPlot || height() >= leastHeight(true, true));
    // Short while the rows don't fit at their roomy least.
    arrange(height() < leastHeight(false, onTop));
    placePictureSlot(movie && !onTop);
}

void TakeEditor::placePictureSlot(bool beside) {
    if (beside != m_pictureBeside) {
        m_pictureBeside = beside;
        m_bodyLayout->removeWidget(m_pictureSlot);
        m_plotRow->removeWidget(m_pictureSlot);
        if (beside)
            m_plotRow->insertWidget(0, m_pictureSlot);
        else
            m_bodyLayout->insertWidget(0, m_pictureSlot, 4);
        m_pictureSlot->setOwnRow(!beside);
    }
    if (beside) {
        // As wide as the plot's height makes it, leaving the plot most of the row.
        m_pictureSlot->setMinimumHeight(0);
        const int wide = static_cast<int>(std::lround(m_pitchPlot->height() * m_pictureSlot->aspect()));
        m_pictureSlot->setFixedWidth(std::max(0, std::min(wide, width() * 2 / 5)));
    } else {
        m_pictureSlot->setMinimumHeight(m_short ? kShortPictureLeast : kPictureLeast);
        m_pictureSlot->setMinimumWidth(0);
        m_pictureSlot->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TakeEditor::arrange(bool short_) {
    if (m_arranged && m_short == short_) return;
    m_arranged = true;
    m_short = short_;
    const int margin = short_ ? metrics::kGrid : metrics::kGrid * 2;
    const int gap = short_ ? metrics::kGrid / 2 : metrics::kGrid;
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(gap);
    m_bodyLayout->setSpacing(gap);
    m_waveform->setMinimumHeight(short_ ? kShortStripLeast : kStripLeast);
    if (m_pitchPlot) m_pitchPlot->setMinimumHeight(short_ ? kShortPlotLeast : kPlotLeast);
    if (!m_pictureBeside) m_pictureSlot->setMinimumHeight(short_ ? kShortPictureLeast : kPictureLeast);
    // The level moves beside the take's name, or back under the transport.
    const bool shown = !m_levelRow->isHidden();
    if (short_) {
        m_bodyLayout->removeWidget(m_levelRow);
        m_heading->addWidget(m_levelRow, 1);
    } else {
        m_heading->removeWidget(m_levelRow);
        m_bodyLayout->addWidget(m_levelRow);
    }
    m_levelRow->setVisible(shown);
    m_levelIcon->setVisible(short_);
    // On a short editor the icon stands for the slider's name.
    m_level->setLabel(short_ ? QString() : tr("File Playback Level"));
    m_level->setAccessibleName(tr("File Playback Level"));
    m_level->setMinimumWidth(short_ ? kShortLevelWidth : 0);
    updateGeometry();
}

bool TakeEditor::loaded() const {
    return m_transport.isAudioLoaded() && m_transport.currentLoadedFilename().has_value();
}

bool TakeEditor::showsMovie() const { return loaded() && m_transport.isVideoLoaded(); }

void TakeEditor::placePicture() {
    const QSize room = m_pictureSlot->size();
    const MovieFrames& movie = m_transport.moviePicture();
    const double aspect =
        movie.width() > 0 && movie.height() > 0 ? double(movie.width()) / movie.height() : kPictureAspect;
    m_pictureSlot->setAspect(aspect);
    QSize size(room.width(), static_cast<int>(std::lround(room.width() / aspect)));
    if (size.height() > room.height())
        size = QSize(static_cast<int>(std::lround(room.height() * aspect)), room.height());
    m_picture->setGeometry(QRect(QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2), size));
}

void TakeEditor::poll() {
    m_strip->follow();
    // The take's length, its caches and the plot's own state arrive in any order: fit once all are there.
    if (!m_pitchFitted && m_pitchPlot) {
        m_pitchPlot->updateState();
        fitPitchPlot();
    }
    if (m_pitchPlot) m_pitchPlot->updateData();
    m_position->setText(clockText(m_transport.getCurrentTransportPos(true)) + QStringLiteral(" / ") +
                        clockText(m_transport.getFileDuration()));
    // Playback that ended by itself: the play button and the rest follow.
    if (m_play->iconKind() == Icon::Pause && !m_transport.isPlayingAudio()) refresh();
    if (!loaded()) refresh();
}

void TakeEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void TakeEditor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_poll.stop();
}

void TakeEditor::refresh() {
    const bool loaded = this->loaded();
    const bool playing = m_transport.isPlayingAudio();
    const auto& file = m_transport.currentLoadedFilename();
    m_name->setText(loaded ? QString::fromStdString(file->filename().string()) : tr("No recording loaded"));
    m_position->setText(loaded ? clockText(m_transport.getCurrentTransportPos(true)) + QStringLiteral(" / ") +
                                     clockText(m_transport.getFileDuration())
                               : QString());
    m_body->setVisible(loaded);
    m_levelRow->setVisible(loaded);
    m_empty->setVisible(!loaded);
    // A movie's picture follows the play position in the editor, as behind the pages.
    const bool movie = showsMovie();
    m_pictureSlot->setVisible(movie);
    if (movie) {
        m_picture->showMovie(&m_transport);
        placePicture();
    } else {
        m_picture->clear();
    }
    // A take chosen while the editor already stands at its size gets the arrangement that size calls for.
    if (loaded) fitRows();
    m_play->setIcon(playing ? Icon::Pause : Icon::Play);
    m_play->setToolTipAndName(playing ? tr("Pause") : tr("Play"));
    const bool looping = loaded && m_transport.settings().looping;
    m_loop->setChecked(looping);
    const double length = m_transport.getFileDuration();
    // Trimming cuts the take to its loop: only a loop shorter than the take leaves something to cut.
    m_trim->setEnabled(loaded && !m_trimmer.running() &&
                       m_transport.getLoopEndTime() - m_transport.getLoopStartTime() < length - 1e-6);
    m_tempoPitch->setChecked(loaded && (std::abs(m_transport.settings().stretchRatio - 1.0) > 1e-4 ||
                                        std::abs(m_transport.settings().pitchOffset) > 1e-3));
    if (!m_stretch->touchIsActive())
        m_stretch->setValue(static_cast<float>(tempoPercentForScale(m_transport.settings().stretchRatio)));
    m_level->setValue(m_config.fileplayback_level);
    m_loopSlider->setRangeColor(looping ? colors::kAccent : kLoopOff);
    m_loopSlider->setLabelsHidden(!loaded);
    sliderFromLoop(loaded ? length : 0.0);
    if (loaded && isVisible() && !m_poll.isActive()) m_poll.start();
    if (!loaded) m_poll.stop();
    // A take loaded, or its peaks mapped, since the last look: its whole length fits the strip.
    const fs::path shown = loaded ? *file : fs::path();
    const double seconds = m_waveform->durationSeconds();  // changes once the take's peaks are mapped
    if (shown != m_shown || seconds != m_shownSeconds) {
        m_shown = shown;
        m_shownSeconds = seconds;
        m_pitchFitted = false;
        m_waveform->updateFixedData(true);
        m_waveform->fitWholeRecording();
        if (m_pitchPlot) m_pitchPlot->updateState();
        fitPitchPlot();
    }
    if (m_pitchPlot) m_pitchPlot->updateState();
    m_strip->setGeometry(m_waveform->rect());
    m_strip->follow();
}

void TakeEditor::sliderFromLoop(double length) {
    m_loopSlider->setTotalSeconds(length);
    const double start = m_transport.getLoopStartTime(), end = m_transport.getLoopEndTime();
    if (!(length > 0.0) || !std::isfinite(start) || !std::isfinite(end)) return;
    m_loopSlider->setMinimumGap(std::min(1.0, kShortestLoop / length));
    // Lower first: the upper handle then keeps its side of the new lower one.
    m_loopSlider->setLower(0.0);
    m_loopSlider->setUpper(end / length);
    m_loopSlider->setLower(start / length);
}

void TakeEditor::loopFromSlider() {
    const double length = m_transport.getFileDuration();
    const double start = length * m_loopSlider->lower(), end = length * m_loopSlider->upper();
    m_transport.setLoopStart(start, end);
    // Playback follows a moved start; a moved end leaves it where it is.
    if (std::abs(m_loopSlider->lower() - m_initialLower) > 1e-9)
        m_transport.locateTransportTo(m_transport.getLoopStartTime());
    refresh();
}

void TakeEditor::skipBack() {
    const double start = m_transport.getLoopStartTime();
    const double position = m_transport.getCurrentTransportPos();
    m_transport.locateTransportTo(start >= 0.0 && position > start + kSkipBackGrace ? start : 0.0);
    refresh();
}

bool TakeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_waveform && event->type() == QEvent::Resize) {
        m_strip->setGeometry(m_waveform->rect());
        m_waveform->fitWholeRecording();
        followAxis();
        m_strip->follow();
    }
    // The strip keeps its own keys (the playhead and the loop's edges).
    const bool steers = (watched == m_waveform && event->type() == QEvent::KeyPress) ||
                        ((watched == m_waveform || watched == m_strip) && event->type() == QEvent::Wheel);
    if (steers && steerAxis(event)) return true;
    if (watched == m_pitchPlot && event->type() == QEvent::Resize) {
        fitPitchPlot();
        if (m_pictureBeside) placePictureSlot(true);
    }
    if (watched == m_stretchSlot && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeStretchBar();
    if (watched == m_pictureSlot && event->type() == QEvent::Resize) placePicture();
    return QWidget::eventFilter(watched, event);
}

bool TakeEditor::fitPitchPlot() {
    if (!m_pitchPlot || !loaded() || !m_axis->frozen() || !m_pitchPlot->showsRecording()) return false;
    const double length = m_transport.getFileDuration();
    if (!(length > 0.0) || !m_pitchPlot->showSpan(0.0, length)) return false;
    m_pitchFitted = true;
    followAxis();
    return true;
}

void TakeEditor::followAxis() {
    if (!m_pitchFitted || !m_pitchPlot->showsRecording() || m_waveform->width() <= 0) return;
    const double from = m_axis->visibleFrom(), to = m_axis->visibleTo();
    if (!(to > from)) return;
    const double zoom = m_waveform->width() / (to - from);
    const bool rezoomed = std::abs(zoom / m_waveform->zoomFactor() - 1.0) > 1e-9;
    m_waveform->setZoomFactor(zoom);
    m_waveform->setStartOffsetTime(from);
    if (rezoomed) m_waveform->updateFixedData(true);
    m_strip->follow();
}

bool TakeEditor::steerAxis(QEvent* event) {
    if (!m_pitchFitted || !m_pitchPlot->showsRecording()) return false;
    const double from = m_axis->visibleFrom(), span = m_axis->visibleTo() - from;
    const double length = m_transport.getFileDuration();
    const double width = std::max(1, m_waveform->width());
    if (!(span > 0.0) || !(length > 0.0)) return false;
    double start = from, shown = span;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const double steps = wheel->angleDelta().y() / 120.0 + wheel->angleDelta().x() / 120.0;
        if (wheel->modifiers() & Qt::ControlModifier) {
            // The time under the pointer stays where it is.
            shown =
                std::clamp(span / std::pow(kWheelZoom, steps), std::min(m_pitchPlot->shortestSpan(), length), length);
            const double at = from + wheel->position().x() / width * span;
            start = at - (at - from) * shown / span;
        } else {
            start = from - steps * kWheelScroll * span / width;
        }
    } else {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
                start = from - span / 10.0;
                break;
            case Qt::Key_Right:
                start = from + span / 10.0;
                break;
            case Qt::Key_Home:
                start = 0.0;
                break;
            case Qt::Key_End:
                start = length;
                break;
            default:
                return false;
        }
    }
    // No further than the last page, so a take that fits stays where it is.
    start = std::clamp(start, 0.0, std::max(0.0, length - shown));
    m_pitchPlot->showSpan(start, start + shown);
    event->accept();
    return true;
}

void TakeEditor::placeStretchBar() {
    const QRect shrunk = m_stretchSlot->geometry();
    m_stretch->setShrunkenFrame(shrunk);
    // As wide as the slot and at least 140 points tall, centred on it.
    const int tall = std::max(kStretchExpanded, shrunk.height());
    m_stretch->setExpandedFrame(QRect(shrunk.x(), shrunk.top() - tall / 2 + shrunk.height() / 2, shrunk.width(), tall));
    m_stretch->setActivateButtonTitle(width() < kNarrowEditor ? tr("Stretch") : tr("Stretch Tempo"));
}

void TakeEditor::toggleTempoPitch() {
    if (m_chooser) {
        m_chooser->dismiss();
        return;
    }
    auto* chooser = new SpeedPitchChooser(m_transport);
    PopoverOptions options;
    options.anchor = m_waveform;
    // Above the strip where it fits whole there; else on whichever side does: below it on a phone-sized window,
    // beside it (over the list) on a short one, so that every row of it can be reached.
    const int tall = sizeClassFor(window()->size()) == SizeClass::Compact ? SpeedPitchChooser::kCompactSide
                                                                          : SpeedPitchChooser::kRegularSide;
    const int above = m_waveform->mapTo(window(), QPoint()).y();
    options.arrows = above >= tall + kChooserClearance ? PopoverArrow::Down : PopoverArrow::Any;
    options.background = colors::kPopover;
    // The strip and the transport stay usable while it is open.
    options.passThrough = {QPointer<QWidget>(this)};
    m_chooser = Presentation::popover(chooser, options);
    if (m_chooser) connect(m_chooser, &Presentation::dismissed, this, [this] { refresh(); });
}

void TakeEditor::askTrim() {
    const auto& take = m_transport.currentLoadedFilename();
    if (!take) return alert(tr("Need Selection"), tr("Please select a file to Trim"));
    if (m_playback.stop) m_playback.stop();
    auto* sheet = new ActionSheet(tr("Trim File"));
    // The sheet answers for this take: another may be loaded while it shows (a file handed over from outside).
    sheet->addAction(tr("Trim to New File"), [this, asked = *take] { trim(asked, false); });
    sheet->addAction(
        tr("Trim Replaces Existing"), [this, asked = *take] { trim(asked, true); }, ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_trim);
}

void TakeEditor::trim(const fs::path& asked, bool replace) {
    const auto take = m_transport.currentLoadedFilename();
    if (!take) return;
    if (*take != asked)
        return alert(tr("Cannot Trim"), tr("Another recording was loaded. Choose Trim again to trim it."));
    // The range as it stands when the user chose.
    if (!m_trimmer.start(*take, m_transport.getLoopStartTime(), m_transport.getLoopEndTime(), replace))
        return alert(tr("Cannot Trim"), tr("Cannot trim this file type"));
    refresh();
}

void TakeEditor::alert(const QString& title, const QString& message) {
    emit failed(title, message);
    auto* box = new Alert(title, message);
    box->addAction(tr("Dismiss"), {}, ActionStyle::Cancel);
    box->show(this);
}

}  // namespace ov::ui
