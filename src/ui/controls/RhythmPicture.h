#pragma once

#include <QColor>
#include <QList>

class QPainter;
class QRectF;

namespace ov::ui {

/// One note or rest of a rhythm: its value as a fraction of a whole note's denominator (1, 2, 4, 8, 16, 32),
/// dots, whether it is a rest, and the beam group it belongs to (notes of 8 and shorter in one group are beamed;
/// −1 for none). `tuplet` (3 for a triplet, 0 for none) is written over the group.
struct RhythmNote {
    int denominator = 4;
    int dots = 0;
    bool rest = false;
    int beamGroup = -1;
    int tuplet = 0;
};

/// Draws a rhythm in `rect`: noteheads, stems, flags, beams, dots, rests and tuplet numbers, spaced by duration.
/// Every picture of a rhythm in the interface comes from this one routine.
void paintRhythm(QPainter& painter, const QRectF& rect, const QList<RhythmNote>& notes, const QColor& color);

}  // namespace ov::ui
