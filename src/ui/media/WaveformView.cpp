/*
 * Draws a recording's level envelope and scrolls and zooms it by wheel and keys. updateFixedData
 * turns the peaks into an envelope, on a worker thread or directly, and install hands the result
 * to paintEvent on the main thread. Setting the source, the channel, the clip threshold or the
 * zoom builds nothing, so updateFixedData has to be called afterwards; Ctrl + wheel does this
 * itself. A generation number ties each envelope to the peak source it was made from.
 */
#include "ui/media/WaveformView.h"

#include "media/WaveformPeakGenWrap.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVarLengthArray>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ov::ui {

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(44);
}

WaveformView::~WaveformView() {
    // Destroying a std::thread that is still joinable ends the program, and the worker reads the
    // peaks and posts to this view. Closing the view can therefore wait for the rest of a build.
    if (m_builder.joinable()) m_builder.join();
}

void WaveformView::setPeakSource(const WaveformPeakGenWrap* peaks) {
    m_peaks = peaks;
    m_envelope.reset();
    // Makes install drop the result of a build still running on the earlier source, which would
    // otherwise appear under the new one.
    ++m_generation;
    update();
}

// Shows only after the next updateFixedData, since the envelope holds one channel's levels.
void WaveformView::setChannel(int channel) { m_channel = std::max(channel, 0); }

void WaveformView::setZoomFactor(double pointsPerSecond) {
    // The negated comparison also turns away NaN, for which every comparison is false.
    if (!(pointsPerSecond > 0.0) || !std::isfinite(pointsPerSecond)) return;
    m_zoom = pointsPerSecond;
    update();
}

void WaveformView::fitWholeRecording() {
    const double seconds = durationSeconds();
    // A view 800 points wide shows 20 s at 40 points per second. For 200 s the fit would be 4, so
    // the least zoom (10 by default) wins and the end lies out of view.
    if (seconds > 0.0 && width() > 0) setZoomFactor(std::max(m_minZoom, width() / seconds));
}

void WaveformView::setStartOffsetTime(double seconds, bool animated) {
    if (!std::isfinite(seconds)) return;
    // A running animation would go on writing m_offset over the new value. It deletes itself once
    // stopped, and the QPointer then becomes null.
    if (m_scroll) m_scroll->stop();
    if (!animated) {
        m_offset = seconds;
        update();
        return;
    }
    auto* scroll = new QVariantAnimation(this);
    scroll->setDuration(2000);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    // Starts from wherever an interrupted animation left the view, so a new target causes no jump.
    scroll->setStartValue(m_offset);
    scroll->setEndValue(seconds);
    connect(scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_offset = v.toDouble();
        update();
    });
    m_scroll = scroll;
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

void WaveformView::setDiscreteLines(bool on) {
    m_discrete = on;
    update();
}

void WaveformView::setClipDb(float db) { m_clipDb = db; }

void WaveformView::setLightTheme(bool light) {
    if (light == m_light) return;
    m_light = light;
    update();
}

void WaveformView::setWaveformColor(QColor c) {
    m_waveform = c;
    update();
}

void WaveformView::setClippingColor(QColor c) {
    m_clipping = c;
    update();
}

// Peak points per second, for example 48000 Hz at a decimation of 480 gives 100. Callers take 0 as
// "no peaks to show".
double WaveformView::pointsPerSecondOfFile() const {
    if (!m_peaks || m_peaks->cachedTimeDecimation() <= 0) return 0.0;
    return static_cast<double>(m_peaks->cachedSampleRate()) / m_peaks->cachedTimeDecimation();
}

double WaveformView::durationSeconds() const {
    const double rate = pointsPerSecondOfFile();
    return rate > 0.0 && m_peaks ? m_peaks->cachedPeakCount() / rate : 0.0;
}

