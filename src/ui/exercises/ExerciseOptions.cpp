/*
 * Builds three option forms over one ExerciseEditing object: transposition with drones, the key at
 * a position, and the repeat count. Rows read and write through fields handed out by that object,
 * so the forms keep no copy of the exercise. Control returns by two signals: exerciseChanged
 * drives the refreshing of what is shown, and edited carries a step's name, which each form
 * filters for its own and passes on as changePerformed. Immediate transpositions instead call the
 * editing object and report from its result. Editing object and configuration are held by
 * reference, so both must outlive the forms.
 */
#include "ui/exercises/ExerciseOptions.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>

#include "app/ExerciseEditing.h"
#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/DocumentBinding.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNotePos;
using QuilAudio::QuilUtility;

// Each entry g stands for the pair g and g + 1 semitones, so 3 offers 3 or 4. The value is also
// the bit number in m_toggled and the key in m_showGroup, so entries must be distinct and small
// enough for a shift of an int.
constexpr int kIntervalGroups[] = {1, 3, 5, 6, 8, 10, 12};
// Semitones from the root, in the same order as the names array in build(); the two are matched by
// index and must be changed together.
constexpr int kDroneIntervals[] = {0, -12, 12, 7, -5};
constexpr double kDoubleTapLevel = -3.0;
// Kept as untranslated source text because the step names arriving with ExerciseEditing::edited
// are compared with it; the macro only marks the strings for translation in the context where tr()
// looks them up later.
const char* const kKeySteps[] = {QT_TRANSLATE_NOOP("ov::ui::ExerciseKeyOptions", "Change Key"),
                                 QT_TRANSLATE_NOOP("ov::ui::ExerciseKeyOptions", "Change Accidental"),
                                 QT_TRANSLATE_NOOP("ov::ui::ExerciseKeyOptions", "Change Scale"),
                                 QT_TRANSLATE_NOOP("ov::ui::ExerciseKeyOptions", "Change Temperament")};

QString noteNameFor(int pitchClass, int spelling) {
    return QString::fromStdString(QuilUtility::getNoteNameOnly(pitchClass, true, spelling));
}

/// The written key note shown for a stored key: the key less the transposition, in 0..11.
int shownNote(int key, int transposeNote) { return ((key - transposeNote) % 12 + 12) % 12; }

}  // namespace

// ---- transposition ----

ExerciseTransposeOptions::ExerciseTransposeOptions(ExerciseEditing& editing, OVConfig& config, Layout layout,
                                                   QWidget* parent)
    : FormScreen(parent), m_editing(editing), m_config(config), m_layout(layout) {
    setTitle(tr("Exercise Options"));
    setContentSizeOnLoad(QSize(440, 620));
    for (int g : kIntervalGroups)
        m_toggled |= 1 << g;  // the smaller interval of each group first
    // Which rows exist depends on the exercise (drones on, transposition mode, degree shift), so
    // refreshing the values of an older set of rows would not be enough after the exercise changed
    // elsewhere.
    setRebuildOnAppear(true);
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, [this] {
        if (m_keyCell) updatedSelection();
    });
    // The option rows write through the exercise's fields, each write one step named for the screen: it is
    // reported as it is made.
    connect(&m_editing, &ExerciseEditing::edited, this, [this](const QString& name) {
        // Lets through only the step of the option rows. Transposing notes is reported by edited()
        // under another name, so it is not announced a second time from here.
        if (name == optionsStep()) emit changePerformed(name);
    });
}

// The translated text doubles as the identifier: build() gives it to the fields and the
// constructor's filter compares with it, so both must take it from here.
QString ExerciseTransposeOptions::optionsStep() { return tr("Transpose Options"); }

// A transposition that changed nothing stays silent, so listeners hear only of real changes.
void ExerciseTransposeOptions::edited(bool changed, const QString& name) {
    if (changed) emit changePerformed(name);
}

