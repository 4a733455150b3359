/*
 * Engraves a score on a worker thread, shows its first page as one fixed-size widget and moves a
 * translucent marker over the sounding notes. A request goes from engrave() to the worker, comes
 * back through a queued call to take(), and showEngraved() then swaps the score in and sizes the
 * widget. Painting copies one cached picture per system, drawn at the current screenScale(). While
 * following, a timer asks the caller's function for the position and hands it to follow(), which
 * jumps or glides the marker to the rectangle markerRect() finds.
 */
#include "ui/score/MusicScoreView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/score/NotationFont.h"
#include "ui/score/ScorePainter.h"

namespace ov::ui {

namespace {
constexpr int kFollowMs = 50;
constexpr double kLookAheadQuarters = 0.25;  ///< times the duration scale
constexpr double kLateSeconds = 0.015;
}  // namespace

MusicScoreView::MusicScoreView(QWidget* parent) : QWidget(parent), m_font(NotationFont::shared()) {
    // One thread runs the requests in turn; as engrave() empties the queue first, at most one job
    // runs and one waits.
    m_worker.setMaxThreadCount(1);
    // Qt no longer clears the background, so paintEvent() has to cover the exposed rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Score"));
    m_marker = new QWidget(this);
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marker->setAutoFillBackground(false);
    // Red 0.2, green 0.4, blue 0.6 at a quarter's opacity.
    m_marker->setStyleSheet(QStringLiteral("background: rgba(51, 102, 153, 64); border-radius: 2px;"));
    m_marker->hide();
    m_glide = new QPropertyAnimation(m_marker, "geometry", this);
    m_glide->setEasingCurve(QEasingCurve::InQuad);
    m_timer.setInterval(kFollowMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_position) return;
        if (const auto pos = m_position()) follow(*pos);
    });
}

// The worker is emptied and waited for while the object is still whole, since a running job reads
// the pointer to it. Results already queued are dropped by Qt along with their receiver.
MusicScoreView::~MusicScoreView() {
    m_worker.clear();
    m_worker.waitForDone();
}

void MusicScoreView::engrave(ScoreSource source, MusicXMLConversionOptions options, score::ScoreSettings settings,
                             double viewWidth, double viewHeight) {
    // The number travels with the job and take() compares it with the latest: if request 4 arrives
    // while 3 runs, the result of 3 is ignored.
    const unsigned generation = ++m_generation;
    // A newer request replaces one still waiting; the one running finishes and is dropped.
    m_worker.clear();
    QPointer<MusicScoreView> self(this);
    m_worker.start(
        [self, generation, source = std::move(source), options = std::move(options), settings, viewWidth, viewHeight] {
            const auto written = MusicXMLConversion::convertToScore(source, options);
            auto result = score::engraveForScreen(written, settings, viewWidth, viewHeight);
            std::shared_ptr<const score::EngravedScore> engraved;
            double scale = 1.0;
            if (result.score) {
                // Points an inch at which the page fills the view: 600 points for a page 6 inches
                // wide give 100, and a zoom of 1.5 then shows it 900 points wide.
                scale = viewWidth / result.score->pages.front().width;
                engraved = std::make_shared<const score::EngravedScore>(std::move(*result.score));
            }
            const double staff = settings.screenStaffSize;
            // The result crosses to the widget's thread as a queued call, so the worker touches
            // none of the members.
            QMetaObject::invokeMethod(
                self.data(),
                [self, engraved, scale, staff, generation] {
                    if (self) self->take(engraved, scale, staff, generation);
                },
                Qt::QueuedConnection);
        });
}

// On return the result is only queued; the event loop still has to run before the new score shows.
void MusicScoreView::waitForEngraving() { m_worker.waitForDone(); }

void MusicScoreView::take(std::shared_ptr<const score::EngravedScore> result, double scale, double staffPoints,
                          unsigned generation) {
    if (generation != m_generation) return;  // a newer engraving is on its way
    // Without the notation font even a finished engraving counts as failed.
    if (!result || !m_font) {
        emit engraved(false);
        return;
    }
    showEngraved(std::move(result), scale, staffPoints);
    emit engraved(true);
}

void MusicScoreView::showEngraved(std::shared_ptr<const score::EngravedScore> score, double scale, double staffPoints) {
    m_score = std::move(score);
    m_screenScale = scale;
    m_staffPoints = staffPoints;
    // A new score may have as many systems at the same scale as the old one, and paintEvent()
    // would then take the old pictures for current.
    m_cache.clear();
    m_firstReposition = true;
    updateSize();
    update();
}

void MusicScoreView::setZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    // The marker still has its rectangle from the old scale, so the next move has to jump instead
    // of gliding from there.
    m_firstReposition = true;
    updateSize();
    update();
}

void MusicScoreView::updateSize() {
    if (!m_score) return;
    const auto& page = m_score->pages.front();
    setFixedSize(int(std::ceil(page.width * screenScale())), int(std::ceil(page.height * screenScale())));
}

QSize MusicScoreView::sizeHint() const {
    if (!m_score) return {400, 300};
    const auto& page = m_score->pages.front();
    return {int(std::ceil(page.width * screenScale())), int(std::ceil(page.height * screenScale()))};
}

