/*
 * Builds the drone part of a preset's form: the drone's notes, length, volume, key and
 * transposition, and the separate count-in drone. Rows read the preset through the editor and
 * write through named edits, while the keyboards work on a draft copy of the preset. A first key
 * press makes the draft, further presses and slides change it, and the release of the last key
 * hands it to the editor as one edit. Keyboard visibility, add mode and scroll position are kept
 * here per drone, indexed by PresetDrone, so they outlive the rows, which are made anew on each
 * build.
 */
#include "ui/metronome/setlists/PresetDroneRows.h"

#include <QHBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/common/ScaleChooser.h"
#include "ui/common/Screens.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/setlists/PresetRows.h"

namespace ov::ui {

using namespace presetlevels;

namespace {

/// A transposition interval with its direction: "+Perfect Fifth", "-Perfect Fourth", and the unison unsigned.
QString droneIntervalText(int semitones) {
    const QString name =
        QString::fromStdString(QuilAudio::QuilUtility::getLongAbsoluteIntervalNameForInterval(semitones));
    return semitones > 0 ? QStringLiteral("+") + name : semitones < 0 ? QStringLiteral("-") + name : name;
}

}  // namespace

PresetDroneRows::PresetDroneRows(const MetronomeContext& context, Screens* screens, PresetEditing& editor)
    : m_context(context), m_screens(screens), m_editor(editor) {}

void PresetDroneRows::build(Form& form, const PresetRows& rows) {
    // The plain if branches below look at the preset once, while building, so a changed switch
    // shows or drops its rows only at the next build. The enabledWhen conditions read the preset
    // afresh.
    const MetroPreset& p = m_editor.preset();
    auto& drone = form.section(tr("Drone"));
    drone.toggle(tr("Use Drone"), rows.flag(&MetroPreset::usedrone));
    // A keyboard shown again opens where it was.
    for (int d = 0; d < 2; ++d)
        if (m_keyboards[d]) {
            // The position is taken from the old keyboard before buildKeyboard() makes a new one.
            // Clearing the pointer matters when no keyboard follows: the key handlers then find
            // null and do not use a widget that has left the form.
            m_keyboardStart[d] = m_keyboards[d]->noteStart();
            m_keyboardMoved[d] = true;
            m_keyboards[d] = nullptr;
        }
    // How the drone's notes last: held, or a length in beats (each bar again, with "Each Bar").
    auto lengthRows = [&](FormSection& s, bool MetroPreset::*sustain, double MetroPreset::*length, bool main) {
        // Row 0 is Hold and stands for a true sustain flag, so the row number is the inverse of
        // the flag.
        s.segments(tr("Notes"), {tr("Hold"), tr("Length")},
                   rows.field<int>([sustain](const MetroPreset& q) { return q.*sustain ? 0 : 1; },
                                   [sustain](MetroPreset& q, const int& row) { q.*sustain = row == 0; }));
        // The length is kept to whole beats from 1 to 1000: 2.6 becomes 3, and 0.3 rounds to 0 and
        // is raised to 1. While Hold is chosen the row is disabled but the length is kept.
        s.number(tr("Note Length"),
                 rows.field<double>(
                     [length](const MetroPreset& q) { return q.*length; },
                     [length](MetroPreset& q, const double& v) { q.*length = std::clamp(std::round(v), 1.0, 1000.0); }),
                 {1, 1000, 0, tr("beats"), 1})
            .enabledWhen([this, sustain] { return !(m_editor.preset().*sustain); });
        if (main) s.toggle(tr("Each Bar"), rows.flag(&MetroPreset::dronerepeatbar));
    };
    if (p.usedrone) {
        buildNotes(drone, PresetDrone::Main);
        lengthRows(drone, &MetroPreset::sustaindrone, &MetroPreset::dronebeatlen, true);
        drone.slider(tr("Drone Volume"),
                     rows.field<double>([](const MetroPreset& q) { return toDb(q.drone_volume); },
                                        [](MetroPreset& q, const double& v) { q.drone_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});
        if (m_screens && m_editor.groupIndex() >= 0)  // the basic page's preset has no set list to edit it through
            drone.push(tr("Drone Sequence"), [this]() -> ViewController* {
                // The target is put together when the row is used, so it follows the editor's
                // current indexes.
                return m_screens->makeDroneSequenceEditor(
                    ExerciseTarget{m_editor.groupIndex(), m_editor.presetIndex()});
            });
        // The key at the drone's start, with its own temperament; the notes set it too, as they are entered.
        drone.push(
            tr("Key / Temperament"),
            [this]() -> ViewController* {
                return m_screens && m_editor.groupIndex() >= 0 ? m_screens->makeExerciseStartKeyOptions(ExerciseTarget{
                                                                     m_editor.groupIndex(), m_editor.presetIndex()})
                                                               : nullptr;
            },
            [this] { return keyText(); });
        // Must directly follow the push, as it applies to the row added last. It disables the row
        // in the same cases in which the function above would return null.
        if (!m_screens || m_editor.groupIndex() < 0) drone.enabledWhen([] { return false; });
        buildTransposition(drone);
        if (m_screens)
            drone.push(tr("Score"), [this]() -> ViewController* {
                ExerciseScoreRequest request;
                request.title = QString::fromStdString(m_editor.preset().name);
                return m_screens->makeExerciseScore(m_editor.preset().drone, request);
            });
    }
    auto& countIn = form.section(tr("Count-In Drone"));
    countIn.toggle(tr("Use Count-In Drone"), rows.flag(&MetroPreset::usecountindrone));
    if (p.usecountindrone) {
        countIn.segments(tr("Sounds"), {tr("Same as Drone"), tr("Own Notes")},
                         rows.field<int>([](const MetroPreset& q) { return q.usemaindroneforcountin ? 0 : 1; },
                                         [](MetroPreset& q, const int& row) { q.usemaindroneforcountin = row == 0; }));
        if (!p.usemaindroneforcountin) {
            buildNotes(countIn, PresetDrone::CountIn);
            lengthRows(countIn, &MetroPreset::sustaincountindrone, &MetroPreset::dronecountinbeatlen, false);
        }
    }
}

QString PresetDroneRows::notesTitle(PresetDrone which) const {
    const MetroPreset& p = m_editor.preset();
    const auto& seq = droneOf(p, which).sequence;
    // A preset without a meter map counts as having bars of 4 beats; otherwise the first meter
    // sets the length by which the key at a position is looked up.
    const double bar = p.meterMap.empty() ? 4.0 : p.meterMap.front().beatsPerBar();
    QStringList names;
    for (const auto& [pos, n] : seq.events) {
        if (n.isRest()) {
            names << QStringLiteral("-");
            continue;
        }
        QuilAudio::DroneKey key;
        seq.getKeyAt(pos, bar, key);
        // A stored note may carry a fraction, so it goes to the nearest semitone, and the
        // configured transposition is taken off for display: 60 with a transposition of 2 is named
        // as 58.
        const int note = int(std::lround(n.note)) - int(m_context.config.transposenote);
        // The % of a negative number is negative in C++, so 12 is added before the second one: -1
        // gives 11.
        const int pc = ((note % 12) + 12) % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        // Only black keys have two spellings, and the key in force at this note's position picks
        // between them. White keys get no override.
        const int accidental =
            black ? (key.sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat) : QuilAudio::kOverrideNone;
        names << QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note, accidental));
    }
    return names.join(QLatin1Char(' '));
}

