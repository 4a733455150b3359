/*
 * Lays one layer's beats out as pads in a grid, settling the pad count first, then the rows, and
 * last each pad's selected and accented state from the configuration's bit masks.
 */
#include "ui/metronome/displays/PolyrhythmGrids.h"

#include "model/OVConfig.h"
#include "quilaudio/metronome/BeatPosition.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/metronome/screens/PolyrhythmEditing.h"

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kCatalogueGroupingBelow = 14;  // longer bars are shown in rows of eight
constexpr int kMaxPads = 64;
// A shift by 64 would be undefined, so the pad number wraps: pad 64 would share bit 0 with pad 0.
std::uint64_t bitOf(int pad) { return std::uint64_t{1} << (unsigned(pad) % 64u); }
}  // namespace

bool isTripletGrouping(Subdivision code) { return code.isTripletGrouping(); }

int fillLayerGrid(BeatToggleGrid& grid, const OVConfig& c, const SessionState& session, bool poly) {
    const Meter code = poly ? c.polymetercode : c.metro_meter_code;
    int n = poly ? std::clamp(c.polybeats_per_bar.get(), 1, kMaxPads)
                 : std::clamp(mainBeatsPerBar(c, session), 1, kMaxPads);
    const bool grouped = !poly && c.metro_subdiv_code->isTripletGrouping();
    if (grouped) n = QuilAudio::tripletGroupedBeats(n);
    grid.setSegments(0);
    grid.setItems(n);
    QList<int> rows;
    // With a meter code set and no triplet grouping, 13 pads still follow the meter's segments,
    // while 14 go into rows of eight.
    if (code != 0 && n < kCatalogueGroupingBelow && !grouped) {
        grid.setupSegmentsForMeter(code, n);
        rows = grid.segmentSizes();
    } else {
        rows = padRowsOfEight(n);
        grid.setSegments(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            grid.setSegmentSize(rows[r], r);
    }
    grid.refreshGrid(true);
    const std::uint64_t on = poly ? c.polybeatmask : c.beatmask;
    const std::uint64_t accent = poly ? c.polyaccentmask : c.accentmask;
    for (int i = 0; i < n; ++i) {
        grid.setSelected(on & bitOf(i), i);
        grid.setAccented(accent & bitOf(i), i);
        grid.setLabel(QString::number(i + 1), i);
    }
    // Even when the grid reports no segments, the caller is told of one row.
    return int(std::max<qsizetype>(1, rows.size()));
}

}  // namespace ov::ui
