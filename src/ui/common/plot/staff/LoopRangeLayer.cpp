/*
 * Draws the loop range as a translucent bar with a triangular handle at each visible end, on
 * frozen frames alone. mark() keys the range's ends and states, and paint() draws from the same
 * settings. Both derive the ends from the loop times and skip a range that lies outside the plot,
 * so a change to one of these tests belongs in the other as well.
 */
#include "ui/common/plot/staff/StaffLayerSet.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "app/media/PlotFeed.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/plot/ColumnStroke.h"
#include "ui/common/plot/KeptPicture.h"
#include "ui/common/plot/StaffPlotStyle.h"
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

using namespace staffdraw;

class LoopRangeLayer final : public PlotLayer {
public:
    explicit LoopRangeLayer(const StaffSettings& s) : m_s(s) {}
    /// The range by where its ends lie on the source, and whether each end shows its handle.
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        if (!f.frozen) return;
        const double xs = f.window.xForTime(m_s.loopStart), xe = f.window.xForTime(m_s.loopEnd);
        const double left = f.plotLeft, right = m_s.inset + f.window.plotWidth;
        if (xe <= left || xs >= right) return;
        const double dpr = f.dpr;
        PixelKey key;
        key.add(absoluteX(f, xs, dpr)).add(absoluteX(f, xe, dpr)).add(m_s.loopLit).add(m_s.loopDragging);
        key.add(xs >= m_s.inset).add(xe <= right).add(f.loopRectYBottom).add(f.boxTop);
        // The handles reach 12 pixels inwards, so on a range 4 pixels wide each one ends 8 pixels
        // past the opposite end. The spill of 13 keeps that within the mark.
        marks.add(xs, xe, key.value(), 13.0);
    }
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!f.frozen) return;
        QColor c = f.lightTheme ? rgba(0.1, 0.5, 0.2, 1) : rgba(0.2, 0.9, 0.4, 1);
        c.setAlphaF(m_s.loopLit ? 0.6f : 0.2f);
        const double xs = f.window.xForTime(m_s.loopStart), xe = f.window.xForTime(m_s.loopEnd);
        const double left = f.plotLeft, right = m_s.inset + f.window.plotWidth;
        if (xe <= left || xs >= right) return;
        // Drawing uses the clamped ends, but the handle tests below use the unclamped ones: with
        // `right` at 850, an end at 900 is drawn at 850 and gets no handle, because the range goes
        // on past it.
        const double x0 = std::clamp(xs, left, right), x1 = std::clamp(xe, left, right);
        const double y = f.loopRectYBottom - 6;
        QPainterPath path;
        path.addRect(x0, y, x1 - x0, 6);
        if (xs >= m_s.inset) path.addPolygon(QPolygonF({{x0, y}, {x0, y - 12}, {x0 + 12, y}, {x0, y}}));
        if (xe <= right) path.addPolygon(QPolygonF({{x1, y}, {x1, y - 12}, {x1 - 12, y}, {x1, y}}));
        // Bar and handles are filled as one path, so the translucent colour is not laid twice
        // where they meet.
        p.fillPath(path, c);
        if (m_s.loopDragging) {
            c.setAlphaF(0.1f);
            p.fillRect(QRectF(x0, f.boxTop, x1 - x0, f.loopRectYBottom - f.boxTop), c);
        }
    }

private:
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeLoopRangeLayer(const StaffSettings& settings) {
    return std::make_unique<LoopRangeLayer>(settings);
}

}  // namespace ov::ui
