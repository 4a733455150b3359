/*
 * Turns the tone settings into a playable exercise, or moves sustained voices by hand. Automatic
 * mode writes to the configuration and, through changeExercise(), to the automation preset's
 * exercise; commit() then has the drone controller build the sequence, and a restart is stop()
 * followed by start(). Manual mode needs no build: toggleSustain() records the voice slots it
 * obtained in m_held, step() moves them, and nextScaleStep() keeps tone_transpose_interval at the
 * size of the coming scale step. Both modes share that interval and the key, so settings must be
 * written before a commit that is to use them.
 */
#include "app/ExerciseAssistant.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/AppGlobals.h"
#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "model/BrassInstruments.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/theory/ScaleInfo.h"
#include "quilaudio/theory/ScaleManager.h"

namespace ov {
namespace {

constexpr int kSemitones = 12;
constexpr double kMaxTypedTempo = 1000.0;
constexpr std::size_t kChordScaleLimit = 6;  ///< scales of fewer entries are sounded as chords

/// `value` brought into 0 … n − 1 (n > 0).
int wrap(int value, int n) { return ((value % n) + n) % n; }

// Rounds towards minus infinity, where integer division rounds towards zero: −1 over 7 gives −1,
// not 0, so a step just below the root counts as the octave below. `b` must not be zero.
int floorDiv(int a, int b) { return int(std::floor(double(a) / double(b))); }

}  // namespace

ExerciseAssistant::ExerciseAssistant(TunerAppDelegate& app, QObject* parent)
    : QObject(parent),
      m_app(app),
      m_editing(std::make_unique<ExerciseEditing>(app.globals().config, app.globals().session, app.groups(),
                                                  app.drones(), nullptr)) {
    m_editing->setTarget(ExerciseTarget::assistantExercise());
    // An option changed: the exercise is built anew with it and, while it plays, starts again.
    connect(m_editing.get(), &ExerciseEditing::edited, this, [this] {
        commit(true);
        emit changed();
    });
    // The voices may stop sustaining on their own (the sounds page's sustain, a pedal): the held notes go then.
    connect(&m_app.voices(), &ToneVoices::playedNotesChanged, this, [this] {
        // With m_held non-empty, holding() comes down to isSustained(), so the notes are forgotten
        // exactly when the sustain is off, even if other voices still sound.
        if (!m_held.empty() && !holding()) {
            m_held.clear();
            emit changed();
        }
    });
}

// Defined here because the header only forward-declares ExerciseEditing, and unique_ptr needs the
// complete type to delete it.
ExerciseAssistant::~ExerciseAssistant() = default;

OVConfig& ExerciseAssistant::config() const { return m_app.globals().config; }

// The harmonic-series switch wins when both are on, which loadStored() can bring about; setMode()
// never turns on both.
ExerciseMode ExerciseAssistant::mode() const {
    if (config().tone_use_harm_series) return ExerciseMode::HarmonicSeries;
    return config().tone_transpose_with_scale ? ExerciseMode::Scale : ExerciseMode::Interval;
}

bool ExerciseAssistant::automatic() const { return config().auto_tone_mode; }

const DroneSequencePreset& ExerciseAssistant::exercise() const { return m_app.groups().automation().drone; }

// Asks about the metronome alone, so a metronome playing without an exercise counts too.
// exercisePlaying() also requires the drone sequence to be active.
bool ExerciseAssistant::running() const { return m_app.isMetronomeEnabled(); }

bool ExerciseAssistant::holding() const {
    const ToneVoices& v = m_app.voices();
    return v.isSustained() && (!m_held.empty() || v.isPlayingAnyNote());
}

const QuilAudio::ScaleInfo& ExerciseAssistant::scale() const { return m_app.currentScale(); }

bool ExerciseAssistant::chordScale() const {
    return config().auto_chord_mode && std::size_t(scale().size()) < kChordScaleLimit;
}

int ExerciseAssistant::noteNameOffset() const { return playedNoteTransposition(config()); }

float ExerciseAssistant::startNote() const {
    const OVConfig& c = config();
    if (mode() == ExerciseMode::HarmonicSeries) {
        const AutoScaleSettings& s = exercise().autoScale;
        // Without a list the fundamental, partial 1, is used; without start keys the family's
        // fallback key serves as the base.
        const int partial = s.HarmonicSeriesList.empty() ? 1 : s.HarmonicSeriesList.front();
        const int base = s.HarmonicSeriesStartKeys.empty() ? brassFallbackStartKey(s.brass_family)
                                                           : s.HarmonicSeriesStartKeys.front();
        return harmonicPartialOffset(partial, float(base));
    }
    // Key 9 in octave 4 gives 9 + 48 + 12 = 69. A fractional key keeps its fraction; only
    // startNoteWritten() rounds.
    return std::fmod(float(c.key_note), float(kSemitones)) + float(kSemitones * c.tone_octave + kSemitones);
}

int ExerciseAssistant::startNoteWritten() const { return int(std::lround(startNote() - float(noteNameOffset()))); }

bool ExerciseAssistant::transpositionLit() const {
    const OVConfig& c = config();
    if (!automatic()) return c.manual_transpose_drones;
    const DroneSequencePreset& d = exercise();
    // The degree increment counts only while the scale switch is on, and a drone list only while
    // drones are enabled, so leftover values of an unused option do not light the switch.
    return d.sequence.auto_trans_mode != 0 || (c.tone_transpose_with_scale && d.autoScale.incr_degree != 0) ||
           (d.enable_drones && !d.DroneIntervalList.empty());
}

// ---- both modes ----

void ExerciseAssistant::setAutomatic(bool on) {
    OVConfig& c = config();
    c.auto_tone_mode.set(on);
    // The exercise stores the inverse of the switch; loadStored() reads it back to choose the
    // mode.
    changeExercise([on](DroneSequencePreset& d) { d.manual_mode = !on; });
    if (on) {
        // A tone held in manual mode would go on sounding with its stop out of sight.
        releaseHeld();
        commit(false);
    } else if (running() && m_app.metronome().isAutomatePresetSequenceActive()) {
        // Stops only when the metronome is playing the automation sequence; a metronome running
        // for another purpose goes on.
        stop();
    }
    emit changed();
}

void ExerciseAssistant::setMode(ExerciseMode mode) {
    OVConfig& c = config();
    c.tone_transpose_with_scale.set(mode == ExerciseMode::Scale);
    c.tone_use_harm_series.set(mode == ExerciseMode::HarmonicSeries);
    // The exercise carries its kind too, so that a stored one loads back as what it was.
    changeExercise(
        [mode](DroneSequencePreset& d) { d.autoScale.use_harmonic_series = mode == ExerciseMode::HarmonicSeries; });
    // The direction and index are reset first because nextScaleStep(0) reads them to write the
    // interval, and the commit below must already find that interval in the settings.
    m_stepDir = 1;
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
    nextScaleStep(0);
    if (automatic()) commit(true);
    emit changed();
}

void ExerciseAssistant::resetScaleSteps() {
    // Unlike restartScale(), this also resets the direction, leaves the interval setting alone and
    // emits nothing.
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
    m_stepDir = 1;
}

void ExerciseAssistant::chooseInterval(int semitones) {
    config().tone_transpose_interval.set(semitones);
    // Interval steps take their direction from the argument of step(), so none is kept here;
    // setMode() and resetScaleSteps() put it back to 1.
    m_stepDir = 0;
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
    if (automatic()) commit(true);
    emit changed();
}

void ExerciseAssistant::scaleChosen(const std::string& name) {
    // Only the name is recorded. Building on the new scale and restarting are left to
    // scaleChanged().
    changeExercise([&name](DroneSequencePreset& d) { d.autoScale.scale_name = name; });
    emit changed();
}

void ExerciseAssistant::scaleChanged() {
    commit(true);
    emit changed();
}

// ---- automatic mode ----

void ExerciseAssistant::commit(bool restart) {
    OVConfig& c = config();
    const bool wasModified = c.droneSequencePreset.modified;
    // Copies, not references: the build overwrites the preset in place, and a reference would
    // compare the new values with themselves.
    const QuilAudio::DroneSequence before = c.droneSequencePreset.sequence;
    const AutoScaleSettings settingsBefore = c.droneSequencePreset.autoScale;
    m_app.drones().commitDroneSequencerSettings();
    // The exercise groups load into and save from the stand-alone exercise, which the build has just replaced: a
    // different one is a change, so that a tap on the group's current exercise loads it back.
    DroneSequencePreset& now = c.droneSequencePreset;
    // The flag is sticky: once set, a rebuild that yields the same sequence does not clear it.
    now.modified = wasModified || !(now.sequence == before) || !(now.autoScale == settingsBefore);
    if (restart && running()) {
        // start() commits once more, but without restart, so the two functions do not call each
        // other endlessly.
        stop();
        start();
    }
}

void ExerciseAssistant::start() {
    m_app.groups().keepPlayedAutomation([](MetroPreset& a) { a.usedrone = true; });
    commit(false);
    playOutsideTheSetList(m_app.globals().session);
    // The sequence is made active before the metronome is enabled, so the metronome does not start
    // with it still off. Building it comes earlier still, in commit().
    m_app.setDroneSequenceActive(true);
    m_app.setMetronomeEnabled(true, true);
    m_app.updateMetronomeViews();
}

void ExerciseAssistant::stop() {
    m_app.setDroneSequenceActive(false);
    m_app.setMetronomeEnabled(false);
    m_app.updateMetronomeViews();
}

void ExerciseAssistant::toggleStart() {
    if (running())
        stop();
    else
        start();
    emit changed();
}

void ExerciseAssistant::toggleLoop() {
    MetronomeGroupDocument& groups = m_app.groups();
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                     [](MetronomePresetGroup& g) { g.loop_presets = !g.loop_presets; });
    emit changed();
}

