#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/metronome/CountSetup.h"
#include "app/metronome/FreeMetronome.h"
#include "app/metronome/SetListPlayer.h"
#include "app/metronome/When.h"
#include "model/Meter.h"
#include "model/Subdivision.h"
#include "model/Tempo.h"

namespace QuilAudio {
class Metronome;
class ClickSampleSet;
class VoiceSampleSet;
struct DroneSequence;
struct MetronomeDisplayState;
struct MetronomeSequenceItem;
}  // namespace QuilAudio

namespace ov {

class Clock;
class MetronomeGroupDocument;
class OVConfig;
class WallClock;
struct SessionState;
struct MetroMeterMapInfo;
struct MetroPreset;
struct MetronomePresetGroup;

/// Finds the sound sets a set list names.
struct MetronomeSoundLookup {
    ClickLookup clicks;
    VoiceLookup voices;
};

/// The outside clocks the metronome may follow, and the clock it sends. Each member may be empty.
struct MetronomeSync {
    /// MIDI clock is followed or the tempo-sync session has peers: a start waits for their next bar.
    std::function<bool()> externalClock;
    /// Host time of the latest bar start of that clock.
    std::function<double()> lastBarTime;
    /// The tempo to send as MIDI clock from a host time; 0 stops it.
    std::function<void(double bpm, double hostTime)> clockOut;
};

/// One finished metronome run, for the practice statistics.
struct MetronomeRun {
    double startWallSeconds = 0.0;  ///< seconds since 1970
    double durationSeconds = 0.0;
    Tempo tempo;  ///< the working tempo at the stop
    int meterCode = Meter::kDefaultCode;
    int subdivCode = Subdivision::kDefaultCode;
    bool autoAdvance = false;
};

/// How a meter is chosen besides its code: its beat unit (0: the note base's default), its note base (0: from the
/// code), and whether the beat and accent masks stay as they are (else they go back to every beat, the first
/// accented).
struct MeterChoice {
    double beatScale = 0.0;
    int noteBase = 0;
    bool keepMasks = false;
};

/// The control of the engine's metronome: the transport, the automation item and the switch between the basic and
/// the normal page, over three parts that each do one job: the free metronome (`FreeMetronome`: the working values
/// and the item they make), the set list (`SetListPlayer`: the groups and the engine's items) and the counts
/// (`CountSetup`: count-in, spoken count and their voices). Main thread only; the engine copies what it is given
/// under its own hand-over.
class MetronomeController {
public:
    /// `session` holds the working state that is never stored (the set-list mode, the loaded preset's voice, the
    /// bar as it plays). `clock` times a run, `wallClock` dates it for the practice statistics.
    MetronomeController(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session, const Clock& clock,
                        const WallClock& wallClock, MetronomeSoundLookup sounds = {}, MetronomeSync sync = {});

    /// Receives each finished run.
    std::function<void(const MetronomeRun&)> onRunFinished;
    /// Called when the metronome tab is to show its basic page (true) or its normal page (false).
    std::function<void(bool basic)> onMetronomePageChanged;
    /// Called after a loaded preset put its drone into the configuration's stand-alone drone preset.
    std::function<void()> onPresetDroneLoaded;
    /// The metronome started or stopped (after everything that goes with it).
    std::function<void(bool running)> onRunningChanged;
    /// The working values were applied (the companion is told).
    std::function<void()> onConfigured;
    /// A group was selected and loaded into the engine (the views and the companion follow).
    std::function<void()> onGroupChanged;
    /// The working tempo changed (the tempo-sync session and the companion follow).
    std::function<void(Tempo tempo)> onTempoChanged;
    /// A set list starts playing: its drones play with it when the group asks for them.
    std::function<void(bool on)> onDroneSequenceWanted;

    /// The document through which the controller's own changes of the automation preset and the basic group go
    /// (it marks them for saving); without one they are made in place.
    void setGroupDocument(MetronomeGroupDocument* groups) { m_groups = groups; }
    MetronomeGroupDocument* groupDocument() const { return m_groups; }

    /// At launch, once the engine runs: the current group with its sounds and items, the sequence flags, the
    /// tempo, the working values and the counts; the basic page when it was in use.
    void applyLaunchSettings();

