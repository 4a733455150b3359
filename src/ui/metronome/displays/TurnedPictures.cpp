#include "ui/metronome/displays/TurnedPictures.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr double kFinestStep = 0.5;  // degrees
/// Rows of a turned picture kept together; each band is cut to the columns that hold something.
constexpr int kBandRows = 16;

/// `image` cut into bands of rows, each cut to its columns that hold something.
std::vector<QImage> cutIntoBands(const QImage& image, std::vector<QPoint>& at) {
    std::vector<QImage> bands;
    for (int top = 0; top < image.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - top);
        int left = image.width(), right = -1;
        for (int y = top; y < top + rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < left; ++x)
                if (qAlpha(line[x]) != 0) {
                    left = x;
                    break;
                }
            for (int x = image.width() - 1; x > right; --x)
                if (qAlpha(line[x]) != 0) {
                    right = x;
                    break;
                }
        }
        if (right < left) continue;
        bands.push_back(image.copy(left, top, right - left + 1, rows));
        at.emplace_back(left, top);
    }
    return bands;
}

}  // namespace

void TurnedPictures::clear() {
    m_turns.clear();
    m_posed.clear();
    m_bytes = 0;
    m_step = 0;
    m_picture = 0;
}

const TurnedPictures::Turn& TurnedPictures::turn(const QImage& picture, int step, bool mirrored, QPointF pivot) {
    const int key = step * 2 + (mirrored ? 1 : 0);
    if (auto it = m_turns.find(key); it != m_turns.end()) return it->second;
    // The picture mirrored about its middle, then turned about its top left.
    QTransform q;
    if (mirrored) q = QTransform::fromTranslate(-picture.width(), 0) * QTransform::fromScale(-1, 1);
    q *= QTransform().rotate(step * m_step);
    Turn t = makeTurn(picture, q, pivot);
    return m_turns.emplace(key, std::move(t)).first->second;
}

TurnedPictures::Turn TurnedPictures::makeTurn(const QImage& picture, const QTransform& q, QPointF pivot) {
    // Placed so that all of it is inside.
    const QRect box = q.mapRect(QRectF(picture.rect())).toAlignedRect();
    QImage turned(box.size(), QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    {
        QPainter tp(&turned);
        tp.setRenderHint(QPainter::SmoothPixmapTransform);
        tp.setTransform(q * QTransform::fromTranslate(-box.left(), -box.top()));
        tp.drawImage(QPointF(0, 0), picture);
    }
    Turn t;
    t.pivot = q.map(pivot) - QPointF(box.topLeft());
    std::vector<QPoint> at;
    std::vector<QImage> bands = cutIntoBands(turned, at);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        m_bytes += std::size_t(bands[i].sizeInBytes());
        t.bands.push_back({std::move(bands[i]), at[i]});
    }
    return t;
}

bool TurnedPictures::posedKey(const QImage& picture, const QRectF& r, const QTransform& toDevice, PoseKey& key,
                              QTransform& pictureToDevice) {
    if (picture.isNull() || r.isEmpty()) return false;
    pictureToDevice = QTransform::fromScale(r.width() / picture.width(), r.height() / picture.height()) *
                      QTransform::fromTranslate(r.left(), r.top()) * toDevice;
    if (pictureToDevice.type() > QTransform::TxShear) return false;
    // The copy depends on the turn, scale and slant only; they are told apart to a small fraction of a pixel
    // across the picture.
    constexpr double kFine = 1 << 16;
    key = {picture.cacheKey(), std::llround(pictureToDevice.m11() * kFine), std::llround(pictureToDevice.m12() * kFine),
           std::llround(pictureToDevice.m21() * kFine), std::llround(pictureToDevice.m22() * kFine)};
    return true;
}

const TurnedPictures::Turn* TurnedPictures::posed(const QImage& picture, const PoseKey& key,
                                                  const QTransform& pictureToDevice) {
    if (auto it = m_posed.find(key); it != m_posed.end()) return &it->second;
    // A copy keeps about as many pixels as the picture, times the scale.
    const double grows = std::max(1.0, std::abs(pictureToDevice.determinant()));
    if (double(m_bytes) + grows * double(picture.sizeInBytes()) > double(kBudgetBytes)) return nullptr;
    const QTransform q(pictureToDevice.m11(), pictureToDevice.m12(), pictureToDevice.m21(), pictureToDevice.m22(), 0,
                       0);
    return &m_posed.emplace(key, makeTurn(picture, q, QPointF(0, 0))).first->second;
}

bool TurnedPictures::preparePosed(const QImage& picture, const QRectF& r, const QTransform& toDevice) {
    PoseKey key;
    QTransform pictureToDevice;
    if (!posedKey(picture, r, toDevice, key, pictureToDevice)) return false;
    return posed(picture, key, pictureToDevice) != nullptr;
}

