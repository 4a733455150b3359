/*
 * Turns the current preset group into what the engine plays: its click sets go into sound slots,
 * its options into the engine's settings and its presets into sequence items. selectGroup runs
 * through all of that in order and tells the host last, while later edits come in through
 * updateItems, playTempoScale or applyGroupOptions. An automation item shares the engine's list
 * with the group's items and sits behind them, so a rebuild has to carry it over. The sequence
 * mode is held by both the session and the engine, and m_followedMode remembers the last pair
 * exchanged between them so that a change is not applied twice.
 */
#include "app/metronome/SetListPlayer.h"

#include <algorithm>
#include <vector>

#include "app/MetronomeController.h"
#include "app/metronome/CountSetup.h"
#include "app/metronome/SequenceItemBuilder.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

namespace {

// Must equal the length of m_loadedClicks in the header, which is indexed by slot after checks
// against this constant.
constexpr int kClickSlots = 48;
// Slots 0 and 1 belong to the main and polyrhythm clicks, which leaves 48 − 2 = 46 slots for the
// random pool.
constexpr int kFirstRandomSlot = 2;
/// The clicks of a group that names none (a new group, or one from a file without sounds).
constexpr const char* kDefaultClickSet = "Click";

}  // namespace

SetListPlayer::SetListPlayer(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session,
                             CountSetup& counts, ClickLookup clicks, MetronomeController& host)
    : m_metronome(metronome),
      m_config(config),
      m_session(session),
      m_counts(counts),
      m_clicks(std::move(clicks)),
      m_host(host),
      m_followedMode(session.setList) {
    // Catches writes to the session's mode made elsewhere. A write by setSequenceActive also
    // arrives here, but it has already stored the same pair in m_followedMode, so the comparison
    // ends it.
    m_followMode = m_session.setList.onChange([this] {
        const SetListMode mode = m_session.setList;
        if (mode == m_followedMode) return;
        m_followedMode = mode;
        setEngineSequenceActive(mode.active, mode.single);
    });
}

MetronomePresetGroup& SetListPlayer::group() { return m_config.getCurrentMetroGroup(); }

void SetListPlayer::reloadGroupSounds() { loadGroupSounds(group()); }

void SetListPlayer::selectGroup(int index) {
    const int old = m_config.current_met_group;
    // For the basic group the stored index is left alone, so the group chosen before is still
    // remembered in the configuration.
    const bool basic = index == -1 && m_config.use_basic_met;
    if (!basic) m_config.setCurrentMetroGroupIndex(index);
    m_counts.configureCountIn();
    m_counts.configureCount();
    // Fetched only after the index is written, because everything below must work on the group
    // that the configuration really settled on, not on the one asked for.
    MetronomePresetGroup& g = group();
    loadGroupSounds(g);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        s.loopPresets = g.loop_presets;
        s.accentAllowed = g.accent_allowed;
        s.subdivBeatSound = g.subdiv_beat_sound;
        s.secondaryAccentPrimary = g.secondary_accent_primary;
    });
    m_metronome.setRandomSoundOptions(g.random_sound, g.poly_random_sound, g.random_sound_everybar, g.random_in_order);
    if (m_host.onDroneSequenceWanted) m_host.onDroneSequenceWanted(m_session.setList->active && g.drone_enabled);
    updateAllItems();
    // Compares the stored index rather than the argument: selecting the same group again, or
    // switching to the basic group, keeps the position in the list.
    if (m_config.current_met_group != old) setSequenceIndex(0);
    if (m_host.onGroupChanged) m_host.onGroupChanged();
}

void SetListPlayer::loadGroupSounds(const MetronomePresetGroup& g) {
    if (m_clicks) {
        auto load = [&](const std::string& name, int slot) {
            // A slot that already holds the named set is not loaded again, which makes repeated
            // calls for the same group cheap.
            if (name.empty() || m_loadedClicks[slot] == name) return;
            // The name is recorded only once both the lookup and the engine's load succeed. A set
            // that could not be found is therefore tried again at the next call, which is what
            // reloadGroupSounds relies on.
            if (auto set = m_clicks(name); set && m_metronome.loadClickSampleSet(std::move(set), slot))
                m_loadedClicks[slot] = name;
        };
        load(g.samplesetName.empty() ? kDefaultClickSet : g.samplesetName, 0);
        load(g.polySamplesetName.empty() ? kDefaultClickSet : g.polySamplesetName, 1);
        // A group may name more sets than there are slots: of 60 names, the first 46 are loaded.
        const int randoms = std::min<int>(int(g.RandomSamplesets.size()), kClickSlots - kFirstRandomSlot);
        for (int i = 0; i < randoms; ++i)
            load(g.RandomSamplesets[std::size_t(i)], kFirstRandomSlot + i);
        m_metronome.setRandomSoundCount(int(g.RandomSamplesets.size()) + kFirstRandomSlot);
    }
    m_counts.setGroupVoices(g.countIn.sampleset_name, g.countIn.word_sampleset_name);
}

void SetListPlayer::updateAllItems() { updateItems(0, group().count()); }