void PresetDroneRows::buildNotes(FormSection& section, PresetDrone which) {
    const int d = int(which);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString title = notesTitle(which);
    auto* notes = new Button(title.isEmpty() ? tr("Choose Notes") : title, row);
    if (title.isEmpty()) notes->setIcon(Icon::Keyboard);
    notes->setCheckable(true);
    notes->setChecked(m_keyboardShown[d]);
    notes->setToolTip(m_keyboardShown[d] ? tr("Hide the keyboard") : tr("Choose the notes on a keyboard"));
    notes->setAccessibleName(which == PresetDrone::Main ? tr("Drone Notes") : tr("Count-In Drone Notes"));
    // Hiding the keyboard also ends add mode, and turning add mode on in the next handler opens
    // the keyboard, so add mode is not left on without keys to use it with.
    notes->onClick([this, d] {
        m_keyboardShown[d] = !m_keyboardShown[d];
        if (!m_keyboardShown[d]) m_addMode[d] = false;
        m_editor.rebuildForm();
    });
    auto* add = new Button(Icon::Add, tr("Add or remove single notes"), row);
    add->setCheckable(true);
    add->setChecked(m_addMode[d]);
    add->onClick([this, d] {
        m_addMode[d] = !m_addMode[d];
        if (m_addMode[d]) m_keyboardShown[d] = true;
        m_editor.rebuildForm();
    });
    auto* clear = new Button(Icon::Close, tr("Remove the drone's notes"), row);
    clear->setEnabled(!title.isEmpty());
    clear->onClick(
        [this, which] { m_editor.edit(tr("Drone Notes"), [which](MetroPreset& p) { clearDroneNotes(p, which); }); });
    line->addWidget(notes, 1);
    line->addWidget(add);
    line->addWidget(clear);
    section.widget(row);
    if (m_keyboardShown[d]) buildKeyboard(section, which);
}