void ExerciseAssistant::toggleCountIn() {
    MetronomeGroupDocument& groups = m_app.groups();
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::CountIn,
                     [](MetronomePresetGroup& g) { g.do_countin = !g.do_countin; });
    // The count-in belongs to the group, not to the exercise, but the sequence is rebuilt with it
    // in automatic mode. Without a restart, what is playing is not interrupted.
    if (automatic()) commit(false);
    emit changed();
}

void ExerciseAssistant::toggleClicks() {
    changeExercise([](DroneSequencePreset& d) { d.allow_met = !d.allow_met; });
    commit(running());
    emit changed();
}

void ExerciseAssistant::setOctaves(int octaves) {
    editSettings([octaves](AutoScaleSettings& s) { s.octaves = std::clamp(octaves, -12, 7); }, true);
}

bool ExerciseAssistant::setTypedTempo(const QString& text, const QLocale& locale) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return true;  // the shown value stands
    bool ok = false;
    const double value = locale.toDouble(typed, &ok);
    // The finite check has to come before the clamp: comparisons with NaN are false, so std::clamp
    // would let it through into the stored tempo.
    if (!ok || !std::isfinite(value)) return false;
    const double bpm = std::clamp(value, 0.0, kMaxTypedTempo);
    // Zero is stored as the exercise's tempo but not sent to the metronome, and loadStored() skips
    // it likewise. Typing −5 is clamped to 0 and has the same effect; 1500 is stored as 1000.
    if (bpm > 0.0) m_app.setTempo(Tempo::clamped(bpm));
    changeExercise([bpm](DroneSequencePreset& d) { d.default_tempo = bpm; });
    if (automatic()) commit(false);
    emit changed();
    return true;
}

