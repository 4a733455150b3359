/*
 * Runs the metronome from the stored settings: it starts and stops the engine, switches between
 * the basic and the normal page and installs the automation preset. Automation plays as one extra
 * sequence item after the group's own, with the loop closed around it; removing it brings back the
 * group's range and settings. m_automationActive and m_automationAutoDrone describe that item, and
 * m_startWall marks a run in progress. Page switches stop the metronome first, and a stop reports
 * the run before it rewinds or takes the item away.
 */
#include "app/MetronomeController.h"

#include <cmath>
#include <set>

#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "app/metronome/SequenceItemBuilder.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "stats/WallClock.h"

namespace ov {

MetronomeController::MetronomeController(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session,
                                         const Clock& clock, const WallClock& wallClock, MetronomeSoundLookup sounds,
                                         MetronomeSync sync)
    : m_metronome(metronome),
      m_config(config),
      m_session(session),
      m_clock(clock),
      m_wallClock(wallClock),
      m_sync(std::move(sync)),
      m_counts(metronome, config, session, std::move(sounds.voices)),
      m_setList(metronome, config, session, m_counts, std::move(sounds.clicks), *this),
      m_free(metronome, config, session, m_counts, m_setList, *this, m_sync.clockOut) {}

void MetronomeController::applyLaunchSettings() {
    OVConfig& c = m_config;
    const bool basic = c.use_basic_met;
    setCurrentMetronomeGroup(basic ? -1 : c.current_met_group);
    setMetronomeSequenceActive(m_session.setList->active, m_session.setList->single);
    setMetronomeSequenceIndex(group().current_preset);
    m_free.takeLaunchTempo();
    // use_basic_met is already true here, so the switch skips copying the normal group's sounds,
    // but it still puts the stored set list aside for the normal page.
    if (basic) {
        switchToMetronomeModeBasic();
        return;
    }
    configMetroFromSettings();
}

// Slot n lies just past the group's presets: with 8 of them the engine gets 9 items, and the loop
// start, loop end and index are all 8, so it stays on the automation item. With `starting` false
// the engine's count-in is left alone.
void MetronomeController::configureAutomatePresetSequenceItem(bool on, bool starting, bool autoDrone) {
    if (!on) {
        removeAutomationItem();
        return;
    }
    const int n = group().count();
    const MetroPreset o = automationPresetToPlay(autoDrone);
    m_automationAutoDrone = autoDrone;

    // Only the group's count-in and count options are read.
    MetronomePresetGroup counts = group();
    if (autoDrone) counts.countIn.unit = CountUnit::Beats;
    QuilAudio::MetronomeSequenceItem item = automationItem(o, counts, autoDrone);
    if (starting) {
        m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
            s.countInLength = item.mCountInBeats;
            s.countInBars = counts.countIn.barcount;
            s.countInEighths = counts.countIn.eighthcount;
            s.countInMode = item.mCountInUnit;
        });
        m_metronome.setCountInBeatList(item.mCountInList);
        m_metronome.setCountInFullBeatList(item.mCountInFullList);
    }
    const bool loop = applyAutomationTempo(item, o, starting, autoDrone);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.loopPresets = loop; });

    m_metronome.setSequenceItemCount(n + 1);
    m_metronome.setSequenceItems(n, {item});
    loadVoicesIfSpoken();
    m_metronome.setSequenceLoopStart(n);
    m_metronome.setSequenceLoopEnd(n);
    m_metronome.setSequenceIndex(n, true);
    m_automationActive = true;
}

void MetronomeController::refreshAutomatePresetSequenceItem() {
    if (!m_automationActive || !m_metronome.settings().items) return;
    const int n = int(m_metronome.settings().items->size()) - 1;  // after the group's items
    QuilAudio::MetronomeSequenceItem playing;
    if (!m_metronome.getSequenceItem(n, playing)) return;
    MetronomePresetGroup counts = group();
    if (m_automationAutoDrone) counts.countIn.unit = CountUnit::Beats;
    QuilAudio::MetronomeSequenceItem item =
        automationItem(automationPresetToPlay(m_automationAutoDrone), counts, m_automationAutoDrone);
    // Tempo and segments come from the playing item, since applyAutomationTempo is not run here
    // and what it set at the start would otherwise be lost.
    item.mTempo = playing.mTempo;
    item.mTempoSegments = playing.mTempoSegments;
    m_metronome.setSequenceItems(n, {item});
}

