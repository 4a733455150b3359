#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/SessionState.h"
#include "model/Setting.h"

namespace QuilAudio {
class Metronome;
class ClickSampleSet;
}  // namespace QuilAudio

namespace ov {

class CountSetup;
class MetronomeController;
class OVConfig;
struct MetronomePresetGroup;

/// Finds a click set by name; nullptr for a name it does not know.
using ClickLookup = std::function<std::shared_ptr<const QuilAudio::ClickSampleSet>(const std::string&)>;

/// The set list as the engine plays it: the current group with its sounds and options, its presets as the engine's
/// items, the sequence switch, the item index and the master tempo scale. Main thread only.
class SetListPlayer {
public:
    /// `host` is told of a group change and of the drones a set list wants, and says whether the automation item
    /// plays. The engine's sequence follows the session's set-list mode, whoever writes it.
    SetListPlayer(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session, CountSetup& counts,
                  ClickLookup clicks, MetronomeController& host);

    /// The current group: the basic group while the basic metronome is in use.
    MetronomePresetGroup& group();

    /// Selects a group (−1: the basic group, while the basic metronome is in use) and loads it into the engine.
    /// An index outside the list keeps the current group.
    void selectGroup(int index);
    /// The group's click and voice sounds again (the sound sets are indexed after the launch).
    void reloadGroupSounds();
    /// The current group's loop, accent, subdivision-sound and random-sound options, at once.
    void applyGroupOptions();

    /// Rebuilds every item of the current group.
    void updateAllItems();
    /// Rebuilds the engine's items [first, first + count) from the current group's presets. An automation item
    /// that plays stays after them, and the run on it.
    void updateItems(int first, int count);
    /// Rebuilds the items [first, first + count) and plays the master tempo scale.
    void playTempoScale(int first, int count, double scale);
    double masterTempoScale() const;

    bool isSequenceActive() const;
    bool isSequenceSingle() const;
    /// The set list's auto-advance and single mode: kept in the session, and the engine follows at once.
    void setSequenceActive(bool on, bool single);
    /// The engine's sequence switch alone; the session's set-list mode stays (the automation item uses it).
    void setEngineSequenceActive(bool on, bool single);
    /// At once while stopped, else as the next item.
    void setSequenceIndex(int index);
    /// The engine's item index (the playing one while running).
    int playingIndex() const;

    /// Loads the named click set into a slot (0 main, 1 polyrhythm, 2..47 the random pool); false when no such
    /// set loads.
    bool loadClickSet(const std::string& name, int slot);
    /// The name of the click set a slot holds; empty when none.
    const std::string& loadedClickSet(int slot) const;

private:
    void loadGroupSounds(const MetronomePresetGroup& g);

    QuilAudio::Metronome& m_metronome;
    OVConfig& m_config;
    SessionState& m_session;
    CountSetup& m_counts;
    ClickLookup m_clicks;
    MetronomeController& m_host;
    std::string m_loadedClicks[48];
    /// The set-list mode the engine was last given for it, so that a write heard later (after a batch of
    /// writes) that changes nothing leaves the engine alone.
    SetListMode m_followedMode;
    SettingConnection m_followMode;
};

}  // namespace ov