void ExerciseAssistant::editSettings(const std::function<void(AutoScaleSettings&)>& edit, bool commitRestart) {
    changeExercise([&edit](DroneSequencePreset& d) { edit(d.autoScale); });
    // Without a commit the new value waits in the exercise, and a running sequence plays on as it
    // was built; listeners are told in both cases.
    if (commitRestart) commit(true);
    emit changed();
}

void ExerciseAssistant::editExercise(const std::function<void(DroneSequencePreset&)>& edit) {
    changeExercise(edit);
    commit(true);
    emit changed();
}

void ExerciseAssistant::chooseNoteLength(int code) {
    editSettings(
        [code](AutoScaleSettings& s) {
            auto& list = s.NoteLengthList;
            // An empty list means that a single length is in use, so the code replaces it instead
            // of starting a list.
            if (list.empty()) {
                s.note_length_id = code;
                return;
            }
            const auto at = std::find(list.begin(), list.end(), code);
            if (at == list.end())
                list.push_back(code);
            else if (list.size() > 1)
                list.erase(at);
            // Keeps the single length equal to the front of the list, which cannot be empty here
            // because its last entry is never erased. From {2}, choosing 3 gives {2, 3}; choosing
            // 2 then gives {3} and the length becomes 3; choosing 3 again changes nothing.
            s.note_length_id = list.front();
        },
        true);
}

