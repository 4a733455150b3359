#pragma once

#include "ui/analysis/plots/PlotSurface.h"
#include "ui/analysis/plots/SpectrumMath.h"

#include <QPolygonF>

#include <vector>

namespace ov::ui {

struct AnalysisFrame;

/// The "Spectral" plot: the power spectrum as a curve over a logarithmic frequency axis (25 Hz to the detector's
/// highest frequency) and a dB axis (−40 to 70), with a marker at the first partial. Frozen, it keeps the curve
/// of the frame after the freeze and draws it over the live one. Main thread only.
class SpectrumPlot : public PlotSurface {
    Q_OBJECT
public:
    explicit SpectrumPlot(QWidget* parent = nullptr);

    /// The frame the plot draws from; the page refreshes it before each `updateData`. Null draws no curve.
    void setFrame(const AnalysisFrame* frame) { m_frame = frame; }
    /// Filled curve or outline (`filled_spectral_plot_new`).
    void setFilled(bool filled);
    void setFrequencyRange(double minHz, double maxHz);
    void setLevelRange(double minDb, double maxDb);
    double minHz() const { return m_axis.minHz; }
    double maxHz() const { return m_axis.maxHz; }
    /// Room for the curve's points; at most this − 2 data points are drawn.
    void setMaxPoints(int points);
    int maxPoints() const { return m_maxPoints; }
    bool hasSnapshot() const { return !m_snapshot.isEmpty(); }

    /// The curve of the last paint, in the plot's data coordinates (x from the plot's left inset, dB).
    const std::vector<spectrum::CurvePoint>& curve() const { return m_points; }
    /// Where the first-partial marker stood at the last paint (x in widget pixels), or a negative value.
    double markerX() const { return m_markerX; }
    /// The x of a frequency in widget pixels.
    double xOf(double hz) const;
    /// The y of a level in widget pixels.
    double yOf(double db) const;
    /// The top of the level scale: the axis labels have the band above it to themselves.
    double dataTop(QSizeF size) const;
    /// The texts of the grid (numbers, titles) as the last grid placed them, and the axis title's own (empty when
    /// it had no room).
    const std::vector<QRectF>& labelRects() const { return m_labelRects; }
    QRectF titleRect() const { return m_titleRect; }

    static constexpr double kMargin = 10.0;

protected:
    void paintGrid(QPainter& painter, QSizeF size) override;
    void paintPixels(QImage& canvas, QSizeF size) override;
    void paintData(QPainter& painter, QSizeF size) override;
    void freezeChanged() override;
    std::int64_t dataStamp() const override;
    double hintLeft(QSizeF size) const override;

private:
    struct Grid;
    /// The grid's steps: the lines, then the texts, each placed where it overlaps none placed before it.
    Grid gridFor(QSizeF size) const;
    void paintGridLines(QPainter& painter, const Grid& grid) const;
    void placeLevelLabels(QPainter& painter, const Grid& grid);
    void placeFrequencyLabels(QPainter& painter, const Grid& grid);
    void placeAxisTitle(QPainter& painter, const Grid& grid);
    void placeLevelUnit(QPainter& painter, const Grid& grid);
    /// Whether `r`, widened by `gap` on either side, overlaps a text already placed.
    bool labelCollides(const QRectF& r, double gap) const;
    void drawLabel(QPainter& painter, const QRectF& r, const QString& text, double baseline);
    /// The curve in widget pixels.
    QPolygonF polygonOf(QSizeF size) const;
    /// The area under a curve, a column a pixel wide at a time (the points lie at least a pixel apart).
    void fillUnder(QImage& canvas, const QPolygonF& curve, QSizeF size, const QColor& fill) const;
    bool tablet(QSizeF size) const;
    double yOf(double db, QSizeF size) const;

    const AnalysisFrame* m_frame = nullptr;
    spectrum::FrequencyAxis m_axis;
    double m_minDb = -40, m_maxDb = 70;
    int m_maxPoints = 768;
    bool m_filled = true;
    bool m_freezeNext = false;
    QPolygonF m_snapshot;
    QPolygonF m_curve;                ///< this frame's curve, in widget pixels
    mutable std::vector<int> m_tops;  ///< the fill's top per device column, reused
    std::vector<spectrum::CurvePoint> m_points;
    double m_markerX = -1;
    std::vector<QRectF> m_labelRects;
    QRectF m_titleRect;
    double m_bottomLabelRight = 0;
};

}  // namespace ov::ui
