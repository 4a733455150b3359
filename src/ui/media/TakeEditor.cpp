#include "ui/media/TakeEditor.h"

#include "app/media/PeakCacheControl.h"
#include "app/transport/PlaybackTransport.h"
#include "model/OVConfig.h"
#include "ui/common/recorder/SpeedPitchChooser.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Theme.h"
#include "ui/media/WaveformView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ov::ui {
namespace fs = std::filesystem;

namespace {

constexpr double kEdgeGrab = 12.0;  ///< how near an edge a press grabs it, in points
constexpr double kLowestLevelDb = -96.0, kHighestLevelDb = 6.0;

QString clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    const auto tenths = static_cast<long long>(std::llround(seconds * 10.0));
    return QStringLiteral("%1:%2.%3").arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
}

}  // namespace

TakeStrip::TakeStrip(PlaybackTransport& transport, WaveformView* waveform, QWidget* parent)
    : QWidget(parent), m_transport(transport), m_waveform(waveform) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Waveform, loop range and playhead"));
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
    const double head = xOf(m_transport.getCurrentTransportPos(true));
    p.setPen(QPen(colors::kText, 2));
    p.drawLine(QPointF(head, 0), QPointF(head, height()));
    if (hasFocus()) {
        p.setPen(QPen(colors::kAccent, metrics::kFocusRing));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void TakeStrip::mousePressEvent(QMouseEvent* e) {
    if (!m_transport.isAudioLoaded() || e->button() != Qt::LeftButton) return;
    const double x = e->position().x();
    const double a = xOf(m_transport.getLoopStartTime()), b = xOf(m_transport.getLoopEndTime());
    if (std::abs(x - a) <= kEdgeGrab && std::abs(x - a) <= std::abs(x - b))
        m_drag = Drag::LoopStart;
    else if (std::abs(x - b) <= kEdgeGrab)
        m_drag = Drag::LoopEnd;
    else
        m_drag = Drag::Playhead;
    dragTo(x);
}

void TakeStrip::mouseMoveEvent(QMouseEvent* e) {
    if (m_drag != Drag::None) dragTo(e->position().x());
}

void TakeStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (m_drag == Drag::None) return;
    dragTo(e->position().x());
    m_drag = Drag::None;
}

void TakeStrip::dragTo(double x) {
    const double t = secondsAt(x);
    const double start = m_transport.getLoopStartTime(), end = m_transport.getLoopEndTime();
    switch (m_drag) {
        case Drag::None:
            return;
        case Drag::Playhead:
            m_transport.locateTransportTo(t);
            break;
        case Drag::LoopStart:
            // Playback follows the loop's start; the end edge holds.
            m_transport.setLoopStart(std::min(t, end), end);
            m_transport.locateTransportTo(m_transport.getLoopStartTime());
            break;
        case Drag::LoopEnd:
            m_transport.setLoopStart(start, std::max(t, start));
            break;
    }
    update();
    emit edited();
}

void TakeStrip::keyPressEvent(QKeyEvent* e) {
    const int step = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || !m_transport.isAudioLoaded()) return QWidget::keyPressEvent(e);
    const double start = m_transport.getLoopStartTime(), end = m_transport.getLoopEndTime();
    const double len = length();
    if (e->modifiers() & Qt::ShiftModifier) {
        m_transport.setLoopStart(std::clamp(start + step, 0.0, end), end);
        m_transport.locateTransportTo(m_transport.getLoopStartTime());
    } else if (e->modifiers() & Qt::ControlModifier) {
        m_transport.setLoopStart(start, std::clamp(end + step, start, len));
    } else {
        m_transport.locateTransportTo(std::clamp(m_transport.getCurrentTransportPos() + step, 0.0, len));
    }
    update();
    emit edited();
}