void ExerciseAssistant::toggleSeveralNoteLengths() {
    editSettings(
        [](AutoScaleSettings& s) {
            // Starting the list with the current length keeps it non-empty while several are in
            // use. Clearing it needs no further step, as chooseNoteLength() has kept
            // note_length_id at the first entry.
            if (s.NoteLengthList.empty())
                s.NoteLengthList.push_back(s.note_length_id);
            else
                s.NoteLengthList.clear();
        },
        true);
}

void ExerciseAssistant::setEdgeNoteLength(bool first, int code) {
    editSettings(
        [first, code](AutoScaleSettings& s) { (first ? s.first_note_length_id : s.last_note_length_id) = code; },
        false);
}

void ExerciseAssistant::setEndingRest(float beats) {
    // The order of the arguments matters: std::max returns its first one when the comparison
    // fails, so NaN becomes 0 just as a negative rest does.
    editSettings([beats](AutoScaleSettings& s) { s.end_rest_beats = std::max(0.0f, beats); }, true);
}

void ExerciseAssistant::toggleCompleteLastBar() {
    editSettings([](AutoScaleSettings& s) { s.pad_rests_bar = !s.pad_rests_bar; }, true);
}

void ExerciseAssistant::setNoteRepeats(int count) {
    editSettings([count](AutoScaleSettings& s) { s.repeat_note = std::clamp(count, 1, 8); }, true);
}

void ExerciseAssistant::addStartKey(int note) {
    // Keys keep the order of entry and may repeat; startNote() uses the first. After
    // clearStartKeys() it falls back to the brass family's key.
    editSettings([note](AutoScaleSettings& s) { s.HarmonicSeriesStartKeys.push_back(note); }, false);
}

void ExerciseAssistant::clearStartKeys() {
    editSettings([](AutoScaleSettings& s) { s.HarmonicSeriesStartKeys.clear(); }, false);
}

void ExerciseAssistant::loadStored(const DroneSequencePreset& stored) {
    OVConfig& c = config();
    // The copy receives the scale looked up in the library, and it stays valid even if `stored`
    // refers to the exercise that is replaced below.
    DroneSequencePreset copy = stored;
    const QuilAudio::ScaleManager& library = m_app.scales();
    if (!copy.autoScale.scale_name.empty()) {
        const int index = library.indexForName(copy.autoScale.scale_name);
        c.scale_name.set(library.scaleAt(index).m_name);
        copy.autoScale.scale = library.scaleAt(index);
    }
    changeExercise([&copy](DroneSequencePreset& d) { d = copy; });
    c.tone_octave.set(copy.root_octave);
    setKey(float(copy.root_key));
    // An override interval of 0 marks a scale exercise; 5 would bring back interval mode with
    // steps of five semitones.
    c.tone_transpose_with_scale.set(copy.autoScale.override_interval == 0);
    // The interval of an interval exercise comes back with it, or the next commit would write another.
    if (copy.autoScale.override_interval != 0) c.tone_transpose_interval.set(copy.autoScale.override_interval);
    c.auto_tone_mode.set(!copy.manual_mode);
    // A series without partials has nothing to walk through, so it is loaded in the mode given by
    // the scale switch.
    c.tone_use_harm_series.set(copy.autoScale.use_harmonic_series && !copy.autoScale.HarmonicSeriesList.empty());
    if (copy.default_tempo > 0.0) m_app.setTempo(Tempo::clamped(copy.default_tempo));
    // Comes after all the settings are written, because start() rebuilds the exercise from them.
    // When nothing runs, the build waits for the next commit or start.
    if (running()) {
        stop();
        start();
    }
    emit changed();
}

