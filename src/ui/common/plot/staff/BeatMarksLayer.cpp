/*
 * Draws the metronome's beats over the plot: shading, numbers, beat lines and subdivision lines.
 * One walk over the beats paints shading and text at once and sorts the lines into five paths by
 * kind; each path is then stroked once with its own width and dashes. It relies on the point times
 * gathered earlier in the same frame and draws nothing until levelsGathered is set.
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

class BeatMarksLayer final : public PlotLayer {
public:
    explicit BeatMarksLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_s.showBeats || !f.data->hasMetronome || f.window.plotBins <= 1 || !f.derived->levelsGathered) return;
        const double pps = f.window.pixelsPerSecond();
        // Slot 0 is padding, so slot 1 holds the time at the left edge. It stays 0 when no live
        // peak is held for that point, and then no beat can be placed.
        const double t0 = (*f.pointTimes)[1];
        if (t0 <= 0 || pps <= 0) return;
        const double t1 = t0 + f.window.plotWidth / pps;
        const double left = f.plotLeft, right = f.plotLeft + f.window.plotWidth;
        const double header = f.headerHeight;
        // Height of the strip that lies evenly about midY: a header of 20 and a midY of 120 give
        // 200. Subdivision lines take their ends as fractions of it.
        const double D = 2 * (f.midY - header);
        const double fs = m_s.scrollFontsize;
        const StaffPlotStyle::Text& labelStyle = m_s.staffMode ? m_s.style->scrollNoteSmall : m_s.style->scrollNote;
        const double bottom = m_s.showPitch ? f.bottomBoxY : 2 * f.midY - header;
        const int n = m_s.metroSubdiv;
        // For these codes the quarter and eighth lines are left out, while the half line and the
        // uneven divisions are still drawn.
        const bool compound = m_s.meterCode >= 300 && m_s.meterCode <= 500;
        QPainterPath bars, beats, halves, quarters, others;
        for (const auto& b : f.data->beats) {
            if (b.time < t0 || b.time >= t1) continue;
            // Clicks and peaks are stamped on one clock (when the sound is in the air): no latency shift.
            const double x = left + (b.time - t0) * pps;
            // Width of one beat: at 100 pixels per second and tempo 120 it is 50, or 25 with a
            // beatScale of 2. Without a tempo it is 0, which leaves the shading empty and skips
            // the subdivisions.
            const double beatPx = b.tempo > 0 ? pps * 60.0 / b.tempo / (b.beatScale > 0 ? b.beatScale : 1.0) : 0.0;
            if (b.beat < 0) {
                // The shading of a negative beat stops at the right edge of the data area, even if
                // the beat runs on.
                const double w = std::min(beatPx, right - x);
                p.fillRect(QRectF(x, header, std::max(0.0, w), bottom - header), grey(0.4, f.lightTheme ? 0.1 : 0.15));
            }
            if (x > right) continue;
            // Beats count from 0 but show from 1, so 0 reads as 1; a negative beat shows its size,
            // so -3 reads as 3.
            const QString label = QString::number(b.beat < 0 ? -b.beat : b.beat + 1);
            const QSizeF sz = measure(labelStyle, label, {2 * fs, 1.2 * fs});
            StaffPlotStyle::Text centred = labelStyle;
            drawText(p, centred, QRectF(x - sz.width() / 2, header, sz.width() + 2, sz.height()), label);
            // The line starts near the foot of the number; on the first beat of a bar the bar
            // number goes in between and pushes it further down.
            double top = header + 0.85 * sz.height();
            if (b.beat == 0) {
                const QString bar = QString::number(b.bar);
                const QSizeF bs = measure(m_s.style->scrollNoteSmall, bar, {4 * fs, fs});
                drawText(p, m_s.style->scrollNoteSmall, QRectF(x - bs.width() / 2, top, bs.width() + 2, bs.height()),
                         bar);
                top += 0.85 * bs.height();
            }
            QPainterPath& path = b.beat == 0 ? bars : beats;
            path.moveTo(x, top);
            path.lineTo(x, bottom);
            auto sub = [&](QPainterPath& into, double frac, double y0, double y1) {
                const double xs = x + frac * beatPx;
                // A beat near the right edge can have subdivisions beyond it, so each one is
                // checked by itself.
                if (xs > right) return;
                into.moveTo(xs, y0);
                into.lineTo(xs, m_s.showPitch ? f.bottomBoxY : y1);
            };
            if (beatPx <= 0) continue;
            if (n == 2 || n == 4 || n == 8) sub(halves, 0.5, header + 0.1 * D, header + 0.9 * D);
            if ((n == 4 || n == 8) && !compound) {
                sub(quarters, 0.25, header + 0.2 * D, header + 0.8 * D);
                sub(quarters, 0.75, header + 0.2 * D, header + 0.8 * D);
            }
            if (n == 8 && !compound) {
                // Only the odd eighths, since 2/8, 4/8 and 6/8 are already in the quarter and half
                // paths.
                for (int j = 1; j < 8; j += 2)
                    sub(others, j / 8.0, header + 0.25 * D, header + 0.75 * D);
            }
            if (n == 3 || n == 5 || n == 6 || n == 7 || n > 8) {
                // Starts at 1 because the beat line itself stands at 0: three parts give lines at
                // 1/3 and 2/3.
                for (int j = 1; j < n; ++j)
                    sub(others, double(j) / n, header + D / 6, header + D / 6 + 2 * D / 3);
            }
        }
        // Opaque: the painter hands a tall translucent line to its thread pool a few hundred rows at a time, which
        // cost more than the rest of the frame. These are the translucent yellow (0.8, 0.8, 0.2, 0.6), or
        // (0.35, 0.35, 0, 0.7) in the light theme, laid over the plot's background.
        const QColor c = f.lightTheme ? rgba(0.485, 0.485, 0.24, 1) : rgba(0.52, 0.52, 0.16, 1);
        p.setRenderHint(QPainter::Antialiasing, false);
        auto stroke = [&](const QPainterPath& path, double width, const QList<qreal>& dashes) {
            if (path.isEmpty()) return;
            QPen pen(c, width);
            pen.setCapStyle(Qt::FlatCap);
            if (!dashes.isEmpty()) {
                QList<qreal> scaled;
                // Qt counts dash lengths in pen widths, so dividing by the width keeps them in
                // pixels: 4 at width 0.75 becomes 5.33 units.
                for (qreal d : dashes)
                    scaled << d / width;
                pen.setDashPattern(scaled);
            }
            p.strokePath(path, pen);
        };
        stroke(bars, 1.5, {});
        stroke(beats, 0.75, {});
        stroke(halves, 0.75, {4, 2, 4, 6});
        stroke(quarters, 0.5, {2, 2, 2, 2, 2, 2, 2, 6});
        QList<qreal> otherDashes;
        // One dash for each part, with a longer gap closing the group: for 3 the pattern is 2 2 2
        // 2 2 6. At least one pair is made, so the pattern is never empty.
        for (int j = 0; j < std::max(1, n); ++j)
            otherDashes << 2 << (j + 1 == n ? 6 : 2);
        stroke(others, 0.75, otherDashes);
    }

private:
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeBeatMarksLayer(const StaffSettings& settings) {
    return std::make_unique<BeatMarksLayer>(settings);
}

}  // namespace ov::ui
