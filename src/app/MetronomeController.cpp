#include "app/MetronomeController.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "app/MetronomeGroupDocument.h"
#include "app/metronome/PresetTempo.h"
#include "app/metronome/SequenceItemBuilder.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/CountSpeech.h"
#include "quilaudio/metronome/Metronome.h"
#include "stats/WallClock.h"

namespace ov {

using VoiceSet = std::shared_ptr<const QuilAudio::VoiceSampleSet>;
namespace {

constexpr int kClickSlots = 48;
constexpr int kFirstRandomSlot = 2;
/// The clicks of a group that names none (a new group, or one from a file without sounds).
constexpr const char* kDefaultClickSet = "Click";

}  // namespace

MetronomeController::MetronomeController(QuilAudio::Metronome& metronome, OVConfig& config, const Clock& clock,
                                         const WallClock& wallClock, MetronomeSoundLookup sounds, MetronomeSync sync)
    : m_metronome(metronome),
      m_config(config),
      m_clock(clock),
      m_wallClock(wallClock),
      m_sounds(std::move(sounds)),
      m_sync(std::move(sync)) {}

void MetronomeController::reloadGroupSounds() { loadGroupSounds(group()); }

MetronomePresetGroup& MetronomeController::group() { return m_config.getCurrentMetroGroup(); }

void MetronomeController::applyLaunchSettings() {
    OVConfig& c = m_config;
    const bool basic = c.use_basic_met;
    setCurrentMetronomeGroup(basic ? -1 : c.current_met_group);
    setMetronomeSequenceActive(c.metro_sequence_active, c.metro_sequence_single);
    setMetronomeSequenceIndex(group().current_preset);
    m_playedTempo = c.tempo->bpm();
    m_metronome.setTempo(m_playedTempo);
    if (basic) {
        switchToMetronomeModeBasic();
        return;
    }
    configMetroFromSettings();
}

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
    item.mTempo = playing.mTempo;
    item.mTempoSegments = playing.mTempoSegments;
    m_metronome.setSequenceItems(n, {item});
}

void MetronomeController::removeAutomationItem() {
    OVConfig& c = m_config;
    MetronomePresetGroup& g = group();
    const int n = g.count();
    const bool installed = m_automationActive;
    m_automationActive = m_automationAutoDrone = false;
    QuilAudio::MetronomeSequenceItem spare;
    if (!installed && !m_metronome.getSequenceItem(n, spare)) return;
    m_metronome.setSequenceItemCount(n);
    m_metronome.setSequenceLoopStart(g.range_start);
    m_metronome.setSequenceLoopEnd(g.range_end);
    setCurrentMetronomeGroup(c.use_basic_met ? -1 : c.current_met_group);
    if (!c.metro_sequence_active)
        configMetroFromSettings();
    else
        loadMetronomePresetWithIndex(g.current_preset);
}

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
    configItemCounts(item, o, counts, m_config.countin_eighths_max_tempo);
    if (autoDrone) {
        item.mCountInUnit = 1;
        for (auto& layer : item.mLayers)
            layer.countInScale = 1.0;
    }
    return item;
}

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
    const WritingItself writing(*this);
    setMetronomeEnabled(false);
    OVConfig& c = m_config;
    c.normal_sequence_active = c.metro_sequence_active;
    c.normal_sequence_single = c.metro_sequence_single;
    c.metro_sequence_active = c.metro_sequence_single = false;
    const auto firstEntry = [](MetronomePresetGroup& basic) -> MetroMeterMapInfo* {
        if (basic.count() == 0 || basic.getPreset(0).meterMap.empty()) return nullptr;
        return &basic.getPreset(0).meterMap.front();
    };
    if (!c.use_basic_met && !c.basic_keeps_state) {
        const MetronomePresetGroup& normal = group();
        keepBasicGroup([&](MetronomePresetGroup& basic) {
            basic.samplesetName = normal.samplesetName;
            basic.RandomSamplesets = normal.RandomSamplesets;
            basic.random_sound = normal.random_sound;
            basic.random_sound_everybar = normal.random_sound_everybar;
            basic.random_in_order = normal.random_in_order;
            if (MetroMeterMapInfo* e = firstEntry(basic)) e->subdiv = c.metro_subdiv_code;
        });
    }
    c.use_basic_met.set(true);
    setCurrentMetronomeGroup(-1);
    setMetronomeSequenceActive(false, false);
    chooseMeter(200, {});  // one beat a bar
    c.voicemask.set(0);
    c.voiceaccentmask.set(0);
    c.beatmask.set(1);
    c.accentmask.set(1);
    c.metro_masks_reset = false;
    c.metro_topcount.set(1);
    c.metro_beats_only.set(false);
    c.polybeat_enabled.set(false);
    c.polysubdiv_enabled.set(false);
    if (c.basic_keeps_state)
        if (const MetroMeterMapInfo* e = firstEntry(c.basicGroup)) c.metro_subdiv_code.set(e->subdiv);
    c.metro_use_voice = false;
    keepBasicGroup([](MetronomePresetGroup& basic) { basic.countIn.unit = CountUnit::Beats; });
    configMetroFromSettings();
    if (onMetronomePageChanged) onMetronomePageChanged(true);
}