    // ---- the free metronome's working values ----
    /// Turns the working values into an item and applies it: at once while stopped, at the next bar while running.
    void configMetroFromSettings() { m_free.apply(); }
    /// The working values were written through their handles (the metronome applier tells, once for a group of
    /// writes): the set list's items are rebuilt while it is on, and the working values' item is applied, heard as
    /// `when` says.
    void applyWorkingValues(When when) { m_free.applyWorkingValues(when); }
    /// The working tempo as it stands reaches the engine, the outgoing MIDI clock, the spoken count (when the
    /// tempo crossed the count-in's eighths limit) and the set list's items.
    void applyTempo() { m_free.applyTempo(); }
    /// Whether the controller is writing the working values itself: it applies them when it is done, so the
    /// applier leaves those writes alone.
    bool writingWorkingValues() const { return m_free.writing(); }
    /// A subdivision chosen: the working values follow (an eighth meter's masks are reset when the subdivision
    /// silences beats, the basic group or the normal page keeps it), heard as `when` says.
    void setSubdivision(Subdivision code, When when = When::Now) { m_free.setSubdivision(code, when); }
    /// A meter chosen: the note base, beat unit, family subdivision, masks and beat counts follow, and the tempo
    /// when the group keeps the eighth's length; heard as `when` says.
    void setMeter(Meter code, MeterChoice choice = {}, When when = When::Now) { m_free.setMeter(code, choice, when); }
    /// While a set list plays, the working values show the entry that plays (`d` is the metronome's latest
    /// state), so that the grids, the menus and the tempo follow it; what they show is not applied again. An entry
    /// already shown is not written again until `forgetFollowedEntry`. True when the working values changed.
    bool followSequence(const QuilAudio::MetronomeDisplayState& d) { return m_free.followSequence(d); }
    void forgetFollowedEntry() { m_free.forgetFollowedEntry(); }

    // ---- the basic page ----
    /// Stops, keeps the normal page's sequence flags, and plays the basic group: one beat a bar, no voice, no
    /// polyrhythm. The first switch copies the normal group's click sounds (unless the basic group keeps its own).
    void switchToMetronomeModeBasic();
    /// Stops and returns to the current group with its sequence flags, preset, meter and subdivision.
    void switchToMetronomeModeNormal();

    // ---- the automation item ----
    /// Installs (on) or removes the extra item built from the automation preset, played after the group's items
    /// in place of the working values. `starting`: the run starts with it, so its count-in and start tempo apply
    /// now. `autoDrone`: it carries the exercise assistant's automatic drone.
    void configureAutomatePresetSequenceItem(bool on, bool starting, bool autoDrone);
    void configureAutomatePresetSequenceItem(bool on, bool starting = false) {
        configureAutomatePresetSequenceItem(on, starting, m_automationAutoDrone);
    }
    bool isAutomatePresetSequenceActive() const { return m_automationActive; }
    /// The installed automation item takes the automation preset's exercise and bars again, in place: the run goes
    /// on where it is, at the tempo it plays, and what changed is heard from its next note on.
    void refreshAutomatePresetSequenceItem();
    /// The automation preset in use asks for its own item: a tempo change or a time limit is on.
    bool automationWanted() const;
    bool isAutomatePresetAutoDroneActive() const { return m_automationAutoDrone; }

    // ---- set lists ----
    /// Selects a group (−1: the basic group, while the basic metronome is in use) and loads it into the engine.
    /// An index outside the list keeps the current group.
    void setCurrentMetronomeGroup(int index) { m_setList.selectGroup(index); }
    void updateAllMetronomeSequenceItems() { m_setList.updateAllItems(); }
    /// The current group's loop, accent, subdivision-sound and random-sound options, at once.
    void applyGroupOptions() { m_setList.applyGroupOptions(); }
    /// The automation preset in use changed: its item, the set list's items or the working values follow.
    void applyAutomation();
    /// The engine's item index (the playing one while running).
    int playingSequenceIndex() const { return m_setList.playingIndex(); }
    /// Rebuilds the engine's items [first, first + count) from the current group's presets.
    void updateMetronomeSequenceItems(int first, int count) { m_setList.updateItems(first, count); }

    bool isMetronomeSequenceActive() const { return m_setList.isSequenceActive(); }
    bool isMetronomeSequenceSingle() const { return m_setList.isSequenceSingle(); }
    /// The set list's auto-advance and single mode: kept in the session (`SessionState::setList`, which the engine
    /// follows whoever writes it), and the engine follows at once.
    void setMetronomeSequenceActive(bool on, bool single = false) { m_setList.setSequenceActive(on, single); }
    /// At once while stopped, else as the next item.
    void setMetronomeSequenceIndex(int index) { m_setList.setSequenceIndex(index); }
    /// Loads preset `index` of the current group (the group's spare preset outside it) into the working values:
    /// meter, subdivision at the next bar, masks, voice, poly layer and tempo (its own, or carried through linked
    /// presets), then applies them; a preset with a drone puts it into the stand-alone drone preset.
    void loadMetronomePresetWithIndex(int index) { m_free.loadPreset(index); }
    /// Loads the meter of preset `index` of the current group into the working values: its first entry's meter,
    /// subdivision (at the next bar) and masks, and its tempo when presets restore theirs. False for a preset that
    /// is not there.
    bool loadPresetMeter(int index) { return m_free.loadPresetMeter(index); }
    /// Rebuilds the items [first, first + count) and plays the master tempo scale.
    void playTempoScale(int first, int count, double scale) { m_setList.playTempoScale(first, count, scale); }
    double getMasterTempoScale() const { return m_setList.masterTempoScale(); }

