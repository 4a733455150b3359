#pragma once

#include "base/Scheduler.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace ov::ui {

/// What the analysis page's frequency plots share: the dark or light background and border, the freeze and
/// expand hints along the bottom, the cached grid, and the input that freezes and expands them. A double tap (or
/// a click of the mouse) freezes a copy of what is drawn; a two-finger tap (or a double click) asks the page to
/// expand the plot, which the page answers by giving it the whole page. Each plot draws its own data through
/// `paintGrid` and `paintData`; it gets new data on `updateData`, which only asks for a paint. Main thread only.
class PlotSurface : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    explicit PlotSurface(QWidget* parent = nullptr);
    ~PlotSurface() override;

    /// The page's tick: paint at the next frame if the data changed since the last paint. Whatever changes the
    /// view (a setting, the size, freezing) asks for its own paint.
    void updateData();
    /// The grid is built again at the next paint (sizes or settings it shows changed).
    void updateGrid();

    bool frozen() const { return m_frozen; }
    virtual void setFrozen(bool frozen);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool lightTheme() const { return m_light; }
    void setLightTheme(bool light);

    /// Where nothing takes input (the external display), the hints are left out.
    void setHintsShown(bool shown);
    /// The hints as they read now.
    QString freezeHint() const;
    QString expandHint() const;
    /// Where the hints stood at the last paint (empty when a hint had no room).
    QRectF freezeHintRect() const { return m_freezeRect; }
    QRectF expandHintRect() const { return m_expandRect; }

    /// Paints one frame into `painter` at the plot's size (the benchmark paints offscreen this way).
    void paintFrame(QPainter& painter);

    /// How long the first click of the mouse waits for a second one before it freezes.
    static constexpr double kClickWait = 0.25;
    static constexpr double kBorderInset = 2.0;
    static constexpr double kBorderWidth = 8.0;

signals:
    void expandedChanged(bool expanded);
    void frozenChanged(bool frozen);

protected:
    /// Draws the grid under the data into the cached picture, over the background (in logical coordinates; the
    /// picture has the screen's pixels).
    virtual void paintGrid(QPainter& painter, QSizeF size) = 0;
    /// Draws what lies over the data (labels that stay readable over bars) into a second cached picture, which
    /// covers only `overlayRect`.
    virtual void paintOverlay(QPainter& painter, QSizeF size) {
        Q_UNUSED(painter)
        Q_UNUSED(size)
    }
    virtual QRectF overlayRect(QSizeF size) const {
        Q_UNUSED(size)
        return {};
    }
    /// Blends the data's large areas (fills, bars) into `canvas`, a copy of the grid in device pixels, before
    /// `paintData` draws the rest over it.
    virtual void paintPixels(QImage& canvas, QSizeF size) {
        Q_UNUSED(canvas)
        Q_UNUSED(size)
    }
    /// Draws the data's lines and marks over the canvas.
    virtual void paintData(QPainter& painter, QSizeF size) = 0;
    /// Blends `colour` (with its alpha) over `rect` (logical coordinates) of an opaque canvas.
    static void blendRect(QImage& canvas, const QRectF& rect, const QColor& colour);
    /// Blends `colour` under a curve: column x of the canvas (device pixels) from `tops[x]` down to `bottom`;
    /// columns beyond `tops` and tops at or below `bottom` stay as they are.
    static void blendUnder(QImage& canvas, const std::vector<int>& tops, int bottom, const QColor& colour);
    /// The grid must be rebuilt even if nothing marked it (the note that names the partials moved).
    virtual bool gridStale() const { return false; }
    /// Where the freeze hint may begin (a plot with labels in its bottom-left corner moves it right of them).
    virtual double hintLeft(QSizeF size) const {
        Q_UNUSED(size)
        return 14;
    }
    /// A freeze was asked for: the plot keeps its next frame.
    virtual void freezeChanged() {}
    /// Tells one state of the data from the next (the detector's analysis step); a negative stamp always paints.
    virtual std::int64_t dataStamp() const { return -1; }
    QColor background() const;
    QColor borderColor() const;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    void toggleFreeze();
    void paintHints(QPainter& painter, QSizeF size);
    QString shortFreezeHint() const;
    QString shortExpandHint() const;

    void rebuildCaches(QSizeF size, qreal dpr);

    QImage m_grid;      ///< background and grid, opaque
    QImage m_canvas;    ///< the grid with the data's areas blended in
    QPixmap m_overlay;  ///< what lies over the data, in its rectangle
    QRectF m_overlayRect;
    QStaticText m_freezeText, m_expandText;
    QRectF m_freezeRect, m_expandRect;
    bool m_gridChanged = true;
    bool m_frozen = false;
    bool m_expanded = false;
    bool m_light = false;
    bool m_hints = true;
    std::int64_t m_paintedStamp = -1;  ///< the data the last frame showed
    TimerHandle m_clickTimer;
    // Touch: a tap's start, the most fingers it had, and the end of the last one-finger tap.
    double m_touchStart = 0;
    int m_touchFingers = 0;
    bool m_touchMoved = false;
    QPointF m_touchStartPos;
    double m_lastTapEnd = -1;
};

}  // namespace ov::ui
