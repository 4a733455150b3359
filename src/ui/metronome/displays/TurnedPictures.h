#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>

#include <unordered_map>
#include <vector>

class QPainter;
class QRectF;

namespace ov::ui {

/// A picture that a figure turns about a point as it moves (the shoe's tap), drawn turned once for each step of
/// angle and kept, so that a frame only places it: turning a large picture in every frame costs a filtered look-up
/// for each pixel it covers. The angle is rounded to the step: 0.5°, or for a picture so large that its turns up to
/// `kMaxDegrees` would take more than `kBudgetBytes`, as much coarser as keeps them within it. Main thread only.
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
    static QPointF inPicture(const QImage& picture, const QRectF& r, QPointF point);
    /// Starts again for a new picture or pivot.
    void follow(const QImage& picture, QPointF pivot);
    const Turn& turn(const QImage& picture, int step, bool mirrored, QPointF pivot);

    qint64 m_picture = 0;
    QPointF m_pivot;
    double m_step = 0;
    std::size_t m_bytes = 0;
    std::unordered_map<int, Turn> m_turns;
};

}  // namespace ov::ui