void PresetDroneRows::buildKeyboard(FormSection& section, PresetDrone which) {
    const int d = int(which);
    auto* keys = new PianoKeyboard;
    keys->setMinimumHeight(160);
    keys->setKeyWidthMode(int(m_context.config.piano_key_width_mode.get()));
    // A keyboard opened for the first time shows the drone's lowest note.
    if (!m_keyboardMoved[d]) {
        // Negative entries count as INT_MAX in the comparison, so they lose to real notes. With
        // -1, 67 and 64 the lowest is 64, and the keyboard starts at 64 - 4 = 60, the C below. If
        // there is no real note the start stays as it was.
        const std::vector<int> notes = droneNotes(m_editor.preset(), which);
        const auto lowest = std::min_element(
            notes.begin(), notes.end(), [](int a, int b) { return (a < 0 ? INT_MAX : a) < (b < 0 ? INT_MAX : b); });
        if (lowest != notes.end() && *lowest >= 0) m_keyboardStart[d] = *lowest - *lowest % 12;
    }
    keys->setNoteStart(m_keyboardStart[d]);
    keys->setAccessibleName(which == PresetDrone::Main ? tr("Drone Keyboard") : tr("Count-In Drone Keyboard"));
    // Keys are numbered from minNote(). Notes outside the keyboard's range are not marked but
    // remain in the preset.
    for (int note : droneNotes(m_editor.preset(), which))
        if (note >= keys->minNote() && note <= keys->maxNote()) keys->setSelected(true, note - keys->minNote());
    connect(keys, &PianoKeyboard::notePressed, this, [this, which](int k, int) { keyPressed(which, k); });
    connect(keys, &PianoKeyboard::noteMoved, this, [this, which](int from, int to, int) { keyMoved(which, from, to); });
    connect(keys, &PianoKeyboard::noteReleased, this, [this, which](int k, int) { keyReleased(which, k); });
    // Connected after the width mode was set above, so opening a keyboard does not write the
    // configuration; only a later change does.
    connect(keys, &PianoKeyboard::keyWidthModeChanged, this,
            [this](int mode) { m_context.config.piano_key_width_mode.set(KeyWidthMode(mode)); });
    m_keyboards[d] = keys;
    section.widget(keys);
}

void PresetDroneRows::sound(int note, bool on) {
    const auto at = std::find(m_sounding.begin(), m_sounding.end(), note);
    // m_sounding holds a note at most once. A repeated on or off ends here, so previewNote gets
    // exactly one off for each on.
    if (on == (at != m_sounding.end())) return;
    if (on)
        m_sounding.push_back(note);
    else
        m_sounding.erase(at);
    if (m_context.previewNote) m_context.previewNote(note, on);
}

void PresetDroneRows::silence() {
    // Each call removes the note it turns off, which is what ends the loop.
    while (!m_sounding.empty())
        sound(m_sounding.back(), false);
}

void PresetDroneRows::keyPressed(PresetDrone which, int key) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    if (!keys) return;
    // The first key copies the preset, and later keys of the same chord go on changing that copy.
    // The editor's preset stays untouched until the last release.
    if (!m_droneDraft) m_droneDraft = m_editor.preset();
    const int note = key + keys->minNote();
    // Runs before m_keysHeld is raised, since the last argument tells whether other keys were
    // already down.
    const bool added = pressDroneKey(*m_droneDraft, which, note, m_addMode[int(which)], m_keysHeld > 0);
    // Every key is heard as it is pressed, also one that took a note away.
    sound(note, true);
    ++m_keysHeld;
    // Outside add mode the first key of a new chord clears the old marks. A second key pressed
    // while the first is held finds a count of 2 and keeps them.
    if (!m_addMode[int(which)] && m_keysHeld == 1) keys->setAllSelected(false);
    keys->setSelected(added, key);
}

