#include "ui/exercises/ExerciseOptions.h"

#include <QGridLayout>

#include <algorithm>
#include <cmath>

#include "app/ExerciseEditing.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNotePos;
using QuilAudio::QuilUtility;

constexpr int kIntervalGroups[] = {1, 3, 5, 6, 8, 10, 12};
constexpr int kDroneIntervals[] = {0, -12, 12, 7, -5};
constexpr double kDoubleTapLevel = -3.0;

/// A row over one value of the working exercise: each write that changes it is one step named `step`, told to
/// `report`, and the row follows every change of the exercise (an undo say).
template <class T>
Binding<T> exerciseValue(ExerciseEditing& editing, QString step, std::function<void(const QString&)> report,
                         std::function<T(const DroneSequencePreset&)> get,
                         std::function<void(DroneSequencePreset&, T)> put) {
    return Binding<T>([&editing, get] { return get(editing.exercise()); },
                      typename Binding<T>::Setter([&editing, step, report, get, put](T v, const QString&) {
                          const bool changed = editing.edit(step.toStdString(), [&](DroneSequencePreset& e) {
                              if (get(e) == v) return false;
                              put(e, v);
                              return true;
                          });
                          if (changed && report) report(step);
                      }),
                      [&editing](std::function<void()> listener) -> Subscription {
                          auto* c = new QMetaObject::Connection(
                              QObject::connect(&editing, &ExerciseEditing::exerciseChanged, std::move(listener)));
                          return std::shared_ptr<void>(c, [](QMetaObject::Connection* p) {
                              QObject::disconnect(*p);
                              delete p;
                          });
                      });
}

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
    setRebuildOnAppear(true);
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, [this] {
        if (m_keyCell) updatedSelection();
    });
}

void ExerciseTransposeOptions::edited(bool changed, const QString& name) {
    if (changed) emit changePerformed(name);
}

