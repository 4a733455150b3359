#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

#include "app/DocumentField.h"
#include "app/UndoHistory.h"
#include "model/DroneSequencePreset.h"

namespace ov {

class DroneController;
class MetronomeGroupDocument;
class OVConfig;
struct ExerciseCursor;
struct SessionState;
template <class T>
class Setting;

/// Which exercise the drone-sequence editor and its option screens work on: the stand-alone exercise, the main
/// drone exercise of one preset of a set list (opened from the preset editor's drone row), or the exercise
/// assistant's exercise (the automation preset's, which the assistant builds from its settings).
struct ExerciseTarget {
    int group = -1;  ///< the set list of the preset; −1 for the stand-alone exercise
    int preset = -1;
    bool assistant = false;  ///< the exercise assistant's exercise (group and preset unused)
    static ExerciseTarget assistantExercise() { return {-1, -1, true}; }
    bool standAlone() const { return !assistant && (group < 0 || preset < 0); }
    friend bool operator==(const ExerciseTarget&, const ExerciseTarget&) = default;
};

/// A key change's fields, as the key options set them one at a time.
enum class KeyField { Note, Sharp, Minor, Temperament };

/// The edits of the working exercise that the drone-sequence editor's screens make: each is one named step that
/// marks the exercise changed and has what plays follow it (the stand-alone exercise reloads the sequencer; a
/// preset's exercise is edited through the set lists' document, which rebuilds its items, saves and records the
/// step in its own history). The host that opens the editor sets the target. An exercise played through play()
/// follows every later change of it while it plays, from the next note on. The assistant's exercise records no
/// step: the assistant rebuilds it from its settings after each edit (see `edited`). Main thread.
class ExerciseEditing : public QObject {
    Q_OBJECT
public:
    /// `markForSaving` is called after an edit of the stand-alone exercise (a preset's is saved with its set list).
    ExerciseEditing(OVConfig& config, SessionState& session, MetronomeGroupDocument& groups, DroneController& drones,
                    std::function<void()> markForSaving, QObject* parent = nullptr);

    /// Where the editor's insertion point and selection are, in beats from the start (−1 for no selection): what
    /// the key options, transposition and the tuner's key act on. Written to the session's cursor.
    void setPositions(double insertion, double selectionStart, double selectionEnd);
    /// The session's exercise cursor, for the screens that show what it acts on.
    const Setting<ExerciseCursor>& cursor() const;

    /// A new target starts a new undo history.
    void setTarget(ExerciseTarget target);
    ExerciseTarget target() const { return m_target; }
    /// The working exercise (the stand-alone one when the target's preset no longer exists).
    const DroneSequencePreset& exercise() const;
    /// The beats per bar its bar positions count in: the preset's meter, or the working meter.
    double beatsPerBar() const;

    /// One edit of the working exercise, a step of the undo history named `name` ("Change Key"); `edit` answers
    /// whether it changed anything. True when it did. Undoing it puts the whole exercise back as it was. Edits with
    /// one non-empty `mergeKey` that follow each other are one step (the notes of one chord).
    bool edit(const std::string& name, const std::function<bool(DroneSequencePreset&)>& edit,
              std::string mergeKey = {});
    /// A value of the working exercise as an option row binds to it (`bindField`): set() writes it as one edit
    /// named `step`, and only when it changes it; onChange() hears every change of the exercise (an undo, another
    /// target).
    template <class T>
    DocumentField<T> exerciseField(const QString& step, std::function<T(const DroneSequencePreset&)> read,
                                   std::function<void(DroneSequencePreset&, const T&)> write) {
        return DocumentField<T>(
            [this, read] { return read(exercise()); },
            [this, name = step.toStdString(), read, write](const T& v, const QString&) {
                edit(name, [&](DroneSequencePreset& e) {
                    if (read(e) == v) return false;
                    write(e, v);
                    return true;
                });
            },
            [this](std::function<void()> listener) { return listenToExercise(std::move(listener)); });
    }
    /// The drones' level (dB) as a row binds to it, written through setDroneLevel.
    DocumentField<float> droneLevelField();
    /// One field of the key change in force at `position()` as a row binds to it, in setKeyField's values
    /// (a flag 0 or 1, a temperament choice 0..2), written through setKeyField.
    DocumentField<int> keyField(std::function<QuilAudio::DroneNotePos()> position, KeyField field);
    /// Whether the exercise repeats a number of times (not forever), and how many, as rows bind to them, written
    /// through setRepeats.
    DocumentField<bool> repeatsCountedField();
    DocumentField<int> repeatCountField();

