#pragma once

#include "ui/analysis/plots/PlotSurface.h"

#include <QPixmap>

#include <functional>

namespace ov::ui {

struct AnalysisFrame;

/// The "Harmonic" plot: the energy of the harmonic partials of the note being played, one column per partial
/// number, numbered along the top; the first eight columns name the note each partial lies nearest to and, for
/// the overtones, how far in cents it lies from that tempered note. Over the live bars it marks, per partial, the
/// range of power since the note began and the power at its onset, and the timbre (the centroid of the partial
/// numbers). Frozen, a copy of the bars stays behind the live ones. A pinch (Ctrl+wheel) shows fewer or more
/// partials. Main thread only.
class PartialsPlot : public PlotSurface {
    Q_OBJECT
public:
    explicit PartialsPlot(QWidget* parent = nullptr);

    /// How the plot names notes: the transposition taken off the shown names, the temperament (a rounded note to
    /// its tempered value; empty for equal temperament), the name with octave of a note.
    struct Naming {
        int transposition = 0;
        std::function<float(float)> temper;
        std::function<QString(int)> noteName;
    };
    void setNaming(Naming naming);
    void setFrame(const AnalysisFrame* frame) { m_frame = frame; }
    /// Columns to show (16, or 12 in a narrow window); resets the pinch and unfreezes.
    void setNumPartials(int n);
    int numPartials() const { return m_numPartials; }
    int usedPartials() const { return m_used; }
    double countScale() const { return m_countScale; }
    void setShowOnsets(bool on);
    void setShowTimbre(bool on);
    void setTimbreLimit(float limit) { m_timbreLimit = limit; }
    void setFrozen(bool frozen) override;

    /// The labels of the grid as drawn last: per column the number, the note name and the deviation (empty where
    /// none is drawn).
    struct ColumnLabel {
        QString number, name, cents;
    };
    const std::vector<ColumnLabel>& labels() const { return m_labels; }
    /// The bars as drawn last (widget pixels), by partial number − 1; empty rectangles for partials not drawn.
    const std::vector<QRectF>& bars() const { return m_bars; }

    static constexpr double kMaxDb = 70.0;

protected:
    void paintGrid(QPainter& painter, QSizeF size) override;
    void paintOverlay(QPainter& painter, QSizeF size) override;
    QRectF overlayRect(QSizeF size) const override;
    void paintPixels(QImage& canvas, QSizeF size) override;
    void paintData(QPainter& painter, QSizeF size) override;
    bool gridStale() const override;
    void freezeChanged() override;
    std::int64_t dataStamp() const override;

private:
    struct Bar {
        QRectF rect;
        QColor colour;
    };
    /// The bars of the current frame, live or in the frozen copy's narrower style and colours.
    std::vector<Bar> barsOf(QSizeF size, bool frozenStyle) const;
    void applyCount(int used);
    bool large(QSizeF size) const;

    const AnalysisFrame* m_frame = nullptr;
    Naming m_naming;
    int m_numPartials = 16;
    double m_countScale = 1.0;
    double m_pinchStart = 1.0;
    int m_used = 16;
    bool m_showOnsets = true, m_showTimbre = true;
    float m_timbreLimit = 9.0f;
    double m_lastNoteShown = 0;
    bool m_freezeNext = false;
    std::vector<Bar> m_frozenBars;
    std::vector<ColumnLabel> m_labels;
    std::vector<QRectF> m_bars;
};

}  // namespace ov::ui