void MusicScoreView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    if (!m_score || !m_font) return;
    const double s = screenScale();
    const auto& page = m_score->pages.front();
    // Each system is drawn once into a picture at this scale; scrolling only copies the pictures.
    if (m_cacheScale != s || m_cache.size() != page.systems.size()) {
        m_cache.assign(page.systems.size(), QPixmap());
        m_cacheScale = s;
    }
    const qreal dpr = devicePixelRatioF();
    for (std::size_t i = 0; i < page.systems.size(); ++i) {
        const QRectF band = systemBand(*m_score, page.systems[i]);
        const QRectF onView(band.x() * s, band.y() * s, band.width() * s, band.height() * s);
        if (!onView.intersects(event->rect())) continue;
        QPixmap& picture = m_cache[i];
        // The pixel ratio changes when the window moves to another screen; a picture made for the
        // old one is drawn again.
        if (picture.isNull() || picture.devicePixelRatio() != dpr) {
            // Sized in device pixels, with one to spare because toSize() may round down: 300.2 by
            // 80 points at a ratio of 2 give 600 by 160, made 601 by 161.
            picture = QPixmap((onView.size() * dpr).toSize() + QSize(1, 1));
            picture.setDevicePixelRatio(dpr);
            picture.fill(Qt::white);
            QPainter q(&picture);
            q.translate(-onView.topLeft());
            paintScoreSystem(q, *m_score, page.systems[i], *m_font, s, m_staffPoints);
        }
        p.drawPixmap(onView.topLeft(), picture);
    }
    // Texts come after the pictures, whose white background would otherwise cover them.
    paintPageTexts(p, page, s);
    // Only the systems within a screenful of what shows keep their pictures: a long score scrolled through at a
    // large zoom would otherwise hold hundreds of megabytes.
    const QRect visible = visibleRegion().boundingRect().united(event->rect());
    // One visible height is kept above and below: with 1000 to 1800 showing, systems touching 200
    // to 2600 keep their pictures.
    const QRectF keep = QRectF(visible).adjusted(0, -visible.height(), 0, visible.height());
    for (std::size_t i = 0; i < page.systems.size(); ++i) {
        if (m_cache[i].isNull()) continue;
        const QRectF band = systemBand(*m_score, page.systems[i]);
        if (!QRectF(band.x() * s, band.y() * s, band.width() * s, band.height() * s).intersects(keep))
            m_cache[i] = QPixmap();
    }
}

qint64 MusicScoreView::cachedPictureBytes() const {
    qint64 bytes = 0;
    for (const QPixmap& picture : m_cache)
        bytes += qint64(picture.width()) * picture.height() * 4;
    return bytes;
}

void MusicScoreView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // The exponent makes equal turns equal ratios: a usual notch of 120 zooms by about 1.2,
        // and one back undoes it unless a limit was hit.
        setZoom(m_zoom * std::pow(1.0015, event->angleDelta().y()));
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

QRectF MusicScoreView::markerRect(double quarter) const {
    if (!m_score) return {};
    const double s = screenScale(), h = m_score->space;
    // The early exit relies on the systems standing in order of their beats. Ends are exclusive,
    // so a position of exactly 4 belongs to the system starting at 4, not to the one ending there.
    for (const auto& placed : m_score->pages.front().systems) {
        const auto& sys = m_score->systems[std::size_t(placed.system)];
        if (sys.beatEnd <= quarter) continue;
        if (sys.beatStart > quarter) break;
        for (const auto& mo : sys.moments)
            if (quarter >= mo.onset && quarter < mo.onset + mo.duration)
                return QRectF((placed.x + mo.x0 * h) * s, (placed.y - 5 * h) * s, (mo.x1 - mo.x0) * h * s, 10 * h * s);
    }
    return {};
}

void MusicScoreView::startFollowing(std::function<std::optional<PlayingPosition>()> position, double durationScale) {
    m_position = std::move(position);
    m_durationScale = durationScale;
    m_firstReposition = true;
    m_timer.start();
    m_marker->show();
    m_marker->raise();
}

void MusicScoreView::stopFollowing() {
    m_timer.stop();
    m_glide->stop();
    m_marker->hide();
}

void MusicScoreView::follow(const PlayingPosition& pos) {
    const double x = pos.beat * m_durationScale;
    const double p = pos.secondsPerBeat > 0 ? pos.secondsPerBeat : 0.5;
    const QRect ahead = markerRect(x + kLookAheadQuarters * m_durationScale).toAlignedRect();
    const QRect now = markerRect(x + kLateSeconds / p).toAlignedRect();
    // During a glide its target counts as the marker's place; otherwise each tick would see a
    // difference and start the same glide again.
    const QRect frame =
        m_glide->state() == QAbstractAnimation::Running ? m_glide->endValue().toRect() : m_marker->geometry();
    if (ahead == frame) return;
    // A different y means another system, or no note, whose empty rectangle hides the marker. The
    // marker then jumps, as a glide would sweep across the page.
    if (now.y() != frame.y() || m_firstReposition) {
        m_glide->stop();
        m_marker->setGeometry(now);
        m_marker->setVisible(!now.isEmpty());
        m_firstReposition = false;
        return;
    }
    // If the next note is on another system the marker stays where it is until the music gets
    // there, and the branch above then moves it.
    if (ahead.y() == now.y()) {
        m_glide->stop();
        // With a scale of 1 and half a second a beat the glide lasts 125 ms; the lower bound keeps
        // a very fast tempo from rounding it to zero.
        m_glide->setDuration(std::max(1, int(std::lround(m_durationScale * p * 0.25 * 1000))));
        m_glide->setStartValue(m_marker->geometry());
        m_glide->setEndValue(ahead);
        m_glide->start();
    }
}

}  // namespace ov::ui