void MetronomeController::switchToMetronomeModeNormal() {
    const WritingItself writing(*this);
    setMetronomeEnabled(false);
    OVConfig& c = m_config;
    c.use_basic_met.set(false);
    if (onMetronomePageChanged) onMetronomePageChanged(false);
    c.metro_sequence_active = c.normal_sequence_active;
    c.metro_sequence_single = c.normal_sequence_single;
    setCurrentMetronomeGroup(c.current_met_group);
    setMetronomeSequenceActive(c.metro_sequence_active, c.metro_sequence_single);
    setMetronomeSequenceIndex(group().current_preset);
    // The subdivision chosen on the basic page carries over unless the basic page keeps its own.
    if (!c.basic_keeps_state && !c.metro_sequence_active) c.last_main_metro_subdiv_code = c.metro_subdiv_code;
    const Subdivision subdiv = c.last_main_metro_subdiv_code;
    // Set after the meter: a change of note base would otherwise put the family's default subdivision in its place.
    chooseMeter(c.last_main_metro_meter_code, {});
    m_nextSubdivWait = false;
    chooseSubdivision(subdiv);
    configMetroFromSettings();
}

void MetronomeController::setCurrentMetronomeGroup(int index) {
    const int old = m_config.current_met_group;
    const bool basic = index == -1 && m_config.use_basic_met;
    if (!basic) m_config.setCurrentMetroGroupIndex(index);
    configMetroCountInFromSettings();
    configMetroCountFromSettings();
    MetronomePresetGroup& g = group();
    loadGroupSounds(g);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        s.loopPresets = g.loop_presets;
        s.accentAllowed = g.accent_allowed;
        s.subdivBeatSound = g.subdiv_beat_sound;
        s.secondaryAccentPrimary = g.secondary_accent_primary;
    });
    m_metronome.setRandomSoundOptions(g.random_sound, g.poly_random_sound, g.random_sound_everybar, g.random_in_order);
    if (onDroneSequenceWanted) onDroneSequenceWanted(m_config.metro_sequence_active && g.drone_enabled);
    updateAllMetronomeSequenceItems();
    if (m_config.current_met_group != old) setMetronomeSequenceIndex(0);
    if (onGroupChanged) onGroupChanged();
}

void MetronomeController::loadGroupSounds(const MetronomePresetGroup& g) {
    if (m_sounds.clicks) {
        auto load = [&](const std::string& name, int slot) {
            if (name.empty() || m_loadedClicks[slot] == name) return;
            if (auto set = m_sounds.clicks(name); set && m_metronome.loadClickSampleSet(std::move(set), slot))
                m_loadedClicks[slot] = name;
        };
        load(g.samplesetName.empty() ? kDefaultClickSet : g.samplesetName, 0);
        load(g.polySamplesetName.empty() ? kDefaultClickSet : g.polySamplesetName, 1);
        const int randoms = std::min<int>(int(g.RandomSamplesets.size()), kClickSlots - kFirstRandomSlot);
        for (int i = 0; i < randoms; ++i)
            load(g.RandomSamplesets[std::size_t(i)], kFirstRandomSlot + i);
        m_metronome.setRandomSoundCount(int(g.RandomSamplesets.size()) + kFirstRandomSlot);
    }
    m_groupCountVoice = g.countIn.sampleset_name;
    m_groupCueWords = g.countIn.word_sampleset_name;
    loadVoicesIfSpoken();
}

void MetronomeController::loadVoicesIfSpoken() {
    if (!m_sounds.voices || !QuilAudio::CountSpeech::maySpeak(m_metronome.settings())) return;
    // The load runs elsewhere and the engine takes the set at a block boundary, so a word due before then is
    // skipped rather than played late.
    if (!m_groupCountVoice.empty() && m_groupCountVoice != m_askedCountVoice) loadCountVoice(m_groupCountVoice);
    if (!m_groupCueWords.empty() && m_groupCueWords != m_askedCueWords) loadCueWords(m_groupCueWords);
}

void MetronomeController::updateAllMetronomeSequenceItems() { updateMetronomeSequenceItems(0, group().count()); }