// ---- manual mode ----

void ExerciseAssistant::releaseHeld() {
    // Must return early, since stopAllNotes() below silences every voice, not just the
    // assistant's; without held notes other sounds are left alone.
    if (m_held.empty()) return;
    ToneVoices& v = m_app.voices();
    v.setSustained(false);
    v.stopAllNotes();
    m_held.clear();
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
}

void ExerciseAssistant::toggleSustain() {
    if (!m_held.empty()) {
        releaseHeld();
        emit changed();
        return;
    }
    ToneVoices& v = m_app.voices();
    // The sustain goes on before the first note: the playedNotesChanged handler empties m_held
    // whenever it finds the sustain off, and would drop notes just recorded.
    v.setSustained(true);
    // The voices are given written notes, so the transposition is taken off the sounding start
    // note; unlike startNoteWritten(), fractions are kept.
    const float root = startNote() - float(noteNameOffset());
    auto hold = [&](float note) {
        const int slot = v.playNote(note);
        // A refused note is not recorded, so a chord may be held with fewer notes than it has.
        if (slot >= 0) m_held.push_back({slot, note});
    };
    hold(root);
    const QuilAudio::ScaleInfo& s = scale();
    if (config().auto_chord_mode && s.isChord()) {
        // Skips entry 0, the root already held, and the last entry. With entries of 0, 400, 700
        // and 1200 cents it adds root + 4 and root + 7.
        for (int i = 1; i + 1 < s.size(); ++i)
            hold(root + s.m_ascending[std::size_t(i)] / 100.0f);
    }
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
    // Remembered because step() may move key_note while it computes notes from this root; using
    // the moving key would count each shift twice.
    m_stepStartKey = int(config().key_note);
    // Only in scale mode, since it overwrites the interval that the player chose for interval
    // mode.
    if (mode() == ExerciseMode::Scale) nextScaleStep(0);
    emit changed();
}

bool ExerciseAssistant::exercisePlaying() const {
    return m_app.engine().droneSequenceActive.load() && m_app.isMetronomeEnabled();
}

void ExerciseAssistant::setKey(float key) { config().key_note.set(key); }