void ExerciseTransposeOptions::build(Form& form) {
    ExerciseEditing& e = m_editing;
    const QString options = tr("Transpose Options");
    const auto report = [this](const QString& name) { emit changePerformed(name); };
    using P = DroneSequencePreset;

    if (m_layout.withExercise) {
        auto& drones = form.section(tr("Drones"));
        drones.toggle(tr("Use Drones"), exerciseValue<bool>(
                                            e, options, report, [](const P& p) { return p.enable_drones; },
                                            [](P& p, bool on) { p.enable_drones = on; }));
        drones.onChange([&form] { form.rebuild(); });
        if (e.exercise().enable_drones) {
            const QString names[] = {tr("Root"), tr("Root Down an Octave"), tr("Root Up an Octave"),
                                     tr("Perfect 5th Up"), tr("Perfect 4th Down")};
            for (int i = 0; i < 5; ++i) {
                const int interval = kDroneIntervals[i];
                drones.toggle(names[i], exerciseValue<bool>(
                                            e, options, report,
                                            [interval](const P& p) {
                                                const auto& l = p.DroneIntervalList;
                                                return std::find(l.begin(), l.end(), interval) != l.end();
                                            },
                                            [interval](P& p, bool on) {
                                                auto& l = p.DroneIntervalList;
                                                const auto at = std::find(l.begin(), l.end(), interval);
                                                if (!on && at != l.end()) l.erase(at);  // its first occurrence
                                                if (on && at == l.end()) l.push_back(interval);
                                            }));
            }
            drones.slider(tr("Drones Level"),
                          Binding<double>([&e] { return double(std::round(e.exercise().drone_main_level)); },
                                          [&e](double dB) { e.setDroneLevel(float(dB)); },
                                          [&e](std::function<void()> l) -> Subscription {
                                              auto* c = new QMetaObject::Connection(QObject::connect(
                                                  &e, &ExerciseEditing::exerciseChanged, std::move(l)));
                                              return std::shared_ptr<void>(c, [](QMetaObject::Connection* p) {
                                                  QObject::disconnect(*p);
                                                  delete p;
                                              });
                                          }),
                          SliderSpec{-12.0, 0.0, 1.0, [](double v) { return tr("%1 dB").arg(int(std::lround(v))); }});
            drones.button(tr("Drones Level −3 dB"), [&e] { e.setDroneLevel(float(kDoubleTapLevel)); });
        }
    }

    auto& every = form.section(tr("Transpose Every Repeat"));
    every.toggle(tr("Transpose Every Repeat"),
                 exerciseValue<bool>(
                     e, options, report, [](const P& p) { return p.sequence.auto_trans_mode != 0; },
                     [](P& p, bool on) { p.sequence.auto_trans_mode = on ? 1 : 0; }));
    every.onChange([&form] { form.rebuild(); });
    const int mode = e.exercise().sequence.auto_trans_mode;
    if (mode != 0) {
        every.segments(tr("Transpose By"), {tr("Interval"), tr("Scale Step"), tr("Fifths")},
                       exerciseValue<int>(
                           e, options, report,
                           [](const P& p) {
                               const int m = p.sequence.auto_trans_mode;
                               return m == 2 ? 1 : m == 3 ? 2 : 0;
                           },
                           [](P& p, int i) { p.sequence.auto_trans_mode = i + 1; }));
        every.onChange([&form] { form.rebuild(); });
        if (mode == 2 || mode == 3) {
            every.segments(tr("Direction"), {tr("Down"), tr("Up")},
                           exerciseValue<int>(
                               e, options, report, [](const P& p) { return p.sequence.auto_trans_value >= 0 ? 1 : 0; },
                               [](P& p, int i) { p.sequence.auto_trans_value = i == 1 ? 1 : -1; }));
        } else {
            every.stepper(tr("Interval"),
                          exerciseValue<int>(
                              e, options, report, [](const P& p) { return p.sequence.auto_trans_value; },
                              [](P& p, int v) { p.sequence.auto_trans_value = v; }),
                          StepperSpec{-12, 12, 1, [](int v) {
                                          const std::string name = QuilUtility::getStepIntervalNameForInterval(v);
                                          return name.empty() ? QString::number(v) : QString::fromStdString(name);
                                      }});
        }
        every.stepper(tr("Octave Limit"),
                      exerciseValue<int>(
                          e, options, report, [](const P& p) { return p.sequence.auto_trans_octlimit; },
                          [](P& p, int v) { p.sequence.auto_trans_octlimit = v; }),
                      StepperSpec{1, 4, 1, [](int v) { return QString::number(v); }});
        every.stepper(tr("Count Limit"),
                      exerciseValue<int>(
                          e, options, report, [](const P& p) { return p.sequence.auto_trans_countlimit; },
                          [](P& p, int v) { p.sequence.auto_trans_countlimit = v; }),
                      StepperSpec{0, 100, 1, [](int v) { return v < 1 ? tr("None") : QString::number(v); }});
        every.toggle(tr("Prevent Transposing Key"),
                     exerciseValue<bool>(
                         e, options, report, [](const P& p) { return p.sequence.auto_trans_lock_key; },
                         [](P& p, bool on) { p.sequence.auto_trans_lock_key = on; }));
        every.toggle(tr("Ignore Sustained Drones"),
                     exerciseValue<bool>(
                         e, options, report, [](const P& p) { return p.sequence.auto_trans_ignore_fermata; },
                         [](P& p, bool on) { p.sequence.auto_trans_ignore_fermata = on; }));
        every.stepper(tr("Pattern Repeat Count"),
                      exerciseValue<int>(
                          e, options, report, [](const P& p) { return p.sequence.auto_trans_repeat; },
                          [](P& p, int v) { p.sequence.auto_trans_repeat = v; }),
                      StepperSpec{1, 100, 1, [](int v) { return QString::number(v); }});
    }

    if (m_layout.withExercise && m_layout.scaleMode) {
        auto& degree = form.section(tr("Start Degree"));
        degree.toggle(tr("Remain in Key - Shift Start Degree Every Repeat"),
                      exerciseValue<bool>(
                          e, options, report, [](const P& p) { return p.autoScale.incr_degree != 0; },
                          [](P& p, bool on) { p.autoScale.incr_degree = on ? 1 : 0; }));
        degree.onChange([&form] { form.rebuild(); });
        if (e.exercise().autoScale.incr_degree != 0) {
            degree.segments(tr("Direction"), {tr("Down"), tr("Up")},
                            exerciseValue<int>(
                                e, options, report, [](const P& p) { return p.autoScale.incr_degree > 0 ? 1 : 0; },
                                [](P& p, int i) { p.autoScale.incr_degree = i == 1 ? 1 : -1; }));
            degree.stepper(tr("Octave Limit"),
                           exerciseValue<int>(
                               e, options, report, [](const P& p) { return p.incr_octlimit; },
                               [](P& p, int v) { p.incr_octlimit = v; }),
                           StepperSpec{1, 4, 1, [](int v) { return QString::number(v); }});
        }
    }

    if (m_layout.withImmediate) {
        form.section(tr("Transpose By Interval")).widget(makeIntervalGrid());
        m_keyCell = new KeyEditCell(noteNameFor);
        m_keyCell->setMinimumHeight(2 * 52);
        connect(m_keyCell, &KeyEditCell::noteSelected, this, [this](int note) {
            const bool changed = m_editing.transposeToKey(note);
            updatedSelection();
            edited(changed, tr("Transpose Notes"));
        });
        form.section(tr("Transpose To Key")).widget(m_keyCell);
        updatedSelection();
    }
}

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