void MetronomeController::updateMetronomeSequenceItems(int first, int count) {
    MetronomePresetGroup& g = group();
    const MetroPreset& automation = m_config.activeAutomatePreset();
    std::vector<QuilAudio::MetronomeSequenceItem> items;
    const int start = std::max(first, 0);
    for (int i = start; i < first + count && i < g.count(); ++i) {
        MetroPreset& preset = g.getPreset(i);
        QuilAudio::MetronomeSequenceItem item;
        configMetroState(item, preset);
        configItemCounts(item, preset, g, m_config.countin_eighths_max_tempo);
        if (!preset.usetempo) {
            item.mTempo = 0.0;
            item.mTempoSegments.assign(1, QuilAudio::MetronomeTempoSegment{});
        }
        if (!m_config.use_basic_met && item.mBarSilenceMode == 0 && automation.bar_silence_enabled) {
            item.mBarSilenceMode = int(automation.bar_silence_mode);
            item.mBarSilenceAudible = automation.bar_silence_audible_bars;
            item.mBarSilenceSilent = automation.bar_silence_silent_bars;
            item.mBarSilenceAudibleMin = automation.bar_silence_audible_bars_min;
            item.mBarSilenceSilentMin = automation.bar_silence_silent_bars_min;
        }
        if (!item.mRandomSilence && automation.random_beat_silence) {
            item.mRandomSilence = true;
            item.mRandomSilenceRatio = automation.random_beat_silence_ratio;
            item.mNeverSilenceDownbeat = automation.never_silence_downbeat;
        }
        items.push_back(std::move(item));
    }
    // An automation item that plays stays after the group's items, and the run on it, wherever the group's end
    // now is: an edit of the group's presets doesn't take away the exercise playing.
    QuilAudio::MetronomeSequenceItem automationItem;
    const int installedAt = m_metronome.settings().items ? int(m_metronome.settings().items->size()) - 1 : -1;
    const bool keepAutomation = m_automationActive && m_metronome.getSequenceItem(installedAt, automationItem);
    const int n = g.count();
    m_metronome.setSequenceItemCount(keepAutomation ? n + 1 : n);
    if (!items.empty()) m_metronome.setSequenceItems(start, items);
    if (keepAutomation) {
        m_metronome.setSequenceItems(n, {automationItem});
        m_metronome.setSequenceLoopStart(n);
        m_metronome.setSequenceLoopEnd(n);
        if (installedAt != n) m_metronome.setSequenceIndex(n, true);
    } else {
        m_metronome.setSequenceLoopStart(g.range_start);
        m_metronome.setSequenceLoopEnd(g.range_end);
    }
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.eighthEqualsEighth = g.eighth_equals_eighth; });
    loadVoicesIfSpoken();
}

bool MetronomeController::isMetronomeSequenceActive() const { return m_metronome.settings().sequenceActive; }
bool MetronomeController::isMetronomeSequenceSingle() const { return m_metronome.settings().singleMode; }

void MetronomeController::setMetronomeSequenceActive(bool on, bool single) {
    setEngineSequenceActive(on, single);
    m_config.metro_sequence_active = on;
    m_config.metro_sequence_single = single;
}

void MetronomeController::setEngineSequenceActive(bool on, bool single) {
    const int index = m_metronome.displayState().sequenceIndex;
    m_metronome.setTempoScale(on ? group().getPreset(index).tempo_adjust_ratio : 1.0);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.singleMode = single; });
    m_metronome.setSequenceActive(on);
    loadVoicesIfSpoken();
}

void MetronomeController::setMetronomeSequenceIndex(int index) {
    m_metronome.setSequenceIndex(index, !m_metronome.isRunning());
    if (isMetronomeSequenceActive()) m_metronome.setTempoScale(group().getPreset(index).tempo_adjust_ratio);
}

void MetronomeController::playTempoScale(int first, int count, double scale) {
    if (count > 0) updateMetronomeSequenceItems(first, count);
    m_metronome.setTempoScale(scale);
}

int MetronomeController::playingSequenceIndex() const { return m_metronome.displayState().sequenceIndex; }

void MetronomeController::applyGroupOptions() {
    const MetronomePresetGroup& g = group();
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        // The automation item plays its own loop setting.
        if (!m_automationActive) s.loopPresets = g.loop_presets;
        s.accentAllowed = g.accent_allowed;
        s.subdivBeatSound = g.subdiv_beat_sound;
        s.secondaryAccentPrimary = g.secondary_accent_primary;
    });
    m_metronome.setRandomSoundOptions(g.random_sound, g.poly_random_sound, g.random_sound_everybar, g.random_in_order);
}

void MetronomeController::applyAutomation() {
    if (m_automationActive) {
        configureAutomatePresetSequenceItem(automationWanted(), false);
    } else if (isMetronomeSequenceActive()) {
        updateAllMetronomeSequenceItems();
    } else {
        configMetroFromSettings();
    }
}

void MetronomeController::loadMetronomePresetWithIndex(int index) {
    const WritingItself writing(*this);
    // A copy: setting the meter may rebuild the group's items, and the editors may replace the preset meanwhile.
    const MetroPreset preset = group().getPreset(index);
    const MetroMeterMapInfo& e = preset.meterMap.front();
    const double scale =
        e.beatscale != 0.0 ? e.beatscale : MeterSubdivInfo::defaultBeatUnitForNotebase(int(e.notebase));
    takePresetMeter(e, {scale, int(e.notebase), false});

    OVConfig& c = m_config;
    c.beatmask.set(preset.usemetbeats ? e.beatmask64 : 0);
    c.accentmask.set(preset.usemetbeats ? e.accentmask64 : 0);
    c.voicemask.set(e.voicemask64);
    c.metro_voice_elements = e.VoiceElements;
    c.voiceaccentmask.set(preset.usevoice && c.metro_sequence_active ? e.voiceaccentmask : c.accentmask);
    c.metro_beats_only.set(e.beatsonly);
    c.metro_topcount.set(e.topcount);
    c.metro_notebase.set(e.notebase);
    c.metro_bardur = e.bardur;
    c.metro_masks_reset = false;
    c.metro_use_voice = preset.usevoice;
    c.metro_beat_scale.set(scale);
    const MetroMeterMapInfo& poly = preset.polyMeterMap.front();
    c.polybeats_per_bar.set(poly.topcount);
    c.polybeat_enabled.set(preset.usePolybeat);
    c.polysubdiv_enabled.set(preset.usePolysubdiv);
    c.polybeat_mix.set(preset.poly_beat_mix);
    c.polysubdiv_mix.set(preset.poly_subdiv_mix);
    c.polybeat_mix_mode.set(preset.poly_beat_mixmod);
    c.polysubdiv_mix_mode.set(preset.poly_subdiv_mixmod);
    c.polysubdiv_code.set(poly.subdiv);
    c.polybeatmask.set(preset.usemetbeats ? poly.beatmask64 : 0);
    c.polyaccentmask.set(preset.usemetbeats ? poly.accentmask64 : 0);

    PresetTempoContext context;
    context.tempo = c.tempo->bpm();
    context.noteBase = int(c.metro_notebase.get());
    context.beatScale = c.metro_beat_scale;
    context.restorePresetTempo = c.restore_preset_tempo;
    context.sequenceActive = c.metro_sequence_active;
    if (const auto tempo = tempoForLoadedPreset(group(), index, context); tempo && *tempo > 0.0)
        setTempo(Tempo::clamped(*tempo));

    configMetroFromSettings();

    if (preset.usedrone) {
        c.droneSequencePreset = preset.drone;
        c.droneSequencePreset.length_beats = 0.0;
        if (onPresetDroneLoaded) onPresetDroneLoaded();
    }
}

