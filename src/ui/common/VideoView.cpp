/*
 * Keeps one picture source, a camera or a movie, and turns its newest frame into an image that
 * painting draws centred, clipped to a rounded card and veiled. Choosing a source drops the old
 * picture and leads to follow(), which starts the polling timer if the view is visible and, for a
 * movie, claims its follower slot. Each tick runs refresh(), which skips a frame already shown and
 * otherwise replaces the image and requests a repaint. Hiding stops the timer and gives the slot
 * back but keeps the source, so showing the view again resumes it.
 */
#include "ui/common/VideoView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/media/CameraControl.h"
#include "app/transport/PlaybackTransport.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The rounded corners stay unpainted, so what lies behind the view has to show through them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The movie must not keep a destroyed view as its follower, so a transport still set here has to
// be alive.
VideoView::~VideoView() { letGo(); }

void VideoView::letGo() {
    if (m_transport) m_transport->moviePicture().giveBackFollower(this);
}

void VideoView::setScale(Scale scale) {
    m_scale = scale;
    // Forgetting the source makes refresh() take the same frame again, so even a still picture is
    // rebuilt at the new scale.
    m_source.reset();
    refresh();
}

void VideoView::setVeil(double opacity) {
    m_veil = std::clamp(opacity, 0.0, 1.0);
    update();
}

void VideoView::showCamera(const CameraControl* camera) {
    if (camera == m_camera && !m_transport) return;
    // Must come before m_transport changes, because letGo() reaches the movie through it.
    letGo();
    m_camera = camera;
    m_transport = nullptr;
    m_source.reset();
    m_image = {};
    follow();
}

void VideoView::showMovie(PlaybackTransport* transport) {
    if (transport == m_transport && !m_camera) return;
    letGo();
    m_transport = transport;
    m_camera = nullptr;
    m_source.reset();
    m_image = {};
    follow();
}

void VideoView::clear() {
    letGo();
    m_camera = nullptr;
    m_transport = nullptr;
    m_source.reset();
    m_image = {};
    m_timer.reset();
    update();
}

std::optional<bool> VideoView::showBackground(const VideoBackgroundFacts& facts, CameraControl* camera,
                                              bool& cameraShown, PlaybackTransport& transport) {
    switch (videoBackgroundFor(facts)) {
        case VideoBackground::Camera:
            if (!cameraShown && camera) cameraShown = camera->start();
            // Returning here leaves the earlier picture in place.
            if (!cameraShown) return std::nullopt;  // no camera, or it refused: the recorder says why when a take asks
            showCamera(camera);
            // If the view was hidden, this triggers showEvent(), whose follow() starts the timer
            // that the hidden view could not.
            show();
            return true;
        case VideoBackground::Movie:
            if (cameraShown && camera) camera->stop();
            cameraShown = false;
            showMovie(&transport);
            show();
            return true;
        case VideoBackground::TakeDown:
            if (camera) camera->stop();
            cameraShown = false;
            clear();
            hide();
            return false;
        case VideoBackground::Plain:
            // The camera, if held, keeps running behind the page; a movie's picture goes.
            if (showsMovie()) {
                clear();
                hide();
            }
            return false;
        case VideoBackground::Unchanged:
            break;
    }
    return std::nullopt;
}

void VideoView::showEvent(QShowEvent*) { follow(); }

void VideoView::hideEvent(QHideEvent*) {
    m_timer.reset();
    letGo();
}

void VideoView::follow() {
    // One timer a view, replaced when the source changes; none while hidden or empty. A view shown with the movie
    // takes its picture over from any other.
    if (isVisible() && (m_camera || m_transport))
        m_timer = uiScheduler().callEvery(1.0 / kFramesPerSecond, [this] { refresh(); });
    else
        m_timer.reset();
    // Claimed before refresh(), which ignores a movie that this view does not follow.
    if (isVisible() && m_transport) m_transport->moviePicture().takeFollower(this);
    refresh();
}

QSize VideoView::pictureSize(int width, int height) const {
    const double dpr = devicePixelRatioF();
    const double w = this->width() * dpr, h = this->height() * dpr;
    if (width <= 0 || height <= 0 || w < 2 || h < 2) return {};
    const double sx = w / width, sy = h / height;
    const double s = m_scale == Scale::Fill ? std::max(sx, sy) : std::min(sx, sy);
    // Works in device pixels, rounded down to even and at least 2. A 1920x1080 frame in an 800x800
    // view gives 1422x800 for Fill and 800x450 for Fit.
    return {std::max(2, int(std::lround(width * s)) & ~1), std::max(2, int(std::lround(height * s)) & ~1)};
}

void VideoView::refresh() {
    if (!isVisible()) return;
    if (m_camera) {
        const auto frame = m_camera->latestFrame();
        // Comparing pointers is enough: m_source keeps the old frame alive, so a new one cannot
        // reuse its address.
        if (!frame || frame == m_source) return;
        const QSize size = pictureSize(frame->width, frame->height);
        if (size.isEmpty()) return;
        m_bgra = m_converter.toBgra(*frame, size.width(), size.height());
        m_source = frame;
    } else if (m_transport && m_transport->isVideoLoaded()) {
        MovieFrames& movie = m_transport->moviePicture();
        if (!movie.follows(this)) return;  // another view shows it now
        const QSize size = pictureSize(movie.width(), movie.height());
        if (size.isEmpty()) return;
        movie.show(m_transport->getCurrentTransportPos(true), size.width(), size.height());
        const auto frame = movie.frame();
        // A picture made for the view that followed before, at its size, is not this view's.
        if (!frame || frame == m_source || frame->width != size.width() || frame->height != size.height()) return;
        m_source = frame;
        // Already made at this view's size, so it is shared without conversion; the cast is for
        // the member's type, and nothing here writes to the pixels.
        m_bgra = std::const_pointer_cast<VideoFrame>(frame);
    } else {
        return;
    }
    if (!m_bgra) return;
    // QImage wraps these pixels without copying them, so m_bgra must be held as long as m_image is
    // drawn.
    m_image = QImage(m_bgra->planes[0].data(), m_bgra->width, m_bgra->height, m_bgra->strides[0],
                     QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(devicePixelRatioF());
    ++m_shown;
    update();
}

void VideoView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
    p.setClipPath(card);
    const QSizeF shown = m_image.deviceIndependentSize();
    // Negative when Fill overhangs, which crops both sides equally: 711 units in a width of 400
    // start at -155.5.
    const QPointF at((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    if (m_scale == Scale::Fit) p.fillRect(rect(), Qt::black);
    p.drawImage(at, m_image);
    // Drawn last to darken picture and bars alike; a veil of 0.5 gives alpha 128.
    if (m_veil > 0.0) p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(m_veil * 255))));
}

}  // namespace ov::ui