    /// The undo history of the exercise being edited: the stand-alone exercise's own, or for a preset's exercise
    /// the set lists' history, so that one edit is one step wherever it is undone.
    UndoHistory& history();

    /// Puts `loaded`, an exercise of a group, in place of the working exercise as one named step ("Load
    /// Exercise"): afterwards the working exercise reads as unchanged, since it is what the group holds.
    void load(const std::string& name, DroneSequencePreset loaded);
    /// The working exercise was saved into a group as `name`: it takes that name and reads as unchanged. No step
    /// of its own: what it plays stays as it is.
    void saved(const std::string& name);

    /// Sets one field of the key change in force at `position` (a beat from the start, or a bar and a beat),
    /// written at that position in the sequence's own way of counting. `value` is the written key note (0..11,
    /// shown for `transposenote`), a flag (0 or 1) or a temperament choice (0, 1, 2). False when nothing changed.
    bool setKeyField(const QuilAudio::DroneNotePos& position, KeyField field, int value);
    /// The key change in force at `position`, all fields 0 where there is none.
    QuilAudio::DroneKey keyAt(const QuilAudio::DroneNotePos& position) const;
    /// Plays the working exercise with the metronome, counted in its own bars, as the exercise groups and the
    /// editor of a preset's exercise play it (stopping first what runs). Until something else is played, every
    /// change of this target's exercise is heard from the next note on.
    void play();

    /// Repeats without end, or `count` times (held within 0..1000; 0 plays once, as 1 does).
    bool setRepeats(bool endless, int count);
    /// Repeats without end or not, heard at once. The stand-alone exercise records no step for it (it is how the
    /// exercise is practised); a preset's exercise changes with its set list, as every edit of it does.
    bool setRepeatForever(bool endless);
    /// Transposes the selection (the configuration's, or the whole sequence) by semitones, or to the key of the
    /// written note `note`.
    bool transposeBy(int semitones);
    bool transposeToKey(int note);
    /// The drones' level in dB (−12..0, whole numbers), given to the drones of the sequence: it reaches what plays
    /// as every other change does; the assistant's exercise takes it as it plays, without a step or a rebuild.
    bool setDroneLevel(float dB);

signals:
    /// A named step was made (the undo history records it; the screens show it).
    void edited(const QString& name);
    /// The working exercise changed in any way: an edit, its undo or redo, another target.
    void exerciseChanged();

private:
    QMetaObject::Connection listenToExercise(std::function<void()> listener);
    DroneSequencePreset* presetExercise() const;
    /// Puts an exercise in place of the stand-alone one and has what plays follow; `changed` is false for an
    /// exercise loaded as a group holds it.
    void store(DroneSequencePreset exercise, bool changed = true);
    QuilAudio::DroneNotePos positionIn(const QuilAudio::DroneSequence& s, QuilAudio::DroneNotePos p) const;
    /// What plays takes the exercise again when it is the one play() started and it still plays.
    void followPlayed();

    OVConfig& m_config;
    SessionState& m_session;
    MetronomeGroupDocument& m_groups;
    DroneController& m_drones;
    std::function<void()> m_markForSaving;
    ExerciseTarget m_target;
    UndoHistory m_history;
    /// The target play() played, and the drone controller's count of exercises played when it did.
    ExerciseTarget m_playedTarget;
    std::uint64_t m_played = 0;
};

}  // namespace ov
