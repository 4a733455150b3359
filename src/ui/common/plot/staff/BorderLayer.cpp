/*
 * Frames the whole plot with a thick grey rectangle, unless it is a race track or has neither
 * header nor footer.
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

class BorderLayer final : public PlotLayer {
public:
    explicit BorderLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (m_s.raceTrack || (m_s.noHeader && m_s.noFooter)) return;
        p.setRenderHint(QPainter::Antialiasing, false);
        // The pen is centred on a rectangle 2 in from the edge, so it covers -2 to 6: six pixels
        // show and the outer two fall outside the plot.
        p.setPen(QPen(grey(f.lightTheme ? 0.66 : 0.16, 1), 8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, f.size.width() - 4, f.size.height() - 4));
    }

private:
    // Held by reference and read on each paint, so the settings must outlive the layer.
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeBorderLayer(const StaffSettings& settings) {
    return std::make_unique<BorderLayer>(settings);
}

}  // namespace ov::ui
