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

/// The readings at the right edge: the live marker, the current note's name (and its cents where the trace does
/// not show them), and the cents axis.
class ReadoutLayer final : public PlotLayer {
public:
    explicit ReadoutLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_s.showPitch) return;
        // Antialiased, as the trace under it.
        p.setRenderHint(QPainter::Antialiasing, true);
        const bool mode0 = !m_s.staffMode, bar = m_s.size == PitchPlotSize::Bar;
        if (mode0 && m_s.steady && !bar) paintLiveMarker(p, f);
        if (m_s.liveNote > 0) paintCurrentNote(p, f);
        if (mode0 && !bar) paintCentsAxis(p, f);
    }

private:
    void paintLiveMarker(QPainter& p, const PlotFrame& f) const {
        const double ri = m_s.rightInset, width = traceWidth(f, m_s);
        const double v = bandValue(m_s.liveNote - m_s.liveTarget, m_s);
        p.fillRect(QRectF(f.size.width() - ri, f.midY + f.yOffset - f.boxHeight * v - width / 2, ri - 2, width),
                   f.derived->traceColour);
    }

    void paintCurrentNote(QPainter& p, const PlotFrame& f) const {
        const StaffPlotStyle& st = *m_s.style;
        const double ri = m_s.rightInset;
        const bool mode0 = !m_s.staffMode, bar = m_s.size == PitchPlotSize::Bar;
        const int note = static_cast<int>(std::nearbyint(m_s.liveNote - m_s.nameTranspose));
        const int ov = nameOverride(m_s, note, m_s.lastNoteRose);
        const QString name = qs(QuilAudio::QuilUtility::getNoteNameOnly(note, false, ov));
        const QString acc = qs(QuilAudio::QuilUtility::getAccidental(note));
        const QSizeF sz = measure(st.note, name, {ri - 5, std::floor(1.1 * m_s.scrollFontsize)});
        double y;
        if (mode0) {
            y = f.midY - 0.3 * sz.height();
        } else {
            const StaffPlace place =
                staffPlaceForNote(static_cast<float>(m_s.liveNote - m_s.positionTranspose - 12.0 * m_s.transposeOctave),
                                  m_s.clef, m_s.spelling);
            y = f.midY - f.boxHeight * (place.offset - 0.5) - 0.3 * sz.height();
        }
        y += f.yOffset;
        const double x = f.size.width() - ri + 7;
        if (m_s.raceTrack) {
            drawTurned(p, st.note, {x + sz.height() / 2, y + sz.height() / 2}, -M_PI / 2, name + acc);
        } else {
            drawText(p, st.note, QRectF(x, y, sz.width() + 2, sz.height()), name);
            if (!acc.isEmpty())
                drawText(p, st.note,
                         QRectF(x + sz.width() - 0.15 * m_s.noteFontsize, y, m_s.noteFontsize, 1.2 * m_s.noteFontsize),
                         acc);
        }
        if (!mode0 || bar) {
            const QString cents =
                QString::asprintf("%+4d", static_cast<int>(std::nearbyint((m_s.liveNote - m_s.liveTarget) * 100)));
            const double h = std::floor(1.1 * m_s.scrollFontsize) + 5;
            if (m_s.raceTrack)
                drawTurned(p, st.cents, {x - 2 + sz.height() / 2, y - 1.5 * m_s.noteFontsize + h / 2}, -M_PI / 2,
                           cents);
            else
                drawText(p, st.cents, QRectF(x - 2, y + 0.9 * sz.height(), ri, h), cents);  // clear of the name
        }
    }

    /// The cents of the grid's lines beside them, the innermost pair left out where the lines stand close. On a
    /// short plot the outer labels go first: an upright pair whose figures would be cut by the plot's edges, or
    /// would run into the pair kept further out or into each other, is left out.
    void paintCentsAxis(QPainter& p, const PlotFrame& f) const {
        const double step = f.boxHeight < 400 && m_s.plotRange >= 20.01 ? 10 : 5;
        const int n = std::max(1, static_cast<int>(std::nearbyint(m_s.plotRange / step)));
        const double spacing = f.boxHeight / (2.0 * n);
        const int first = spacing < 16 ? 2 : 1;
        const QFontMetricsF metrics(m_s.style->label.font);
        // The figures' ink below the top of their box: they are set from the top, and have no descenders.
        const double inkTop = metrics.ascent() - metrics.capHeight(), inkBottom = metrics.ascent();
        const double centreTop =
            f.midY + f.yOffset - kCentsLabelHeight / 2;  // the box top of a label on the centre line
        std::vector<int> kept;                           // outermost first
        for (int j = n; j >= first; --j) {
            if (m_s.raceTrack) {
                if (m_s.size != PitchPlotSize::Line || j == n) kept.push_back(j);
                continue;
            }
            const double o = j * spacing;
            const bool whole = centreTop - o + inkTop >= 0 && centreTop + o + inkBottom <= f.size.height();
            const bool apart = 2 * o >= inkBottom - inkTop + kCentsLabelGap &&
                               (kept.empty() || (kept.back() - j) * spacing >= inkBottom - inkTop + kCentsLabelGap);
            if (whole && apart) kept.push_back(j);
        }
        const double x = f.size.width() - m_s.rightInset + 3;
        for (auto j = kept.rbegin(); j != kept.rend(); ++j) {
            for (int sign : {1, -1}) {
                const QString t = QString::asprintf("%+d", static_cast<int>(sign * *j * step));
                const double y = f.midY - sign * *j * spacing - kCentsLabelHeight / 2 + f.yOffset;
                const QRectF r(x, y, m_s.rightInset - 5, kCentsLabelHeight);
                if (m_s.raceTrack)
                    drawTurned(p, m_s.style->scrollNoteSmall, r.center(), -M_PI / 2, t);
                else
                    drawText(p, m_s.style->label, r, t);
            }
        }
    }

    static constexpr double kCentsLabelGap = 1;  ///< px at least between two labels' figures
    static constexpr double kCentsLabelHeight = 14;

    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeReadoutLayer(const StaffSettings& settings) {
    return std::make_unique<ReadoutLayer>(settings);
}

}  // namespace ov::ui
