/*
 * Reads and changes one working exercise, which lives in one of three places: the configuration's
 * stand-alone exercise, a preset of a set list, or the automation preset. The target picks the
 * place, and exercise() looks it up on every call, so no second copy can go stale. Changes are
 * made on a copy and written back by the target's own route: store() and the local history for the
 * stand-alone exercise, the set lists' document for the other two. That document's change signal
 * then comes back here and becomes exerciseChanged. play() notes what it started, so that later
 * changes can reach it.
 */
#include "app/ExerciseEditing.h"

#include <algorithm>
#include <cmath>

#include "app/DroneController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "model/ExerciseBuilder.h"
#include "model/ExerciseEdits.h"
#include "model/OVConfig.h"

namespace ov {
namespace {

constexpr int kMaxRepeats = 1000;
constexpr float kLowestDroneLevel = -12.0f;

}  // namespace

ExerciseEditing::ExerciseEditing(OVConfig& config, SessionState& session, MetronomeGroupDocument& groups,
                                 DroneController& drones, std::function<void()> markForSaving, QObject* parent)
    : QObject(parent),
      m_config(config),
      m_session(session),
      m_groups(groups),
      m_drones(drones),
      m_markForSaving(std::move(markForSaving)) {
    // A preset's exercise changes through the set lists' document: by these edits, their undo and redo, and any
    // other edit of the set list.
    connect(&m_groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& change) {
        // A Restored change passes whatever group it names, for a preset and for the assistant
        // alike; any other change must name the target's group or, for the assistant, be of one of
        // these two kinds. A stand-alone target passes neither branch, since store() emits for it.
        const bool automation = change.kind == GroupEditKind::Automation || change.kind == GroupEditKind::Played;
        if (presetExercise() && (change.group == m_target.group || change.kind == GroupEditKind::Restored)) {
            // What plays keeping itself changes nothing of the exercise.
            if (!automation) followPlayed();
            emit exerciseChanged();
        } else if (m_target.assistant && (automation || change.kind == GroupEditKind::Restored)) {
            emit exerciseChanged();
        }
    });
}

// Null for the stand-alone and the assistant's exercise, and when either index has run past its
// list: group 2 of two groups gives null, and exercise() then falls back to the stand-alone one.
// The pointer leads into the configuration's own lists, so look it up again after an edit of them
// rather than keeping it.
DroneSequencePreset* ExerciseEditing::presetExercise() const {
    if (m_target.standAlone() || m_target.assistant || m_target.group >= m_config.metroGroupCount()) return nullptr;
    MetronomePresetGroup& g = m_config.metroGroups[std::size_t(m_target.group)];
    if (m_target.preset >= g.count()) return nullptr;
    return &g.getPreset(m_target.preset).drone;
}

// The reference is to the stored exercise itself, so a caller that needs the state before a change
// must copy it first, as edit() does.
const DroneSequencePreset& ExerciseEditing::exercise() const {
    if (const DroneSequencePreset* p = presetExercise()) return *p;
    if (m_target.assistant) return m_groups.automation().drone;
    return m_config.droneSequencePreset;
}

// Only a preset of a set list is passed as the owner; the assistant's exercise goes with a null
// owner, just as the stand-alone one does.
double ExerciseEditing::beatsPerBar() const {
    const MetroPreset* owner =
        presetExercise() ? &m_config.metroGroups[std::size_t(m_target.group)].getPreset(m_target.preset) : nullptr;
    return exerciseBeatsPerBar(owner, m_config.metro_meter_code->code());
}

// Each position is bar 0 with a beat counted from the start, the form that positionIn() can split
// into a bar and a beat.
void ExerciseEditing::setPositions(double insertion, double selectionStart, double selectionEnd) {
    m_session.exerciseCursor.set({{0, insertion}, {0, selectionStart}, {0, selectionEnd}});
}

const Setting<ExerciseCursor>& ExerciseEditing::cursor() const { return m_session.exerciseCursor; }

// The local history has to go because its steps write the stand-alone exercise whatever the target
// is; the set lists' history is left alone. What play() noted is kept too, so coming back to a
// target that was played lets its next changes be followed again.
void ExerciseEditing::setTarget(ExerciseTarget target) {
    if (target == m_target) return;
    m_target = target;
    m_history.clear();
    emit exerciseChanged();
}