void MetronomeController::takePresetMeter(const MetroMeterMapInfo& e, MeterChoice choice) {
    chooseMeter(e.meter, choice);
    m_nextSubdivWait = true;
    chooseSubdivision(e.subdiv);
}

bool MetronomeController::loadPresetMeter(int index) {
    const MetronomePresetGroup& g = group();
    if (index < 0 || index >= g.count()) return false;
    const MetroPreset preset = g.getPreset(index);
    if (preset.meterMap.empty()) return false;
    const WritingItself writing(*this);
    const MetroMeterMapInfo& e = preset.meterMap.front();
    takePresetMeter(e, {});
    m_config.beatmask.set(e.beatmask64);
    m_config.accentmask.set(e.accentmask64);
    if (m_config.restore_preset_tempo && preset.usetempo && !preset.tempoMap.empty() &&
        preset.tempoMap.front().tempo > 0)
        setTempo(Tempo::clamped(preset.tempoMap.front().tempo));
    configMetroFromSettings();
    return true;
}

void MetronomeController::applyWorkingValues(When when) {
    m_nextSubdivWait = when == When::NextBar;
    if (m_config.metro_sequence_active) updateAllMetronomeSequenceItems();
    configMetroFromSettings();
}

bool MetronomeController::followSequence(const QuilAudio::MetronomeDisplayState& d) {
    const int playing = d.countingIn && d.sequencePending ? d.nextSequenceIndex : d.sequenceIndex;
    if (playing == m_followedItem && d.meterMapIndex == m_followedMeterIndex) return false;
    m_followedItem = playing;
    m_followedMeterIndex = d.meterMapIndex;
    const MetroPreset& preset = group().getPreset(playing);
    const int index = d.meterMapIndex;
    if (index < 0 || index >= int(preset.meterMap.size())) return false;
    const WritingItself writing(*this);
    OVConfig& c = m_config;
    const MetroMeterMapInfo& e = preset.meterMap[std::size_t(index)];
    c.tempo.set(Tempo::clamped(m_metronome.requestedTempo()));
    c.metro_meter_code.set(e.meter);
    if (!c.use_basic_met) c.last_main_metro_meter_code.set(e.meter);
    c.metro_subdiv_code.set(e.subdiv);
    c.beatmask.set(e.beatmask64);
    c.accentmask.set(e.accentmask64);
    c.metro_beats_per_bar = d.beatsPerBar;
    const double unit =
        e.meter < 300 && e.subdiv.isTripletGrouping() ? 3.0 : MeterSubdivInfo::defaultBeatUnitForMeter(e.meter);
    c.metro_beat_scale.set(std::abs(unit - e.beatscale) < 0.00001 ? 0.0 : e.beatscale);
    if (index < int(preset.polyMeterMap.size())) {
        const MetroMeterMapInfo& p = preset.polyMeterMap[std::size_t(index)];
        c.polymetercode.set(p.meter);
        c.polysubdiv_code.set(p.subdiv);
        c.polybeatmask.set(p.beatmask64);
        c.polyaccentmask.set(p.accentmask64);
    }
    if (d.polyBeatsPerBar > 0) c.polybeats_per_bar.set(d.polyBeatsPerBar);
    c.polybeat_enabled.set(preset.usePolybeat);
    c.polysubdiv_enabled.set(preset.usePolysubdiv);
    c.polybeat_mix.set(preset.poly_beat_mix);
    c.polysubdiv_mix.set(preset.poly_subdiv_mix);
    c.polybeat_mix_mode.set(preset.poly_beat_mixmod);
    c.polysubdiv_mix_mode.set(preset.poly_subdiv_mixmod);
    return true;
}

double MetronomeController::getMasterTempoScale() const { return m_metronome.tempoScale(); }

