#pragma once

#include <QColor>
#include <QWidget>

#include "stats/StatsTypes.h"
#include "ui/stats/DiaryQueries.h"

class QPainter;

namespace ov::ui {

/// Where a goal ring is drawn: an arc from 12 o'clock clockwise to the tip, and from seven eighths of a lap on an
/// overlay with a shadowed dot that carries the ring on past a full lap. Angles in radians, clockwise on screen,
/// −π/2 at 12 o'clock.
struct ActivityRingGeometry {
    double tipAngle = 0;   ///< end of the first lap's arc (at most a full lap)
    bool overlay = false;  ///< the overlay and its shadowed dot are drawn
    double overlayStart = 0;
    double overlayEnd = 0;
};
ActivityRingGeometry activityRingGeometry(double progress);

/// Paints one ring of centre-line `radius` and `lineWidth` with `progress` laps: the arc runs from `last` at
/// 12 o'clock to `first` at its tip, with round dots at both ends.
void paintActivityRing(QPainter& p, QPointF centre, double radius, double lineWidth, double progress,
                       const QColor& first, const QColor& last);

/// The drawn face that sums up a practice period: headphones for the tone generator, glasses for analysis, a
/// metronome beside the face, a microphone for recordings; goal rings around it (one per activity with a goal),
/// and a grin once a goal is reached. With nothing practised it shows a dimmed face or a thinking face.
struct SessionFace {
    // Options
    bool showMet = true, showSound = true, showAnalysis = true, showRecord = true, showGeneralUsage = true;
    bool alwaysShowMet = false, alwaysShowSound = false, alwaysShowAnalysis = false, alwaysShowRecord = false;
    bool showGoalProgressBars = false;
    bool showSmallIconsWithBars = true;
    bool showQuestionFaceWhenEmpty = false;
    bool showBgLayer = false;

    // What the data hold, and the progress towards each goal (not clamped; 0 without a goal)
    bool hasUsage = false, hasSound = false, hasAnalysis = false, hasMet = false, hasRecording = false;
    GoalTimeInfo goals;
    GoalTimeInfo progress;

    void setup(const SessionStatsAggrResults& sessions, const MetStatsAggrResults& metronome,
               const RecStatsAggrResults& recordings, const ToneGenSummary* toneGen);
    /// Any activity with data whose progress is above 0.99.
    bool goalReached() const;
    bool anyData() const { return hasSound || hasAnalysis || hasRecording || hasMet || hasUsage; }
    /// The open mouth replaces the smile: a recording and no rings with small icons.
    bool singing() const;

    struct Ring {
        double radius, lineWidth, progress;
        QColor first, last;
        int activity;  ///< 0 sound, 1 analysis, 2 recording, 3 metronome, 4 overall
    };
    struct Layout {
        double extent = 0, headRadius = 0, ringWidth = 0;
        std::vector<Ring> rings;
    };
    Layout layout(QSizeF size) const;
    void paint(QPainter& p, const QRectF& rect) const;
};

/// A widget that shows a SessionFace.
class SessionStatsCircle : public QWidget {
    Q_OBJECT
public:
    explicit SessionStatsCircle(QWidget* parent = nullptr);
    SessionFace& face() { return m_face; }
    const SessionFace& face() const { return m_face; }
    void updateGoals(const GoalTimeInfo& goals) { m_face.goals = goals; }
    void setup(const SessionStatsAggrResults& sessions, const MetStatsAggrResults& metronome,
               const RecStatsAggrResults& recordings, const ToneGenSummary* toneGen);
    /// Scales the whole face about its centre (the greeting's pulse).
    void setScale(double scale);
    QSize sizeHint() const override { return {150, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SessionFace m_face;
    double m_scale = 1.0;
};

}  // namespace ov::ui