// The assignment comes first because followPlayed() reads the exercise back through exercise().
// Undo and redo of stand-alone steps also arrive here, with `changed` true.
void ExerciseEditing::store(DroneSequencePreset exercise, bool changed) {
    m_config.droneSequencePreset = std::move(exercise);
    m_drones.setDroneSequencerFromCurrent(changed);
    followPlayed();
    if (m_markForSaving) m_markForSaving();
    emit exerciseChanged();
}

// The count is taken after the start, so that it includes this one; taken before, it would look as
// if something else had been played since.
void ExerciseEditing::play() {
    m_drones.playExercise(exercise(), beatsPerBar());
    m_playedTarget = m_target;
    m_played = m_drones.exercisesPlayed();
}

// Three things rule following out: play() was never called (0), another target is being edited, or
// another exercise was started since. If play() noted 3 and the controller now counts 4, the edit
// no longer concerns what plays.
void ExerciseEditing::followPlayed() {
    if (m_played == 0 || m_playedTarget != m_target || m_drones.exercisesPlayed() != m_played) return;
    m_drones.followPlayedExercise(exercise(), beatsPerBar());
}

// An assistant target gets the local history, which edit() and load() leave empty for it.
UndoHistory& ExerciseEditing::history() { return presetExercise() ? m_groups.history() : m_history; }

// `change` works on a copy, so when it answers false whatever it did is dropped and nothing is
// stored or announced. For a preset the merge key gets a prefix, "chord" becoming
// "exercise:chord", to keep it apart from other keys in the shared history; an empty key stays
// empty, since the bare prefix would join unrelated edits into one step. A target whose preset is
// gone takes the stand-alone route.
bool ExerciseEditing::edit(const std::string& name, const std::function<bool(DroneSequencePreset&)>& change,
                           std::string mergeKey) {
    DroneSequencePreset before = exercise();
    DroneSequencePreset after = before;
    if (!change(after)) return false;
    // Only the new state is marked: `before` keeps its own flag, so undoing the first edit of a
    // saved exercise also makes it read as unchanged again.
    after.modified = true;
    const QString title = QString::fromStdString(name);
    if (m_target.assistant) {
        // The assistant rebuilds what plays from the exercise once it hears of the edit.
        m_groups.keepPlayedAutomation([&after](MetroPreset& a) { a.drone = after; });
    } else if (presetExercise()) {
        // One step of the set lists' history, which the preset's editors name too; undoing it rebuilds what plays
        // and saves as every other edit of the set list does.
        m_groups.editPreset(m_target.group, m_target.preset, [&after](MetroPreset& p) { p.drone = after; },
                            {title, mergeKey.empty() ? std::string{} : "exercise:" + mergeKey});
    } else {
        store(after);
        m_history.pushState<DroneSequencePreset>(title, std::move(mergeKey), std::move(before), std::move(after),
                                                 [this](const DroneSequencePreset& e) { store(e); });
    }
    // Sent after the change is in place on all three routes; an undo or redo sends exerciseChanged
    // but not this.
    emit edited(title);
    return true;
}

// Unlike edit(), this doesn't compare: loading the exercise that is already there still makes a
// step, except for the assistant.
void ExerciseEditing::load(const std::string& name, DroneSequencePreset loaded) {
    loaded.modified = false;
    const QString title = QString::fromStdString(name);
    if (m_target.assistant) {
        m_groups.keepPlayedAutomation([&loaded](MetroPreset& a) { a.drone = loaded; });
    } else if (presetExercise()) {
        m_groups.editPreset(m_target.group, m_target.preset, [&loaded](MetroPreset& p) { p.drone = loaded; },
                            {title, {}});
    } else {
        // exercise() refers to the very object that store() overwrites, so the old state is copied
        // before that.
        DroneSequencePreset before = exercise();
        store(loaded, false);
        m_history.pushState<DroneSequencePreset>(title, {}, std::move(before), std::move(loaded),
                                                 [this](const DroneSequencePreset& e) { store(e); });
    }
    emit edited(title);
}