MetroPreset MetronomeController::settingsPreset(bool withVoice) const {
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    if (!p.tempoMap.empty()) p.tempoMap.front().tempo = m_config.tempo->bpm();
    if (!p.meterMap.empty()) {
        MetroMeterMapInfo& e = p.meterMap.front();
        e.meter = m_config.metro_meter_code;
        e.subdiv = m_config.metro_subdiv_code;
        e.beatmask64 = m_config.beatmask;
        e.accentmask64 = m_config.accentmask;
        e.voiceaccentmask = m_config.voiceaccentmask;
        if (withVoice) {
            e.voicemask64 = m_config.voicemask;
            e.VoiceElements = m_config.metro_voice_elements;
            e.topcount = m_config.metro_topcount;
            e.bardur = m_config.metro_bardur;
            e.beatsonly = m_config.metro_beats_only;
            p.usevoice = m_config.metro_use_voice;
        }
    }
    return p;
}

bool MetronomeController::loadClickSet(const std::string& name, int slot) {
    if (slot < 0 || slot >= kClickSlots || !m_sounds.clicks) return false;
    if (m_loadedClicks[slot] == name) return true;
    auto set = m_sounds.clicks(name);
    if (!set || !m_metronome.loadClickSampleSet(std::move(set), slot)) return false;
    m_loadedClicks[slot] = name;
    return true;
}

const std::string& MetronomeController::loadedClickSet(int slot) const {
    static const std::string none;
    return slot >= 0 && slot < kClickSlots ? m_loadedClicks[slot] : none;
}

void MetronomeController::loadCountVoice(const std::string& name) {
    if (!m_sounds.voices) return;
    m_askedCountVoice = name;
    m_sounds.voices(name, [this, alive = std::weak_ptr<bool>(m_alive), name](VoiceSet set) {
        if (alive.expired() || name != m_askedCountVoice) return;
        if (!set) {
            m_askedCountVoice = m_loadedCountVoice;
            return;
        }
        m_metronome.loadCountSampleSet(std::move(set));
        m_loadedCountVoice = name;
    });
}

void MetronomeController::loadCueWords(const std::string& name) {
    if (!m_sounds.voices) return;
    m_askedCueWords = name;
    m_sounds.voices(name, [this, alive = std::weak_ptr<bool>(m_alive), name](VoiceSet set) {
        if (alive.expired() || name != m_askedCueWords) return;
        if (!set) {
            m_askedCueWords = m_loadedCueWords;
            return;
        }
        m_metronome.loadCueSampleSet(std::move(set));
        m_loadedCueWords = name;
    });
}

void MetronomeController::setCountInLevel(float db) {
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.countInGain = countLevelGain(db); });
}

void MetronomeController::setCountLevel(float db) {
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.countGain = countLevelGain(db); });
}

void MetronomeController::configMetroCountInFromSettings() {
    const MetronomePresetGroup& g = group();
    const MetroCountIn& c = g.countIn;
    const MetroPreset p = settingsPreset(false);
    m_metronome.setCountInBeatList(configBeatCountInList(c, p, m_config.countin_eighths_max_tempo));
    MetroCountIn full = c;
    full.beatmask64 = full.voicemask64 = ~std::uint64_t{0};
    m_metronome.setCountInFullBeatList(configBeatCountInList(full, p, m_config.countin_eighths_max_tempo));
    const Meter meter = m_config.metro_meter_code;
    const bool eighths = meter >= 300 && meter <= 500;
    const int unit = int(c.unit);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        if (eighths) {
            s.countInMode = unit != 0 ? int(QuilAudio::CountInUnit::Beats) : int(QuilAudio::CountInUnit::Bar);
            if (unit == 1) {
                s.countInLength = c.force_beat_quarter ? c.beatcount : 3 * c.beatcount;
            } else if (unit != 0) {
                s.countInLength = s.countInEighths = c.eighthcount;
            }
        } else {
            s.countInMode = unit;
            s.countInLength = c.beatcount;
            s.countInEighths = c.eighthcount;
        }
        s.countInUseBarCount = c.use_barcount && meter < 400;
        s.countInBars = c.barcount;
        s.countInAllowAccent = c.allow_accent;
        s.countInSubdiv = c.use_subdiv && !(eighths && c.force_beat_quarter);
        s.countInEachPreset = g.countin_type == CountInType::EachPreset;
        s.countInEachBar = g.countin_type == CountInType::EachBar;
        s.countInRangeStart = g.countin_type == CountInType::RangeStart;
        s.countInOnly = g.countin_type == CountInType::CountOnly;
        s.countInEnabled = g.do_countin;
        s.countInGain = countLevelGain(g.metro_countin_level);
    });
    loadVoicesIfSpoken();
}