void MetronomeController::removeAutomationItem() {
    OVConfig& c = m_config;
    MetronomePresetGroup& g = group();
    const int n = g.count();
    // Remembered before the flag is cleared. An item found in slot n is removed even when the flag
    // was not set; with neither, the engine's sequence is left untouched.
    const bool installed = m_automationActive;
    m_automationActive = m_automationAutoDrone = false;
    QuilAudio::MetronomeSequenceItem spare;
    if (!installed && !m_metronome.getSequenceItem(n, spare)) return;
    m_metronome.setSequenceItemCount(n);
    m_metronome.setSequenceLoopStart(g.range_start);
    m_metronome.setSequenceLoopEnd(g.range_end);
    setCurrentMetronomeGroup(c.use_basic_met ? -1 : c.current_met_group);
    if (!m_session.setList->active)
        configMetroFromSettings();
    else
        loadMetronomePresetWithIndex(g.current_preset);
}

// Returns a changed copy, so the stored preset keeps its own values. Plain automation drops the
// drone and the meter entries after the first; the auto-drone form fixes the tempo at the current
// one and lifts the time limits. tempoMap must hold at least one entry.
MetroPreset MetronomeController::automationPresetToPlay(bool autoDrone) const {
    MetroPreset o = m_config.activeAutomatePreset();
    if (!autoDrone) {
        o.usedrone = false;
        o.meterMap.resize(1);
        o.polyMeterMap.resize(1);
        o.updateTransitionLength();
        return o;
    }
    o.usedrone = true;
    o.usetempo = true;
    MetroTempoMapInfo& t = o.tempoMap.front();
    t.tempo = m_config.tempo->bpm();
    t.tempo_style = TempoStyle::Absolute;
    t.transition = TempoTransition::Jump;
    o.usetimelimit = false;
    o.useOverallTimeLimit = false;
    // The exercise repeats once for each key its automatic transposition visits.
    const int r = o.drone.sequence.repeatCycle();
    const auto bars = static_cast<std::int32_t>(std::lround(o.total_bars));
    // A copy, because the loop inserts into the original set and would otherwise meet its own
    // additions. With 4 bars, marks at 0 and 2 and r = 3, the marks become 0, 2, 4, 6, 8 and 10,
    // and total_bars becomes 12.
    const std::set<std::int32_t> marked = o.drone.marked_bars;
    for (int k = 1; k < r; ++k)
        for (const std::int32_t bar : marked)
            o.drone.marked_bars.insert(bar + k * bars);
    o.total_bars *= r;
    return o;
}

QuilAudio::MetronomeSequenceItem MetronomeController::automationItem(MetroPreset o, const MetronomePresetGroup& counts,
                                                                     bool autoDrone) const {
    QuilAudio::MetronomeSequenceItem item;
    configMetroState(item, o);
    configItemCounts(item, o, counts);
    if (autoDrone) {
        item.mCountInUnit = 1;
        for (auto& layer : item.mLayers)
            layer.countInScale = 1.0;
    }
    return item;
}