void WaveformView::updateFixedData(bool background) {
    if (!m_peaks) return;
    const int t =
        envelopeThinning(m_zoom, devicePixelRatioF(), m_peaks->cachedSampleRate(), m_peaks->cachedTimeDecimation());
    if (t == 0) return;
    const unsigned source = m_generation;
    // The drawn range in points of the peak file.
    const double pointRate = pointsPerSecondOfFile();
    // With 100 points per second, a start of 2 s and a span of 3 s give first 200 and count 300. A
    // count of -1 runs to the end.
    const int first = static_cast<int>(m_fixedStart * pointRate);
    const int count = m_fixedSpan > 0.0 ? static_cast<int>((m_fixedStart + m_fixedSpan) * pointRate) - first : -1;
    if (background && !m_building) {
        m_building = true;
        // The earlier worker has already posted its result, so this wait is short, but assigning
        // over a joinable thread would end the program.
        if (m_builder.joinable()) m_builder.join();
        // The settings are copied into the lambda, so the main thread may change the members while
        // the worker runs. The worker uses the view only to post to it.
        m_builder =
            std::thread([this, peaks = m_peaks, channel = m_channel, t, clipDb = m_clipDb, source, first, count] {
                auto built =
                    std::make_shared<const WaveformEnvelope>(buildEnvelope(*peaks, channel, first, count, t, clipDb));
                // Queued to the view: dropped when it goes first, and it joins this thread before it does.
                QMetaObject::invokeMethod(
                    this, [this, built, source] { install(built, source, true); }, Qt::QueuedConnection);
            });
        return;
    }
    // At once, or while a build runs: a coarse envelope now, quick to make, which a build replaces.
    install(std::make_shared<const WaveformEnvelope>(
                buildEnvelope(*m_peaks, m_channel, first, -1, t * kExtraThinning, m_clipDb)),
            source, false);
}

