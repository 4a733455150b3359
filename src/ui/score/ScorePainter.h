#pragma once

#include <QRectF>

#include "model/EngravedScore.h"

class QPainter;

namespace ov::ui {

class NotationFont;

/// The one routine that paints an engraved page, on screen and into PDF: the page's systems whose band meets
/// `exposedInches` (page coordinates, y down), its title and credit, black on white (the credit grey). The painter's
/// transform maps the page's top-left corner; `unitsPerInch` scales inches to its units. `staffPoints` picks the
/// notation font's optical size.
void paintScorePage(QPainter& painter, const score::EngravedScore& score, int page, const NotationFont& font,
                    double unitsPerInch, const QRectF& exposedInches, double staffPoints);

/// One placed system of a page alone, as paintScorePage draws it.
void paintScoreSystem(QPainter& painter, const score::EngravedScore& score, const score::PlacedSystem& placed,
                      const NotationFont& font, double unitsPerInch, double staffPoints);
/// The band of a placed system (inches, page coordinates) that its marks may reach.
QRectF systemBand(const score::EngravedScore& score, const score::PlacedSystem& placed);
/// A page's title and credit.
void paintPageTexts(QPainter& painter, const score::EngravedPage& page, double unitsPerInch);

}  // namespace ov::ui