void MetronomeController::configMetroCountFromSettings() {
    const MetronomePresetGroup& g = group();
    const MetroPreset p = settingsPreset(true);
    const MetroMeterMapInfo& e = p.meterMap.front();
    MetroCountIn count;
    count.unit = e.beatsonly ? CountUnit::Beats : g.metro_count_unit;
    count.beatmask64 = g.metro_count_only ? 0 : e.beatmask64;
    count.voicemask64 = p.usevoice ? e.voicemask64 : e.beatmask64;
    count.voiceaccentmask = p.usevoice ? e.voiceaccentmask : e.accentmask64;
    count.accentmask = e.accentmask64;
    count.allow_accent = true;
    count.beatcount = e.beatsonly && e.topcount > 0 ? e.topcount : MeterSubdivInfo::getBeatsPerBarForMeterCode(e.meter);
    count.eighthcount = e.meter < 300 ? 2 * count.beatcount : count.beatcount;
    count.VoiceElements = e.VoiceElements;
    m_metronome.setCountBeatList(configBeatCountInList(count, p, m_config.countin_eighths_max_tempo));
    const bool counting = p.usevoice || g.metro_use_count;
    // Counting switched on while running begins at the next bar; a count-in that runs counts into it anyway.
    if (counting && !m_counting && !m_metronome.displayState().countingIn)
        m_metronome.setCountStartBeat(m_metronome.displayState().beatIndex);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        s.countEnabled = counting;
        if (!p.usevoice) s.countWords = counting;
        s.countClicks = !g.metro_count_only;
        s.countGain = countLevelGain(g.metro_count_level);
    });
    m_counting = counting;
    loadVoicesIfSpoken();
}

bool MetronomeController::automationWanted() const {
    const MetroPreset& a = m_config.use_basic_met ? m_config.basicAutomatePreset : m_config.automatePreset;
    return a.usetempo || a.overrideDuration;
}

void MetronomeController::setMetronomeEnabled(bool on, int startBar, int startBeat, bool autoDrone) {
    OVConfig& c = m_config;
    const double now = m_clock.now();
    const bool external = m_sync.externalClock && m_sync.externalClock();
    if (on) {
        const MetroPreset& automation = c.activeAutomatePreset();
        configMetroCountFromSettings();
        configMetroCountInFromSettings();
        if (c.metro_sequence_active && !autoDrone) {
            configureAutomatePresetSequenceItem(false);
            // The engine keeps the requested item; only the automation item is taken away.
            if (onDroneSequenceWanted) onDroneSequenceWanted(group().drone_enabled);
        } else if (automation.usetempo || automation.overrideDuration || autoDrone) {
            configureAutomatePresetSequenceItem(true, true, autoDrone);
            setEngineSequenceActive(true, true);
        } else {
            configureAutomatePresetSequenceItem(false);
            setEngineSequenceActive(false, false);
        }
        const MetroPreset& limits = c.activeAutomatePreset();
        m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
            s.runTimeLimit = limits.overrideDuration && limits.useOverallTimeLimit ? limits.overallTimeLimit : 0.0;
            s.runBarLimit = limits.overrideDuration && !limits.useOverallTimeLimit ? limits.overallBarLimit : 0;
        });
        if (external) {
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
    if (m_startWall > 0.0) {
        MetronomeRun run;
        run.startWallSeconds = m_startWall;
        run.durationSeconds = now - m_startStamp;
        run.tempo = c.tempo->bpm();
        run.meterCode = c.metro_meter_code->code();
        run.subdivCode = c.metro_subdiv_code->code();
        run.autoAdvance = c.metro_sequence_active;
        m_startWall = m_startStamp = 0.0;
        if (onRunFinished) onRunFinished(run);
    }
    MetronomePresetGroup& g = group();
    const MetroPreset& automation = c.activeAutomatePreset();
    if (c.metro_sequence_active) {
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
        setEngineSequenceActive(false, false);
    }
    if (automation.disable_limit_after_use && automation.overrideDuration)
        keepAutomation([](MetroPreset& a) { a.overrideDuration = false; });
    if (onRunningChanged) onRunningChanged(false);
}

bool MetronomeController::isMetronomeRunning() const { return m_metronome.isRunning(); }

double MetronomeController::currentRunSeconds() const { return m_startWall > 0.0 ? m_clock.now() - m_startStamp : 0.0; }

void MetronomeController::setTempo(Tempo tempo) {
    const double old = m_config.tempo->bpm();
    {
        const WritingItself writing(*this);
        m_config.tempo.set(tempo);
    }
    playTempo(tempo.bpm(), old);
}

void MetronomeController::applyTempo() { playTempo(m_config.tempo->bpm(), m_playedTempo); }

void MetronomeController::playTempo(double bpm, double old) {
    m_playedTempo = bpm;
    m_metronome.setTempo(bpm);
    if (m_metronome.isRunning() && m_sync.clockOut) m_sync.clockOut(bpm * m_metronome.tempoScale(), 0.0);
    if (onTempoChanged) onTempoChanged(bpm);
    const double limit = m_config.countin_eighths_max_tempo;
    const bool crossed = (old <= limit && limit < bpm) || (bpm <= limit && limit < old);
    if (m_metronome.isRunning() && group().metro_use_count && crossed) configMetroCountFromSettings();
    if (m_config.metro_sequence_active) updateAllMetronomeSequenceItems();
}

void MetronomeController::resetMasks() {
    m_config.beatmask.set(~std::uint64_t{0});
    m_config.accentmask.set(1);
    m_config.metro_masks_reset = true;
}

void MetronomeController::setSubdivision(Subdivision code, When when) {
    const WritingItself writing(*this);
    m_nextSubdivWait = when == When::NextBar;
    chooseSubdivision(code);
    configMetroFromSettings();
}

