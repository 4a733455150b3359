#pragma once

#include <functional>

#include "app/metronome/When.h"
#include "model/Meter.h"
#include "model/Subdivision.h"
#include "model/Tempo.h"

namespace QuilAudio {
class Metronome;
struct MetronomeDisplayState;
}  // namespace QuilAudio

namespace ov {

class CountSetup;
class MetronomeController;
class OVConfig;
class SetListPlayer;
struct MeterChoice;
struct MetroMeterMapInfo;
struct MetroPreset;
struct MetronomePresetGroup;
struct SessionState;

/// The preset that the working values (the page's tempo, meter, subdivision, masks and polyrhythm) make.
MetroPreset workingPreset(const OVConfig& config, const SessionState& session);

/// The free metronome: the working values (tempo, meter, subdivision, masks, polyrhythm) and the item they make,
/// the rules of a meter or subdivision chosen, a preset loaded into them, and the entry of a playing set list shown
/// in them. Main thread only.
class FreeMetronome {
public:
    /// `host` is told of each apply, tempo and loaded drone, and holds the automation item and the group document.
    /// `clockOut` sends a tempo as MIDI clock (may be empty).
    FreeMetronome(QuilAudio::Metronome& metronome, OVConfig& config, SessionState& session, CountSetup& counts,
                  SetListPlayer& setList, MetronomeController& host,
                  std::function<void(double bpm, double hostTime)> clockOut);

    /// The working tempo the engine was last given, as at the launch.
    void takeLaunchTempo();
    /// Turns the working values into an item and applies it: at once while stopped, at the next bar while running.
    void apply();
    /// The working values were written through their handles: the set list's items are rebuilt while it is on, and
    /// the working values' item is applied, heard as `when` says.
    void applyWorkingValues(When when);
    /// Stores the working tempo and plays it.
    void setTempo(Tempo tempo);
    /// The working tempo as it stands reaches what plays.
    void applyTempo();
    /// Whether the working values are being written here: they are applied when that is done.
    bool writing() const { return m_writing > 0; }
    /// Held while the working values are written here (or by the controller, around a switch of page).
    class Writing {
    public:
        explicit Writing(FreeMetronome& f) : m_free(f) { ++m_free.m_writing; }
        ~Writing() { --m_free.m_writing; }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        FreeMetronome& m_free;
    };

    /// A subdivision chosen, with its rules, heard as `when` says.
    void setSubdivision(Subdivision code, When when);
    /// A meter chosen, with its rules, heard as `when` says.
    void setMeter(Meter code, MeterChoice choice, When when);

    /// Loads preset `index` of the current group into the working values and applies them.
    void loadPreset(int index);
    /// Loads the meter of preset `index` of the current group; false for a preset that is not there.
    bool loadPresetMeter(int index);
    /// Shows the set list's playing entry in the working values; true when they changed.
    bool followSequence(const QuilAudio::MetronomeDisplayState& d);
    void forgetFollowedEntry() { m_followedItem = m_followedMeterIndex = -1; }

    /// The basic page's working values: one beat a bar, no voice, no polyrhythm, its own subdivision when it keeps
    /// its state; applied.
    void showBasicPage();
    /// The normal page's meter and subdivision again; applied.
    void showNormalPage();

    /// Changes the automation preset in use, or the basic group, through the group document: what the metronome
    /// plays keeps them in step, and no undo step is made.
    void keepAutomation(const std::function<void(MetroPreset&)>& edit);
    void keepBasicGroup(const std::function<void(MetronomePresetGroup&)>& edit);

private:
    /// The tempo reaches what plays; `old` is the tempo before it.
    void playTempo(Tempo tempo, Tempo old);
    void resetMasks();
    /// The rules of a chosen meter or subdivision, written into the working values without applying them.
    void chooseMeter(Meter code, MeterChoice choice);
    void chooseSubdivision(Subdivision code);
    /// A preset entry's meter (with `choice`) and its subdivision at the next bar.
    void takePresetMeter(const MetroMeterMapInfo& entry, MeterChoice choice);
    MetronomePresetGroup& group();

    QuilAudio::Metronome& m_metronome;
    OVConfig& m_config;
    SessionState& m_session;
    CountSetup& m_counts;
    SetListPlayer& m_setList;
    MetronomeController& m_host;
    std::function<void(double, double)> m_clockOut;
    bool m_nextSubdivWait = false;
    int m_writing = 0;
    Tempo m_playedTempo;
    int m_followedItem = -1, m_followedMeterIndex = -1;
};

}  // namespace ov