void PresetDroneRows::keyMoved(PresetDrone which, int from, int to) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    if (!keys || !m_droneDraft) return;
    slideDroneKey(*m_droneDraft, which, from + keys->minNote(), to + keys->minNote());
    // A slide moves the sound and the mark from one key to the other and leaves m_keysHeld alone,
    // because the same press goes on and will end in one release.
    sound(from + keys->minNote(), false);
    sound(to + keys->minNote(), true);
    keys->setSelected(false, from);
    keys->setSelected(true, to);
}

void PresetDroneRows::keyReleased(PresetDrone which, int key) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    // Without the keyboard the key number cannot be turned into a note, so everything that sounds
    // is stopped.
    if (keys)
        sound(key + keys->minNote(), false);
    else
        silence();
    // The count does not fall below 0, even if a release comes without a counted press. At 0
    // silence() also stops notes whose own release did not reach them.
    m_keysHeld = std::max(0, m_keysHeld - 1);
    if (m_keysHeld == 0) silence();
    if (m_keysHeld > 0 || !m_droneDraft) return;
    // The drone is heard, and saved, once the last key is up: a chord is one change.
    if (keys) {
        m_keyboardStart[int(which)] = keys->noteStart();
        m_keyboardMoved[int(which)] = true;
    }
    // The draft is emptied before the edit, so the next press starts from the preset as edited and
    // not from this copy.
    const MetroPreset drawn = std::exchange(m_droneDraft, std::nullopt).value();
    // Keys that leave the stored values as they were make no edit.
    if (drawn.sameStoredValues(m_editor.preset())) return;
    m_editor.edit(tr("Drone Notes"), [&](MetroPreset& p) { p = drawn; });
}

QString PresetDroneRows::keyText() const {
    const MetroPreset& p = m_editor.preset();
    const double bar = p.meterMap.empty() ? 4.0 : p.meterMap.front().beatsPerBar();
    QuilAudio::DroneKey key;
    // An empty position asks for the key at the very start of the sequence.
    p.drone.sequence.getKeyAt({}, bar, key);
    const int note = key.key - int(m_context.config.transposenote);
    const QString name = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(
        note, true, key.sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat));
    // The temperament is named only when the key overrides it with equal or custom; otherwise the
    // key's name stands alone.
    switch (key.temperamentOverride()) {
        case QuilAudio::TemperamentOverride::EqualTemperament:
            return tr("%1 / Equal").arg(name);
        case QuilAudio::TemperamentOverride::CustomTemperament:
            return tr("%1 / Alt").arg(name);
        default:
            return name;
    }
}

