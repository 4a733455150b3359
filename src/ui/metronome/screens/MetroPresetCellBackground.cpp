/*
 * Paints one rounded rectangle without an outline, in a colour worked out from the public flags at
 * every paint.
 */
#include "ui/metronome/screens/MetroPresetCellBackground.h"

#include <QPainter>

namespace ov::ui {

MetroPresetCellBackground::MetroPresetCellBackground(bool forTable, QWidget* parent)
    : QWidget(parent), m_forTable(forTable) {}

// `special` wins over the other colours, but only on a cell that is selected or active; alone it
// leaves the idle colour.
QColor MetroPresetCellBackground::fillColor() const {
    if (selected || active) {
        if (special) return specialColor;
        if (selected) return active ? actSelColor : selColor;
        return actColor;
    }
    return m_forTable ? inactTableColor : inactColor;
}

void MetroPresetCellBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

}  // namespace ov::ui
