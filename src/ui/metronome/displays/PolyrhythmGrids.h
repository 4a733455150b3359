#pragma once

#include "model/Subdivision.h"

namespace ov {
class OVConfig;
struct SessionState;
}  // namespace ov

namespace ov::ui {

class BeatToggleGrid;

/// Fills a beat grid with one layer's pads from the configuration: the main layer (its meter's grouping, a pad
/// for each three beats under a triplet subdivision) or the polyrhythm layer; long, custom or uncatalogued bars in
/// rows of eight. Returns the number of rows.
int fillLayerGrid(BeatToggleGrid& grid, const OVConfig& config, const SessionState& session, bool poly);

/// Whether a subdivision groups three of the main layer's beats into one shown beat.
bool isTripletGrouping(Subdivision subdivision);

}  // namespace ov::ui