void ExerciseEditing::saved(const std::string& name) {
    if (m_target.assistant) {
        m_groups.keepPlayedAutomation([&name](MetroPreset& a) {
            a.drone.name = name;
            a.drone.modified = false;
        });
        return;
    }
    if (DroneSequencePreset* p = presetExercise()) {
        // Without this test, saving twice under one name would add a step to the set lists'
        // history that changes nothing.
        if (p->name == name && !p->modified) return;
        // The preset's exercise is saved with its set list, as a step of it.
        m_groups.editPreset(
            m_target.group, m_target.preset,
            [&name](MetroPreset& preset) {
                preset.drone.name = name;
                preset.drone.modified = false;
            },
            StepName{QStringLiteral("Save Exercise"), {}});
        return;
    }
    // Written in place rather than through store(), which would hand the exercise to the sequencer
    // again.
    m_config.droneSequencePreset.name = name;
    m_config.droneSequencePreset.modified = false;
    if (m_markForSaving) m_markForSaving();
}

QuilAudio::DroneNotePos ExerciseEditing::positionIn(const QuilAudio::DroneSequence& s,
                                                    QuilAudio::DroneNotePos p) const {
    if (s.isAbsolute()) return p;
    // A beat counted from the start becomes a bar and a beat within it.
    const double b = beatsPerBar();
    // With 4 beats to the bar, beat 9 gives floor(2.25) = 2 bars and beat 1. A bar already given
    // is added to: bar 1, beat 5 becomes bar 2, beat 1. Rounding down, not towards zero, keeps the
    // beat from turning negative: beat −1 becomes bar −1, beat 3.
    const double bars = std::floor(p.beat / b);
    p.bar += static_cast<std::int32_t>(bars);
    p.beat -= bars * b;
    return p;
}

QuilAudio::DroneKey ExerciseEditing::keyAt(const QuilAudio::DroneNotePos& position) const {
    QuilAudio::DroneKey key;
    exercise().sequence.getKeyAt(positionIn(exercise().sequence, position), beatsPerBar(), key);
    return key;
}

bool ExerciseEditing::setKeyField(const QuilAudio::DroneNotePos& position, KeyField field, int value) {
    // Indexed by the field's value, so the order must match KeyField.
    static constexpr const char* kNames[] = {"Change Key", "Change Accidental", "Change Scale", "Change Temperament"};
    const double b = beatsPerBar();
    return edit(kNames[int(field)], [&](DroneSequencePreset& e) {
        const QuilAudio::DroneNotePos at = positionIn(e.sequence, position);
        QuilAudio::DroneKey key;
        // The other fields come from the key in force here, so a change of note written in a minor
        // passage stays minor.
        e.sequence.getKeyAt(at, b, key);
        QuilAudio::DroneKey changed = key;
        switch (field) {
            case KeyField::Note:
                // With a `transposenote` of 2, the written note 5 is stored as 7, and keyField()
                // takes the 2 off again.
                changed.key = m_config.transposenote + value;  // as written: 12 is not 0
                break;
            case KeyField::Sharp:
                changed.sharp = value != 0;
                break;
            case KeyField::Minor:
                changed.minor = value != 0;
                break;
            case KeyField::Temperament:
                changed.temp_over = value == 0 ? 0 : value == 1 ? 1 : 2;
                break;
        }
        // The comparison is with the key in force, not with an entry at this exact position, so
        // choosing the value that already holds adds no key change.
        if (changed == key) return false;
        // A key change written where one is in force replaces it there; elsewhere it is added.
        e.sequence.keys[at] = changed;
        return true;
    });
}

// The count is clamped before it is compared: asking for 5000 stores 1000, and asking again
// changes nothing.
bool ExerciseEditing::setRepeats(bool endless, int count) {
    count = std::clamp(count, 0, kMaxRepeats);
    return edit("Repetitions", [&](DroneSequencePreset& e) {
        if (e.sequence.repeat_forever == endless && e.sequence.repeat_count == count) return false;
        e.sequence.repeat_forever = endless;
        e.sequence.repeat_count = count;
        return true;
    });
}

bool ExerciseEditing::setRepeatForever(bool endless) {
    if (exercise().sequence.repeat_forever == endless) return false;
    if (presetExercise() || m_target.assistant) return setRepeats(endless, exercise().sequence.repeat_count);
    // The stand-alone exercise goes round edit() straight to store(), so neither a step nor
    // `edited` results, while what plays still follows.
    DroneSequencePreset e = exercise();
    e.sequence.repeat_forever = endless;
    e.modified = true;
    store(std::move(e));
    return true;
}

