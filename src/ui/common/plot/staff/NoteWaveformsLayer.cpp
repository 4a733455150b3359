/*
 * Draws each note's level waveform at the height of the note's place on the staff, plain, in the
 * tone's colours or both. mark() and paint() visit the same notes through forEachWave(), which
 * supplies the span of points and the staff place. Both need staff mode, the waveform setting and
 * levels that are already gathered, and return before touching the levels otherwise.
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

class NoteWaveformsLayer final : public PlotLayer {
public:
    explicit NoteWaveformsLayer(const StaffSettings& s) : m_s(s) {}
    /// Each note's waveform by its span's places, its levels and the staff place its mean note takes.
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        // The gathered flag has to be tested before `levels` is dereferenced below.
        if (!m_s.staffMode || !m_s.showWave || !f.derived->levelsGathered) return;
        const auto& levels = *f.levels;
        const double sp = f.window.pointSpacing();
        forEachWave(f, [&](int from, int to, const StaffPlace& place) {
            // Each edge of its outline by the places of its ends, their levels and the staff place; the closing
            // ends apart. With the tone's colours the whole note.
            const auto x = [&](int i) { return f.plotLeft + sp * levels[static_cast<std::size_t>(i)].x(); };
            if (m_s.showTimbre) {
                // The colours are clipped to the outline of the whole note, so one key over all of
                // its points covers them.
                PixelKey key;
                key.add(place.offset);
                for (int i = from - 1; i <= to - 1; ++i)
                    key.add(placeOf(f, levels[static_cast<std::size_t>(i)].x()))
                        .add(levels[static_cast<std::size_t>(i)].y());
                marks.add(x(from - 1), x(to - 1), key.value(), 1.0);
                return;
            }
            // `from` and `to` count from 1, so the levels used run from `from - 1` to `to - 1`. A
            // span of 5 to 8 gives marks for 4 to 5, 5 to 6 and 6 to 7, and a last one of no width
            // at 7 for the closing end.
            for (int i = from - 1; i <= to - 1; ++i) {
                const QPointF& a = levels[static_cast<std::size_t>(i)];
                PixelKey key;
                key.add(place.offset).add(placeOf(f, a.x())).add(a.y()).add(i == from - 1).add(i == to - 1);
                if (i < to - 1) {
                    const QPointF& b = levels[static_cast<std::size_t>(i) + 1];
                    key.add(placeOf(f, b.x())).add(b.y());
                }
                marks.add(x(i), x(std::min(i + 1, to - 1)), key.value(), 1.0);
            }
        });
    }
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_s.staffMode || !m_s.showWave || !f.derived->levelsGathered) return;
        // The waveform's size follows the box: a box 210 high with clef 0 gives 10, of which half
        // is passed to the shape.
        const double L = f.boxHeight / (m_s.clef == 0 ? 21.0 : 15.0);
        const QColor c = m_s.style->waveform.pick(f.lightTheme);
        const double sp = f.window.pointSpacing();
        forEachWave(f, [&](int from, int to, const StaffPlace& place) {
            if (!f.meets(f.plotLeft + sp * (*f.levels)[static_cast<std::size_t>(from) - 1].x(),
                         f.plotLeft + sp * (*f.levels)[static_cast<std::size_t>(to) - 1].x(), 2.0))
                return;
            const double mid = f.midY;
            const QPainterPath shape = waveShape(f, from - 1, to - 1, mid, 0.5 * L, true);
            // The shift, scale and clip set below belong to this note alone; without the save and
            // restore they would carry over to the next.
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            if (f.magnitude) {
                p.translate(f.plotLeft, f.yOffset - f.boxHeight * (place.offset - 0.5));
            } else {
                const double kk = f.squeeze;
                // The scale works from y 0 and would move the waveform's centre; the first term
                // makes up for it. With `mid` 100, `kk` 0.8 and a waveform scale of 2, the shift
                // gives -80 and the scaled centre 160, together 80, which is `mid * kk` at any
                // waveform scale.
                p.translate(f.plotLeft, mid * kk * (1 - m_s.waveformYscale) + m_s.inset + f.yOffset -
                                            f.boxHeight * (place.offset - 0.5));
                p.scale(1, m_s.waveformYscale * kk);
            }
            // The plain waveform is left out when the full tone colours replace it; otherwise the
            // colours go on top of it.
            if (!(m_s.showTimbre && m_s.showTimbreFull)) {
                if (f.magnitude)
                    p.strokePath(shape, QPen(c, 1));
                else
                    p.fillPath(shape, c);
            }
            if (m_s.showTimbre) {
                p.setClipPath(shape);
                paintTimbreRuns(p, f, m_s, from, std::min(to, f.window.plotBins - 1), true);
            }
            p.restore();
        });
    }

private:
    /// Each note of the frame that draws a waveform (no rest; a span of plotted points) with that span and the
    /// staff place its mean note takes.
    template <typename Fn>
    void forEachWave(const PlotFrame& f, Fn&& fn) const {
        for (std::size_t k = 0; k < f.derived->events.size(); ++k) {
            const StaffNoteEvent& e = f.derived->events[k];
            if (e.note < 0) continue;
            const auto [from, to] = noteWaveSpan(f.derived->events, k, f.window.plotBins);
            // An empty span has no points to draw. Both callers read the level at `from - 1`, so a
            // span passed on must start at 1 or later.
            if (to < from) continue;
            fn(from, to,
               staffPlaceForNote(e.note - m_s.positionTranspose - 12.0f * m_s.transposeOctave, m_s.clef, m_s.spelling));
        }
    }

    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeNoteWaveformsLayer(const StaffSettings& settings) {
    return std::make_unique<NoteWaveformsLayer>(settings);
}

}  // namespace ov::ui