TakeEditor::TakeEditor(PlaybackTransport& transport, PeakCacheControl& caches, const WaveformPeakGenWrap& peaks,
                       OVConfig& config, TakeTrimmer& trimmer, Playback playback, QWidget* parent)
    : QWidget(parent), m_transport(transport), m_config(config), m_trimmer(trimmer), m_playback(std::move(playback)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics::kGrid * 2, metrics::kGrid * 2, metrics::kGrid * 2, metrics::kGrid * 2);
    column->setSpacing(metrics::kGrid);

    auto* heading = new QHBoxLayout;
    m_name = new QLabel(this);
    m_name->setFont(Theme::font(FontRole::Body));
    m_name->setTextInteractionFlags(Qt::NoTextInteraction);
    m_position = new QLabel(this);
    m_position->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_position, colors::kCaption);
    heading->addWidget(m_name, 1);
    heading->addWidget(m_position);
    column->addLayout(heading);

    m_waveform = new WaveformView(this);
    m_waveform->setPeakSource(&peaks);
    m_waveform->setMinimumHeight(120);
    m_waveform->setWaveformColor(QColor::fromRgbF(0.35f, 0.49f, 0.56f));
    m_strip = new TakeStrip(transport, m_waveform, m_waveform);
    m_waveform->installEventFilter(this);
    column->addWidget(m_waveform, 1);
    connect(m_strip, &TakeStrip::edited, this, &TakeEditor::refresh);
    connect(&caches, &PeakCacheControl::cachesUpdated, this, [this] {
        m_waveform->updateFixedData(true);
        m_waveform->fitWholeRecording();
    });

    // The transport row.
    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::kGrid);
    auto* back = new Button(Icon::Back, tr("Skip Back"), this);
    back->onClick([this] {
        m_transport.locateTransportTo(m_transport.settings().looping ? m_transport.getLoopStartTime() : 0.0);
        refresh();
    });
    m_play = new Button(Icon::Play, tr("Play"), this);
    m_play->onClick([this] {
        if (m_transport.isPlayingAudio()) {
            if (m_playback.stop) m_playback.stop();
        } else if (m_playback.play) {
            m_playback.play();
        }
        refresh();
    });
    m_loop = new Button(tr("Loop"), this);
    m_loop->setCheckable(true);
    m_loop->onClick([this] {
        m_transport.toggleLooping();
        refresh();
    });
    // Speed and pitch in the recorder's chooser; the button is lit while the take plays stretched or shifted.
    m_tempoPitch = new Button(tr("Tempo + Pitch"), this);
    m_tempoPitch->setCheckable(true);
    m_tempoPitch->onClick([this] { toggleTempoPitch(); });
    m_trim = new Button(tr("Trim"), this);
    m_trim->onClick([this] { askTrim(); });
    for (QWidget* w : {static_cast<QWidget*>(back), static_cast<QWidget*>(m_play)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(m_tempoPitch);
    row->addWidget(m_loop);
    row->addWidget(m_trim);
    column->addLayout(row);

    // Tempo, pitch and level: a caption, a slider and its value on each row.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(metrics::kGrid);
    grid->setVerticalSpacing(0);
    auto addRow = [&](int r, const QString& caption, Slider*& slider, QLabel*& value, double lo, double hi,
                      double step) {
        auto* label = new QLabel(caption, this);
        label->setFont(Theme::font(FontRole::Caption));
        slider = new Slider(this);
        slider->setRange(lo, hi);
        slider->setStep(step);
        slider->setAccessibleName(caption);
        value = new QLabel(this);
        value->setFont(Theme::font(FontRole::Caption));
        value->setMinimumWidth(64);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, r, 0);
        grid->addWidget(slider, r, 1);
        grid->addWidget(value, r, 2);
    };
    addRow(0, tr("File Playback Level"), m_level, m_levelText, kLowestLevelDb, kHighestLevelDb, 0.5);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    connect(m_level, &Slider::moved, this, [this](double db) {
        m_config.fileplayback_level.set(static_cast<float>(db));
        refresh();
    });

    connect(&m_trimmer, &TakeTrimmer::finished, this, [this](const TrimResult& r) {
        if (r.outcome == TrimResult::Outcome::Failed) return alert(r.title, r.message);
        refresh();
        emit trimmed(r.take);
    });
    // The playhead follows playback.
    m_poll.setInterval(33);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        m_strip->update();
        m_position->setText(clockText(m_transport.getCurrentTransportPos(true)) + QStringLiteral(" / ") +
                            clockText(m_transport.getFileDuration()));
        if (!m_transport.isPlayingAudio()) refresh();
    });
    refresh();
}