bool TurnedPictures::hasPosed(const QImage& picture, const QRectF& r, const QTransform& toDevice) const {
    PoseKey key;
    QTransform pictureToDevice;
    return posedKey(picture, r, toDevice, key, pictureToDevice) && m_posed.count(key) != 0;
}

bool TurnedPictures::drawPosed(QPainter& p, const QImage& picture, const QRectF& r) {
    PoseKey key;
    QTransform pictureToDevice;
    if (!posedKey(picture, r, p.deviceTransform(), key, pictureToDevice)) return false;
    const Turn* t = posed(picture, key, pictureToDevice);
    if (!t) return false;
    // The copy's origin (the picture's top left) falls where the transform moves it, on whole pixels.
    const QPoint origin = (QPointF(pictureToDevice.dx(), pictureToDevice.dy()) - t->pivot).toPoint();
    p.save();
    p.resetTransform();
    const double toLogical = 1.0 / p.device()->devicePixelRatioF();
    for (const Band& b : t->bands) {
        const QPointF at = QPointF(origin + b.at) * toLogical;
        p.drawImage(QRectF(at, QSizeF(b.image.size()) * toLogical), b.image);
    }
    p.restore();
    return true;
}

QPointF TurnedPictures::inPicture(const QImage& picture, const QRectF& r, QPointF point) {
    return {(point.x() - r.left()) * picture.width() / r.width(),
            (point.y() - r.top()) * picture.height() / r.height()};
}

void TurnedPictures::follow(const QImage& picture, QPointF pivot) {
    if (picture.cacheKey() == m_picture && pivot == m_pivot) return;
    clear();
    m_picture = picture.cacheKey();
    m_pivot = pivot;
    // The finest step whose turns fit the budget. A turn keeps about as many pixels as the picture holds.
    std::vector<QPoint> at;
    std::size_t held = 0;
    for (const QImage& band : cutIntoBands(picture, at))
        held += std::size_t(band.sizeInBytes());
    const double turns = kMaxDegrees / kFinestStep + 1;
    m_step = kFinestStep * std::max(1.0, turns * double(held) / double(kBudgetBytes));
}

bool TurnedPictures::prepare(const QImage& picture, const QRectF& r, QPointF pivot, bool mirrored, double fromDegrees,
                             double toDegrees, int count) {
    if (picture.isNull() || r.isEmpty()) return true;
    const QPointF pivotInPicture = inPicture(picture, r, pivot);
    follow(picture, pivotInPicture);
    const int first = int(std::lround(std::min(fromDegrees, toDegrees) / m_step));
    const int last = int(std::lround(std::max(fromDegrees, toDegrees) / m_step));
    for (int step = first; step <= last; ++step) {
        if (m_turns.count(step * 2 + (mirrored ? 1 : 0))) continue;
        if (count-- <= 0) return false;
        turn(picture, step, mirrored, pivotInPicture);
    }
    return true;
}

bool TurnedPictures::draw(QPainter& p, const QImage& picture, const QRectF& r, QPointF pivot, double ratio) {
    if (picture.isNull()) return false;
    // From the picture's pixels to the device's.
    const QTransform toDevice = QTransform::fromScale(r.width() / picture.width(), r.height() / picture.height()) *
                                QTransform::fromTranslate(r.left(), r.top()) * p.deviceTransform();
    // Unturned, the caller places the picture as it is; in perspective, it turns it itself.
    if (toDevice.type() <= QTransform::TxTranslate || toDevice.type() > QTransform::TxRotate) return false;
    // Only a turn, a mirror and a move: both axes keep their length (but for the rounding of the picture's size
    // to whole pixels).
    const double slack = 1.0 / std::min(picture.width(), picture.height()) + 1e-3;
    const auto keepsLength = [slack](double x, double y) { return std::abs(std::hypot(x, y) - 1.0) <= slack; };
    if (!keepsLength(toDevice.m11(), toDevice.m12()) || !keepsLength(toDevice.m21(), toDevice.m22())) return false;
    const bool mirrored = toDevice.determinant() < 0;
    const double degrees = std::atan2(-toDevice.m21(), toDevice.m22()) * 180.0 / 3.14159265358979323846;
    if (std::abs(degrees) > kMaxDegrees) return false;

    const QPointF pivotInPicture = inPicture(picture, r, pivot);
    follow(picture, pivotInPicture);
    const int step = int(std::lround(degrees / m_step));
    const Turn& t = turn(picture, step, mirrored, pivotInPicture);

    // The turned picture placed so that its pivot falls where the painter's transform puts it, on whole pixels.
    const QPointF pivotOnDevice = toDevice.map(pivotInPicture);
    const QPoint origin = (pivotOnDevice - t.pivot).toPoint();
    p.save();
    p.resetTransform();
    const double toLogical = 1.0 / ratio;
    for (const Band& b : t.bands) {
        const QPointF at = QPointF(origin + b.at) * toLogical;
        p.drawImage(QRectF(at, QSizeF(b.image.size()) * toLogical), b.image);
    }
    p.restore();
    return true;
}

}  // namespace ov::ui
