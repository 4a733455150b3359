/*
 * Builds the tempo part of the preset form: the first tempo, the map, the rows of one later
 * change, and recording by taps. Each build makes new widgets from the preset that PresetEditing
 * shows, and their bindings write back as document edits. What has to outlast a rebuild is kept
 * here instead of in the widgets: the selected entry, the map's zoom and place, the recorder and
 * the wish for focus. The map, the entry bar and the recorder share m_tempoEntry, so code that
 * moves it has to keep the recorder on the same entry.
 */
#include "ui/metronome/setlists/PresetTempoRows.h"

#include <QHBoxLayout>

#include <algorithm>

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/metronome/PresetTempo.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/setlists/MapEntryBar.h"
#include "ui/metronome/setlists/PresetRows.h"
#include "ui/metronome/setlists/TempoMapView.h"

namespace ov::ui {

namespace {
constexpr int kTempoMapHeight = 120;
}  // namespace

// The editor is kept by reference and has to outlive these rows.
PresetTempoRows::PresetTempoRows(const MetronomeContext& context, PresetEditing& editor)
    : m_context(context), m_editor(editor) {}

// Holds the entry to the map: with three entries, 5 becomes 2 and -1 becomes 0. The inner max
// keeps the upper bound from falling below zero when the map is empty.
void PresetTempoRows::setTempoEntry(int entry) {
    const int n = int(m_editor.preset().tempoMap.size());
    m_tempoEntry = std::clamp(entry, 0, std::max(n - 1, 0));
}

// Forgets what belongs to the preset shown so far: the selected entry, the map's view and a
// recording under way.
void PresetTempoRows::reset() {
    m_tempoEntry = 0;
    m_map = {};
    m_taps.stop();
}

void PresetTempoRows::selectMapEntry(int entry) {
    // The map is not built again while a finger may still be on it: the rows follow at the next build.
    setTempoEntry(entry);
    // The recorder gets the clamped entry, not the argument, so that taps go to the entry that the
    // rows will show.
    m_taps.setEntry(m_editor.preset(), m_tempoEntry);
}

void PresetTempoRows::build(Form& form, const PresetRows& rows) {
    const MetroPreset& p = m_editor.preset();
    auto& tempo = form.section(tr("Tempo"));
    // Switched on without a tempo of its own, the preset takes the tempo it has been playing at, so that the row
    // shows what is heard rather than nothing.
    tempo.toggle(tr("Use Tempo"),
                 rows.field<bool>([](const MetroPreset& q) { return q.usetempo; },
                                  [this](MetroPreset& q, const bool& on) {
                                      // The flag is written first in both directions; the rest of
                                      // this function only fills in a missing tempo.
                                      q.usetempo = on;
                                      MetroTempoMapInfo& t = q.tempoMap.front();
                                      // Nothing is filled in when switching off, when the entry
                                      // has a tempo above zero, or when it is relative and so
                                      // works by its adjustment.
                                      if (!on || t.tempo > 0.0 || t.tempo_style == TempoStyle::Relative) return;
                                      t.tempo =
                                          tempoInForceBefore(m_context.groups.group(m_editor.groupIndex()),
                                                             m_editor.presetIndex(), m_context.config.tempo->bpm());
                                      // A ramp also needs a tempo to start from. Without one it
                                      // starts at the tempo just taken, so that it begins and ends
                                      // at the same value until it is edited.
                                      if (t.transition != TempoTransition::Jump && !(t.starting_tempo > 0.0))
                                          t.starting_tempo = t.tempo;
                                  }));
    // A preset that does not use its tempo shows just the switch; the other rows appear when the
    // form is built with it on.
    if (!p.usetempo) return;
    buildFirstTempo(tempo, rows);
    buildMapView(tempo);
    buildTempoMap(tempo);
    buildTapRecording(tempo);
}

// Lays out the rows for entry 0, which differ by mode: Steady has one tempo, Ramp a start and an
// end, Relative an adjustment.
void PresetTempoRows::buildFirstTempo(FormSection& tempo, const PresetRows& rows) {
    const MetroTempoMapInfo& t = m_editor.preset().tempoMap.front();
    // The segments stand in the order of the mode numbers 0, 1 and 2, which the tests below and
    // setTempoMode use too, so the labels cannot be reordered alone.
    tempo.segments(tr("Tempo Mode"), {tr("Steady"), tr("Ramp"), tr("Relative")},
                   rows.field<int>([](const MetroPreset& q) { return tempoModeOf(q.tempoMap.front()); },
                                   [](MetroPreset& q, const int& mode) { setTempoMode(q, mode); }));
    const NumberSpec tempoSpec{Tempo::kMinBpm, Tempo::kMaxBpm, 1, tr("bpm"), 1};
    // The mode decides which rows exist, so it is read at build time, while the values in the rows
    // are read through their bindings.
    const int mode = tempoModeOf(t);
    if (mode == 2) {
        tempo.number(tr("Tempo Change"),
                     rows.field<double>([](const MetroPreset& q) { return q.tempoMap.front().tempo_adj; },
                                        [](MetroPreset& q, const double& v) {
                                            // The written value is held to the same limits that
                                            // the row states, so the stored adjustment does not
                                            // depend on the row keeping to them.
                                            q.tempoMap.front().tempo_adj = std::clamp(v, -100.0, 100.0);
                                        }),
                     {-100, 100, 1, tr("bpm"), 1});
    } else {
        if (mode == 1)
            tempo.number(tr("From"),
                         rows.field<double>([](const MetroPreset& q) { return q.tempoMap.front().starting_tempo; },
                                            [](MetroPreset& q, const double& v) {
                                                q.tempoMap.front().starting_tempo = Tempo::clamped(v).bpm();
                                            }),
                         tempoSpec);
        tempo.number(mode == 1 ? tr("To") : tr("Tempo"),
                     rows.field<double>(
                         [](const MetroPreset& q) { return q.tempoMap.front().tempo; },
                         [](MetroPreset& q, const double& v) { q.tempoMap.front().tempo = Tempo::clamped(v).bpm(); }),
                     tempoSpec);
    }
    // A relative tempo has a transition as well, so modes 1 and 2 both get these rows.
    if (mode != 0) buildRamp(tempo, rows);
}

// Adds the unit, the length and the anchor of the first entry's transition.
void PresetTempoRows::buildRamp(FormSection& tempo, const PresetRows& rows) {
    const MetroPreset& p = m_editor.preset();
    const MetroTempoMapInfo& t = p.tempoMap.front();
    // Two of the transition kinds count in bars; any other is shown as beats. The answer picks the
    // label and the upper limit of the length: a preset of 8 bars and 32 beats allows up to 8 or
    // up to 32.
    const bool bars = t.transition == TempoTransition::Bars || t.transition == TempoTransition::RelativeBars;
    tempo.segments(tr("Transition In"), {tr("Beats"), tr("Bars")},
                   rows.field<int>(
                       [](const MetroPreset& q) {
                           const TempoTransition tr = q.tempoMap.front().transition;
                           return tr == TempoTransition::Bars || tr == TempoTransition::RelativeBars ? 1 : 0;
                       },
                       [](MetroPreset& q, const int& row) { setFirstTransitionUnit(q, row == 1); }));
    // The length is written with the end it gives, so that the map's next normalisation keeps it.
    tempo.stepper(bars ? tr("Transition Bars") : tr("Transition Beats"),
                  rows.field<int>([](const MetroPreset& q) { return std::max(1, q.tempoMap.front().transition_len); },
                                  [](MetroPreset& q, const int& n) { setFirstTransitionLength(q, std::max(1, n)); }),
                  StepperSpec{1, bars ? std::max(1, p.total_bar_count) : std::max(1, p.total_beats), 1, {}});
    tempo.toggle(tr("At End"),
                 rows.field<bool>(
                     [](const MetroPreset& q) { return q.tempoMap.front().transition_anchor == TransitionAnchor::End; },
                     [](MetroPreset& q, const bool& on) {
                         q.tempoMap.front().transition_anchor = on ? TransitionAnchor::End : TransitionAnchor::Start;
                     }));
}

void PresetTempoRows::buildMapView(FormSection& tempo) {
    // The whole map over the bars; it is built again with the form, so its zoom, place and selection are kept.
    auto* map = new TempoMapView(m_context.groups);
    // The preset comes first, since the selection, zoom and place given below refer to its map.
    map->setPreset(m_editor.groupIndex(), m_editor.presetIndex());
    map->setFixedHeight(kTempoMapHeight);
    // The map and the tempo-change rows select one entry between them.
    map->setSelectedEntry(m_tempoEntry);
    // The view is restored before zoomChanged is connected further down. Connected earlier, a
    // signal raised by setZoom could overwrite the saved first beat before the next call hands it
    // over.
    map->setZoom(m_map.zoom);
    map->setFirstVisibleBeat(m_map.firstBeat);
    // Selecting and committing both end in selectMapEntry, which does not build the form again, so
    // the map is not replaced during a drag.
    connect(map, &TempoMapView::selectionChanged, this, [this](int entry, int) { selectMapEntry(entry); });
    connect(map, &TempoMapView::committed, this, [this](int entry) { selectMapEntry(entry); });
    // The view is given a function to ask, which reads the preset's indices at each call instead
    // of keeping those of this build.
    map->followBeat([this] { return heardPresetBeat(m_context, m_editor.groupIndex(), m_editor.presetIndex()); });
    connect(map, &TempoMapView::zoomChanged, this, [this](double zoom, double first) {
        m_map.zoom = zoom;
        m_map.firstBeat = first;
    });
    tempo.widget(map);
}

// The way for button presses. Unlike selectMapEntry it builds the form again at once, as no drag
// on the map is under way. Entries past either end are clamped by setTempoEntry, so the callers
// pass plus or minus one without checks.
void PresetTempoRows::moveTempoEntry(int entry) {
    setTempoEntry(entry);
    m_taps.setEntry(m_editor.preset(), m_tempoEntry);
    m_editor.rebuildForm();
}

// Adds the bar that walks through the entries, and the rows of the selected one. The bar's
// functions read m_tempoEntry when pressed, not the index taken for this build.
void PresetTempoRows::buildTempoMap(FormSection& tempo) {
    const MetroPreset& p = m_editor.preset();
    const int count = int(p.tempoMap.size());
    const int index = m_tempoEntry;
    // The tempo-map view stands here, above the bar that walks through its changes.
    auto* bar = new MapEntryBar(
        {tr("Previous tempo change"), tr("Next tempo change"), tr("Add a tempo change halfway to the next one"),
         tr("Remove this tempo change — hold to remove all but the first")},
        {[this] { moveTempoEntry(m_tempoEntry - 1); }, [this] { moveTempoEntry(m_tempoEntry + 1); },
         [this] {
             const int at =
                 m_context.groups.insertTempoEntry(m_editor.groupIndex(), m_editor.presetIndex(), m_tempoEntry);
             // A negative result means that nothing was inserted, so the selection stays where it
             // is.
             if (at >= 0) moveTempoEntry(at);
         },
         [this] {
             // After a removal the entry before is selected: removing entry 3 shows entry 2. A
             // refused removal moves nothing.
             if (m_context.groups.removeTempoEntry(m_editor.groupIndex(), m_editor.presetIndex(), m_tempoEntry))
                 moveTempoEntry(m_tempoEntry - 1);
         },
         [this] {
             // The selected entry may be among those cleared, so the selection returns to the
             // first.
             m_context.groups.clearTempoMap(m_editor.groupIndex(), m_editor.presetIndex());
             moveTempoEntry(0);
         }});
    bar->show(index, count, tr("Tempo %1 of %2").arg(index + 1).arg(count));
    bar->setAccessibleName(tr("Tempo Changes"));
    tempo.widget(bar);
    // Entry 0 has its rows in buildFirstTempo, so change rows begin at 1. The upper test covers a
    // selection left over from a longer map.
    if (index >= 1 && index < count) buildChangeRows(tempo, index);
}

// Builds the rows of one later tempo change. They all read and write the same entry through
// entryField, so a row adds just its own reading and writing.
void PresetTempoRows::buildChangeRows(FormSection& tempo, int index) {
    MetronomeGroupDocument& doc = m_context.groups;
    const MetroPreset& p = m_editor.preset();
    // The change that the bar shows: what it sets, how it gets there, and where.
    const int g = m_editor.groupIndex(), i = m_editor.presetIndex();
    // Makes a binding of the asked type for one value of the entry. The binding is used after this
    // function has returned, so the indices are copied into it, and the document is reached by
    // reference.
    auto entryField = [&doc, g, i, index]<class T>(const QString& step, std::function<T(const MetroTempoMapInfo&)> read,
                                                   std::function<void(MetroPreset&, int, T)> write) {
        return Binding<T>(
            [&doc, g, i, index, read] {
                const MetroPreset& q = doc.group(g).getPreset(i);
                // The map can become shorter while the row still stands; the row then shows an
                // empty value instead of reading past the end.
                return index < int(q.tempoMap.size()) ? read(q.tempoMap[std::size_t(index)]) : T{};
            },
            [&doc, g, i, index, write, step](T v) {
                // The document says at which position the entry is, and the write uses that
                // instead of the captured index. The key joins group, preset and step, for example
                // "tempoentry:2:0:Tempo Change Beat", so steps of different rows or presets have
                // different keys.
                doc.editTempoEntry(
                    g, i, index, [&](MetroPreset& q, int at) { write(q, at, v); },
                    {step, "tempoentry:" + std::to_string(g) + ":" + std::to_string(i) + ":" + step.toStdString()});
            });
    };
    const MetroTempoMapInfo& e = p.tempoMap[std::size_t(index)];
    tempo.segments(tr("Change"), {tr("Tempo"), tr("±")},
                   entryField.operator()<int>(
                       tr("Tempo Change Style"),
                       [](const MetroTempoMapInfo& t) { return t.tempo_style == TempoStyle::Relative ? 1 : 0; },
                       [](MetroPreset& q, int at, int row) {
                           setTempoEntryStyle(q, at, row == 1 ? TempoStyle::Relative : TempoStyle::Absolute);
                       }));
    tempo.segments(tr("Transition"), {tr("Jump"), tr("Ramp")},
                   entryField.operator()<int>(
                       tr("Tempo Transition"),
                       [](const MetroTempoMapInfo& t) { return t.transition != TempoTransition::Jump ? 1 : 0; },
                       [](MetroPreset& q, int at, int row) { setTempoEntryRamp(q, at, row == 1); }));
    // Label and limits are chosen here for the whole build, while the value's reader looks at the
    // style again each time.
    const bool relative = e.tempo_style == TempoStyle::Relative;
    tempo.number(
        relative ? tr("Change By") : tr("New Tempo"),
        entryField.operator()<double>(
            tr("Tempo Change"),
            [](const MetroTempoMapInfo& t) { return t.tempo_style == TempoStyle::Relative ? t.tempo_adj : t.tempo; },
            [](MetroPreset& q, int at, double v) { setTempoEntryValue(q, at, v); }),
        relative ? NumberSpec{-100, 100, 1, tr("bpm"), 1}
                 : NumberSpec{Tempo::kMinBpm, Tempo::kMaxBpm, 1, tr("bpm"), 1});
    // Beats are stored from 0 and shown from 1: stored beat 8 reads as 9, and typing 9 stores 8.
    tempo.stepper(tr("At Beat"),
                  entryField.operator()<int>(
                      tr("Tempo Change Beat"), [](const MetroTempoMapInfo& t) { return t.transition_end_beat + 1; },
                      [](MetroPreset& q, int at, int beat) { setTempoEntryEndBeat(q, at, beat - 1); }),
                  StepperSpec{1, std::max(1, p.total_beats), 1, {}});
    // A typed bar moves the change to that bar's first beat.
    tempo.number(tr("At Bar"),
                 entryField.operator()<double>(
                     tr("Tempo Change Bar"),
                     [&doc, g, i](const MetroTempoMapInfo& t) {
                         // The bar is worked out from the stored beat, so this row and the beat
                         // row show one position and cannot disagree. The bar is counted from 0
                         // here and raised by one for display.
                         int bar = 0, beat = 0;
                         doc.group(g).getPreset(i).getBarAndBeat(t.transition_end_beat, bar, beat);
                         return double(bar + 1);
                     },
                     [](MetroPreset& q, int at, double v) {
                         // The row delivers a double, which is rounded to a whole bar and held to
                         // at least 1.
                         const int bar = std::max(1, int(std::lround(v)));
                         int first = 0, counted = 0;
                         // Adds up the beats of the bars before the wanted one, across meter
                         // entries. With two bars of 4 beats and then three of 3, bar 4 gives 4 +
                         // 4 + 3 = 11, counted from 0. Bar 1 adds nothing, and a bar past the end
                         // gives the sum of all beats.
                         for (const MetroMeterMapInfo& m : q.meterMap)
                             for (int b = 0; b < m.barcount && counted < bar - 1; ++b, ++counted)
                                 first += m.beatsPerBar();
                         setTempoEntryEndBeat(q, at, first);
                     }),
                 NumberSpec{1, double(std::max(1, p.total_bar_count)), 0, {}, 1});
}

// Adds the recording settings, which are stored in the configuration and not in the preset, and
// the pad to tap on.
void PresetTempoRows::buildTapRecording(FormSection& tempo) {
    OVConfig& config = m_context.config;
    QStringList every{tr("Bar")};
    // "Bar" is row 0 and n beats are row n, so the row number can be stored as the setting without
    // translation.
    for (int n = 1; n <= 16; ++n)
        every << (n == 1 ? tr("%1 beat").arg(n) : tr("%1 beats").arg(n));
    tempo.menu(tr("Record Every"), every,
               Binding<int>([&config] { return std::clamp(int(config.tap_tempo_record_every), 0, 16); },
                            [&config](int row) { config.tap_tempo_record_every.set(row); }));
    // The order matches the segments below, since the row number is used as the index into this
    // table.
    static constexpr TapTempoRounding kRoundings[] = {TapTempoRounding::None, TapTempoRounding::One,
                                                      TapTempoRounding::Five, TapTempoRounding::Ten};
    tempo.segments(tr("Round To"), {tr("Off"), tr("1 bpm"), tr("5 bpm"), tr("10 bpm")},
                   Binding<int>(
                       [&config] {
                           const auto* at = std::find(std::begin(kRoundings), std::end(kRoundings),
                                                      config.round_tap_tempo_record.get());
                           // A stored rounding that is not in the table is shown as the first
                           // choice, Off, and stays stored until a choice is made.
                           return at == std::end(kRoundings) ? 0 : int(at - std::begin(kRoundings));
                       },
                       [&config](int row) {
                           if (row >= 0 && row < 4) config.round_tap_tempo_record.set(kRoundings[row]);
                       }));

    auto* pad = new QWidget;
    auto* row = new QHBoxLayout(pad);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Both states are read once for this build; a change of either shows on the pad after the next
    // one.
    const bool armed = m_taps.armed();
    const bool running = m_context.controller.isMetronomeRunning();
    m_tapButton = new Button(armed ? tr("TAP") : tr("● Record Tempo by Tapping"), pad);
    m_tapButton->setKind(armed ? Button::Kind::Accent : Button::Kind::Filled);
    m_tapButton->setMinimumWidth(220);
    // Recording needs the metronome stopped. It may start after this build, so tap() checks again.
    m_tapButton->setEnabled(!running);
    m_tapButton->setToolTip(running ? tr("Stop the metronome to record") : tr("Tap the tempo, one tap a beat"));
    m_tapButton->setAccessibleName(armed ? tr("Tap") : tr("Record Tempo by Tapping"));
    // A press is a tap as it goes down, so that the beat is where the finger lands.
    connect(m_tapButton, &QAbstractButton::pressed, this, [this] { tap(); });
    row->addWidget(m_tapButton, 1);
    if (armed) {
        auto* stop = new Button(Icon::Stop, tr("Stop recording"), pad);
        stop->onClick([this] {
            // The rebuild after stopping brings back the record label and removes this button and
            // the caption.
            m_taps.stop();
            m_editor.rebuildForm();
        });
        row->addWidget(stop);
    }
    tempo.widget(pad);
    if (armed) tempo.caption(tr("tempo %1 of %2").arg(m_taps.entry() + 1).arg(m_editor.preset().tempoMap.size()));
    // The rebuild replaced the button that was being pressed. Giving the new one the focus lets
    // tapping by keyboard go on; the flag is cleared so that later builds do not take the focus.
    if (m_refocusTap) {
        m_refocusTap = false;
        m_tapButton->setFocus();
    }
}

// Handles one press: settles which entry is recorded, lets the recorder work on a copy of the
// preset, and puts the copy into the document if the tap changed it.
void PresetTempoRows::tap() {
    // Outside a recording, the recorder is first set to the entry that the rows show.
    if (!m_taps.armed()) m_taps.setEntry(m_editor.preset(), m_tempoEntry);
    const bool running = m_context.controller.isMetronomeRunning();
    if (running && m_taps.armed()) m_taps.stop();
    // Asked before anything below can rebuild the form, because the present button and its focus
    // are gone afterwards.
    m_refocusTap = m_tapButton && m_tapButton->hasFocus();
    // The recorder changes this copy, so the document's preset is touched just by the named step
    // below.
    MetroPreset taken = m_editor.preset();
    const OVConfig& config = m_context.config;
    const bool changed = m_taps.tap(taken, m_context.clock.now(), running,
                                    {config.tap_tempo_record_every, int(config.round_tap_tempo_record.get())});
    // The recorder decides which entry comes next, and the map and rows follow it at the next
    // build.
    m_tempoEntry = m_taps.entry();
    if (changed) {
        // Set ahead of the edit, so that a build set off by the edit already shows the meter entry
        // the recorder has reached.
        m_editor.showMeterEntry(m_taps.meterEntry());
        // A recording is one step of undo, however many taps it takes.
        m_context.groups.editPreset(m_editor.groupIndex(), m_editor.presetIndex(), [&](MetroPreset& p) { p = taken; },
                                    {tr("Tempo Recording"), "taps:" + std::to_string(m_editor.groupIndex()) + ":" +
                                                                std::to_string(m_editor.presetIndex())});
    } else {
        // A tap without a result can still have changed the recorder's state, so the button and
        // the caption are brought up to date here.
        m_editor.rebuildForm();
    }
}

}  // namespace ov::ui