// Reads the exercise once to decide which rows to add. A row whose value decides whether others
// exist therefore asks for a rebuild when it changes, while the rest only write their field.
void ExerciseTransposeOptions::build(Form& form) {
    ExerciseEditing& e = m_editing;
    const QString options = optionsStep();
    using P = DroneSequencePreset;

    if (m_layout.withExercise) {
        auto& drones = form.section(tr("Drones"));
        drones.toggle(tr("Use Drones"), bindField(e.exerciseField<bool>(
                                            options, [](const P& p) { return p.enable_drones; },
                                            [](P& p, bool on) { p.enable_drones = on; })));
        // The interval toggles, the level slider and the level button exist only while drones are
        // on, so they have to be added or removed here.
        drones.onChange([&form] { form.rebuild(); });
        if (e.exercise().enable_drones) {
            const QString names[] = {tr("Root"), tr("Root Down an Octave"), tr("Root Up an Octave"),
                                     tr("Perfect 5th Up"), tr("Perfect 4th Down")};
            for (int i = 0; i < 5; ++i) {
                // A copy for this round of the loop; the accessors below capture it by value
                // because they are called long after the loop has ended.
                const int interval = kDroneIntervals[i];
                drones.toggle(names[i], bindField(e.exerciseField<bool>(
                                            options,
                                            [interval](const P& p) {
                                                // There is no flag per interval: a toggle is on
                                                // exactly when its interval is in the list.
                                                const auto& l = p.DroneIntervalList;
                                                return std::find(l.begin(), l.end(), interval) != l.end();
                                            },
                                            [interval](P& p, bool on) {
                                                // The guards on both branches make repeated writes
                                                // harmless: switching on an interval already present
                                                // adds no duplicate, and switching off an absent one
                                                // erases nothing. From {0, 7}, switching -12 on
                                                // gives {0, 7, -12}, and then switching 0 off gives
                                                // {7, -12}.
                                                auto& l = p.DroneIntervalList;
                                                const auto at = std::find(l.begin(), l.end(), interval);
                                                if (!on && at != l.end()) l.erase(at);  // its first occurrence
                                                if (on && at == l.end()) l.push_back(interval);
                                            })));
            }
            // Runs from -12 to 0 dB. The label rounds to the nearest whole number, so -2.6 reads
            // as -3 dB. The level comes from a field of its own, not from exerciseField, and so
            // carries no step name.
            drones.slider(tr("Drones Level"), bindField<double>(e.droneLevelField()),
                          SliderSpec{-12.0, 0.0, 1.0, [](double v) { return tr("%1 dB").arg(int(std::lround(v))); }});
            drones.button(tr("Drones Level −3 dB"), [&e] { e.setDroneLevel(float(kDoubleTapLevel)); });
        }
    }

    auto& every = form.section(tr("Transpose Every Repeat"));
    // Any mode but 0 counts as on, yet switching on writes 1. Going off and on again therefore
    // returns to transposing by interval, whichever mode was set before.
    every.toggle(tr("Transpose Every Repeat"), bindField(e.exerciseField<bool>(
                                                   options, [](const P& p) { return p.sequence.auto_trans_mode != 0; },
                                                   [](P& p, bool on) { p.sequence.auto_trans_mode = on ? 1 : 0; })));
    every.onChange([&form] { form.rebuild(); });
    const int mode = e.exercise().sequence.auto_trans_mode;
    if (mode != 0) {
        // Modes 1, 2 and 3 are shown as segments 0, 1 and 2, and a write adds the 1 back: picking
        // Fifths stores 3, which reads back as segment 2. An unknown mode shows as Interval.
        every.segments(tr("Transpose By"), {tr("Interval"), tr("Scale Step"), tr("Fifths")},
                       bindField(e.exerciseField<int>(
                           options,
                           [](const P& p) {
                               const int m = p.sequence.auto_trans_mode;
                               return m == 2 ? 1 : m == 3 ? 2 : 0;
                           },
                           [](P& p, int i) { p.sequence.auto_trans_mode = i + 1; })));
        // The mode decides whether a direction or a signed interval follows, so the next row has
        // to be replaced.
        every.onChange([&form] { form.rebuild(); });
        if (mode == 2 || mode == 3) {
            // Shares auto_trans_value with the interval stepper but reads just its sign, zero
            // counting as Up. Picking a direction stores 1 or -1 and drops any larger size.
            every.segments(tr("Direction"), {tr("Down"), tr("Up")},
                           bindField(e.exerciseField<int>(
                               options, [](const P& p) { return p.sequence.auto_trans_value >= 0 ? 1 : 0; },
                               [](P& p, int i) { p.sequence.auto_trans_value = i == 1 ? 1 : -1; })));
        } else {
            // Here the sign carries the direction and the size the semitones: -7 moves down by
            // seven. Values the library has no name for are shown as plain numbers.
            every.stepper(tr("Interval"),
                          bindField(e.exerciseField<int>(
                              options, [](const P& p) { return p.sequence.auto_trans_value; },
                              [](P& p, int v) { p.sequence.auto_trans_value = v; })),
                          StepperSpec{-12, 12, 1, [](int v) {
                                          const std::string name = QuilUtility::getStepIntervalNameForInterval(v);
                                          return name.empty() ? QString::number(v) : QString::fromStdString(name);
                                      }});
        }
        every.stepper(tr("Octave Limit"),
                      bindField(e.exerciseField<int>(
                          options, [](const P& p) { return p.sequence.auto_trans_octlimit; },
                          [](P& p, int v) { p.sequence.auto_trans_octlimit = v; })),
                      StepperSpec{1, 4, 1, [](int v) { return QString::number(v); }});
        // Zero is a legal value meaning no limit, which is why the range starts there and the
        // label reads None below 1.
        every.stepper(tr("Count Limit"),
                      bindField(e.exerciseField<int>(
                          options, [](const P& p) { return p.sequence.auto_trans_countlimit; },
                          [](P& p, int v) { p.sequence.auto_trans_countlimit = v; })),
                      StepperSpec{0, 100, 1, [](int v) { return v < 1 ? tr("None") : QString::number(v); }});
        every.toggle(tr("Prevent Transposing Key"),
                     bindField(e.exerciseField<bool>(
                         options, [](const P& p) { return p.sequence.auto_trans_lock_key; },
                         [](P& p, bool on) { p.sequence.auto_trans_lock_key = on; })));
        every.toggle(tr("Ignore Sustained Drones"),
                     bindField(e.exerciseField<bool>(
                         options, [](const P& p) { return p.sequence.auto_trans_ignore_fermata; },
                         [](P& p, bool on) { p.sequence.auto_trans_ignore_fermata = on; })));
        every.stepper(tr("Pattern Repeat Count"),
                      bindField(e.exerciseField<int>(
                          options, [](const P& p) { return p.sequence.auto_trans_repeat; },
                          [](P& p, int v) { p.sequence.auto_trans_repeat = v; })),
                      StepperSpec{1, 100, 1, [](int v) { return QString::number(v); }});
    }

    // One signed number holds the whole setting: 0 is off, above 0 is up, below 0 is down.
    // Switching on writes 1, so a shift that was downward before being switched off comes back
    // upward.
    if (m_layout.withExercise && m_layout.scaleMode) {
        auto& degree = form.section(tr("Start Degree"));
        degree.toggle(tr("Remain in Key - Shift Start Degree Every Repeat"),
                      bindField(e.exerciseField<bool>(
                          options, [](const P& p) { return p.autoScale.incr_degree != 0; },
                          [](P& p, bool on) { p.autoScale.incr_degree = on ? 1 : 0; })));
        degree.onChange([&form] { form.rebuild(); });
        if (e.exercise().autoScale.incr_degree != 0) {
            degree.segments(tr("Direction"), {tr("Down"), tr("Up")},
                            bindField(e.exerciseField<int>(
                                options, [](const P& p) { return p.autoScale.incr_degree > 0 ? 1 : 0; },
                                [](P& p, int i) { p.autoScale.incr_degree = i == 1 ? 1 : -1; })));
            // This limit lies directly on the preset, apart from the sequence's
            // auto_trans_octlimit used for the transposition above.
            degree.stepper(
                tr("Octave Limit"),
                bindField(e.exerciseField<int>(
                    options, [](const P& p) { return p.incr_octlimit; }, [](P& p, int v) { p.incr_octlimit = v; })),
                StepperSpec{1, 4, 1, [](int v) { return QString::number(v); }});
        }
    }

    if (m_layout.withImmediate) {
        form.section(tr("Transpose By Interval")).widget(makeIntervalGrid());
        // Each build makes a new cell and points m_keyCell at it. Being a QPointer, the member
        // turns null when a cell is destroyed, and updatedSelection() relies on that.
        m_keyCell = new KeyEditCell(noteNameFor);
        m_keyCell->setMinimumHeight(2 * 52);
        connect(m_keyCell, &KeyEditCell::noteSelected, this, [this](int note) {
            const bool changed = m_editing.transposeToKey(note);
            // Runs even when nothing changed, so that the cell returns to the stored key instead
            // of keeping the tapped note. It comes before the report, so listeners find the form
            // up to date.
            updatedSelection();
            edited(changed, tr("Transpose Notes"));
        });
        form.section(tr("Transpose To Key")).widget(m_keyCell);
        // A new cell knows no key yet; this fills it without waiting for the next change.
        updatedSelection();
    }
}

