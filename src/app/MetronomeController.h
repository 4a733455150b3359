#pragma once

#include <functional>
#include <memory>
#include <string>

namespace QuilAudio {
class Metronome;
class ClickSampleSet;
class VoiceSampleSet;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
struct MetroPreset;
struct MetronomePresetGroup;

/// Finds the sound sets a set list names; each returns nullptr for a name it does not know.
struct MetronomeSoundLookup {
    std::function<std::shared_ptr<const QuilAudio::ClickSampleSet>(const std::string&)> clicks;
    std::function<std::shared_ptr<const QuilAudio::VoiceSampleSet>(const std::string&)> voices;
};

/// The control of the engine's metronome: the set lists and their sounds, the sequence of presets with its index
/// and master tempo scale, the count-in and spoken count, and the transport. Main thread only; the engine copies
/// what it is given under its own hand-over.
class MetronomeController {
public:
    MetronomeController(QuilAudio::Metronome& metronome, OVConfig& config, MetronomeSoundLookup sounds = {});

    // ---- set lists ----
    /// Selects a group (−1: the basic group, while the basic metronome is in use) and loads it into the engine.
    /// An index outside the list keeps the current group.
    void setCurrentMetronomeGroup(int index);
    void updateAllMetronomeSequenceItems();
    /// Rebuilds the engine's items [first, first + count) from the current group's presets.
    void updateMetronomeSequenceItems(int first, int count);

    bool isMetronomeSequenceActive() const;
    bool isMetronomeSequenceSingle() const;
    void setMetronomeSequenceActive(bool on, bool single = false);
    /// At once while stopped, else as the next item.
    void setMetronomeSequenceIndex(int index);
    /// Scales the presets chosen by the commit mode; with `commit` their items are rebuilt and the engine follows.
    void setMasterTempoScale(double scale, bool commit);
    double getMasterTempoScale() const;

    // ---- counts ----
    /// The count-in lists and options of the current settings and group.
    void configMetroCountInFromSettings();
    /// The spoken count of the current settings and group.
    void configMetroCountFromSettings();

    // ---- transport ----
    void startMetronome(double atHostTime = 0.0);
    void stopMetronome();
    bool isMetronomeRunning() const;
    void setTempo(double bpm);

private:
    MetronomePresetGroup& group();
    MetroPreset settingsPreset(bool withVoice) const;
    void loadGroupSounds(const MetronomePresetGroup& g);

    QuilAudio::Metronome& m_metronome;
    OVConfig& m_config;
    MetronomeSoundLookup m_sounds;
    std::string m_loadedClicks[48];
    std::string m_loadedCountVoice, m_loadedCueWords;
    bool m_counting = false;
};

}  // namespace ov
