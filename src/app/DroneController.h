#pragma once

#include <cstdint>
#include <functional>

#include "quilaudio/theory/ScaleInfo.h"

namespace QuilAudio {
class AudioMixEngine;
class DroneSequence;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
class MetronomeGroupDocument;
struct SessionState;
class MetronomeController;
struct DroneSequencePreset;
struct MetroPreset;

/// The automation preset's meter map that plays along an exercise `lengthBeats` long whose longest note has the
/// code `longest` (at least 2): one bar of one-beat meter as long as the exercise, with the beat scale of that
/// note; with the exercise's clicks allowed, one click at its start, or for longer notes one-beat bars repeated
/// for every key the exercise visits, accented at the start and clicking once each beat scale.
void setExerciseClicks(MetroPreset& automation, DroneSequencePreset& exercise, int longest, double lengthBeats);

/// What a key taken from a drone sequence asks of the tuning: both detectors and the reference follow the
/// configuration's key and temperament. Wired to the tuning collaborator.
struct DroneKeyHooks {
    std::function<void()> keyChanged;
    std::function<void(bool)> setUseCustomTemperament;
};

/// The control of the drone sequencer: the stand-alone exercise, the drone-sequence switch, and the tuner's key
/// following the key changes written into a sequence. Main thread only.
class DroneController {
public:
    /// The automation preset's exercise is written through `groups`; whether the exercise plays with the metronome
    /// is kept in `session`.
    DroneController(QuilAudio::AudioMixEngine& engine, OVConfig& config, SessionState& session,
                    MetronomeController& metronome, MetronomeGroupDocument& groups, DroneKeyHooks hooks = {});

    /// Stores the exercise group when the index is inside the list.
    void setCurrentDroneSeqGroup(int index);
    /// The exercise plays along with the metronome (`SessionState::droneSequenceActive`), or not; the engine follows.
    void setDroneSequenceActive(bool on);
    /// Silences the drone sequencer (while notes are played into an exercise live) or lets it sound again; it keeps
    /// its place either way.
    void setSequencerAudible(bool on);
    /// Loads the stand-alone exercise into the sequencer; while a preset sequence plays only its current item is
    /// rebuilt instead.
    void setDroneSequencerFromCurrent(bool generated);
    /// Takes over the key of the playing sequence (only while drones and the metronome play). True when the key
    /// or temperament changed.
    bool updateKeyFromCurrentSequence();
    /// Takes the key of the stand-alone exercise in force at `beat` (counted from its start: the exercise editor's
    /// cursor), while the metronome is stopped.
    void setKeyFromPosition(double beat);
    /// Takes the key at the start of a sequence. True when that key carries a temperament choice.
    bool changeKeyNoteForPreset(const QuilAudio::DroneSequence& sequence);

    /// Where a scale exercise takes its scale from: the scale chosen on the sounds page.
    void setCurrentScale(std::function<QuilAudio::ScaleInfo()> scale) { m_currentScale = std::move(scale); }
    /// The exercise assistant's exercise from the tone generator's settings: the automation preset's exercise is
    /// built (harmonic series, scale or interval, as the tone generator moves on), its metronome map made to play
    /// along, and it becomes the stand-alone exercise; an automation item in place is rebuilt.
    void commitDroneSequencerSettings();

    /// Plays `exercise` with the metronome, counted in the exercise's own bars of `beatsPerBar` beats: it becomes
    /// the automation preset's exercise with its clicks, as the exercise assistant's own would play (the
    /// stand-alone exercise stays as it is). Stops first when the metronome runs.
    void playExercise(const DroneSequencePreset& exercise, double beatsPerBar);
    /// Counts the exercises the automation preset was given to play (by playExercise, or built by
    /// commitDroneSequencerSettings): a caller that played one knows by it whether that one is still in place.
    std::uint64_t exercisesPlayed() const { return m_exercisesPlayed; }
    /// The exercise that playExercise gave the automation preset changed: while it plays, the metronome's item is
    /// rebuilt in place, so that the change is heard from the next note on, without starting again. False (and
    /// nothing changes) while it doesn't play.
    bool followPlayedExercise(const DroneSequencePreset& exercise, double beatsPerBar);
    /// The automation preset's exercise was changed in place: while it plays, the metronome's item takes it, as
    /// followPlayedExercise has it. False while it doesn't play.
    bool refreshPlayedExercise();

private:
    /// Applies a key to the configuration; true when anything changed.
    bool takeKey(int key, bool sharp);
    /// The automation preset plays `exercise`, counted in beats, with its clicks.
    void giveAutomation(const DroneSequencePreset& exercise, double beatsPerBar);

    QuilAudio::AudioMixEngine& m_engine;
    OVConfig& m_config;
    SessionState& m_session;
    MetronomeController& m_metronome;
    MetronomeGroupDocument& m_groups;
    DroneKeyHooks m_hooks;
    std::function<QuilAudio::ScaleInfo()> m_currentScale;
    std::uint64_t m_exercisesPlayed = 0;
};

}  // namespace ov
