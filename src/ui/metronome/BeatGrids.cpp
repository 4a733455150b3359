/*
 * Keeps the two pad grids in step with the configuration's beat and accent masks and with the bar
 * the engine plays. A tap or drag changes the masks through padPressed, which then refreshes that
 * grid; refresh sets the layout and the pads' states, while light and clear touch only the active
 * mark. The page supplies the beat frames and calls refresh when something else changes the bar.
 */
#include "ui/metronome/BeatGrids.h"

#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/metronome/BeatFollower.h"
#include "ui/metronome/TempoRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ov::ui {

BeatGrids::BeatGrids(OVConfig& config, const SessionState& session, const MetronomeGroupDocument& groups,
                     const QuilAudio::Metronome& metronome, BeatToggleGrid& main, BeatToggleGrid& poly, bool basic,
                     QObject* parent)
    : QObject(parent),
      m_config(config),
      m_session(session),
      m_groups(groups),
      m_metronome(metronome),
      m_main(main),
      m_poly(poly),
      m_basic(basic) {
    for (BeatToggleGrid* g : {&m_main, &m_poly}) {
        const bool isPoly = g == &m_poly;
        connect(g, &BeatToggleGrid::itemPressed, this, [this, isPoly](int item, int) { padPressed(isPoly, item); });
        // A drag over the pads edits each pad it reaches, without the warning of a refused tap.
        connect(g, &BeatToggleGrid::itemMoved, this, [this, isPoly](int, int to, int) {
            if (!sequencePlaying()) padPressed(isPoly, to);
        });
    }
}

bool BeatGrids::sequencePlaying() const { return m_session.setList->active && m_metronome.isRunning(); }

void BeatGrids::refresh() {
    refresh(false);
    if (m_config.polybeat_enabled) refresh(true);
}

void BeatGrids::refresh(bool poly) {
    BeatToggleGrid* grid = poly ? &m_poly : &m_main;
    const std::uint64_t beats = poly ? m_config.polybeatmask : m_config.beatmask;
    const std::uint64_t accents = poly ? m_config.polyaccentmask : m_config.accentmask;
    const bool byCount = poly ? m_config.polymeter_by_count : m_session.beatsOnly;
    const int top = poly ? m_config.polybeats_per_bar : m_session.topCount;
    const Meter meter = poly ? m_config.polymetercode : m_config.metro_meter_code;
    const Subdivision subdiv = poly ? m_config.polysubdiv_code : m_config.metro_subdiv_code;
    const bool running = m_metronome.isRunning();
    const QuilAudio::MetronomeDisplayState d = m_metronome.displayState();
    const bool immediate = m_metronome.settings().applyAtOnce;
    // While a change waits for the bar line the grid keeps the bar that plays.
    if (running && !immediate &&
        (m_metronome.requestedBeatsPerBar() != d.beatsPerBar ||
         std::abs(m_metronome.requestedBeatScale() - d.beatScale) > 0.0001))
        return;
    // The engine's count wins while it runs and either changes wait for the bar line or a set list
    // is active. Otherwise the meter decides, unless beats are set by count, and last the
    // configured number.
    int n = poly ? m_config.polybeats_per_bar : m_session.beatsPerBar;
    if (running && (!immediate || m_session.setList->active))
        n = poly ? std::max(1, d.polyBeatsPerBar) : d.beatsPerBar;
    else if (meter != 0 && !byCount)
        n = MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
    // The masks hold 64 bits, and a shift by 64 or more would be undefined.
    n = std::clamp(n, 1, 64);
    const std::vector<int> rows = gridRows(n, m_config.polybeat_enabled, grid->width(), byCount, top);
    if (rows.empty()) {
        grid->setupSegmentsForMeter(meter, n);
    } else {
        grid->setSegments(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i)
            grid->setSegmentSize(rows[std::size_t(i)], i);
    }
    // When the meter is set by count, a top count above n adds pads: n 4 with top 7 gives 7.
    const int pads = std::clamp(std::max(n, byCount ? top : 0), 1, 64);
    grid->hideLabels = pads == 1 && m_basic;
    grid->dimAccents = !m_groups.currentGroup().accent_allowed;
    grid->refreshGrid(false);
    const std::uint64_t inactive = poly ? d.polySilentBeats : d.silentBeats;
    for (int i = 0; i < pads; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        // True only where the beat bit is clear, so its effect is on the accent: an accent bit
        // left on a beat the engine keeps silent is not shown.
        const bool off = !countsInThirds(subdiv) && running && (inactive & bit) && !(beats & bit);
        grid->setSelected(!off && (beats & bit), i);
        grid->setAccented(!off && (accents & bit), i);
    }
    grid->updateAllPadItems();
}

void BeatGrids::padPressed(bool poly, int item) {
    BeatToggleGrid* grid = poly ? &m_poly : &m_main;
    if (sequencePlaying()) {
        if (onEditRefused) onEditRefused(grid);
        return;
    }
    Setting<std::uint64_t>& beatSetting = poly ? m_config.polybeatmask : m_config.beatmask;
    Setting<std::uint64_t>& accentSetting = poly ? m_config.polyaccentmask : m_config.accentmask;
    std::uint64_t beats = beatSetting, accents = accentSetting;
    togglePadInMasks(beats, accents, item);
    {
        // The inner braces end the batch before the grid is updated below.
        const SettingBatch batch;  // heard as one change
        beatSetting.set(beats);
        accentSetting.set(accents);
    }
    // An item outside 0 to 63 gets no bit instead of an undefined shift.
    const std::uint64_t bit = item >= 0 && item < 64 ? std::uint64_t{1} << item : 0;
    // Set directly because refresh can return early while a change waits for the bar line, and the
    // tap would then not show.
    grid->setSelected((beats & bit) != 0, item);
    grid->setAccented((accents & bit) != 0, item);
    refresh(poly);
}

void BeatGrids::light(const BeatFrame& f) {
    // The heard count can differ from the number of pads, as when beats are counted in thirds, so
    // the smaller is used. A count of 0 means all pads.
    const int count = std::min(m_main.items(), f.position.count > 0 ? f.position.count : m_main.items());
    if (f.mainChanged || f.polyChanged) {
        // A change in either layer renews both grids. A beat of -1 matches no pad, so it turns the
        // pads in this range off.
        for (int i = 0; i < count; ++i)
            m_main.setActive(i == f.beat, i, f.silenced);
        if (m_config.polybeat_enabled)
            for (int i = 0; i < std::min(f.position.polyCount, m_poly.items()); ++i)
                m_poly.setActive(i == f.polyBeat, i, f.silenced);
    }
    // Pad 0 is enough, since these flags are raised only for bars of one beat.
    if (f.mainLoneOff) m_main.setActive(false, 0);
    if (f.polyLoneOff) m_poly.setActive(false, 0);
}

// Covers the polyrhythm grid even when that layer is switched off, so no pad there stays lit.
void BeatGrids::clear() {
    for (BeatToggleGrid* g : {&m_main, &m_poly})
        for (int i = 0; i < g->items(); ++i)
            g->setActive(false, i);
}

}  // namespace ov::ui
