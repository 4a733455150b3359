#pragma once

#include <QObject>

#include <cstdint>

namespace ov::ui {

/// The span of a history that the plots of one page show, shared by every plot that shows that history: whether
/// it is frozen, how far it is zoomed and scrolled, and the scroll's momentum. Positions are in bins (peaks of
/// the source, oldest first); the host-clock span that the last laid-out plot showed is kept for the views that
/// follow it. Live, the newest bin stands at the right edge and nothing scrolls. Main thread only.
class TimeAxis : public QObject {
    Q_OBJECT
public:
    explicit TimeAxis(QObject* parent = nullptr) : QObject(parent) {}

    bool frozen() const { return m_frozen; }
    /// Freezing starts at `zoom` with `startBin` at the left edge; resuming returns to the live scale and stops
    /// the momentum. Nothing happens when the state does not change.
    void setFrozen(bool frozen, float zoom = 1.0f, double startBin = 0.0);

    /// Pixels per plotted point; 1 while live. Limited to 4 when zooming in.
    float zoom() const { return m_zoom; }
    void setZoom(float pixelsPerPoint);
    /// First bin shown while frozen.
    double startBin() const { return m_startBin; }
    void setStartBin(double bin);
    /// Bins the start moves on each update; 0 at rest.
    float momentum() const { return m_momentum; }
    void setMomentum(float binsPerUpdate) { m_momentum = binsPerUpdate; }

    /// Host seconds at the left and right edge of the data, as the last plot laid out found them (seconds into
    /// a recording while one is shown). Views beside the plot that show the same time follow `spanChanged`.
    double visibleFrom() const { return m_from; }
    double visibleTo() const { return m_to; }
    void setVisibleSpan(double from, double to);

signals:
    void frozenChanged(bool frozen);
    /// Zoom or scroll changed.
    void changed();
    /// A plot laid out a span other than the last one.
    void spanChanged(double from, double to);

private:
    bool m_frozen = false;
    float m_zoom = 1.0f;
    double m_startBin = 0.0;
    float m_momentum = 0.0f;
    double m_from = 0.0, m_to = 0.0;
};

/// One plot's window onto its source for one frame: how many points it plots, how many bins each point folds,
/// where they lie. Times are seconds from the source's first bin. Built by `layWindow`.
struct PlotWindow {
    float inset = 10.0f;      ///< left margin of the data area
    float plotWidth = 0.0f;   ///< width of the data area
    int plotBins = 0;         ///< points plotted
    int totalBins = 0;        ///< bins the source holds
    double secsBin = 0.01;    ///< seconds per bin
    float binscale = 1.0f;    ///< bins per plotted point, at least 1
    float pixPerBin = 0.0f;   ///< pixels per bin
    double startBin = 0.0;    ///< first bin shown (before rounding to whole points)
    double originTime = 0.0;  ///< host time of bin 0 (0 for a recording)
    /// Added to every x (under a device pixel): the plotted points stand on a grid that lies still in device
    /// pixels as the window moves by whole points, so that what is drawn of them can be scrolled. See `snapTo`.
    double snap = 0.0;
    /// Device pixels from the source's start (point 0 of the grid) to x = 0, once snapped.
    std::int64_t origin = 0;
    /// The first plotted point's place on the grid.
    std::int64_t firstPlace = 0;

    /// First bin drawn: the start rounded down to whole plotted points.
    double firstBin() const;
    /// Pixels per plotted point.
    double pointSpacing() const { return plotWidth / (plotBins + 2.0); }
    /// Blank space at the left while the source holds fewer bins than points.
    double leadIn() const;
    /// Pixels per second.
    double pixelsPerSecond() const;
    /// x of a time; `absolute` measures from time 0 without scroll or margins.
    double xForTime(double seconds, bool absolute = false) const;
    /// Time under x; never negative.
    double timeForX(double x) const;
    /// Largest start bin: the last bins fill the width.
    double lastStartBin() const;
    /// Puts the points on whole device pixels at `dpr`: `firstPoint` is the place of the first plotted point
    /// counted in points from the source's start (which stays where it is as the window moves).
    void snapTo(double firstPoint, double dpr);
};

/// Lays a plot of `plotWidth` out over a source of `totalBins` bins of `secsBin` seconds whose ring holds at most
/// `capacity` (the plotted points are limited by it and by `maxPoints`), at the axis's zoom and scroll.
PlotWindow layWindow(const TimeAxis& axis, int totalBins, int capacity, double secsBin, float plotWidth, float inset,
                     int maxPoints);

}  // namespace ov::ui