// Lays out one column per group: up, the interval choice, down. The buttons get their parent when
// they are added to the layout; the grid itself has none until the caller hands it to the form.
QWidget* ExerciseTransposeOptions::makeIntervalGrid() {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    int column = 0;
    for (int g : kIntervalGroups) {
        auto* up = new Button(QStringLiteral("▲"));
        auto* toggle = new Button(QString());
        auto* down = new Button(QStringLiteral("▼"));
        // Holds the buttons as plain pointers. A rebuild runs over the same groups and overwrites
        // each entry of m_showGroup, which keeps the stored functions pointing at the newest
        // buttons.
        const auto showToggle = [this, g, toggle, up, down] {
            const int k = groupToggled(g) ? g : g + 1;
            const QString name = QString::fromStdString(QuilUtility::getShortAbsoluteIntervalNameForInterval(k));
            toggle->setText(name);
            toggle->setToolTipAndName(tr("Choose %1 or the next interval").arg(name));
            up->setToolTipAndName(tr("Transpose up by %1").arg(name));
            down->setToolTipAndName(tr("Transpose down by %1").arg(name));
        };
        showToggle();
        m_showGroup[g] = showToggle;
        toggle->setKind(Button::Kind::Plain);
        up->onClick([this, g] { transposeWithGroup(g, true); });
        down->onClick([this, g] { transposeWithGroup(g, false); });
        toggle->onClick([this, g] { toggleGroup(g); });
        layout->addWidget(up, 0, column);
        layout->addWidget(toggle, 1, column);
        layout->addWidget(down, 2, column);
        ++column;
    }
    return grid;
}