// Returns whether the presets loop: a relative tempo always does, an absolute one only for the
// auto drone in a looping group, and a preset without a tempo never does.
bool MetronomeController::applyAutomationTempo(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& o,
                                               bool starting, bool autoDrone) {
    const MetroTempoMapInfo& first = o.tempoMap.front();
    if (o.usetempo && first.tempo_style == TempoStyle::Relative) {
        if (starting) {
            // The ramp continues from the running tempo, brought within the preset's limits.
            double k = m_metronome.requestedTempo();
            if (k < o.minTempoLimit || k > o.maxTempoLimit)
                k = first.tempo_adj < 0.0 ? o.maxTempoLimit : o.minTempoLimit;
            if (item.mTempoSegments.empty()) item.mTempoSegments.emplace_back();
            // The item holds the tempo one step short, so item plus step gives k. With limits of
            // 60 to 90, a step of +5 and a running tempo of 100, k becomes 60, the item gets 55
            // and the metronome 60.
            item.mTempoSegments.front().startTempo = item.mTempoSegments.front().endTempo = k - first.tempo_adj;
            item.mTempo = k - first.tempo_adj;
            m_metronome.setTempo(k);
        }
        return true;
    }
    if (o.usetempo) {
        // A ramp from "the tempo playing" (a start tempo of 0) begins where the metronome stands, not at its end.
        const bool ramp = first.tempo_style == TempoStyle::Absolute && first.transition != TempoTransition::Jump;
        if (starting && ramp && !(first.starting_tempo > 0.0)) item.mTempo = m_metronome.requestedTempo();
        return autoDrone && group().loop_presets;
    }
    item.mTempo = 0.0;
    item.mTempoSegments.assign(1, QuilAudio::MetronomeTempoSegment{});
    m_metronome.setTempo(m_config.tempo->bpm());
    return false;
}

void MetronomeController::switchToMetronomeModeBasic() {
    const FreeMetronome::Writing writing(m_free);
    // Stopped while use_basic_met and the set list still describe the page being left, because the
    // stop reports the run and rewinds by them.
    setMetronomeEnabled(false);
    OVConfig& c = m_config;
    m_normalPageSetList = m_session.setList;
    m_session.setList.set({});
    // Copies only when coming from the normal page. `normal` is fetched before group -1 is chosen
    // below, while group() still gives the normal page's group.
    if (!c.use_basic_met && !c.basic_keeps_state) {
        const MetronomePresetGroup& normal = group();
        m_free.keepBasicGroup([&](MetronomePresetGroup& basic) {
            basic.samplesetName = normal.samplesetName;
            basic.RandomSamplesets = normal.RandomSamplesets;
            basic.random_sound = normal.random_sound;
            basic.random_sound_everybar = normal.random_sound_everybar;
            basic.random_in_order = normal.random_in_order;
            if (basic.count() > 0 && !basic.getPreset(0).meterMap.empty())
                basic.getPreset(0).meterMap.front().subdiv = c.metro_subdiv_code;
        });
    }
    c.use_basic_met.set(true);
    setCurrentMetronomeGroup(-1);
    setMetronomeSequenceActive(false, false);
    m_free.showBasicPage();
    if (onMetronomePageChanged) onMetronomePageChanged(true);
}

void MetronomeController::switchToMetronomeModeNormal() {
    const FreeMetronome::Writing writing(m_free);
    setMetronomeEnabled(false);
    OVConfig& c = m_config;
    c.use_basic_met.set(false);
    if (onMetronomePageChanged) onMetronomePageChanged(false);
    m_session.setList.set(m_normalPageSetList);
    setCurrentMetronomeGroup(c.current_met_group);
    setMetronomeSequenceActive(m_normalPageSetList.active, m_normalPageSetList.single);
    setMetronomeSequenceIndex(group().current_preset);
    m_free.showNormalPage();
}

void MetronomeController::applyAutomation() {
    if (m_automationActive) {
        // Removes the item when the preset no longer wants automation; otherwise rebuilds it with
        // `starting` false, so the count-in is not sent again.
        configureAutomatePresetSequenceItem(automationWanted(), false);
    } else if (isMetronomeSequenceActive()) {
        updateAllMetronomeSequenceItems();
    } else {
        configMetroFromSettings();
    }
}

bool MetronomeController::automationWanted() const {
    const MetroPreset& a = m_config.use_basic_met ? m_config.basicAutomatePreset : m_config.automatePreset;
    return a.usetempo || a.overrideDuration;
}