    // ---- counts ----
    /// The count-in lists and options of the current settings and group.
    void configMetroCountInFromSettings() { m_counts.configureCountIn(); }
    /// The spoken count of the current settings and group.
    void configMetroCountFromSettings() { m_counts.configureCount(); }

    // ---- sounds chosen on the option screens, loaded at once ----
    /// Loads the named click set into a slot (0 main, 1 polyrhythm, 2..47 the random pool); false when no such
    /// set loads.
    bool loadClickSet(const std::string& name, int slot) { return m_setList.loadClickSet(name, slot); }
    /// The name of the click set a slot holds; empty when none.
    const std::string& loadedClickSet(int slot) const { return m_setList.loadedClickSet(slot); }
    /// Asks for the counting voice, or the cue words that go with it: the metronome takes it once it has loaded,
    /// and a word due before then is skipped. A voice that does not load leaves the one in use.
    void loadCountVoice(const std::string& name) { m_counts.loadCountVoice(name); }
    void loadCueWords(const std::string& name) { m_counts.loadCueWords(name); }
    /// Loads the current group's voices once the engine's settings say a word anywhere (a count-in, the spoken
    /// count or a set list item); until then they take no memory. A voice loaded stays: the audio thread may hold it.
    /// A voice already asked for is not asked for again while it loads.
    void loadVoicesIfSpoken() { m_counts.loadVoicesIfSpoken(); }
    /// The count-in voice's level in dB (−90 and below is silent), at once.
    void setCountInLevel(float db) { m_counts.setCountInLevel(db); }
    /// The spoken count's level in dB (−90 and below is silent), at once.
    void setCountLevel(float db) { m_counts.setCountLevel(db); }

    // ---- transport ----
    /// Starts at a bar and beat, or stops and records the run. A start plays the set list when its sequence is on;
    /// otherwise the automation item when tempo automation, a run limit or `autoDrone` (the exercise assistant's
    /// drone) asks for one, else the working values. Following an outside clock, the start waits for its bar.
    void setMetronomeEnabled(bool on, int startBar = 0, int startBeat = 0, bool autoDrone = false);
    /// The group's click and voice sounds again (the sound sets are indexed after the launch).
    void reloadGroupSounds() { m_setList.reloadGroupSounds(); }
    bool isMetronomeRunning() const;
    /// Seconds since the running run began; 0 while stopped.
    double currentRunSeconds() const;
    /// Stores the working tempo and plays it.
    void setTempo(Tempo tempo) { m_free.setTempo(tempo); }

private:
    // The automation item's steps.
    /// Takes the automation item out of the engine's list, back to the group's items or the working values.
    void removeAutomationItem();
    /// The automation preset as its item plays it: one meter and no drone, or with the assistant's drone at the
    /// working tempo, repeated for each key its transposition visits.
    MetroPreset automationPresetToPlay(bool autoDrone) const;
    QuilAudio::MetronomeSequenceItem automationItem(MetroPreset preset, const MetronomePresetGroup& counts,
                                                    bool autoDrone) const;
    /// Where the item's tempo starts (from the running tempo when `starting`); whether the item loops.
    bool applyAutomationTempo(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset, bool starting,
                              bool autoDrone);
    MetronomePresetGroup& group() { return m_setList.group(); }

    QuilAudio::Metronome& m_metronome;
    OVConfig& m_config;
    SessionState& m_session;
    const Clock& m_clock;
    const WallClock& m_wallClock;
    MetronomeSync m_sync;
    double m_startWall = 0.0;
    double m_startStamp = 0.0;
    bool m_automationActive = false;
    bool m_automationAutoDrone = false;
    MetronomeGroupDocument* m_groups = nullptr;
    /// The normal page's set-list mode, kept while the basic page shows.
    SetListMode m_normalPageSetList;
    CountSetup m_counts;
    SetListPlayer m_setList;
    FreeMetronome m_free;
};

}  // namespace ov
