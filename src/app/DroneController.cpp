/*
 * Turns exercises, and the keys written in them, into metronome maps, sequencer contents and
 * settings. An exercise to be played is written into the automation preset through
 * keepPlayedAutomation, gets its click map from setExerciseClicks, and is then heard through the
 * metronome, which is started or refreshed after that write. In the other direction, a key read
 * from a sequence passes through takeKey into the configuration, and the keyChanged hook follows
 * once the new values are set.
 */
#include "app/DroneController.h"

#include <algorithm>
#include <cmath>

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "model/ExerciseEdits.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeTypes.h"

namespace ov {
namespace {

constexpr int kSemitones = 12;

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 11, while 14 gives 2 both times.
int pitchClass(int key) { return ((key % kSemitones) + kSemitones) % kSemitones; }

/// The same positions counted in beats from the start (what the one-beat bars of an exercise's clicks count).
void makeAbsolute(QuilAudio::DroneSequence& s, double beatsPerBar) {
    if (s.isAbsolute()) return;
    auto moved = [beatsPerBar](const QuilAudio::DroneNotePos& p) {
        return QuilAudio::DroneNotePos{0, p.absoluteBeat(beatsPerBar)};
    };
    QuilAudio::DroneSequence::EventMap events;
    for (const auto& [pos, note] : s.events) {
        QuilAudio::DroneNote n = note;
        // The whole length moves into the beat part, so the bar part is cleared below; otherwise
        // the bars would count twice.
        n.lenBeat = note.lengthBeats(beatsPerBar);
        n.lenBar = 0;
        events.emplace(moved(pos), n);
    }
    s.events = std::move(events);
    // Map keys can't be changed in place, so each map is built anew. Should two old positions fall
    // on the same beat, emplace keeps the one that came first.
    std::map<QuilAudio::DroneNotePos, QuilAudio::DroneKey> keys;
    for (const auto& [pos, key] : s.keys)
        keys.emplace(moved(pos), key);
    s.keys = std::move(keys);
    std::map<QuilAudio::DroneNotePos, QuilAudio::DroneDynamics> dynamics;
    for (const auto& [pos, d] : s.dynamics)
        dynamics.emplace(moved(pos), d);
    s.dynamics = std::move(dynamics);
    s.pos_mode = static_cast<std::int32_t>(QuilAudio::DronePositionMode::Absolute);
}

}  // namespace

void setExerciseClicks(MetroPreset& a, DroneSequencePreset& d, int longest, double lengthBeats) {
    // The fraction is cut off: a length of 7.5 beats gives 7 here, while length_beats below keeps
    // the 7.5. A length under one beat gives 0, which is why the bar count and top count are
    // raised to at least 1.
    const auto bars = static_cast<std::int32_t>(lengthBeats);
    MetroMeterMapInfo e;
    e.meter = Meter::kOneFour;
    e.subdiv = Subdivision::kBeats;
    // With all masks empty the entry is silent, and it stays so when the exercise doesn't allow
    // clicks.
    e.beatmask64 = e.accentmask64 = e.voicemask64 = e.voiceaccentmask = 0;
    e.barcount = std::max(bars, 1);
    // Neither the count nor the bar's duration is played (the entry is no beats-only bar): each is kept within what
    // the files hold, so that the automation reads back as it was written, however long the exercise.
    e.topcount = std::clamp(bars, 1, QuilAudio::kMaxBeatsPerBar);
    e.notebase = NoteBase::Quarter;
    e.beatsonly = false;
    e.beatscale = unitsPerQuarter(longest);  // one unit of the exercise a beat
    e.bardur = std::clamp(lengthBeats, 0.0, kMaxBarDuration);
    a.meterMap.assign(1, e);
    // This sets the mode alone and converts no position, so the events must already count in
    // beats. That is why giveAutomation calls makeAbsolute first.
    d.sequence.pos_mode = static_cast<std::int32_t>(QuilAudio::DronePositionMode::Absolute);
    if (d.allow_met) {
        if (longest <= kQuarterNoteCode) {
            a.meterMap.front().beatmask64 = 1;  // one click at the start
        } else {
            const int r = d.sequence.repeatCycle();
            MetroMeterMapInfo beat = e;
            beat.topcount = 1;
            beat.barcount = 1;
            beat.bardur = 1.0;
            beat.beatmask64 = 1;
            beat.accentmask64 = 1;
            // A beat scale below one half would round to 0, and the remainder in the loop would
            // then divide by zero.
            const auto every = std::max<long>(1, std::lround(e.beatscale));
            a.meterMap.assign(1, beat);
            // The first entry is already in the map, so counting starts at 1. With a repeat cycle
            // of 3, 4 bars and a beat scale of 2, the map gets 12 entries: clicks fall on entries
            // 0, 2, 4 and so on up to 10, and entry 0 alone is accented.
            for (long k = 1; k < long(r) * bars; ++k) {
                beat.accentmask64 = 0;
                beat.beatmask64 = k % every == 0 ? 1 : 0;
                a.meterMap.push_back(beat);
            }
        }
    }
    a.total_beats = bars;
    a.total_bars = bars;
    d.length_beats = double(float(lengthBeats));
}

DroneController::DroneController(QuilAudio::AudioMixEngine& engine, OVConfig& config, SessionState& session,
                                 MetronomeController& metronome, MetronomeGroupDocument& groups, DroneKeyHooks hooks)
    : m_engine(engine),
      m_config(config),
      m_session(session),
      m_metronome(metronome),
      m_groups(groups),
      m_hooks(std::move(hooks)) {}

void DroneController::setCurrentDroneSeqGroup(int index) { m_config.setCurrentDroneGroupIndex(index); }

void DroneController::setDroneSequenceActive(bool on) {
    m_session.droneSequenceActive.set(on);
    m_engine.setDroneSequenceActive(on);
}

void DroneController::setSequencerAudible(bool on) { m_engine.droneSequencer().setAudible(on); }

void DroneController::setDroneSequencerFromCurrent(bool generated) {
    // While a metronome sequence is active, `generated` is not stored and the stand-alone sequence
    // is not loaded.
    if (m_metronome.isMetronomeSequenceActive()) {
        m_metronome.updateMetronomeSequenceItems(m_engine.metronome().displayState().sequenceIndex, 1);
        return;
    }
    m_config.droneSequencePreset.generated_from_settings = generated;
    m_engine.droneSequencer().setSequence(m_config.droneSequencePreset.sequence);
}

// The configuration's key is a note; a sequence's key is a pitch class, taken over in the note's own octave.
bool DroneController::takeKey(int key, bool sharp) {
    // The new note stays within the same block of twelve: from note 57 (class 9), key 0 gives 57 -
    // 9 + 0 = 48 and key 11 gives 59. A note that already has the right class is not written
    // again.
    const int note = int(std::lround(m_config.key_note));
    const int pc = pitchClass(key);
    bool changed = false;
    if (pitchClass(note) != pc) {
        m_config.key_note.set(float(note - pitchClass(note) + pc));
        changed = true;
    }
    if (m_config.key_note_sharp != sharp) {
        m_config.key_note_sharp.set(sharp);
        changed = true;
    }
    return changed;
}

bool DroneController::updateKeyFromCurrentSequence() {
    if (!m_engine.droneSequenceActive.load() || !m_engine.metronome().isRunning()) return false;
    const QuilAudio::DroneSequencerState s = m_engine.droneSequencer().state();
    bool changed = takeKey(s.key, s.sharp);
    // The sequencer's state always names a temperament and a mode, so both are compared and taken
    // over, whereas the two methods below touch the temperament only when the key carries an
    // override.
    if (m_config.use_custom_temperament != s.temperament || m_config.key_note_minor != s.minor) {
        m_config.use_custom_temperament.set(s.temperament);
        m_config.key_note_minor.set(s.minor);
        changed = true;
    }
    if (changed && m_hooks.keyChanged) m_hooks.keyChanged();
    return changed;
}

void DroneController::setKeyFromPosition(double beat) {
    if (m_engine.metronome().isRunning()) return;
    QuilAudio::DroneKey key;
    const double beatsPerBar = sequenceBeatsPerBar(m_config.metro_meter_code->code());
    // The cursor is a beat from the start; a sequence counted in bars holds its keys at a bar and a beat.
    const QuilAudio::DroneSequence& sequence = m_config.droneSequencePreset.sequence;
    const QuilAudio::DroneNotePos pos = sequence.positionFor(beat, beatsPerBar);
    // Without a key at that position the configuration stays as it is and no hook is called.
    if (!sequence.getKeyAt(pos, beatsPerBar, key)) return;
    bool changed = takeKey(key.key, key.sharp);
    const auto mode = key.temperamentOverride();
    if (mode != QuilAudio::TemperamentOverride::None) {
        const bool custom = mode == QuilAudio::TemperamentOverride::CustomTemperament;
        // The comparison has to come before the write, since afterwards the two values would be
        // equal.
        changed = changed || m_config.use_custom_temperament != custom;
        m_config.use_custom_temperament.set(custom);
    }
    if (changed && m_hooks.keyChanged) m_hooks.keyChanged();
}

bool DroneController::changeKeyNoteForPreset(const QuilAudio::DroneSequence& sequence) {
    QuilAudio::DroneKey key;
    const double beatsPerBar = sequenceBeatsPerBar(m_config.metro_meter_code->code());
    if (!sequence.getKeyAt(QuilAudio::DroneNotePos{}, beatsPerBar, key)) return false;
    const bool changed = takeKey(key.key, key.sharp);
    const auto mode = key.temperamentOverride();
    // The temperament choice is handed to the hook here, not written to the configuration
    // directly. It goes before keyChanged, so that the latter runs with the choice already passed
    // on.
    if (mode != QuilAudio::TemperamentOverride::None && m_hooks.setUseCustomTemperament)
        m_hooks.setUseCustomTemperament(mode == QuilAudio::TemperamentOverride::CustomTemperament);
    if ((changed || mode != QuilAudio::TemperamentOverride::None) && m_hooks.keyChanged) m_hooks.keyChanged();
    return mode != QuilAudio::TemperamentOverride::None;
}

void DroneController::giveAutomation(const DroneSequencePreset& exercise, double beatsPerBar) {
    m_groups.keepPlayedAutomation([&](MetroPreset& a) {
        // The preset gets its own copy, so the conversion to beats leaves the caller's exercise
        // untouched. The length is measured after that conversion, with one beat to the bar as in
        // the click map.
        a.drone = exercise;
        a.usedrone = true;
        makeAbsolute(a.drone.sequence, beatsPerBar);
        setExerciseClicks(a, a.drone, longestNoteLength(a.drone.autoScale), a.drone.sequence.getLength(1.0));
    });
}

void DroneController::playExercise(const DroneSequencePreset& exercise, double beatsPerBar) {
    if (m_metronome.isMetronomeRunning()) m_metronome.setMetronomeEnabled(false);
    giveAutomation(exercise, beatsPerBar);
    // The count goes up before the metronome starts, so anything that reacts to the start already
    // sees the new number.
    ++m_exercisesPlayed;
    setDroneSequenceActive(true);
    m_metronome.setMetronomeEnabled(true, 0, 0, true);
}

bool DroneController::followPlayedExercise(const DroneSequencePreset& exercise, double beatsPerBar) {
    // Tested before the write, because refreshPlayedExercise makes the same test only after the
    // preset would have changed. The count of exercises played stays the same, as this is still
    // the exercise that was started.
    if (!m_metronome.isMetronomeRunning() || !m_metronome.isAutomatePresetSequenceActive()) return false;
    giveAutomation(exercise, beatsPerBar);
    return refreshPlayedExercise();
}

bool DroneController::refreshPlayedExercise() {
    if (!m_metronome.isMetronomeRunning() || !m_metronome.isAutomatePresetSequenceActive()) return false;
    m_metronome.refreshAutomatePresetSequenceItem();
    return true;
}

void DroneController::commitDroneSequencerSettings() {
    OVConfig& c = m_config;
    const bool loop = m_groups.currentGroup().loop_presets;
    m_groups.keepPlayedAutomation([&](MetroPreset& a) {
        DroneSequencePreset& d = a.drone;
        AutoScaleSettings& s = d.autoScale;
        // A note pattern decides the note length. It is stored before the longest length is worked
        // out and the exercise is built, so both work from the updated settings.
        if (!s.NoteLengthList.empty()) s.note_length_id = patternNoteLength(s);
        const int longest = longestNoteLength(s);

        // The notes, by the tone generator's way of moving on.
        d.root_octave = c.tone_octave;
        d.root_key = pitchClass(static_cast<int>(c.key_note));
        // The harmonic series wins when both switches are on; the interval exercise is what
        // remains when neither is. Only that last case stores a non-zero interval override, and
        // the other two reset what an earlier interval exercise left.
        if (c.tone_use_harm_series) {
            s.override_interval = 0;
            d.buildHarmonicSeriesExercise(loop, longest);
        } else if (c.tone_transpose_with_scale) {
            // Its steps and its name: a stored exercise names the scale it was built on.
            if (m_currentScale) {
                s.scale = m_currentScale();
                // A scale without a name leaves the stored name in place. With no scale source
                // set, the preset's previous scale is used.
                if (!s.scale.m_name.empty()) s.scale_name = s.scale.m_name;
            }
            s.override_interval = 0;
            d.buildScaleExercise(loop, longest);
        } else {
            s.override_interval = c.tone_transpose_interval;
            d.buildIntervalExercise(loop, longest);
        }
        d.manual_mode = !c.auto_tone_mode;

        const double beatsPerBar = sequenceBeatsPerBar(c.metro_meter_code->code());
        // This needs the finished sequence, because it takes the length and the repeat cycle from
        // it.
        setExerciseClicks(a, d, longest, d.sequence.getLength(beatsPerBar));
        d.default_tempo = c.tempo->bpm();
        d.generated_from_settings = true;
    });
    // The copy is taken after the edit is complete, so the stand-alone exercise includes the
    // clicks' position mode, the length and the tempo set above.
    c.droneSequencePreset = m_groups.automation().drone;
    ++m_exercisesPlayed;
    if (m_metronome.isAutomatePresetSequenceActive()) m_metronome.configureAutomatePresetSequenceItem(true);
}

}  // namespace ov