void MetronomeController::chooseSubdivision(Subdivision code) {
    const Meter meter = m_config.metro_meter_code;
    const bool silencesBeats = code == 105 || (code >= 400 && code <= 402);
    if (meter >= 300 && meter <= 500 && code != m_config.metro_subdiv_code && silencesBeats) resetMasks();
    m_config.metro_subdiv_code.set(code);
    if (m_config.use_basic_met) {
        keepBasicGroup([code](MetronomePresetGroup& basic) {
            if (basic.count() > 0 && !basic.getPreset(0).meterMap.empty())
                basic.getPreset(0).meterMap.front().subdiv = code;
        });
    } else {
        m_config.last_main_metro_subdiv_code.set(code);
    }
}

void MetronomeController::setMeter(Meter code, MeterChoice choice, When when) {
    const WritingItself writing(*this);
    m_nextSubdivWait = when == When::NextBar;
    chooseMeter(code, choice);
    configMetroFromSettings();
}

void MetronomeController::chooseMeter(Meter code, MeterChoice choice) {
    const double scale = choice.beatScale;
    const int noteBase = choice.noteBase;
    const bool keepMasks = choice.keepMasks;
    const Meter oldMeter = m_config.metro_meter_code;
    const int oldBase = int(m_config.metro_notebase.get());
    const double oldScale = m_config.metro_beat_scale != 0.0 ? m_config.metro_beat_scale
                                                             : MeterSubdivInfo::defaultBeatUnitForNotebase(oldBase);
    const int n = noteBase != 0 ? noteBase : MeterSubdivInfo::getNoteBaseForMeterCode(code);
    m_config.metro_notebase.set(NoteBase(n));
    if (!(code == oldMeter && std::abs(oldScale - scale) <= 0.0001)) {
        if (!keepMasks) resetMasks();
        if (oldBase != n) {
            struct BaseDefaults {
                int base;
                Subdivision subdiv;
                Setting<double> OVSettings::*scale;
            };
            const BaseDefaults defaults[] = {{4, 104, &OVConfig::metro_4beat_scale},
                                             {2, 102, &OVConfig::metro_2beat_scale},
                                             {8, 400, &OVConfig::metro_8beat_scale},
                                             {16, 502, &OVConfig::metro_16beat_scale}};
            for (const auto& d : defaults)
                if (d.base == n) {
                    m_config.metro_subdiv_code.set(d.subdiv);
                    if (scale == 0.0) m_config.metro_beat_scale.set(m_config.*(d.scale));
                }
        }
        m_config.metro_meter_code.set(code);
        if (code != 0) {
            m_config.metro_topcount.set(MeterSubdivInfo::getBeatsPerBarForMeterCode(code));
            m_config.metro_beats_only.set(false);
        } else {
            m_config.metro_beats_only.set(true);
        }
        if (scale != 0.0) m_config.metro_beat_scale.set(scale);
        if (group().eighth_equals_eighth) {
            double x = scale != 0.0 ? scale : m_config.metro_beat_scale;
            if (x == 0.0) x = MeterSubdivInfo::defaultBeatUnitForNotebase(n);
            const double ratio = (n != 0 && oldBase != 0) ? double(n) / double(oldBase) : 1.0;
            const double tempo = m_config.tempo->bpm() * oldScale * ratio / x;
            if (tempo != m_config.tempo->bpm() && tempo > 0.0) setTempo(Tempo::clamped(tempo));
        }
    }
    if (!m_config.use_basic_met) {
        m_config.last_main_metro_meter_code = m_config.metro_meter_code;
        m_config.last_main_metro_subdiv_code = m_config.metro_subdiv_code;
        m_config.last_main_metro_notebase = m_config.metro_notebase;
    }
}

MetroPreset workingPreset(const OVConfig& config) {
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    p.tempoMap.front().tempo = config.tempo->bpm();
    MetroMeterMapInfo& e = p.meterMap.front();
    e.subdiv = config.metro_subdiv_code;
    e.beatmask64 = config.beatmask;
    e.accentmask64 = config.accentmask;
    e.voicemask64 = config.beatmask;
    e.voiceaccentmask = config.accentmask;
    e.meter = config.metro_meter_code;
    e.use_default_accents = config.metro_masks_reset;
    e.beatsonly = config.metro_beats_only;
    e.topcount = config.metro_topcount;
    e.notebase = config.metro_notebase;
    e.bardur = config.metro_bardur;
    e.beatscale = config.metro_beat_scale;
    p.usePolybeat = config.polybeat_enabled;
    p.usePolysubdiv = config.polysubdiv_enabled;
    p.poly_beat_mix = config.polybeat_mix;
    p.poly_subdiv_mix = config.polysubdiv_mix;
    p.poly_beat_mixmod = config.polybeat_mix_mode;
    p.poly_subdiv_mixmod = config.polysubdiv_mix_mode;
    MetroMeterMapInfo& poly = p.polyMeterMap.front();
    poly.meter = config.polymetercode;
    poly.topcount = config.polybeats_per_bar;
    poly.subdiv = config.polysubdiv_code;
    poly.beatmask64 = config.polybeatmask;
    poly.accentmask64 = config.polyaccentmask;
    return p;
}

