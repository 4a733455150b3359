/*
 * Draws the pitch scale as horizontal lines mirrored about the in-tune height y0. The tolerance
 * band and the steadiness bar go into the right margin first, so the centre line, grid lines and
 * ticks lie over them. The Bar size ends after the centre line, and staff mode or a hidden pitch
 * draws nothing.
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

class CentsGridLayer final : public PlotLayer {
public:
    explicit CentsGridLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (m_s.staffMode || !m_s.showPitch) return;
        const double W = f.size.width(), ri = m_s.rightInset, box = f.boxHeight, y0 = f.midY + f.yOffset;
        // A low box with a wide range takes the coarser step to keep the lines apart: a box of 300
        // with a range of 50 gets steps of 10, so n is 5 and the spacing 30.
        const double step = box < 400 && m_s.plotRange >= 20.01 ? 10 : 5;
        // At least one step, since the spacing divides by n.
        const int n = std::max(1, static_cast<int>(std::nearbyint(m_s.plotRange / step)));
        const double spacing = box / (2.0 * n);
        const bool bar = m_s.size == PitchPlotSize::Bar;
        if (!bar) {
            // On the same scale as the grid: a tolerance of 5 in that box gives a band 30 high, 15
            // to each side of y0.
            const double h = box * m_s.tolerance / m_s.plotRange;
            p.fillRect(QRectF(W - ri, y0 - h / 2, ri, h), m_s.style->inTuneBg);
        }
        if (m_s.steady) {
            // Here consistency is a fraction of the box height, not a value on the pitch scale.
            const double h = box * m_s.consistency;
            p.fillRect(QRectF(W - ri, y0 - h / 2, ri, h), m_s.style->inTuneBar);
        }
        // The lines run 6 into the right margin, 2 beyond the ends of the small ticks.
        const double width = W - (m_s.inset + ri) + 6;
        p.fillRect(QRectF(m_s.inset, y0 - 0.375, width, 0.75), rgba(0.7, 0.7, 0.7, 0.4));
        if (bar) return;
        const QColor fill = f.lightTheme ? grey(0.35, 0.6) : grey(0.7, 0.1);
        for (int j = 1; j <= n; ++j) {
            p.fillRect(QRectF(m_s.inset, y0 - j * spacing - 0.375, width, 0.75), fill);
            p.fillRect(QRectF(m_s.inset, y0 + j * spacing - 0.375, width, 0.75), fill);
        }
        for (int j = 0; j < n; ++j) {
            // Starts at 1 because the grid lines already mark the multiples: nine ticks between
            // lines for a step of 10, four for 5.
            for (int c = 1; c < static_cast<int>(step); ++c) {
                const double dy = j * spacing + spacing * c / step;
                p.fillRect(QRectF(W - ri, y0 - dy - 0.375, 4, 0.75), fill);
                p.fillRect(QRectF(W - ri, y0 + dy - 0.375, 4, 0.75), fill);
            }
        }
        p.fillRect(QRectF(W - ri, f.boxTop, 0.75, box), fill);
    }

private:
    const StaffSettings& m_s;
};

/// The pitch trace: segments stroked in the colour of their intonation, dotted where there is no pitch, cut
/// between notes; and, read in the same walk over the points, the note events that the labels and the staff's
/// note waveforms use.

}  // namespace

std::unique_ptr<PlotLayer> makeCentsGridLayer(const StaffSettings& settings) {
    return std::make_unique<CentsGridLayer>(settings);
}

}  // namespace ov::ui
