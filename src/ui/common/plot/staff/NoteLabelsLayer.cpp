/*
 * Labels the frame's note events at the points where they start. A staff gets just the
 * accidentals, the staff-note setting gets engraved glyphs, and otherwise each note gets its name
 * and, if it is long enough, its deviation in cents. Names that would collide move down through
 * three rows, and one that still covers a recent label is dropped. The events have to be in the
 * frame's derived data before painting, in time order, since row and direction are judged against
 * the labels drawn before.
 */
#include "ui/common/plot/staff/StaffLayerSet.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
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

class NoteLabelsLayer final : public PlotLayer {
public:
    explicit NoteLabelsLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (f.derived->events.empty()) return;
        const StaffPlotStyle& st = *m_s.style;
        const double sp = f.window.pointSpacing(), pps = f.window.pixelsPerSecond();
        const double fs = m_s.scrollFontsize;
        int row = 0;
        double xPrev = -1e9, wPrev = 0, xPrev2 = -1e9, wPrev2 = 0;
        int rowPrev = -1;
        bool first = true;
        // Where the labels drawn last lie: a label that would cover one of them (notes closer than the rows can
        // part, as on a long take) is left out.
        std::array<QRectF, 3> drawn{};
        // The slot of `drawn` to overwrite next; it wraps round, so the oldest of the three boxes
        // is forgotten first.
        std::size_t next = 0;
        double prevDisplay = 0;
        // Lives outside the loop because the glyph call below gets its address, so the clef is
        // shared by all notes of one paint.
        GlyphClef clef = GlyphClef::None;
        for (const StaffNoteEvent& e : f.derived->events) {
            // A rest is stored as an event with a negative note. Skipping it here leaves the row
            // and direction state as the last label set it.
            if (e.note < 0) continue;
            const double x = f.plotLeft + sp * e.index;
            const double display = e.note - m_s.positionTranspose;
            const int n = static_cast<int>(std::nearbyint(display));
            if (m_s.staffMode) {
                const QString acc = qs(QuilAudio::QuilUtility::getAccidental(n));
                if (acc.isEmpty()) continue;
                // The accidental comes from the rounded note, but the staff place from the
                // unrounded one, shifted by whole octaves of 12 semitones.
                const StaffPlace place =
                    staffPlaceForNote(static_cast<float>(display - 12.0 * m_s.transposeOctave), m_s.clef, m_s.spelling);
                const QSizeF sz = measure(st.scrollNote, acc, {2 * fs, 1.2 * fs});
                const double y = f.midY - f.boxHeight * (place.offset - 0.5) + f.yOffset - 0.3 * sz.height();
                drawText(p, st.scrollNote, QRectF(x, y, sz.width() + 2, sz.height()), acc);
                continue;
            }
            // The tick is drawn before the overlap test, so a note whose name is left out still
            // shows where it starts.
            p.fillRect(QRectF(x, f.midY + f.labelHeight / 2 + f.yOffset, 0.75, 5),
                       f.lightTheme ? grey(0.35, 0.8) : grey(0.7, 0.7));
            if (m_s.useStaffNote) {
                const auto glyphs = staffGlyphsForNote(n, &clef, GlyphClefMode::Automatic, m_s.spelling);
                if (glyphs)
                    drawStaffGlyphs(p, QPointF(x, f.boxBottom + 0.2 * m_s.staffFontsize), *glyphs, m_s.staffFontsize,
                                    grey(0.8, 1));
                continue;
            }
            // The direction is taken from the last label drawn, not from the last event, as a
            // dropped label does not update `prevDisplay`.
            const bool rose = !first && display > prevDisplay;
            const int ov = nameOverride(m_s, n, rose);
            const QString name = qs(QuilAudio::QuilUtility::getNoteNameOnly(n, false, ov));
            const QString acc = qs(QuilAudio::QuilUtility::getAccidental(n));
            const QSizeF sz = measure(st.scrollNote, name, {2 * fs, 1.2 * fs});
            const double labelWidth = acc.isEmpty() || m_s.raceTrack ? sz.width() : 2.2 * sz.width();
            // With a label in row 0 at x 100 and 20 wide, one at 115 is closer than 22 and goes to
            // row 1. One at 118 is then tested against the row 0 label, two back, and goes to row
            // 2. After row 2 the next label returns to row 0, where the box test below catches a
            // collision.
            if (first)
                row = 0;
            else if (rowPrev == 0 && x - xPrev < wPrev + 2)
                row = 1;
            else if (rowPrev == 1 && x - xPrev2 < wPrev2 + 2)
                row = 2;
            else
                row = 0;
            // Cents need a note wider than 30 pixels: at 100 pixels per second, one longer than
            // 0.3 s. The lower bound avoids a division by zero.
            const bool cents = e.duration > 30 / std::max(pps, 1e-9);
            double y = f.midY + f.labelHeight / 2 + f.yOffset + 4 + row * fs + 0.15 * sz.height();
            if (!m_s.raceTrack) {
                // The name and its cents stay whole inside the plot's border, even on a low plot.
                const double block = cents ? fs + QFontMetricsF(st.scrollNoteSmall.font).height() : sz.height();
                y = std::min(y, f.size.height() * (1 + f.squeeze) / 2 - block);
                const QRectF box(x, y, std::max(labelWidth, cents ? 3 * fs : 0.0), block);
                // Unused slots are null rectangles, which intersect nothing. This must come before
                // the state updates at the loop's end, so that later labels are placed against
                // ones really drawn.
                if (std::any_of(drawn.begin(), drawn.end(), [&](const QRectF& r) { return r.intersects(box); }))
                    continue;
                drawn[next] = box;
                next = (next + 1) % drawn.size();
            }
            if (m_s.raceTrack) {
                drawTurned(p, st.scrollNote, {x + sz.height() / 2, y + 0.5 * fs}, -M_PI / 2, name + acc);
            } else {
                drawText(p, st.scrollNote, QRectF(x, y, sz.width() + 2, sz.height()), name);
                if (!acc.isEmpty()) drawText(p, st.scrollNote, QRectF(x + sz.width() - 0.2 * fs, y, fs, 1.2 * fs), acc);
            }
            if (cents) {
                // Cents use the note before transposition, against its tempered target: 60.12
                // against 60 gives +12.
                const double target = m_s.temper(static_cast<float>(std::nearbyint(e.note)));
                const QString c = QString::asprintf("%+4d", static_cast<int>(std::nearbyint((e.note - target) * 100)));
                if (m_s.raceTrack)
                    drawTurned(p, st.scrollNoteSmall, {x + fs + 0.6 * fs, y + 0.5 * fs + 0.6 * fs}, -M_PI / 2, c);
                else
                    drawText(p, st.scrollNoteSmall, QRectF(x + 0.1 * fs, y + fs, 3 * fs, 1.2 * fs), c);
            }
            xPrev2 = xPrev;
            wPrev2 = wPrev;
            xPrev = x;
            wPrev = labelWidth;
            rowPrev = row;
            first = false;
            prevDisplay = display;
        }
    }

private:
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeNoteLabelsLayer(const StaffSettings& settings) {
    return std::make_unique<NoteLabelsLayer>(settings);
}

}  // namespace ov::ui