namespace {

/// The automation and the working values share a bar: the automation's first meter entry and polyrhythm follow the
/// working values `p`.
void shareBarWithAutomation(const MetroPreset& p, MetroPreset& a) {
    const MetroMeterMapInfo& e = p.meterMap.front();
    MetroMeterMapInfo& ae = a.meterMap.front();
    const int automationBars = ae.barcount;
    const double automationBarLength = ae.bardur;
    ae = e;
    ae.barcount = automationBars;
    ae.bardur = automationBarLength;
    a.takePolyrhythmOf(p);
    a.updateTotals();
}

/// And the working values play the automation's silent bars and beats, and its time limit when that overrides. Its
/// tempo change is not theirs: whenever it is on, a start plays the automation's own item.
void takeAutomationSilences(const MetroPreset& a, MetroPreset& p) {
    p.bar_silence_enabled = a.bar_silence_enabled;
    p.bar_silence_mode = a.bar_silence_mode;
    p.bar_silence_audible_bars = a.bar_silence_audible_bars;
    p.bar_silence_silent_bars = a.bar_silence_silent_bars;
    p.bar_silence_audible_bars_min = a.bar_silence_audible_bars_min;
    p.bar_silence_silent_bars_min = a.bar_silence_silent_bars_min;
    p.random_beat_silence = a.random_beat_silence;
    p.random_beat_silence_ratio = a.random_beat_silence_ratio;
    p.never_silence_downbeat = a.never_silence_downbeat;
    p.stop_on_tempo_limit = a.stop_on_tempo_limit;
    if (a.overrideDuration) {
        p.timelimit = a.timelimit;
        p.usetimelimit = a.usetimelimit;
    }
}

/// The stored working values follow what the engine is given: the masks, the pulses, the beats and the beat scale.
void keepWhatPlays(OVConfig& config, const QuilAudio::MetronomeSequenceItem& item, const MetroMeterMapInfo& e) {
    config.beatmask.set(e.beatmask64);
    config.accentmask.set(e.accentmask64);
    config.voiceaccentmask.set(e.voiceaccentmask);
    config.voicemask.set(e.voicemask64);
    if (!item.mLayers.empty()) {
        const auto& l = item.mLayers.front();
        config.metro_subdiv.set(l.pulsesPerBeat);
        config.metro_beats_per_bar = l.beatsPerBar;
        const Meter meter = config.metro_meter_code;
        const Subdivision sub = config.metro_subdiv_code;
        const double def =
            meter < 300 ? (sub.isTripletGrouping() ? 3.0 : 1.0) : MeterSubdivInfo::defaultBeatUnitForMeter(meter);
        config.metro_beat_scale.set(std::abs(l.beatScale - def) <= 0.00001 ? 0.0 : l.beatScale);
    }
    config.metro_masks_reset = false;
}

/// How much a count-in's beats are scaled for the meter's note value and the count-in's unit.
double countInScaleFactor(const MetroCountIn& c, const MetroMeterMapInfo& e) {
    const int meter = e.meter;
    const int base = int(e.notebase);
    const bool scaled = c.unit == CountUnit::Eighths || (c.unit == CountUnit::Beats && c.force_beat_quarter);
    double factor = 1.0;
    if (meter > 500 || (meter < 300 && base == 16))
        factor = scaled ? 0.25 : 1.0;
    else if ((meter < 300 && base == 2) || (meter >= 100 && meter <= 199))
        factor = scaled ? 2.0 : 1.0;
    else if (meter >= 300 && meter <= 500)
        factor = c.unit == CountUnit::Beats && c.force_beat_quarter ? 0.5 : 1.0;
    return factor;
}

}  // namespace

void MetronomeController::configMetroFromSettings() {
    const WritingItself writing(*this);
    MetroPreset p = workingPreset(m_config);
    const MetroMeterMapInfo& e = p.meterMap.front();
    keepAutomation([&p](MetroPreset& a) { shareBarWithAutomation(p, a); });
    takeAutomationSilences(m_config.activeAutomatePreset(), p);
    p.updateTotals();

    QuilAudio::MetronomeSequenceItem item;
    configMetroState(item, p);
    keepWhatPlays(m_config, item, e);
    item.mWaitForBar = m_nextSubdivWait;
    const double factor = countInScaleFactor(group().countIn, e);
    for (auto& l : item.mLayers)
        l.countInScale *= factor;

    if (m_metronome.isRunning() && !m_config.metro_sequence_active && m_automationActive)
        configureAutomatePresetSequenceItem(true, false, m_automationAutoDrone);
    else
        m_metronome.applyItem(item, !m_metronome.isRunning());
    configMetroCountFromSettings();
    configMetroCountInFromSettings();
    if (onConfigured) onConfigured();
}

void MetronomeController::keepAutomation(const std::function<void(MetroPreset&)>& edit) {
    if (m_groups)
        m_groups->keepPlayedAutomation(edit);
    else
        edit(m_config.activeAutomatePreset());
}

void MetronomeController::keepBasicGroup(const std::function<void(MetronomePresetGroup&)>& edit) {
    if (m_groups)
        m_groups->keepPlayedBasicGroup(edit);
    else
        edit(m_config.basicGroup);
}

}  // namespace ov
