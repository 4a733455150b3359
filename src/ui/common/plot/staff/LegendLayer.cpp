/*
 * Draws the colour key in the top right corner, sharp at the top, in tune in the middle and flat
 * at the bottom, with a word beside each outer half. The cents plot gets five separate rules;
 * staff mode and the Bar size get one joined strip with gradients. Colours come from the shared
 * style at each paint, so the key follows the theme.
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

class LegendLayer final : public PlotLayer {
public:
    explicit LegendLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        // A low plot has no room for it above the cents scale.
        if (m_s.raceTrack || f.size.height() < kLegendLowest) return;
        const bool bar = m_s.size == PitchPlotSize::Bar;
        if (!m_s.staffMode && !m_s.showPitch) return;
        const StaffPlotStyle& st = *m_s.style;
        const bool light = f.lightTheme;
        const double x = f.size.width() - m_s.inset - kLegendWidth, T = m_s.inset;
        if (!m_s.staffMode && !bar) {
            // The five rules lie evenly about T + 16, the middle of a key 32 high.
            p.fillRect(QRectF(x, T, 48, 2), st.outTuneSharp.pick(light));
            p.fillRect(QRectF(x, T + 6, 48, 2), st.otherSharp.pick(light));
            p.fillRect(QRectF(x, T + 15, 48, 2), st.inTune.pick(light));
            p.fillRect(QRectF(x, T + 24, 48, 2), st.other.pick(light));
            p.fillRect(QRectF(x, T + 30, 48, 2), st.outTune.pick(light));
        } else {
            p.fillRect(QRectF(x, T, 48, 4), st.outTuneSharp.pick(light));
            // The second stop lies at 0.7 of the way, so the colour changes over the first 8.4 of
            // 12 pixels and stays plain next to the centre.
            p.fillRect(QRectF(x, T + 4, 48, 12),
                       StaffPlotStyle::gradient(st.staffOutTuneSharp.pick(light), T + 4, T + 16));
            p.fillRect(QRectF(x, T + 16, 48, 1), st.inTune.pick(light));
            // The gradient runs upwards, from T + 28 to T + 16, so that its first colour lies at
            // the outer end as in the sharp half; swapping the two would break the mirror.
            p.fillRect(QRectF(x, T + 16, 48, 12),
                       StaffPlotStyle::gradient(st.staffOutTune.pick(light), T + 28, T + 16));
            p.fillRect(QRectF(x, T + 28, 48, 4), st.outTune.pick(light));
        }
        // Each word stands at its key's rows, just left of the colours, so that no line runs through it.
        auto word = [&](const QString& text, double top) {
            // The width is measured for the translated text, so a word of any length ends at the
            // same gap before the colours.
            const double w = legendWordWidth(st, text);
            drawText(p, st.keyBar, QRectF(x - kLegendWordGap - w, top, w, 16), text);
        };
        // The text boxes are 16 high: this one covers T - 2 to T + 14 and the next T + 17 to T +
        // 33, so they do not overlap.
        word(QObject::tr("sharp"), T - 2);
        word(QObject::tr("flat"), T + 17);
    }

private:
    // Borrowed, not owned: the settings, and the style they point to, must stay alive while the
    // layer paints.
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeLegendLayer(const StaffSettings& settings) {
    return std::make_unique<LegendLayer>(settings);
}

}  // namespace ov::ui