// Works in two ways. Along a scale, the target of a held note is computed afresh from the start
// key and the step count, so rounding does not add up; otherwise sounding notes are shifted by a
// fixed number of semitones.
void ExerciseAssistant::step(int direction) {
    OVConfig& c = config();
    ToneVoices& v = m_app.voices();
    const bool withScale = c.tone_transpose_with_scale;
    if (withScale) {
        // On a change of direction the sign is set first, because nextScaleStep(0) reads it to
        // choose the ascending or descending table. The degree stays where it is.
        if (direction > 0 && m_stepDir < 0) {
            m_stepDir = 1;
            nextScaleStep(0);
        } else if (direction < 0 && m_stepDir > 0) {
            m_stepDir = -1;
            nextScaleStep(0);
        }
    }
    // When the key follows, a chord is not inverted: it moves as a whole by one semitone in the
    // second half of this method.
    const bool keyChord = chordScale() && c.tone_transpose_key && withScale;
    const QuilAudio::ScaleInfo& s = scale();
    const int e = s.numDegrees();

    if (withScale && !keyChord) {
        if (e <= 0) return;  // a scale without steps goes nowhere
        // The wrapped index selects the degree and the raw count the octave: on a seven-degree
        // scale the seventh step up gives index 0 and raw 7, hence one octave higher.
        m_stepIndex = wrap(m_stepIndex + m_stepDir, e);
        m_stepIndexRaw += m_stepDir;
        // A chord moves up to one note per degree; otherwise only the first held note walks along
        // the scale.
        const int limit = chordScale() ? e : 1;
        const int offset = noteNameOffset();
        const int t = wrap(m_stepStartKey, kSemitones);
        int h = 0;
        for (int i = 0; i < int(m_held.size()) && i < limit; ++i) {
            // Note i takes the degree i places above the current one, which turns the chord into
            // its inversions. With three degrees at 0, 400 and 700 cents, one step up gives 4, 7
            // and, through u = 1 and k = 0, 12 semitones above the root.
            const int u = floorDiv(m_stepIndexRaw + i, e);
            const int k = wrap(i + m_stepIndex, e);
            float sounding = 0.0f;
            // Descending entries are measured down from the octave above, hence the extra 12. One
            // step down on seven degrees has u = −1, k = 6 and reads entry 1; at 100 cents that is
            // 24 − 12 − 1 = 11, a semitone below the root at 12.
            if (m_stepDir < 0)
                sounding = float(t + kSemitones * (c.tone_octave + u) + 2 * kSemitones) -
                           s.m_descending[std::size_t(e - k)] / 100.0f;
            else
                sounding =
                    float(t + kSemitones * (c.tone_octave + u) + kSemitones) + s.m_ascending[std::size_t(k)] / 100.0f;
            const float note = sounding - float(offset);
            HeldNote& held = m_held[std::size_t(i)];
            if (i == 0) {
                // Taken before the held note is overwritten: the distance the first note moves
                // also drives the key and the other sounding notes.
                h = int(std::lround(note - held.note));
                c.tone_transpose_interval.set(h);
                // Adding 96, eight octaves, keeps the argument of fmod positive: key 0 with h = −1
                // gives 95 and so 11. A chord or a playing exercise leaves the key alone.
                if (c.tone_transpose_key && !chordScale() && !exercisePlaying())
                    setKey(std::fmod(c.key_note + float(h) + 96.0f, float(kSemitones)));
            }
            // A slot the voices refused before is placed anew; none that is refused reaches them as a slot.
            const int slot = held.slot >= 0 ? v.playNote(note, held.slot) : v.playNote(note);
            held = {slot, note};
        }
        // The other voices follow by the same distance. Held slots are left out, having just
        // received their new note, or they would move twice.
        if (c.manual_transpose_drones && h != 0) {
            for (int slot = 0; slot < ToneVoices::maximumNotes(); ++slot) {
                const bool mine =
                    std::any_of(m_held.begin(), m_held.end(), [slot](const HeldNote& n) { return n.slot == slot; });
                if (!mine) v.replayNote(slot, float(h), false);
            }
        }
        emit changed();
        return;
    }

    const int step = keyChord ? 1 : int(c.tone_transpose_interval);
    if (c.tone_transpose_key && !exercisePlaying()) {
        float key = c.key_note;
        if (direction < 0) {
            key -= float(step);
            // fmod keeps the sign of its argument, so two octaves are added first: key 2 less 5 is
            // −3, then 21, which gives 9.
            if (key < 0.0f) key = std::fmod(key + 2.0f * kSemitones, float(kSemitones));
        } else {
            key = std::fmod(key + float(step), float(kSemitones));
        }
        setKey(key);
    }
    const float by = direction >= 1 ? float(step) : -float(step);
    // Either everything that sounds moves, drones included, or just the held notes that still have
    // a slot.
    if (c.manual_transpose_drones) {
        v.replayAllNotes(by, false);
    } else {
        for (const HeldNote& n : m_held)
            if (n.slot >= 0) v.replayNote(n.slot, by, false);
    }
    emit changed();
}

// Reads the distance from the current degree to the next without moving a sounding note; a delta
// of 0 only refreshes it. A scale with at most one entry leaves the interval unchanged and emits
// nothing.
void ExerciseAssistant::nextScaleStep(int delta) {
    const QuilAudio::ScaleInfo& s = scale();
    if (s.size() <= 1) return;
    const int e = s.numDegrees();
    m_stepIndex = wrap(m_stepIndex + delta, e);
    const int k = m_stepIndex;
    float cents = 0.0f;
    if (m_stepDir >= 1) {
        // k reaches numDegrees() − 1, so the table needs one entry more than there are degrees.
        cents = s.m_ascending[std::size_t(k + 1)] - s.m_ascending[std::size_t(k)];
    } else {
        // The descending table runs from the top, so the degree is mirrored: of seven degrees, 0
        // reads the first step down and 6 the second.
        const int j = wrap(e - k, e);
        cents = s.m_descending[std::size_t(j + 1)] - s.m_descending[std::size_t(j)];
    }
    // Stored as a size without sign, in whole semitones: a step of 150 cents becomes 2.
    config().tone_transpose_interval.set(int(std::lround(std::fabs(cents) / 100.0f)));
    emit changed();
}

