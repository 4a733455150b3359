/*
 * Fills the right margin with a grey strip over the frame's full height while a note is held, that
 * is, while `noteHeld` is at least 1.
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

class NoteHeldLayer final : public PlotLayer {
public:
    explicit NoteHeldLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (m_s.noteHeld < 1) return;
        const double w = f.size.width();
        // The strip starts 6 pixels inside the margin and ends at the frame's edge: with a width
        // of 800 and a right inset of 60 it runs from 746 to 800.
        p.fillRect(QRectF(w - m_s.rightInset + 6, 0, m_s.rightInset - 6, f.size.height()),
                   grey(f.lightTheme ? 0.59 : 0.21, 0.8));
    }

private:
    const StaffSettings& m_s;
};

}  // namespace

std::unique_ptr<PlotLayer> makeNoteHeldLayer(const StaffSettings& settings) {
    return std::make_unique<NoteHeldLayer>(settings);
}

}  // namespace ov::ui
