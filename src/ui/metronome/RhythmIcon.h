#pragma once

#include "app/metronome/MeterTexts.h"

#include <QColor>
#include <QIcon>

#include <vector>

class QPainter;
class QRectF;

namespace ov::ui {

/// Draws a subdivision's or beat's picture through the one rhythm-picture routine.
void paintGlyphs(QPainter& painter, const QRectF& rect, const std::vector<RhythmGlyph>& glyphs, const QColor& color);

/// A vector icon of a rhythm, in `color` (dimmed when disabled); null for an empty rhythm.
QIcon rhythmIcon(std::vector<RhythmGlyph> glyphs, const QColor& color);
/// The same picture twice with a colon between, one rhythm against another: the polyrhythm button's picture.
QIcon rhythmRatioIcon(std::vector<RhythmGlyph> glyphs, const QColor& color);

}  // namespace ov::ui
