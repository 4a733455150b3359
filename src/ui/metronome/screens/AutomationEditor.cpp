#include "ui/metronome/screens/AutomationEditor.h"

#include "app/AppGlobals.h"
#include "app/MetronomeController.h"
#include "app/TunerAppDelegate.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "ui/kit/Form.h"
#include "ui/metronome/screens/AutomationEditing.h"
#include "ui/metronome/screens/TransportItem.h"

#include <cmath>

namespace ov::ui {

namespace {
constexpr int kMaxBars = 1000;
constexpr double kMinRatio = 0.05, kMaxRatio = 0.95;
constexpr double kMaxTempo = 1000, kMaxStep = 100;
constexpr int kTimeStep = 5;  // seconds of the time limit's picker
}  // namespace

AutomationEditor::AutomationEditor(TunerAppDelegate& app, QWidget* parent)
    : FormScreen(parent), m_app(app), m_config(app.globals().config) {
    setTitle(tr("Automation"));
    setRebuildOnAppear(true);
}

MetroPreset& AutomationEditor::preset() const { return m_config.activeAutomatePreset(); }

void AutomationEditor::formChanged() {
    updateToolbar();
    m_app.settingsChanged();
}

void AutomationEditor::viewWillAppear() {
    setRightItems({metronomeTransportItem(m_app, [this] { viewWillAppear(); })});
    updateToolbar();
    FormScreen::viewWillAppear();
}

void AutomationEditor::viewDidAppear() {
    // The screen opens at the first area in use.
    const MetroPreset& p = preset();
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

void AutomationEditor::apply() {
    MetronomeController& mc = m_app.metronome();
    if (mc.isAutomatePresetSequenceActive()) {
        if (mc.automationWanted())
            mc.configureAutomatePresetSequenceItem(true, false);
        else
            mc.configureAutomatePresetSequenceItem(false);
    } else if (mc.isMetronomeSequenceActive()) {
        mc.updateAllMetronomeSequenceItems();
    } else {
        mc.configMetroFromSettings();
    }
}

void AutomationEditor::recompute() { recomputeAutomation(preset(), m_config.tempo); }

void AutomationEditor::changed(bool rebuild) {
    apply();
    if (rebuild && m_form) m_form->rebuild();
    // A switch that rebuilds the form takes its row away before the form tells of the change: the toolbar and
    // the page (its assistant button lit or not) hear of it here.
    updateToolbar();
    m_app.settingsChanged();
}

void AutomationEditor::updateToolbar() {
    const MetroPreset& p = preset();
    const bool basic = m_config.use_basic_met;
    struct Area {
        Icon icon;
        const char* tip;
        bool MetroPreset::*flag;
        AutomationArea area;
    };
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
        BarItem item = BarItem::button(a.icon, tr(a.tip), [this, flag = a.flag, area = a.area] {
            preset().*flag = !(preset().*flag);
            changed(true);
            updateToolbar();
            if (preset().*flag) scrollToArea(area);
        });
        item.checked = p.*(a.flag);
        any = any || item.checked;
        items << item;
    }
    items << BarItem::space();
    BarItem off = BarItem::button(Icon::Close, tr("All Automation Off"), [this] {
        MetroPreset& q = preset();
        q.usetempo = q.bar_silence_enabled = q.random_beat_silence = q.overrideDuration = false;
        changed(true);
        updateToolbar();
    });
    off.enabled = any;
    items << off << BarItem::space();
    setToolbarItems(items);
}

void AutomationEditor::build(Form& form) {
    MetroPreset& p = preset();
    const bool basic = m_config.use_basic_met;
    const QString barsWord = basic ? tr("Beats") : tr("Bars");

    // ---- tempo change ----
    auto& tempo = form.section(tr("Tempo"));
    tempo.toggle(tr("Automatic Tempo Change"), Binding<bool>([this] { return preset().usetempo; },
                                                             [this](bool on) {
                                                                 preset().usetempo = on;
                                                                 changed(true);
                                                                 if (on) scrollToArea(AutomationArea::TempoChange);
                                                             }));
    if (p.usetempo) {
        const TempoChangeKind kind = tempoChangeKind(p);
        tempo.segments(tr("Change"), {tr("Hold"), tr("Step"), tr("Ramp")},
                       Binding<int>([this] { return int(tempoChangeKind(preset())); },
                                    [this](int i) {
                                        chooseTempoChange(preset(), TempoChangeKind(std::clamp(i, 0, 2)),
                                                          m_config.tempo);
                                        changed(true);
                                    }));
        // A tempo of 0 stands for the tempo playing: its field is empty and says so.
        auto tempoRow = [&](const QString& label, double MetroTempoMapInfo::*field, double lo, double hi,
                            bool zeroIsPlaying) {
            tempo.number(label,
                         Binding<double>([this, field] { return preset().tempoMap.front().*field; },
                                         [this, field, lo, hi](double v) {
                                             preset().tempoMap.front().*field = std::clamp(v, lo, hi);
                                             recompute();
                                             changed(false);
                                         }),
                         NumberSpec{lo, hi, 1, tr("BPM"), 1.0,
                                    zeroIsPlaying ? std::optional<double>(0.0) : std::nullopt, tr("Playing")});
        };
        switch (kind) {
            case TempoChangeKind::Step:
                tempoRow(tr("Change Tempo By"), &MetroTempoMapInfo::tempo_adj, -kMaxStep, kMaxStep, false);
                break;
            case TempoChangeKind::Ramp:
                tempoRow(tr("Start Tempo"), &MetroTempoMapInfo::starting_tempo, 0, kMaxTempo, true);
                tempo.caption(tr("Empty or 0: the tempo playing"));
                tempoRow(tr("End Tempo"), &MetroTempoMapInfo::tempo, 0, kMaxTempo, true);
                break;
            case TempoChangeKind::Fixed:
                tempoRow(tr("Tempo"), &MetroTempoMapInfo::tempo, 0, kMaxTempo, true);
                tempo.caption(tr("Empty or 0: the tempo playing"));
                break;
        }
        if (kind != TempoChangeKind::Fixed) {
            const QString over = kind == TempoChangeKind::Step ? tr("Every") : tr("Over");
            tempo.segments(over, {barsWord, tr("Time")},
                           Binding<int>([this] { return preset().usetimelimit ? 1 : 0; },
                                        [this](int i) {
                                            preset().usetimelimit = i == 1;
                                            recompute();
                                            changed(true);
                                        }));
            if (!p.usetimelimit) {
                tempo.stepper(barsWord,
                              Binding<int>([this] { return preset().meterMap.front().barcount; },
                                           [this](int n) {
                                               preset().meterMap.front().barcount = std::clamp(n, 1, kMaxBars);
                                               recompute();
                                               changed(false);
                                           }),
                              StepperSpec{1, kMaxBars, 1, [basic](int n) {
                                              if (n == 1) return basic ? tr("1 beat") : tr("1 bar");
                                              return (basic ? tr("%1 beats") : tr("%1 bars")).arg(n);
                                          }});
            } else {
                tempo.duration(tr("Time"),
                               Binding<double>([this] { return preset().timelimit; },
                                               [this](double s) {
                                                   preset().timelimit = clampAutomationSeconds(s);
                                                   preset().updateTotals();
                                                   recompute();
                                                   changed(false);
                                               }),
                               DurationSpec{true, 1});
            }
        }
        if (kind == TempoChangeKind::Step) {
            tempo.number(tr("Lowest Tempo"),
                         Binding<double>([this] { return preset().minTempoLimit; },
                                         [this](double v) {
                                             setTempoLowerBound(preset(), v);
                                             changed(false);
                                         }),
                         NumberSpec{1, kMaxTempo, 1, tr("BPM")});
            tempo.number(tr("Highest Tempo"),
                         Binding<double>([this] { return preset().maxTempoLimit; },
                                         [this](double v) {
                                             setTempoUpperBound(preset(), v);
                                             changed(false);
                                         }),
                         NumberSpec{1, kMaxTempo, 1, tr("BPM")});
            tempo.toggle(tr("Stop When Limit is Reached"),
                         Binding<bool>([this] { return preset().stop_on_tempo_limit; },
                                       [this](bool on) {
                                           preset().stop_on_tempo_limit = on;
                                           changed(false);
                                       }));
        }
    }

    // ---- bar silencing ----
    if (!basic) {
        auto& bars = form.section(tr("Bar Silencing"));
        bars.toggle(tr("Use Bar Silencing"), Binding<bool>([this] { return preset().bar_silence_enabled; },
                                                           [this](bool on) {
                                                               preset().bar_silence_enabled = on;
                                                               changed(true);
                                                               if (on) scrollToArea(AutomationArea::BarSilence);
                                                           }));
        if (p.bar_silence_enabled) {
            const bool varying = p.bar_silence_mode == BarSilenceMode::Varying;
            bars.segments(tr("Lengths"), {tr("Fixed"), tr("Varying")},
                          Binding<int>([this] { return preset().bar_silence_mode == BarSilenceMode::Varying ? 1 : 0; },
                                       [this](int i) {
                                           preset().bar_silence_mode =
                                               i == 0 ? BarSilenceMode::Fixed : BarSilenceMode::Varying;
                                           changed(true);
                                       }));
            auto run = [&](const QString& label, int MetroPreset::*field, void (*set)(MetroPreset&, int)) {
                bars.stepper(label,
                             Binding<int>([this, field] { return preset().*field; },
                                          [this, set](int n) {
                                              set(preset(), n);
                                              changed(false);
                                          }),
                             StepperSpec{1, kMaxBars, 1, {}});
            };
            run(varying ? tr("Max Audible Bars") : tr("Audible Bars"), &MetroPreset::bar_silence_audible_bars,
                &setAudibleBars);
            run(varying ? tr("Max Silent Bars") : tr("Silent Bars"), &MetroPreset::bar_silence_silent_bars,
                &setSilentBars);
            if (varying) {
                run(tr("Min Audible Bars"), &MetroPreset::bar_silence_audible_bars_min, &setAudibleBarsMin);
                run(tr("Min Silent Bars"), &MetroPreset::bar_silence_silent_bars_min, &setSilentBarsMin);
            }
        }
    }

    // ---- random beat silencing ----
    auto& beats = form.section(tr("Beat Silencing"));
    beats.toggle(tr("Random Beat Silencing"), Binding<bool>([this] { return preset().random_beat_silence; },
                                                            [this](bool on) {
                                                                preset().random_beat_silence = on;
                                                                changed(true);
                                                                if (on) scrollToArea(AutomationArea::BeatSilence);
                                                            }));
    if (p.random_beat_silence) {
        beats.slider(
            tr("Beats Silenced"),
            Binding<double>([this] { return double(preset().random_beat_silence_ratio); },
                            [this](double v) {
                                preset().random_beat_silence_ratio = float(std::clamp(v, kMinRatio, kMaxRatio));
                                changed(false);
                            }),
            SliderSpec{kMinRatio, kMaxRatio, 0.01, [](double v) { return QString("%1%").arg(std::lround(v * 100)); }});
        beats.toggle(tr("Always Play Downbeats"), Binding<bool>([this] { return preset().never_silence_downbeat; },
                                                                [this](bool on) {
                                                                    preset().never_silence_downbeat = on;
                                                                    changed(false);
                                                                }));
    }

    // ---- time limit ----
    auto& limit = form.section(tr("Time Limit"));
    limit.toggle(tr("Time Limit"), Binding<bool>([this] { return preset().overrideDuration; },
                                                 [this](bool on) {
                                                     preset().overrideDuration = on;
                                                     changed(true);
                                                     if (on) scrollToArea(AutomationArea::TimeLimit);
                                                 }));
    if (p.overrideDuration) {
        limit.segments(tr("Limit by"), {barsWord, tr("Time")},
                       Binding<int>([this] { return preset().useOverallTimeLimit ? 1 : 0; },
                                    [this](int i) {
                                        preset().useOverallTimeLimit = i == 1;
                                        changed(true);
                                    }));
        if (!p.useOverallTimeLimit) {
            limit.stepper(barsWord,
                          Binding<int>([this] { return preset().overallBarLimit; },
                                       [this](int n) {
                                           preset().overallBarLimit = std::clamp(n, 1, kMaxBars);
                                           changed(false);
                                       }),
                          StepperSpec{1, kMaxBars, 1, {}});
        } else {
            limit.duration(tr("Time"),
                           Binding<double>([this] { return preset().overallTimeLimit; },
                                           [this](double s) {
                                               preset().overallTimeLimit = clampAutomationSeconds(s);
                                               preset().updateTotals();
                                               recompute();
                                               changed(false);
                                           }),
                           DurationSpec{true, kTimeStep});
        }
        limit.toggle(tr("Disable Time Limit After Use"), preset().disable_limit_after_use);
    }
}

}  // namespace ov::ui