bool ExerciseTransposeOptions::groupToggled(int group) const { return (m_toggled >> group) & 1; }

// Flips the group's bit alone, then relabels its three buttons. The lookup finds nothing when no
// grid was built, as in a layout without the immediate sections; the choice is still kept.
void ExerciseTransposeOptions::toggleGroup(int group) {
    m_toggled ^= 1 << group;
    if (auto shown = m_showGroup.find(group); shown != m_showGroup.end()) shown->second();
}

// Uses the same choice of interval as the button labels, and the two must stay alike. Group 3 with
// its toggle off means 4 semitones, so down calls transposeBy(-4).
void ExerciseTransposeOptions::transposeWithGroup(int group, bool up) {
    const int k = groupToggled(group) ? group : group + 1;
    const bool changed = m_editing.transposeBy(up ? k : -k);
    updatedSelection();
    edited(changed, tr("Transpose Notes"));
}

// Callable before the form is built: both members are checked. The cursor is not, so the editing
// object must have one whenever a key cell exists.
void ExerciseTransposeOptions::updatedSelection() {
    if (m_keyCell) {
        const QuilAudio::DroneKey key = m_editing.keyAt(m_editing.cursor()->insertion);
        // The cell shows the written note. With a stored key of 1 and a transposition of 3 the
        // difference is -2, which shownNote wraps to 10.
        m_keyCell->setFromNote(shownNote(key.key, m_config.transposenote), key.sharp, key.minor);
    }
    if (m_form) m_form->refresh();
}

// ---- key ----

