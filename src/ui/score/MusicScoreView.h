#pragma once

#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/EngravedScore.h"
#include "model/ScoreConversion.h"
#include "model/ScoreEngraving.h"

class QPropertyAnimation;

namespace ov::ui {

class NotationFont;

/// Where the exercise plays, for the view to follow: the position in beats of the sequence (passes counted, the
/// output delay taken off) and the seconds a beat lasts; none while it does not play.
struct PlayingPosition {
    double beat = 0;
    double secondsPerBeat = 0.5;
};

/// An exercise engraved on one tall page as wide as the view (at 100 points an inch, at least 4 inches), zoomed by
/// a factor, with a translucent marker over the note that sounds while the exercise plays. Engraving runs on a
/// worker of its own from copies taken on the main thread; the score shown stays until a newer one is ready, and
/// also when engraving fails. Main thread only.
class MusicScoreView : public QWidget {
    Q_OBJECT
public:
    explicit MusicScoreView(QWidget* parent = nullptr);
    ~MusicScoreView() override;

    /// Engraves `source` for `viewWidth` points (the visible width); the settings are read now.
    void engrave(ScoreSource source, MusicXMLConversionOptions options, score::ScoreSettings settings, double viewWidth,
                 double viewHeight);
    /// Shows an engraved score at `screenScale` points an inch (what an engraving ends with).
    void showEngraved(std::shared_ptr<const score::EngravedScore> score, double screenScale, double staffPoints);
    /// Lets the worker finish (tests and the screenshots wait for the engraving).
    void waitForEngraving();

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    static constexpr double kMinZoom = 0.5, kMaxZoom = 3.0;

    /// Following: `position` is asked every 50 ms; `tick` runs after each move (the screen stops playback at the end).
    void startFollowing(std::function<std::optional<PlayingPosition>()> position, double durationScale);
    void stopFollowing();
    bool isFollowing() const { return m_timer.isActive(); }
    /// Moves the marker for one position now, as a tick does (tests drive it with a fake position).
    void follow(const PlayingPosition& position);

    /// The marker's rectangle for a position in quarters of the score, in view points; empty when no note sounds.
    QRectF markerRect(double quarter) const;
    QWidget* marker() const { return m_marker; }
    /// The bytes held by the pictures of the systems drawn, which are kept only near what shows.
    qint64 cachedPictureBytes() const;
    const score::EngravedScore* score() const { return m_score.get(); }
    /// Points an inch at which the page is shown.
    double screenScale() const { return m_screenScale * m_zoom; }
    double staffPoints() const { return m_staffPoints; }

    QSize sizeHint() const override;

signals:
    /// An engraving finished: the score shows (true) or it failed and the last score stays (false).
    void engraved(bool ok);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void take(std::shared_ptr<const score::EngravedScore> result, double screenScale, double staffPoints,
              unsigned generation);
    void updateSize();

    QThreadPool m_worker;
    unsigned m_generation = 0;
    std::shared_ptr<const score::EngravedScore> m_score;
    double m_screenScale = 1.0;  ///< points an inch at zoom 1
    double m_staffPoints = 20;
    double m_zoom = 1.0;
    const NotationFont* m_font = nullptr;
    std::vector<QPixmap> m_cache;  ///< each system drawn at m_cacheScale
    double m_cacheScale = 0;

    QWidget* m_marker = nullptr;
    QPropertyAnimation* m_glide = nullptr;
    QTimer m_timer;
    std::function<std::optional<PlayingPosition>()> m_position;
    double m_durationScale = 1.0;
    bool m_firstReposition = true;
};

}  // namespace ov::ui