void WaveformView::install(std::shared_ptr<const WaveformEnvelope> envelope, unsigned source, bool built) {
    // Cleared before the generation check: if a stale result returned first, the flag would stay
    // set and no background build could start again.
    if (built) m_building = false;
    if (source != m_generation) return;  // made from peaks that were replaced since
    m_envelope = std::move(envelope);
    update();
    emit envelopeInstalled();
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget is marked opaque, so Qt does not clear it. The background has to be filled before
    // any early return.
    p.fillRect(rect(), m_light ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    const double pointRate = pointsPerSecondOfFile();
    if (!m_envelope || m_envelope->levels.empty() || pointRate <= 0.0 || m_zoom <= 0.0) return;
    const WaveformEnvelope& e = *m_envelope;
    const double groupWidth = e.thinning / pointRate * m_zoom;  // screen points per group
    const double x0 = (e.firstPoint / pointRate - m_offset) * m_zoom;
    const auto count = static_cast<long>(e.levels.size());
    // Only groups in view are drawn, with one to spare on each side. With groups 2 points wide, x0
    // at -150 and a width of 400, this gives first 74 and last 276, clamped to the groups that
    // exist.
    const long first = std::clamp(static_cast<long>(std::floor(-x0 / groupWidth)) - 1, 0L, count);
    const long last = std::clamp(static_cast<long>(std::ceil((width() - x0) / groupWidth)) + 1, 0L, count);
    if (first >= last) return;
    const double h = height();
    const double mid = h / 2.0;
    p.setRenderHint(QPainter::Antialiasing, !m_discrete);
    if (m_discrete) {
        for (long g = first; g < last; ++g) {
            const double v = e.levels[static_cast<std::size_t>(g)];
            // At a height of 100 a level of 0.5 gives a bar from 25 to 75. Bars are at least one
            // point wide so that narrow groups stay visible.
            const QRectF bar(x0 + g * groupWidth, mid - mid * v, std::max(groupWidth, 1.0), h * v);
            p.fillRect(bar, e.clipped(static_cast<std::size_t>(g)) ? m_clipping : m_waveform);
        }
        return;
    }
    if (groupWidth <= 2.0) {
        // A group a pixel or two wide: one vertical line each draws the same shape at a fraction of the cost.
        QVarLengthArray<QLineF, 2048> lines;
        QVarLengthArray<QLineF, 2048> clipped;
        for (long g = first; g < last; ++g) {
            const double v = e.levels[static_cast<std::size_t>(g)];
            const double x = x0 + (g + 0.5) * groupWidth;
            // The extra half point at each end keeps silence visible as a thin centre line.
            const QLineF line(x, mid - mid * v - 0.5, x, mid + mid * v + 0.5);
            (e.clipped(static_cast<std::size_t>(g)) ? clipped : lines).append(line);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        // Flat caps keep the line at its level; the default square cap would lengthen it by half
        // the pen width at both ends.
        p.setPen(QPen(m_waveform, std::max(groupWidth, 1.0), Qt::SolidLine, Qt::FlatCap));
        p.drawLines(lines.constData(), static_cast<int>(lines.size()));
        p.setPen(QPen(m_clipping, std::max(groupWidth, 1.0), Qt::SolidLine, Qt::FlatCap));
        p.drawLines(clipped.constData(), static_cast<int>(clipped.size()));
        return;
    }
    // The outline along the tops, then back along the mirrored bottoms.
    QPolygonF shape;
    shape.reserve(static_cast<int>(2 * (last - first) + 2));
    shape << QPointF(x0 + first * groupWidth, mid);
    for (long g = first; g < last; ++g)
        shape << QPointF(x0 + g * groupWidth, mid - mid * e.levels[static_cast<std::size_t>(g)]);
    shape << QPointF(x0 + last * groupWidth, mid);
    for (long g = last - 1; g >= first; --g)
        shape << QPointF(x0 + g * groupWidth, mid + mid * e.levels[static_cast<std::size_t>(g)]);
    p.setPen(QPen(m_waveform, 1.0));
    p.setBrush(m_waveform);
    p.drawPolygon(shape);
    // Clipped groups go over the finished outline, because the polygon has a single fill colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (long g = first; g < last; ++g) {
        if (!e.clipped(static_cast<std::size_t>(g))) continue;
        const double v = e.levels[static_cast<std::size_t>(g)];
        p.fillRect(QRectF(x0 + g * groupWidth, mid - mid * v, std::max(groupWidth, 1.0), h * v), m_clipping);
    }
}

void WaveformView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch reports 120, so steps counts notches, with both axes added together.
    const double steps = event->angleDelta().y() / 120.0 + event->angleDelta().x() / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // Two notches up from 32 give 50. The left edge keeps its time, and the envelope is
        // rebuilt because its thinning depends on the zoom.
        setZoomFactor(std::max(m_minZoom, m_zoom * std::pow(1.25, steps)));
        updateFixedData(true);
    } else if (m_zoom > 0.0) {
        // As the keys do: no further than the last page, so a take that fits stays where it is.
        const double end = std::max(0.0, durationSeconds() - width() / m_zoom);
        // A notch moves 40 screen points at any zoom, which is 1.25 s at 32 points per second;
        // turning up goes back in time.
        setStartOffsetTime(std::clamp(m_offset - steps * 40.0 / m_zoom, 0.0, end));
    }
    event->accept();
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
    // Seconds in view: 640 points at a zoom of 32 make 20 s, so an arrow key moves 2 s. The small
    // lower bound prevents a division by zero.
    const double page = width() / std::max(m_zoom, 1e-9);
    const double end = std::max(0.0, durationSeconds() - page);
    switch (event->key()) {
        case Qt::Key_Left:
            setStartOffsetTime(std::max(0.0, m_offset - page / 10.0));
            break;
        case Qt::Key_Right:
            setStartOffsetTime(std::min(end, m_offset + page / 10.0));
            break;
        case Qt::Key_Home:
            setStartOffsetTime(0.0);
            break;
        case Qt::Key_End:
            setStartOffsetTime(end);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace ov::ui