// A set list takes precedence over automation, and an auto drone over both. The engine is set up
// before start(), and `now` is read once so that the clock output and the run's start share one
// time.
void MetronomeController::setMetronomeEnabled(bool on, int startBar, int startBeat, bool autoDrone) {
    OVConfig& c = m_config;
    const double now = m_clock.now();
    const bool external = m_sync.externalClock && m_sync.externalClock();
    if (on) {
        const MetroPreset& automation = c.activeAutomatePreset();
        configMetroCountFromSettings();
        configMetroCountInFromSettings();
        if (m_session.setList->active && !autoDrone) {
            configureAutomatePresetSequenceItem(false);
            // The engine keeps the requested item; only the automation item is taken away.
            if (onDroneSequenceWanted) onDroneSequenceWanted(group().drone_enabled);
        } else if (automation.usetempo || automation.overrideDuration || autoDrone) {
            configureAutomatePresetSequenceItem(true, true, autoDrone);
            m_setList.setEngineSequenceActive(true, true);
        } else {
            configureAutomatePresetSequenceItem(false);
            m_setList.setEngineSequenceActive(false, false);
        }
        const MetroPreset& limits = c.activeAutomatePreset();
        m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
            // At most one of the two limits is non-zero, and both are written on each start so
            // that an earlier run's limit does not linger. With overrideDuration and
            // useOverallTimeLimit set, a time limit of 120 and a bar limit of 32 reach the engine
            // as 120 and 0.
            s.runTimeLimit = limits.overrideDuration && limits.useOverallTimeLimit ? limits.overallTimeLimit : 0.0;
            s.runBarLimit = limits.overrideDuration && !limits.useOverallTimeLimit ? limits.overallBarLimit : 0;
        });
        if (external) {
            // The external clock's last bar sets the position, so startBar and startBeat are not
            // used, and no clock is sent out while following one.
            m_metronome.start(m_sync.lastBarTime ? m_sync.lastBarTime() : 0.0, 0, 0);
        } else {
            m_metronome.start(0.0, startBar, startBeat);
            if (m_sync.clockOut) m_sync.clockOut(m_metronome.requestedTempo() * m_metronome.tempoScale(), now);
        }
        m_startWall = m_wallClock.secondsSince1970();
        m_startStamp = now;
        if (onRunningChanged) onRunningChanged(true);
        return;
    }
    if (!external && m_sync.clockOut) m_sync.clockOut(0.0, now);
    m_metronome.stop();
    // A start time above zero marks a run in progress, so a stop with nothing running, as on a
    // page switch, reports no run.
    if (m_startWall > 0.0) {
        MetronomeRun run;
        run.startWallSeconds = m_startWall;
        run.durationSeconds = now - m_startStamp;
        run.tempo = c.tempo;
        run.meterCode = c.metro_meter_code->code();
        run.subdivCode = c.metro_subdiv_code->code();
        run.autoAdvance = m_session.setList->active;
        // Cleared before the callback, so that inside it currentRunSeconds() is 0 and a further
        // stop reports nothing more.
        m_startWall = m_startStamp = 0.0;
        if (onRunFinished) onRunFinished(run);
    }
    MetronomePresetGroup& g = group();
    const MetroPreset& automation = c.activeAutomatePreset();
    if (m_session.setList->active) {
        // Rewinds to the first preset of the range, so the next start begins there; a negative
        // range_start leaves the position alone.
        if (g.range_start >= 0) {
            loadMetronomePresetWithIndex(g.range_start);
            setMetronomeSequenceIndex(g.range_start);
        }
    } else if (automation.usetempo || m_automationAutoDrone) {
        if (m_automationAutoDrone) {
            m_automationAutoDrone = false;
            configMetroFromSettings();
        }
        configureAutomatePresetSequenceItem(false, false, false);
        m_setList.setEngineSequenceActive(false, false);
    }
    // The limit is for one use: a stop by hand ends it just as reaching the limit does.
    if (automation.disable_limit_after_use && automation.overrideDuration)
        m_free.keepAutomation([](MetroPreset& a) { a.overrideDuration = false; });
    if (onRunningChanged) onRunningChanged(false);
}

bool MetronomeController::isMetronomeRunning() const { return m_metronome.isRunning(); }

double MetronomeController::currentRunSeconds() const { return m_startWall > 0.0 ? m_clock.now() - m_startStamp : 0.0; }

}  // namespace ov