void SetListPlayer::updateItems(int first, int count) {
    MetronomePresetGroup& g = group();
    const MetroPreset& automation = m_config.activeAutomatePreset();
    std::vector<QuilAudio::MetronomeSequenceItem> items;
    // Only the start is clamped, and the end stays first + count: a call with −1 and 3 rebuilds
    // items 0 and 1.
    const int start = std::max(first, 0);
    for (int i = start; i < first + count && i < g.count(); ++i) {
        MetroPreset& preset = g.getPreset(i);
        QuilAudio::MetronomeSequenceItem item;
        configMetroState(item, preset);
        configItemCounts(item, preset, g);
        // Has to follow configMetroState, since it replaces the tempo and the segments written
        // there with zero and a single default segment.
        if (!preset.usetempo) {
            item.mTempo = 0.0;
            item.mTempoSegments.assign(1, QuilAudio::MetronomeTempoSegment{});
        }
        // The preset's own bar silence wins. The automation preset's setting fills in only where
        // the item has mode 0, and not while the basic metronome is in use.
        if (!m_config.use_basic_met && item.mBarSilenceMode == 0 && automation.bar_silence_enabled) {
            item.mBarSilenceMode = int(automation.bar_silence_mode);
            item.mBarSilenceAudible = automation.bar_silence_audible_bars;
            item.mBarSilenceSilent = automation.bar_silence_silent_bars;
            item.mBarSilenceAudibleMin = automation.bar_silence_audible_bars_min;
            item.mBarSilenceSilentMin = automation.bar_silence_silent_bars_min;
        }
        // Same precedence for random beat silence: an item that already has it keeps its own ratio
        // and downbeat rule.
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
    // The automation item is the last one installed, so its index comes from the engine's present
    // list and not from the group, whose size may just have changed. It must be copied out before
    // the item count is set below.
    const int installedAt = m_metronome.settings().items ? int(m_metronome.settings().items->size()) - 1 : -1;
    const bool keepAutomation =
        m_host.isAutomatePresetSequenceActive() && m_metronome.getSequenceItem(installedAt, automationItem);
    const int n = g.count();
    m_metronome.setSequenceItemCount(keepAutomation ? n + 1 : n);
    if (!items.empty()) m_metronome.setSequenceItems(start, items);
    // With four presets the automation item sits at 4. If one preset is deleted, it is written
    // again at 3, the loop is narrowed to 3..3 and the index moves from 4 to 3 at once, so the run
    // goes on.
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
    m_counts.loadVoicesIfSpoken();
}

bool SetListPlayer::isSequenceActive() const { return m_metronome.settings().sequenceActive; }

bool SetListPlayer::isSequenceSingle() const { return m_metronome.settings().singleMode; }

void SetListPlayer::setSequenceActive(bool on, bool single) {
    // Stored before the session is written, so the change handler finds nothing new and does not
    // switch the engine a second time.
    m_followedMode = {on, single};
    setEngineSequenceActive(on, single);
    m_session.setList.set(m_followedMode);
}

void SetListPlayer::setEngineSequenceActive(bool on, bool single) {
    const int index = m_metronome.displayState().sequenceIndex;
    // The master scale belongs to the preset at the current index while the sequence is on, and
    // returns to 1.0 when it goes off.
    m_metronome.setTempoScale(on ? group().getPreset(index).tempo_adjust_ratio : 1.0);
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) { s.singleMode = single; });
    m_metronome.setSequenceActive(on);
    m_counts.loadVoicesIfSpoken();
}

void SetListPlayer::setSequenceIndex(int index) {
    m_metronome.setSequenceIndex(index, !m_metronome.isRunning());
    if (isSequenceActive()) m_metronome.setTempoScale(group().getPreset(index).tempo_adjust_ratio);
}

void SetListPlayer::playTempoScale(int first, int count, double scale) {
    // A count of zero changes the scale alone and leaves the items as they are.
    if (count > 0) updateItems(first, count);
    m_metronome.setTempoScale(scale);
}

int SetListPlayer::playingIndex() const { return m_metronome.displayState().sequenceIndex; }

void SetListPlayer::applyGroupOptions() {
    const MetronomePresetGroup& g = group();
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        // The automation item plays its own loop setting.
        if (!m_host.isAutomatePresetSequenceActive()) s.loopPresets = g.loop_presets;
        s.accentAllowed = g.accent_allowed;
        s.subdivBeatSound = g.subdiv_beat_sound;
        s.secondaryAccentPrimary = g.secondary_accent_primary;
    });
    m_metronome.setRandomSoundOptions(g.random_sound, g.poly_random_sound, g.random_sound_everybar, g.random_in_order);
}

double SetListPlayer::masterTempoScale() const { return m_metronome.tempoScale(); }

bool SetListPlayer::loadClickSet(const std::string& name, int slot) {
    if (slot < 0 || slot >= kClickSlots || !m_clicks) return false;
    if (m_loadedClicks[slot] == name) return true;
    auto set = m_clicks(name);
    // On failure the slot's recorded name stays, so loadedClickSet goes on reporting the set
    // loaded before.
    if (!set || !m_metronome.loadClickSampleSet(std::move(set), slot)) return false;
    m_loadedClicks[slot] = name;
    return true;
}

const std::string& SetListPlayer::loadedClickSet(int slot) const {
    static const std::string none;
    return slot >= 0 && slot < kClickSlots ? m_loadedClicks[slot] : none;
}

}  // namespace ov