void ExerciseTransposeOptions::toggleGroup(int group) {
    m_toggled ^= 1 << group;
    if (auto shown = m_showGroup.find(group); shown != m_showGroup.end()) shown->second();
}

void ExerciseTransposeOptions::transposeWithGroup(int group, bool up) {
    const int k = groupToggled(group) ? group : group + 1;
    const bool changed = m_editing.transposeBy(up ? k : -k);
    updatedSelection();
    edited(changed, tr("Transpose Notes"));
}

void ExerciseTransposeOptions::updatedSelection() {
    if (m_keyCell) {
        const QuilAudio::DroneKey key = m_editing.keyAt(m_config.currentSequencePos);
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
}

void ExerciseKeyOptions::setInsertPosition(std::optional<DroneNotePos> position) {
    m_insert = position;
    updatedSelection();
}

DroneNotePos ExerciseKeyOptions::position() const { return m_insert ? *m_insert : m_config.currentSequencePos; }

void ExerciseKeyOptions::change(int field, int value) {
    static const char* const kNames[] = {QT_TR_NOOP("Change Key"), QT_TR_NOOP("Change Accidental"),
                                         QT_TR_NOOP("Change Scale"), QT_TR_NOOP("Change Temperament")};
    if (m_editing.setKeyField(position(), KeyField(field), value)) emit changePerformed(tr(kNames[field]));
    updatedSelection();
}

void ExerciseKeyOptions::build(Form& form) {
    m_keyCell = new KeyEditCell(noteNameFor);
    m_keyCell->setMinimumHeight(2 * 52);
    connect(m_keyCell, &KeyEditCell::noteSelected, this, [this](int note) { change(int(KeyField::Note), note); });
    const auto key = [this] { return m_editing.keyAt(position()); };
    form.section().widget(m_keyCell);
    form.section().segments(tr("Accidentals"), {tr("♭ Flat"), tr("♯ Sharp")},
                            Binding<int>([key] { return key().sharp ? 1 : 0; },
                                         [this](int i) { change(int(KeyField::Sharp), i != 0 ? 1 : 0); }));
    form.section(tr("Temperament Override"))
        .segments(tr("Temperament"), {tr("None"), tr("Equal"), tr("Alternate")},
                  Binding<int>(
                      [key] {
                          const int t = key().temp_over;
                          return t == 0 ? 0 : t == 1 ? 1 : 2;
                      },
                      [this](int i) { change(int(KeyField::Temperament), i); }));
    updatedSelection();
}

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
    connect(&m_editing, &ExerciseEditing::exerciseChanged, this, [this] {
        if (m_form) m_form->refresh();
    });
}

void ExerciseRepeatOptions::build(Form& form) {
    ExerciseEditing& e = m_editing;
    const auto report = [this](bool changed) {
        if (changed) emit changePerformed(tr("Repetitions"));
    };
    auto& s = form.section(tr("Repetitions"));
    s.segments(tr("Repeat"), {tr("Forever"), tr("Count")},
               Binding<int>([&e] { return e.exercise().sequence.repeat_forever ? 0 : 1; },
                            [&e, report](int i) { report(e.setRepeats(i == 0, e.exercise().sequence.repeat_count)); }));
    s.stepper(tr("Times"),
              Binding<int>([&e] { return e.exercise().sequence.repeat_count; },
                           [&e, report](int n) { report(e.setRepeats(e.exercise().sequence.repeat_forever, n)); }),
              StepperSpec{1, 1000, 1, [](int v) { return QString::number(v); }})
        .enabledWhen([&e] { return !e.exercise().sequence.repeat_forever; });
    s.number(tr("Count"),
             Binding<double>(
                 [&e] { return double(e.exercise().sequence.repeat_count); },
                 [&e, report](double n) { report(e.setRepeats(e.exercise().sequence.repeat_forever, int(n))); }),
             NumberSpec{0, 1000, 0, {}, 0, std::nullopt, {}})
        .enabledWhen([&e] { return !e.exercise().sequence.repeat_forever; });
}

}  // namespace ov::ui