void TakeEditor::refresh() {
    const bool loaded = m_transport.isAudioLoaded() && m_transport.currentLoadedFilename().has_value();
    const bool playing = m_transport.isPlayingAudio();
    const auto& file = m_transport.currentLoadedFilename();
    m_name->setText(loaded ? QString::fromStdString(file->filename().string()) : tr("No recording loaded"));
    m_position->setText(loaded ? clockText(m_transport.getCurrentTransportPos(true)) + QStringLiteral(" / ") +
                                     clockText(m_transport.getFileDuration())
                               : QString());
    m_play->setIcon(playing ? Icon::Pause : Icon::Play);
    m_play->setToolTipAndName(playing ? tr("Pause") : tr("Play"));
    m_loop->setChecked(loaded && m_transport.settings().looping);
    const double length = m_transport.getFileDuration();
    // Trimming cuts the take to its loop: only a loop shorter than the take leaves something to cut.
    m_trim->setEnabled(loaded && !m_trimmer.running() &&
                       m_transport.getLoopEndTime() - m_transport.getLoopStartTime() < length - 1e-6);
    for (QWidget* w : std::initializer_list<QWidget*>{m_loop, m_tempoPitch, m_strip})
        w->setEnabled(loaded);
    m_tempoPitch->setChecked(loaded && (std::abs(m_transport.settings().stretchRatio - 1.0) > 1e-4 ||
                                        std::abs(m_transport.settings().pitchOffset) > 1e-3));
    const double db = std::clamp(static_cast<double>(m_config.fileplayback_level), kLowestLevelDb, kHighestLevelDb);
    m_level->setValue(db);
    m_levelText->setText(db <= kLowestLevelDb ? tr("Off")
                                              : QStringLiteral("%1 dB").arg(QLocale().toString(db, 'f', 1)));
    if (playing && !m_poll.isActive()) m_poll.start();
    if (!playing) m_poll.stop();
    // A take loaded, or its peaks mapped, since the last look: its whole length fits the strip.
    const fs::path shown = loaded ? *file : fs::path();
    const double seconds = m_waveform->durationSeconds();  // changes once the take's peaks are mapped
    if (shown != m_shown || seconds != m_shownSeconds) {
        m_shown = shown;
        m_shownSeconds = seconds;
        m_waveform->updateFixedData(true);
        m_waveform->fitWholeRecording();
    }
    m_strip->setGeometry(m_waveform->rect());
    m_strip->update();
}

bool TakeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_waveform && event->type() == QEvent::Resize) {
        m_strip->setGeometry(m_waveform->rect());
        m_waveform->fitWholeRecording();
    }
    return QWidget::eventFilter(watched, event);
}

void TakeEditor::toggleTempoPitch() {
    if (m_chooser) {
        m_chooser->dismiss();
        return;
    }
    auto* chooser = new SpeedPitchChooser(m_transport);
    PopoverOptions options;
    options.anchor = m_waveform;
    options.arrows = PopoverArrow::Down;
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
    sheet->addAction(tr("Trim to New File"), [this] { trim(false); });
    sheet->addAction(
        tr("Trim Replaces Existing"), [this] { trim(true); }, ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_trim);
}

void TakeEditor::trim(bool replace) {
    const auto take = m_transport.currentLoadedFilename();
    if (!take) return;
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
