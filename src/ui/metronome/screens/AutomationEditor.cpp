/*
 * Lays out the automation form from a single preset and writes changes back to it. The bindings
 * keep no copy of a value: they read preset() again at each call and write through edit(), which
 * hands the change to the group document, rebuilds the form if asked and refreshes the toolbar.
 * Controls that decide which rows exist ask for the rebuild; plain values do not. The toolbar
 * buttons flip the same four flags as the section switches. build() has to add its sections in the
 * order of AutomationArea, since scrolling turns an area into a section number.
 */
#include "ui/metronome/screens/AutomationEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "model/Tempo.h"
#include "ui/kit/Form.h"
#include "ui/metronome/screens/AutomationEditing.h"
#include "ui/metronome/screens/TransportItem.h"

#include <cmath>

namespace ov::ui {

namespace {
// Bounds both the steppers and the clamps behind them, so a row cannot offer a count that its own
// clamp would cut.
constexpr int kMaxBars = 1000;
// Keeps the ratio off both ends: neither 0 (no beat silenced) nor 1 (every beat silenced) can be
// set from the slider.
constexpr double kMinRatio = 0.05, kMaxRatio = 0.95;
// The step is bounded on both sides, from -100 to 100 BPM, so that a step change can slow down as
// well as speed up.
constexpr double kMaxTempo = Tempo::kMaxBpm, kMaxStep = 100;
constexpr int kTimeStep = 5;  // seconds of the time limit's picker
}  // namespace

AutomationEditor::AutomationEditor(const MetronomeContext& context, QWidget* parent)
    : FormScreen(parent), m_context(context), m_config(context.config) {
    setTitle(tr("Automation"));
    setRebuildOnAppear(true);
}

// Looked up anew at each call. The bindings capture `this` and call it, so they follow whatever
// preset the document returns rather than one seen at build time.
const MetroPreset& AutomationEditor::preset() const { return m_context.groups.automation(); }

// The toolbar's checked buttons mirror switches that are also in the form, so a change made in a
// row has to reach them.
void AutomationEditor::formChanged() { updateToolbar(); }

// The transport item gets this same method as its callback, so a call from there replaces the item
// with a fresh one and runs the base class's part again. What is added here must therefore bear
// being run more than once.
void AutomationEditor::viewWillAppear() {
    setRightItems({metronomeTransportItem(m_context.controller, [this] { viewWillAppear(); })});
    updateToolbar();
    FormScreen::viewWillAppear();
}

void AutomationEditor::viewDidAppear() {
    // The screen opens at the first area in use.
    const MetroPreset& p = preset();
    // The flag can be set in the preset while the basic metronome shows no such section. Were it
    // not masked here, the chain below would stop at bar silencing, scrollToArea would return at
    // once, and a later area in use would not be scrolled to.
    const bool bars = p.bar_silence_enabled && !m_config.use_basic_met;
    if (p.usetempo)
        scrollToArea(AutomationArea::TempoChange);
    else if (bars)
        scrollToArea(AutomationArea::BarSilence);
    else if (p.random_beat_silence)
        scrollToArea(AutomationArea::BeatSilence);
    else if (p.overrideDuration)
        scrollToArea(AutomationArea::TimeLimit);
}

// An area's number is its section's number on the full metronome. On the basic one TempoChange
// stays 0, BeatSilence goes from 2 to 1 and TimeLimit from 3 to 2.
void AutomationEditor::scrollToArea(AutomationArea area) {
    if (!m_form) return;
    // The basic metronome has no bar silencing, so its later sections come one earlier.
    int section = int(area);
    if (m_config.use_basic_met) {
        if (area == AutomationArea::BarSilence) return;
        if (section > int(AutomationArea::BarSilence)) --section;
    }
    m_form->scrollToSection(section);
}

// The change is applied before the rebuild, because the builders choose their rows from the
// preset. Several callers capture locals by reference, so the change has to run before
// editAutomation returns and must not be kept for later. Pass `rebuild` only when rows or labels
// change: it replaces the rows, including the one being typed in or dragged.
void AutomationEditor::edit(bool rebuild, const std::function<void(MetroPreset&)>& change) {
    m_context.groups.editAutomation(change);
    if (rebuild && m_form) m_form->rebuild();
    // A switch that rebuilds the form takes its row away before the form tells of the change: the toolbar and
    // the page (its assistant button lit or not) hear of it here.
    updateToolbar();
}

// Builds the whole bar anew from the preset, so the checked states need no separate bookkeeping. A
// space goes before each button and after the last.
void AutomationEditor::updateToolbar() {
    const MetroPreset& p = preset();
    const bool basic = m_config.use_basic_met;
    struct Area {
        Icon icon;
        const char* tip;
        // A pointer to the member, not to a value: one handler serves the four flags and applies
        // to whatever preset the edit hands it.
        bool MetroPreset::*flag;
        AutomationArea area;
    };
    // Bar silencing must stay at index 1, because the basic metronome removes it by that index.
    QList<Area> areas = {
        {Icon::Metronome, "Automatic Tempo Change", &MetroPreset::usetempo, AutomationArea::TempoChange},
        {Icon::Volume, "Bar Silencing", &MetroPreset::bar_silence_enabled, AutomationArea::BarSilence},
        {Icon::Shuffle, "Random Beat Silencing", &MetroPreset::random_beat_silence, AutomationArea::BeatSilence},
        {Icon::Timer, "Time Limit", &MetroPreset::overrideDuration, AutomationArea::TimeLimit}};
    if (basic) areas.removeAt(1);  // the basic metronome has no bar silencing
    QList<BarItem> items;
    bool any = false;
    for (const Area& a : areas) {
        items << BarItem::space();
        // The flag and the area are captured by value, since the `areas` list is gone by the time
        // the button is pressed.
        BarItem item = BarItem::button(a.icon, tr(a.tip), [this, flag = a.flag, area = a.area] {
            // Flips the flag as it is at the press, not as it was when the toolbar was built.
            edit(true, [flag](MetroPreset& q) { q.*flag = !(q.*flag); });
            updateToolbar();
            // Read after the edit, so this is the new state: the form scrolls when the area was
            // just switched on and stays where it is when it was switched off.
            if (preset().*flag) scrollToArea(area);
        });
        item.checked = p.*(a.flag);
        // Counts the areas that have a button. On the basic metronome a bar silencing flag left on
        // in the preset does not enable the off button by itself.
        any = any || item.checked;
        items << item;
    }
    items << BarItem::space();
    BarItem off = BarItem::button(Icon::Close, tr("All Automation Off"), [this] {
        edit(true, [](MetroPreset& a) {
            // Clears the four switches and nothing else, so lengths, tempos and limits keep their
            // values for when an area is switched on again. Bar silencing is cleared on the basic
            // metronome too, though it has no button there.
            a.usetempo = a.bar_silence_enabled = a.random_beat_silence = a.overrideDuration = false;
        });
        updateToolbar();
    });
    // With no area on there is nothing to switch off, so the button is greyed.
    off.enabled = any;
    items << off << BarItem::space();
    setToolbarItems(items);
}

// Each builder adds exactly one section, even when its area is off, so section numbers do not
// depend on the switches. A new section needs its place in AutomationArea, and scrollToArea must
// know if the basic metronome leaves it out.
void AutomationEditor::build(Form& form) {
    // The basic metronome counts beats where the full one counts bars.
    const QString barsWord = m_config.use_basic_met ? tr("Beats") : tr("Bars");
    buildTempoChange(form, barsWord);
    if (!m_config.use_basic_met) buildBarSilencing(form);
    buildBeatSilencing(form);
    buildTimeLimit(form, barsWord);
}

// With the area off the section holds just its switch. The switch therefore asks for a rebuild,
// which brings the other rows in or takes them away.
void AutomationEditor::buildTempoChange(Form& form, const QString& barsWord) {
    const MetroPreset& p = preset();
    auto& tempo = form.section(tr("Tempo"));
    tempo.toggle(tr("Automatic Tempo Change"), Binding<bool>([this] { return preset().usetempo; },
                                                             [this](bool on) {
                                                                 edit(true, [&](MetroPreset& a) { a.usetempo = on; });
                                                                 // Comes after the edit, so that the scroll works on
                                                                 // the rebuilt form, where the section already has
                                                                 // its full set of rows.
                                                                 if (on) scrollToArea(AutomationArea::TempoChange);
                                                             }));
    if (!p.usetempo) return;
    // Fixed for this build: it decides the rows below. The segments' binding asks for the kind
    // again, as the preset may have changed since.
    const TempoChangeKind kind = tempoChangeKind(p);
    // The segments stand in the order of TempoChangeKind, since both directions are plain casts:
    // Hold is 0 (Fixed), Step is 1 and Ramp is 2.
    tempo.segments(tr("Change"), {tr("Hold"), tr("Step"), tr("Ramp")},
                   Binding<int>([this] { return int(tempoChangeKind(preset())); },
                                [this](int i) {
                                    edit(true, [&](MetroPreset& a) {
                                        // The clamp keeps the cast inside the enum: an index of -1
                                        // becomes 0, Fixed.
                                        chooseTempoChange(a, TempoChangeKind(std::clamp(i, 0, 2)), m_config.tempo);
                                    });
                                }));
    // A held tempo ends with its one field, a ramp adds what it is spread over, and a step adds
    // that and its lowest and highest tempo.
    addTempoRows(tempo, kind);
    if (kind != TempoChangeKind::Fixed) addTempoSpanRows(tempo, kind, barsWord);
    if (kind == TempoChangeKind::Step) addTempoLimitRows(tempo);
}

void AutomationEditor::addTempoRows(FormSection& tempo, TempoChangeKind kind) {
    // A tempo of 0 stands for the tempo playing: its field is empty and says so.
    auto tempoRow = [&](const QString& label, double MetroTempoMapInfo::*field, double lo, double hi,
                        bool zeroIsPlaying) {
        // The bindings outlive this call, so they copy the field and its bounds. Both read and
        // write the first entry of tempoMap, which must therefore exist: front() has no meaning on
        // an empty list.
        tempo.number(label,
                     Binding<double>([this, field] { return preset().tempoMap.front().*field; },
                                     [this, field, lo, hi](double v) {
                                         edit(false, [&](MetroPreset& a) {
                                             a.tempoMap.front().*field = std::clamp(v, lo, hi);
                                             // The ramp's extent is derived from these tempos, so
                                             // it is recomputed within the same edit, after the
                                             // clamp, and the document does not get new tempos
                                             // with an old extent.
                                             recomputeAutomation(a, m_config.tempo);
                                         });
                                     }),
                     NumberSpec{lo, hi, 1, tr("BPM"), 1.0, zeroIsPlaying ? std::optional<double>(0.0) : std::nullopt,
                                tr("Playing")});
    };
    switch (kind) {
        case TempoChangeKind::Step:
            // Here 0 is a real value, a step of nothing, and does not stand for the tempo playing;
            // hence the false.
            tempoRow(tr("Change Tempo By"), &MetroTempoMapInfo::tempo_adj, -kMaxStep, kMaxStep, false);
            break;
        case TempoChangeKind::Ramp:
            tempoRow(tr("Start Tempo"), &MetroTempoMapInfo::starting_tempo, 0, kMaxTempo, true);
            tempo.caption(tr("Empty or 0: the tempo playing"));
            // The ramp's end and the held tempo of the Fixed case are the same field, so editing
            // one edits the other.
            tempoRow(tr("End Tempo"), &MetroTempoMapInfo::tempo, 0, kMaxTempo, true);
            break;
        case TempoChangeKind::Fixed:
            tempoRow(tr("Tempo"), &MetroTempoMapInfo::tempo, 0, kMaxTempo, true);
            tempo.caption(tr("Empty or 0: the tempo playing"));
            break;
    }
}

// The unit comes from usetimelimit, which despite its name belongs to the tempo change. The Time
// Limit section has its own flag, useOverallTimeLimit.
void AutomationEditor::addTempoSpanRows(FormSection& tempo, TempoChangeKind kind, const QString& barsWord) {
    const bool basic = m_config.use_basic_met;
    const QString over = kind == TempoChangeKind::Step ? tr("Every") : tr("Over");
    tempo.segments(over, {barsWord, tr("Time")},
                   Binding<int>([this] { return preset().usetimelimit ? 1 : 0; },
                                [this](int i) {
                                    edit(true, [&](MetroPreset& a) {
                                        a.usetimelimit = i == 1;
                                        // The unit decides which length the ramp is worked out
                                        // from, so switching it needs a recompute as well as the
                                        // rebuild that swaps the row below.
                                        recomputeAutomation(a, m_config.tempo);
                                    });
                                }));
    if (!preset().usetimelimit) {
        // The length in bars is kept in the first entry of meterMap, which must exist just as the
        // first tempo entry must.
        tempo.stepper(barsWord,
                      Binding<int>([this] { return preset().meterMap.front().barcount; },
                                   [this](int n) {
                                       edit(false, [&](MetroPreset& a) {
                                           a.meterMap.front().barcount = std::clamp(n, 1, kMaxBars);
                                           recomputeAutomation(a, m_config.tempo);
                                       });
                                   }),
                      StepperSpec{1, kMaxBars, 1, [basic](int n) {
                                      // The range starts at 1, so 1 is the only singular. `basic`
                                      // is copied in because the stepper calls this text function
                                      // after the builder has returned.
                                      if (n == 1) return basic ? tr("1 beat") : tr("1 bar");
                                      return (basic ? tr("%1 beats") : tr("%1 bars")).arg(n);
                                  }});
    } else {
        tempo.duration(tr("Time"),
                       Binding<double>([this] { return preset().timelimit; },
                                       [this](double s) {
                                           edit(false, [&](MetroPreset& a) {
                                               // Clamped before the totals are worked out, so they
                                               // rest on the value that is stored.
                                               a.timelimit = clampAutomationSeconds(s);
                                               a.updateTotals();
                                               recomputeAutomation(a, m_config.tempo);
                                           });
                                       }),
                       DurationSpec{true, 1});
    }
}

// Shown for a step change only: a ramp ends at its own end tempo, while steps could go on. The two
// bounds go through setters instead of plain clamps, because moving one may have to move the
// other.
void AutomationEditor::addTempoLimitRows(FormSection& tempo) {
    tempo.number(tr("Lowest Tempo"),
                 Binding<double>([this] { return preset().minTempoLimit; },
                                 [this](double v) { edit(false, [&](MetroPreset& a) { setTempoLowerBound(a, v); }); }),
                 NumberSpec{1, kMaxTempo, 1, tr("BPM")});
    tempo.number(tr("Highest Tempo"),
                 Binding<double>([this] { return preset().maxTempoLimit; },
                                 [this](double v) { edit(false, [&](MetroPreset& a) { setTempoUpperBound(a, v); }); }),
                 NumberSpec{1, kMaxTempo, 1, tr("BPM")});
    tempo.toggle(tr("Stop When Limit is Reached"),
                 Binding<bool>([this] { return preset().stop_on_tempo_limit; },
                               [this](bool on) { edit(false, [&](MetroPreset& a) { a.stop_on_tempo_limit = on; }); }));
}

void AutomationEditor::buildBarSilencing(Form& form) {
    const MetroPreset& p = preset();
    auto& bars = form.section(tr("Bar Silencing"));
    bars.toggle(tr("Use Bar Silencing"), Binding<bool>([this] { return preset().bar_silence_enabled; },
                                                       [this](bool on) {
                                                           edit(true,
                                                                [&](MetroPreset& a) { a.bar_silence_enabled = on; });
                                                           if (on) scrollToArea(AutomationArea::BarSilence);
                                                       }));
    if (!p.bar_silence_enabled) return;
    // The same two fields serve both modes: they are the exact lengths when fixed and the maxima
    // when varying. Their labels and the two minimum rows are settled at build time, so changing
    // the mode rebuilds the form.
    const bool varying = p.bar_silence_mode == BarSilenceMode::Varying;
    bars.segments(tr("Lengths"), {tr("Fixed"), tr("Varying")},
                  Binding<int>([this] { return preset().bar_silence_mode == BarSilenceMode::Varying ? 1 : 0; },
                               [this](int i) {
                                   edit(true, [i](MetroPreset& a) {
                                       a.bar_silence_mode = i == 0 ? BarSilenceMode::Fixed : BarSilenceMode::Varying;
                                   });
                               }));
    // Reading goes straight to the field, writing through a setter. A setter can touch the other
    // end of the pair, which a plain write to `field` would not do, and so keeps a minimum from
    // passing its maximum.
    auto run = [&](const QString& label, int MetroPreset::*field, void (*set)(MetroPreset&, int)) {
        bars.stepper(label,
                     Binding<int>([this, field] { return preset().*field; },
                                  [this, set](int n) { edit(false, [&](MetroPreset& a) { set(a, n); }); }),
                     StepperSpec{1, kMaxBars, 1, {}});
    };
    run(varying ? tr("Max Audible Bars") : tr("Audible Bars"), &MetroPreset::bar_silence_audible_bars, &setAudibleBars);
    run(varying ? tr("Max Silent Bars") : tr("Silent Bars"), &MetroPreset::bar_silence_silent_bars, &setSilentBars);
    if (varying) {
        run(tr("Min Audible Bars"), &MetroPreset::bar_silence_audible_bars_min, &setAudibleBarsMin);
        run(tr("Min Silent Bars"), &MetroPreset::bar_silence_silent_bars_min, &setSilentBarsMin);
    }
}

void AutomationEditor::buildBeatSilencing(Form& form) {
    auto& beats = form.section(tr("Beat Silencing"));
    beats.toggle(tr("Random Beat Silencing"),
                 Binding<bool>([this] { return preset().random_beat_silence; },
                               [this](bool on) {
                                   edit(true, [&](MetroPreset& a) { a.random_beat_silence = on; });
                                   if (on) scrollToArea(AutomationArea::BeatSilence);
                               }));
    if (!preset().random_beat_silence) return;
    // The preset stores a float and the slider works in doubles. Rounding to a whole percent hides
    // the difference: 0.15 read back as about 0.15000001 still shows 15%.
    beats.slider(
        tr("Beats Silenced"),
        Binding<double>([this] { return double(preset().random_beat_silence_ratio); },
                        [this](double v) {
                            edit(false, [&](MetroPreset& a) {
                                // Clamped as a double and narrowed afterwards, since the bounds
                                // are doubles.
                                a.random_beat_silence_ratio = float(std::clamp(v, kMinRatio, kMaxRatio));
                            });
                        }),
        SliderSpec{kMinRatio, kMaxRatio, 0.01, [](double v) { return QString("%1%").arg(std::lround(v * 100)); }});
    beats.toggle(
        tr("Always Play Downbeats"),
        Binding<bool>([this] { return preset().never_silence_downbeat; },
                      [this](bool on) { edit(false, [&](MetroPreset& a) { a.never_silence_downbeat = on; }); }));
}

// Two flags are at work: overrideDuration switches the limit on, and useOverallTimeLimit picks
// time over bars. Both change which rows exist, so both rebuild.
void AutomationEditor::buildTimeLimit(Form& form, const QString& barsWord) {
    const MetroPreset& p = preset();
    auto& limit = form.section(tr("Time Limit"));
    limit.toggle(tr("Time Limit"), Binding<bool>([this] { return preset().overrideDuration; },
                                                 [this](bool on) {
                                                     edit(true, [&](MetroPreset& a) { a.overrideDuration = on; });
                                                     if (on) scrollToArea(AutomationArea::TimeLimit);
                                                 }));
    if (!p.overrideDuration) return;
    limit.segments(
        tr("Limit by"), {barsWord, tr("Time")},
        Binding<int>([this] { return preset().useOverallTimeLimit ? 1 : 0; },
                     [this](int i) { edit(true, [&](MetroPreset& a) { a.useOverallTimeLimit = i == 1; }); }));
    if (!p.useOverallTimeLimit) {
        limit.stepper(barsWord,
                      Binding<int>([this] { return preset().overallBarLimit; },
                                   [this](int n) {
                                       edit(false,
                                            [&](MetroPreset& a) { a.overallBarLimit = std::clamp(n, 1, kMaxBars); });
                                   }),
                      StepperSpec{1, kMaxBars, 1, {}});
    } else {
        // The picker steps by kTimeStep, coarser than the 1 used for the time of a tempo change.
        limit.duration(tr("Time"),
                       Binding<double>([this] { return preset().overallTimeLimit; },
                                       [this](double s) {
                                           edit(false, [&](MetroPreset& a) {
                                               a.overallTimeLimit = clampAutomationSeconds(s);
                                               a.updateTotals();
                                               recomputeAutomation(a, m_config.tempo);
                                           });
                                       }),
                       DurationSpec{true, kTimeStep});
    }
    limit.toggle(
        tr("Disable Time Limit After Use"),
        Binding<bool>([this] { return preset().disable_limit_after_use; },
                      [this](bool on) { edit(false, [on](MetroPreset& a) { a.disable_limit_after_use = on; }); }));
}

}  // namespace ov::ui