void PresetDroneRows::buildTransposition(FormSection& drone) {
    MetronomeGroupDocument& doc = m_context.groups;
    // Taken once for all rows below, which stay tied to this preset until the form is built again.
    const int g = m_editor.groupIndex(), i = m_editor.presetIndex();
    // A setting of the drone's automatic transposition: one named step, rebuilt into what plays.
    auto field = [&doc, g, i]<class T>(std::function<T(const DroneSequencePreset&)> read,
                                       std::function<void(DroneSequencePreset&, const T&)> write) {
        // T occurs only inside the std::function parameters, where it cannot be deduced from a
        // lambda, so the calls below name it with operator()<T>.
        return bindField(doc.presetField<T>(
            g, i, [read = std::move(read)](const MetroPreset& q) { return read(q.drone); },
            [write = std::move(write)](MetroPreset& q, const T& v) { write(q.drone, v); }));
    };
    const QuilAudio::DroneSequence& seq = m_editor.preset().drone.sequence;
    drone.segments(tr("Transpose"), {tr("Off"), tr("Each Pass"), tr("Each Bar")},
                   field.operator()<int>(
                       [](const DroneSequencePreset& d) {
                           return d.sequence.auto_trans_mode == 0 ? 0 : d.auto_trans_every_bar ? 2 : 1;
                       },
                       [](DroneSequencePreset& d, const int& row) {
                           // Off clears only the mode; interval, octave limit and scale are kept.
                           // The mode itself is forgotten: Fifths (3) turned off and on again
                           // comes back as Interval (1). Changing between Each Pass and Each Bar
                           // leaves a mode other than 0 as it is.
                           if (row == 0) {
                               d.sequence.auto_trans_mode = 0;
                               return;
                           }
                           d.auto_trans_every_bar = row == 2;
                           // Turning it on starts with a transposition by interval.
                           if (d.sequence.auto_trans_mode == 0) d.sequence.auto_trans_mode = 1;
                       }));
    if (seq.auto_trans_mode == 0) {
        drone
            .toggle(tr("Ignore Transposition"),
                    field.operator()<bool>(
                        [](const DroneSequencePreset& d) { return d.auto_trans_ignore_when_off; },
                        [](DroneSequencePreset& d, const bool& on) { d.auto_trans_ignore_when_off = on; }))
            .caption(tr("While this preset does not transpose, play it in its own key"));
        // The remaining rows shape a running transposition, so they are left out while it is off.
        return;
    }
    // Rows 0 to 2 stand for the modes 1 to 3. A stored mode above 3 is shown as Fifths.
    drone.segments(
        tr("Transposition"), {tr("Interval"), tr("Scale"), tr("Fifths")},
        field.operator()<int>(
            [](const DroneSequencePreset& d) { return std::clamp(d.sequence.auto_trans_mode, 1, 3) - 1; },
            [](DroneSequencePreset& d, const int& row) { d.sequence.auto_trans_mode = std::clamp(row, 0, 2) + 1; }));
    if (seq.auto_trans_mode == 1) {
        drone.stepper(tr("Interval"),
                      field.operator()<int>([](const DroneSequencePreset& d) { return d.sequence.auto_trans_value; },
                                            [](DroneSequencePreset& d, const int& n) {
                                                d.sequence.auto_trans_value = std::clamp(n, -12, 12);
                                            }),
                      StepperSpec{-12, 12, 1, [](int n) { return droneIntervalText(n); }});
    } else {
        // Interval mode uses auto_trans_value as semitones, while here only its sign is shown. An
        // interval of 7 therefore reads as Up; choosing Down stores -1, and that is what the
        // Interval stepper shows on return. 0 also reads as Up.
        drone.segments(
            tr("Direction"), {tr("Down"), tr("Up")},
            field.operator()<int>(
                [](const DroneSequencePreset& d) { return d.sequence.auto_trans_value < 0 ? 0 : 1; },
                [](DroneSequencePreset& d, const int& row) { d.sequence.auto_trans_value = row == 0 ? -1 : 1; }));
    }
    drone.stepper(tr("Octave Limit"),
                  field.operator()<int>([](const DroneSequencePreset& d) { return d.sequence.auto_trans_octlimit; },
                                        [](DroneSequencePreset& d, const int& n) {
                                            d.sequence.auto_trans_octlimit = std::clamp(n, 1, 4);
                                        }),
                  StepperSpec{1, 4, 1, {}});
    // The stored flag has the opposite sense: the switch is on when the key is not locked.
    drone.toggle(
        tr("Transpose Root Key"),
        field.operator()<bool>([](const DroneSequencePreset& d) { return !d.sequence.auto_trans_lock_key; },
                               [](DroneSequencePreset& d, const bool& on) { d.sequence.auto_trans_lock_key = !on; }));
    if (seq.auto_trans_mode == 2) {
        const QuilAudio::ScaleManager* library = m_context.scales;
        drone.push(
            tr("Scale"),
            [this, library]() -> ViewController* {
                if (!library) return nullptr;
                // The drone's own scale: the configuration's scale stays as it is.
                return scales::makeChooser(*library, m_editor.preset().drone.sequence.scale.name,
                                           [this, library](const std::string& name) {
                                               const QuilAudio::ScaleInfo scale = library->scaleForName(name);
                                               // The drone keeps its own copy of the ascending
                                               // steps beside the name. The function refers to
                                               // locals of this callback, so edit() has to run it
                                               // before returning.
                                               m_editor.edit(tr("Drone Scale"), [&](MetroPreset& p) {
                                                   QuilAudio::DroneScale& s = p.drone.sequence.scale;
                                                   s.name = name;
                                                   s.cents.assign(scale.m_ascending.begin(), scale.m_ascending.end());
                                               });
                                           });
            },
            [this] { return QString::fromStdString(m_editor.preset().drone.sequence.scale.name); });
        // Applies to the Scale row just added, whose function returns null when there is no
        // library.
        if (!library) drone.enabledWhen([] { return false; });
    }
}

}  // namespace ov::ui