// Keeps the direction and the start key, and leaves sounding notes where they are until the next
// step.
void ExerciseAssistant::restartScale() {
    m_stepIndex = 0;
    m_stepIndexRaw = 0;
    nextScaleStep(0);
}

void ExerciseAssistant::toggleKeyFollows() {
    config().tone_transpose_key.set(!config().tone_transpose_key);
    emit changed();
}

void ExerciseAssistant::toggleChord() {
    // Notes already held stay as they are; step() and the next sustain read the switch.
    config().auto_chord_mode.set(!config().auto_chord_mode);
    emit changed();
}

void ExerciseAssistant::toggleDronesFollow() {
    config().manual_transpose_drones.set(!config().manual_transpose_drones);
    emit changed();
}

// ---- the brass table ----

int ExerciseAssistant::brassFamilyIndex() const {
    const auto& families = brassInstrumentFamilies();
    // The exercise stores the table's ids, while callers work with positions, so the two must not
    // be mixed up.
    const int id = exercise().autoScale.brass_family;
    for (std::size_t i = 0; i < families.size(); ++i)
        if (families[i].familyId == id) return int(i);
    return -1;
}

int ExerciseAssistant::brassInstrumentIndex() const {
    const int family = brassFamilyIndex();
    if (family < 0) return -1;
    const auto& instruments = brassInstrumentFamilies()[std::size_t(family)].instruments;
    // Searched within the exercise's family only; an instrument id found just in another family
    // gives −1.
    const int id = exercise().autoScale.brass_inst;
    for (std::size_t i = 0; i < instruments.size(); ++i)
        if (instruments[i].instId == id) return int(i);
    return -1;
}

void ExerciseAssistant::chooseBrassFamily(int index) {
    const auto& families = brassInstrumentFamilies();
    if (index < 0 || index >= int(families.size())) return;
    const BrassInstrumentFamilyInfo& family = families[std::size_t(index)];
    // Read before the edit, which may replace it. An instrument that the new family also lists is
    // kept, together with the application's transposition.
    const int current = exercise().autoScale.brass_inst;
    const bool keeps = std::any_of(family.instruments.begin(), family.instruments.end(),
                                   [current](const BrassInstrumentInfo& i) { return i.instId == current; });
    changeExercise([&](DroneSequencePreset& d) {
        d.autoScale.brass_family = family.familyId;
        // The old keys belonged to the previous family; with the list empty, startNote() uses the
        // new family's fallback.
        d.autoScale.HarmonicSeriesStartKeys.clear();
        if (!keeps) d.autoScale.brass_inst = family.instruments.front().instId;
    });
    config().last_autoscale_brassindex.set(index);
    if (!keeps) config().transposenote.set(family.instruments.front().transpose);
    emit changed();
}

void ExerciseAssistant::chooseBrassInstrument(int index) {
    const auto& families = brassInstrumentFamilies();
    const int family = std::max(0, brassFamilyIndex());
    const auto& instruments = families[std::size_t(family)].instruments;
    if (index < 0 || index >= int(instruments.size())) return;
    const BrassInstrumentInfo& inst = instruments[std::size_t(index)];
    // The family shown is the one chosen from, also while the exercise named none of the table's.
    changeExercise([&](DroneSequencePreset& d) {
        d.autoScale.brass_family = families[std::size_t(family)].familyId;
        d.autoScale.brass_inst = inst.instId;
    });
    config().last_autoscale_brassindex.set(family);
    config().last_autoscale_brassinstindex.set(index);
    // Written even when the same instrument is chosen again. Neither brass choice commits, so a
    // running exercise plays on as built until the next commit.
    config().transposenote.set(inst.transpose);
    emit changed();
}

void ExerciseAssistant::changeExercise(const std::function<void(DroneSequencePreset&)>& edit) {
    // Hands the edit only the drone part of the preset; start() makes this call itself because
    // usedrone lies outside that part. Rebuilding and emitting changed() are left to the callers.
    m_app.groups().keepPlayedAutomation([&edit](MetroPreset& a) { edit(a.drone); });
}

}  // namespace ov