// Any shift other than 0 counts as a change, without a look at whether the span holds notes.
bool ExerciseEditing::transposeBy(int semitones) {
    if (semitones == 0) return false;
    const double b = beatsPerBar();
    return edit("Transpose Notes", [&](DroneSequencePreset& e) {
        transposeNotes(
            e.sequence,
            editSpan(e.sequence, m_session.exerciseCursor->selectionStart, m_session.exerciseCursor->selectionEnd, b),
            semitones, b);
        return true;
    });
}

// The distance is measured over the same span that transposeBy() then moves, since both read it
// from the cursor. A distance of 0 makes no step and answers false.
bool ExerciseEditing::transposeToKey(int note) {
    const double b = beatsPerBar();
    const BeatSpan span = editSpan(exercise().sequence, m_session.exerciseCursor->selectionStart,
                                   m_session.exerciseCursor->selectionEnd, b);
    return transposeBy(semitonesToKey(exercise().sequence, span, note, float(m_config.transposenote), b));
}

// No receiver is tied to the connection: a listener that captures an object must be disconnected
// through the returned handle before that object goes.
QMetaObject::Connection ExerciseEditing::listenToExercise(std::function<void()> listener) {
    return connect(this, &ExerciseEditing::exerciseChanged, std::move(listener));
}

DocumentField<float> ExerciseEditing::droneLevelField() {
    return DocumentField<float>(
        [this] { return std::round(exercise().drone_main_level); },
        [this](const float& dB, const QString&) { setDroneLevel(dB); },
        [this](std::function<void()> listener) { return listenToExercise(std::move(listener)); });
}

// `position` is called on every read and write, so the row acts where the cursor is at that
// moment. Moving the cursor doesn't emit exerciseChanged, so this field's listeners don't hear of
// it.
DocumentField<int> ExerciseEditing::keyField(std::function<QuilAudio::DroneNotePos()> position, KeyField field) {
    return DocumentField<int>(
        [this, position, field] {
            const QuilAudio::DroneKey key = keyAt(position());
            switch (field) {
                case KeyField::Note:
                    // The remainder of a negative number is negative in C++, hence the second
                    // step: key 1 with a `transposenote` of 3 gives −2, then 10.
                    return ((key.key - m_config.transposenote) % 12 + 12) % 12;  // as written
                case KeyField::Sharp:
                    return key.sharp ? 1 : 0;
                case KeyField::Minor:
                    return key.minor ? 1 : 0;
                case KeyField::Temperament:
                    return key.temp_over == 0 ? 0 : key.temp_over == 1 ? 1 : 2;
            }
            return 0;
        },
        [this, position, field](const int& value, const QString&) { setKeyField(position(), field, value); },
        [this](std::function<void()> listener) { return listenToExercise(std::move(listener)); });
}

DocumentField<bool> ExerciseEditing::repeatsCountedField() {
    return DocumentField<bool>(
        [this] { return !exercise().sequence.repeat_forever; },
        [this](const bool& counted, const QString&) { setRepeats(!counted, exercise().sequence.repeat_count); },
        [this](std::function<void()> listener) { return listenToExercise(std::move(listener)); });
}

DocumentField<int> ExerciseEditing::repeatCountField() {
    return DocumentField<int>(
        [this] { return exercise().sequence.repeat_count; },
        [this](const int& count, const QString&) { setRepeats(exercise().sequence.repeat_forever, count); },
        [this](std::function<void()> listener) { return listenToExercise(std::move(listener)); });
}

bool ExerciseEditing::setDroneLevel(float dB) {
    // Rounded, then clamped: −5.6 becomes −6, −14.2 becomes −12, and 3 becomes 0.
    const float level = std::clamp(std::round(dB), kLowestDroneLevel, 0.0f);
    if (exercise().drone_main_level == level) return false;
    const auto change = [level](DroneSequencePreset& e) {
        e.drone_main_level = level;
        applyDroneLevel(e);
    };
    // edit() would emit `edited`, which the assistant answers with a rebuild, so this route stays
    // clear of it. The level is written before the refresh, which is to pick it up.
    if (m_target.assistant) {
        // Not an edit that rebuilds and restarts the exercise: the drones take the level as it plays.
        m_groups.keepPlayedAutomation([&change](MetroPreset& a) { change(a.drone); });
        m_drones.refreshPlayedExercise();
        return true;
    }
    return edit("Drones Level", [&change](DroneSequencePreset& e) {
        change(e);
        return true;
    });
}

}  // namespace ov
