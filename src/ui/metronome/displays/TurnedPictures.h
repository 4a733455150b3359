#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>

#include <array>
#include <map>
#include <unordered_map>
#include <vector>

class QPainter;
class QRectF;
class QTransform;

namespace ov::ui {

/// A picture that a figure turns about a point as it moves (the shoe's tap), drawn turned once for each step of
/// angle and kept, so that a frame only places it: turning a large picture in every frame costs a filtered look-up
/// for each pixel it covers. The angle is rounded to the step: 0.5°, or for a picture so large that its turns up to
/// `kMaxDegrees` would take more than `kBudgetBytes`, as much coarser as keeps them within it. A figure that also
/// grows, slants or tilts its picture (the raised hand) keeps a copy for each of its poses instead, within the same
/// budget. Main thread only.
class TurnedPictures {
public:
    /// The memory the kept turns of one picture may take.
    static constexpr std::size_t kBudgetBytes = 24u << 20;
    /// The widest turn kept; the shoe lifts by at most 18°.
    static constexpr double kMaxDegrees = 20.0;

    /// Draws `picture` (at device pixels, `ratio` of them to a logical pixel) into `r` as `p`'s transform places
    /// it, keeping `pivot` (logical, like `r`) where that transform puts it. False, and nothing drawn, when the
    /// transform only moves the picture or does more than turn, mirror and move it (the caller then draws it).
    bool draw(QPainter& p, const QImage& picture, const QRectF& r, QPointF pivot, double ratio);

    /// Makes, at most `count` of them now, the turns that drawing `picture` into `r` about `pivot` between
    /// `fromDegrees` and `toDegrees` (mirrored or not) will take, so that the first frames that turn it don't make
    /// them. True when all of them are made.
    bool prepare(const QImage& picture, const QRectF& r, QPointF pivot, bool mirrored, double fromDegrees,
                 double toDegrees, int count);

    /// Draws `picture` into `r` as `p`'s transform places it, from a copy kept for that transform's turn, scale,
    /// slant and mirror, placed on whole pixels: for a figure whose pose takes a few repeating values (the caller
    /// rounds it to steps). False, and nothing drawn, in perspective or when a new copy would pass the budget.
    bool drawPosed(QPainter& p, const QImage& picture, const QRectF& r);
    /// Makes the copy that drawing `picture` into `r` with `toDevice` (the painter's device transform) will take.
    /// False when it doesn't fit the budget.
    bool preparePosed(const QImage& picture, const QRectF& r, const QTransform& toDevice);
    /// Whether that copy is made.
    bool hasPosed(const QImage& picture, const QRectF& r, const QTransform& toDevice) const;

    /// Forgets every kept turn.
    void clear();

    /// The step in degrees for the current picture (0 before the first turn).
    double stepDegrees() const { return m_step; }
    std::size_t bytes() const { return m_bytes; }

private:
    struct Band {
        QImage image;
        QPoint at;  // its top left in the turned picture
    };
    struct Turn {
        std::vector<Band> bands;
        QPointF pivot;  // where the pivot lies in the turned picture
    };
    /// `picture` drawn with `q` (which doesn't move it), cut into bands; its pivot is where `pivot` falls.
    Turn makeTurn(const QImage& picture, const QTransform& q, QPointF pivot);
    using PoseKey = std::array<qint64, 5>;
    static bool posedKey(const QImage& picture, const QRectF& r, const QTransform& toDevice, PoseKey& key,
                         QTransform& pictureToDevice);
    const Turn* posed(const QImage& picture, const PoseKey& key, const QTransform& pictureToDevice);
    static QPointF inPicture(const QImage& picture, const QRectF& r, QPointF point);
    /// Starts again for a new picture or pivot.
    void follow(const QImage& picture, QPointF pivot);
    const Turn& turn(const QImage& picture, int step, bool mirrored, QPointF pivot);

    qint64 m_picture = 0;
    QPointF m_pivot;
    double m_step = 0;
    std::size_t m_bytes = 0;
    std::unordered_map<int, Turn> m_turns;
    std::map<PoseKey, Turn> m_posed;
};

}  // namespace ov::ui