ExerciseKeyOptions::ExerciseKeyOptions(ExerciseEditing& editing, OVConfig& config, QWidget* parent)
    : FormScreen(parent), m_editing(editing), m_config(config) {
    setTitle(tr("Key"));
    setContentSizeOnLoad(QSize(400, 380));
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, [this] { updatedSelection(); });
    // Each change of the key, by its rows or its note cell, is one step, reported as it is made.
    connect(&m_editing, &ExerciseEditing::edited, this, [this](const QString& name) {
        // The incoming name is matched in its source form and sent on translated. The four names
        // differ, so one edit gives at most one report; other steps, such as transposing, match
        // none.
        for (const char* step : kKeySteps)
            if (name == QLatin1String(step)) emit changePerformed(tr(step));
    });
}

// Takes effect on a form already shown, since its fields ask for the position through a function
// and the refresh reads them again.
void ExerciseKeyOptions::setInsertPosition(std::optional<DroneNotePos> position) {
    m_insert = position;
    updatedSelection();
}

// Worked out at each call, so without a fixed position the result follows the cursor.
DroneNotePos ExerciseKeyOptions::position() const { return m_insert ? *m_insert : m_editing.cursor()->insertion; }

void ExerciseKeyOptions::build(Form& form) {
    m_keyCell = new KeyEditCell(noteNameFor);
    m_keyCell->setMinimumHeight(2 * 52);
    // The fields receive this function, not a position. Passing position() itself would tie them
    // to wherever the cursor stood during the build.
    const auto at = [this] { return position(); };
    // The cell is not a bound form row, so the two directions are wired apart: taps write through
    // this captured copy of the field, and updatedSelection() fills the cell.
    connect(m_keyCell, &KeyEditCell::noteSelected, this,
            [field = m_editing.keyField(at, KeyField::Note)](int note) { field.set(note); });
    form.section().widget(m_keyCell);
    form.section().segments(tr("Accidentals"), {tr("♭ Flat"), tr("♯ Sharp")},
                            bindField(m_editing.keyField(at, KeyField::Sharp)));
    form.section(tr("Temperament Override"))
        .segments(tr("Temperament"), {tr("None"), tr("Equal"), tr("Alternate")},
                  bindField(m_editing.keyField(at, KeyField::Temperament)));
    updatedSelection();
}

// Refreshes the cell by hand and the rows through the form; either may still be missing before the
// first build.
void ExerciseKeyOptions::updatedSelection() {
    if (m_keyCell) {
        const QuilAudio::DroneKey key = m_editing.keyAt(position());
        m_keyCell->setFromNote(shownNote(key.key, m_config.transposenote), key.sharp, key.minor);
    }
    if (m_form) m_form->refresh();
}

// ---- repeats ----

ExerciseRepeatOptions::ExerciseRepeatOptions(ExerciseEditing& editing, QWidget* parent)
    : FormScreen(parent), m_editing(editing) {
    setTitle(tr("Repetitions"));
    setContentSizeOnLoad(QSize(360, 300));
    // A refresh is enough here: the set of rows is fixed, and the repeat mode only enables or
    // disables them.
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, [this] {
        if (m_form) m_form->refresh();
    });
    connect(&m_editing, &ExerciseEditing::edited, this, [this](const QString& name) {
        // Compared as source text and reported translated, so the match does not depend on the
        // language in use.
        if (name == QLatin1String("Repetitions")) emit changePerformed(tr("Repetitions"));
    });
}

void ExerciseRepeatOptions::build(Form& form) {
    ExerciseEditing& e = m_editing;
    auto& s = form.section(tr("Repetitions"));
    s.segments(tr("Repeat"), {tr("Forever"), tr("Count")}, bindField<int>(e.repeatsCountedField()));
    // Both count rows edit the same field, so a change in one shows in the other after the
    // refresh. They differ in range: stepping stops at 1, while typing may go down to 0. Neither
    // is enabled while the exercise repeats forever.
    s.stepper(tr("Times"), bindField(e.repeatCountField()),
              StepperSpec{1, 1000, 1, [](int v) { return QString::number(v); }})
        .enabledWhen([&e] { return !e.exercise().sequence.repeat_forever; });
    s.number(tr("Count"), bindField<double>(e.repeatCountField()), NumberSpec{0, 1000, 0, {}, 0, std::nullopt, {}})
        .enabledWhen([&e] { return !e.exercise().sequence.repeat_forever; });
}

}  // namespace ov::ui
