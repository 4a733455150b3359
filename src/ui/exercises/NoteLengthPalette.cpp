/*
 * Draws a strip of note length cells and lets the mouse or the arrow keys pick one. The
 * DroneSequenceView holds the current type; the palette keeps only the hovered and pressed cells.
 * A pick goes through choose() to the view, whose noteTypeChanged signal brings the new type back
 * for repainting and for screen readers. Painting, hit testing and tooltips share cellRect(), so
 * they agree on where a cell lies.
 */
#include "ui/exercises/NoteLengthPalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/controls/RhythmPicture.h"
#include "ui/exercises/DroneSequenceView.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"

namespace ov::ui {
namespace {

constexpr int kCell = metrics::kTouch;
constexpr int kGap = 4;

}  // namespace

// Type numbers are identifiers and not positions; where a type stands in the strip comes from
// kPaletteOrder.
QList<RhythmNote> rhythmOfNoteType(int type) {
    switch (type) {
        case 0:
            return {{1, 0, false, -1, 0}};
        case 1:
            return {{2, 1, false, -1, 0}};
        case 2:
            return {{2, 0, false, -1, 0}};
        case 3:
            return {{4, 0, false, -1, 0}};
        case 4:
            return {{8, 0, false, -1, 0}};
        case 5:
            return {{8, 0, false, -1, 3}};
        case 6:
            return {{16, 0, false, -1, 0}};
        case 7:
            return {{4, 1, false, -1, 0}};
        case 8:
            return {{8, 1, false, -1, 0}};
        // An unknown type yields an empty list, leaving no note to draw.
        default:
            return {};
    }
}

NoteLengthPalette::NoteLengthPalette(DroneSequenceView& view, QWidget* parent) : QWidget(parent), m_view(view) {
    // Focus comes by keyboard alone, so clicking a cell does not take it from the widget being
    // edited.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events arrive only while a button is held and hovering would not
    // show.
    setMouseTracking(true);
    setAccessibleName(tr("Note length"));
    // One choice of several, as a segmented control is; the reader says which one holds.
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleDescription(DroneSequenceView::nameOfNoteType(view.noteType()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Also covers changes of type made outside the palette.
    connect(&view, &DroneSequenceView::noteTypeChanged, this, [this](int type) {
        setAccessibleDescription(DroneSequenceView::nameOfNoteType(type));
        update();
    });
}

// One gap fewer than cells, hence the subtraction.
QSize NoteLengthPalette::sizeHint() const { return {DroneSequenceView::kNoteTypes * (kCell + kGap) - kGap, kCell}; }

// Cells may shrink to 32 with gaps of 2: nine types would need 9 * 34 - 2 = 304. The height does
// not shrink.
QSize NoteLengthPalette::minimumSizeHint() const { return {DroneSequenceView::kNoteTypes * (32 + 2) - 2, kCell}; }

// Turns a type into its slot first; a type absent from the order falls into slot 0.
QRect NoteLengthPalette::cellRect(int type) const {
    int slot = 0;
    for (int i = 0; i < DroneSequenceView::kNoteTypes; ++i)
        if (DroneSequenceView::kPaletteOrder[i] == type) slot = i;
    // The cells share the width, each at most a touch target wide.
    const int n = DroneSequenceView::kNoteTypes;
    const int gap = width() >= n * (kCell + kGap) ? kGap : 2;
    // Gaps are taken off before dividing: nine cells in a width of 304 with gaps of 2 get (304 -
    // 16) / 9 = 32. Pixels lost to integer division stay free at the right.
    const int cell = std::min(kCell, (width() - (n - 1) * gap) / n);
    return {slot * (cell + gap), (height() - kCell) / 2, cell, kCell};
}

int NoteLengthPalette::typeAt(QPoint p) const {
    for (int type = 0; type < DroneSequenceView::kNoteTypes; ++type)
        if (cellRect(type).contains(p)) return type;
    // Gaps and the space beside the cells belong to no type.
    return -1;
}

void NoteLengthPalette::choose(int type) {
    // Lets callers pass the result of typeAt() unchecked.
    if (type < 0) return;
    if (!m_view.convertSelectedToNoteType(type)) m_view.update();
    update();
}

void NoteLengthPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = colors::rgb(0.85, 0.6, 1.0);
    for (int type = 0; type < DroneSequenceView::kNoteTypes; ++type) {
        const QRectF cell = cellRect(type);
        const bool current = m_view.noteType() == type;
        QPainterPath path;
        path.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), metrics::kRadius, metrics::kRadius);
        painter.fillPath(path, current ? colors::rgb(0.85, 0.6, 1.0, 0.25) : colors::kCard);
        if (m_hover == type || m_pressed == type) painter.fillPath(path, Theme::stateOverlay(true, m_pressed == type));
        paintRhythm(painter, cell.adjusted(6, 6, -6, -6), rhythmOfNoteType(type), current ? tint : colors::kText);
    }
    // The ring surrounds the current cell, since that is where the arrow keys start from.
    if (Theme::showsFocus(this)) Theme::paintFocusRing(painter, cellRect(m_view.noteType()));
}

void NoteLengthPalette::mousePressEvent(QMouseEvent* event) {
    m_pressed = typeAt(event->position().toPoint());
    update();
}

void NoteLengthPalette::mouseReleaseEvent(QMouseEvent* event) {
    const int type = typeAt(event->position().toPoint());
    // Sliding off before release cancels the pick. Press and release both outside the cells
    // compare equal at -1, which choose() ignores.
    if (type == m_pressed) choose(type);
    m_pressed = -1;
    update();
}

void NoteLengthPalette::mouseMoveEvent(QMouseEvent* event) {
    const int type = typeAt(event->position().toPoint());
    // Repaints only when crossing into another cell or gap, not for every pixel.
    if (type != m_hover) {
        m_hover = type;
        update();
    }
}

void NoteLengthPalette::leaveEvent(QEvent*) {
    // No move event follows once the pointer is outside, so the highlight must be cleared here.
    m_hover = -1;
    update();
}

// Steps through the displayed order and stops at the ends. Left in the first slot goes to the base
// class like an unhandled key, so a parent can still use it.
void NoteLengthPalette::keyPressEvent(QKeyEvent* event) {
    int slot = 0;
    for (int i = 0; i < DroneSequenceView::kNoteTypes; ++i)
        if (DroneSequenceView::kPaletteOrder[i] == m_view.noteType()) slot = i;
    if (event->key() == Qt::Key_Left && slot > 0)
        choose(DroneSequenceView::kPaletteOrder[slot - 1]);
    else if (event->key() == Qt::Key_Right && slot + 1 < DroneSequenceView::kNoteTypes)
        choose(DroneSequenceView::kPaletteOrder[slot + 1]);
    else
        QWidget::keyPressEvent(event);
}

bool NoteLengthPalette::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int type = typeAt(help->pos());
        // One widget shows several texts, so the tip is looked up by position; over a gap a tip
        // still showing is taken away.
        if (type >= 0)
            QToolTip::showText(help->globalPos(), DroneSequenceView::nameOfNoteType(type), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace ov::ui
