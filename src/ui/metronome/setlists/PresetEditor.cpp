#include "ui/metronome/setlists/PresetEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "ui/common/DocumentBinding.h"
#include "ui/common/EditMenu.h"
#include "ui/common/Screens.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/TransportItem.h"
#include "ui/metronome/setlists/TempoMapView.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr int kPadRowHeight = 44;
constexpr int kTempoMapHeight = 120;
constexpr double kDbMin = -40, kDbMax = 0;

std::uint64_t bitOf(int pad) { return std::uint64_t{1} << (unsigned(pad) % 64u); }
double toDb(float level) { return level > 0 ? std::clamp(20.0 * std::log10(double(level)), kDbMin, kDbMax) : kDbMin; }
float fromDb(double db) { return db <= kDbMin ? 0.0f : float(std::pow(10.0, db / 20.0)); }
QString dbText(double db) { return QObject::tr("%1 dB").arg(std::lround(db)); }

/// The tempo mode as the segments show it: 0 a steady tempo, 1 a ramp, 2 a relative change.
int tempoMode(const MetroTempoMapInfo& t) {
    if (t.tempo_style == TempoStyle::Relative) return 2;
    return t.transition != TempoTransition::Jump ? 1 : 0;
}
}  // namespace

PresetEditor::PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent)
    : FormScreen(parent), m_context(context), m_screens(screens), m_group(group), m_preset(preset) {
    setTitle(QString::fromStdString(this->preset().name));
    // Rows come and go with the switches and the length mode, and an undo may bring back another shape.
    m_listening = std::shared_ptr<void>(
        new QMetaObject::Connection(connect(&m_context.groups, &MetronomeGroupDocument::changed, this,
                                            [this](const GroupChange& c) {
                                                if (c.group != m_group || c.kind == GroupEditKind::Played) return;
                                                if (m_preset >= this->group().count())
                                                    m_preset = this->group().count() - 1;
                                                setMeterEntry(m_meterEntry);
                                                if (m_form) m_form->rebuild();
                                            })),
        [](QMetaObject::Connection* c) {
            QObject::disconnect(*c);
            delete c;
        });
    setRightItems({editMenuItem(m_context.groups.history())});
    nameUndoHistory(this, m_context.groups.history());
}

void PresetEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    showMetronomeTransport(*this, m_context.controller);
}

const MetronomePresetGroup& PresetEditor::group() const { return m_context.groups.group(m_group); }
const MetroPreset& PresetEditor::preset() const { return group().getPreset(m_preset); }

int PresetEditor::meterEntry() const { return m_meterEntry; }

void PresetEditor::setMeterEntry(int entry) {
    const int n = int(preset().meterMap.size());
    m_meterEntry = std::clamp(entry, 0, std::max(n - 1, 0));
}

void PresetEditor::showPreset(int group, int preset) {
    // A switch resets what indexed the old preset: its meter entry may not exist in the new one.
    m_group = group;
    m_preset = preset;
    m_meterEntry = 0;
    m_map = {};
    setTitle(preset >= 0 ? QString::fromStdString(this->preset().name) : QString());
    if (m_form) {
        // A name typed but not yet committed belongs to the preset it was typed for.
        if (QWidget* focus = m_form->focusWidget()) focus->clearFocus();
        buildNow();
    }
}

void PresetEditor::edit(const QString& step, const std::function<void(MetroPreset&)>& change) {
    m_context.groups.editPreset(m_group, m_preset,
                                [&](MetroPreset& p) {
                                    change(p);
                                    p.repair();
                                    p.updateTotals();
                                },
                                {step, {}});
}

void PresetEditor::build(Form& form) {
    m_beatGrid = nullptr;
    if (m_preset < 0 || m_preset >= group().count()) return;
    MetronomeGroupDocument& doc = m_context.groups;
    const int g = m_group, i = m_preset;
    const MetroPreset& p = preset();
    const int entry = m_meterEntry;
    // A field of the preset as a row binds to it: one named step for each edit.
    auto field = [&doc, g, i]<class T>(std::function<T(const MetroPreset&)> read,
                                       std::function<void(MetroPreset&, const T&)> write) {
        return bindField(
            doc.presetField<T>(g, i, std::move(read), [write = std::move(write)](MetroPreset& q, const T& v) {
                write(q, v);
                q.repair();
                q.updateTotals();
            }));
    };
    auto flag = [&](bool MetroPreset::*member) { return bindField(doc.presetField(g, i, member)); };
    auto meterAt = [entry](const MetroPreset& q) -> const MetroMeterMapInfo& {
        return q.meterMap[std::size_t(std::min<int>(entry, int(q.meterMap.size()) - 1))];
    };
    auto meterOf = [entry](MetroPreset& q) -> MetroMeterMapInfo& {
        return q.meterMap[std::size_t(std::min<int>(entry, int(q.meterMap.size()) - 1))];
    };
    const MeterSubdivInfo& meters = m_context.meters;

    // ---- the name ----
    form.section()
        .text(tr("Name"), bindField(doc.presetField(g, i, &MetroPreset::name)), QString::fromStdString(p.name))
        .toggle(tr("Continue Previous Section"), flag(&MetroPreset::linked));

    // ---- length and meter ----
    auto& length = form.section(tr("Length"));
    length.segments(tr("Length In"), {tr("Bars"), tr("Beats"), tr("Time")},
                    field.operator()<int>(
                        [meterAt](const MetroPreset& q) { return meterAt(q).beatsonly ? 1
                                                                 : q.usetimelimit     ? 2
                                                                                      : 0; },
                        [meterOf](MetroPreset& q, const int& mode) {
                            meterOf(q).beatsonly = mode == 1;
                            q.usetimelimit = mode == 2;
                        }));
    if (!meterAt(p).beatsonly) {
        QStringList titles;
        for (const std::string& t : meters.meterTitles)
            titles << QString::fromStdString(t);
        length.menu(
            tr("Meter"), titles,
            field.operator()<int>(
                [meterAt, &meters](const MetroPreset& q) { return meters.meterIndexForCode(meterAt(q).meter.code()); },
                [meterOf, &meters](MetroPreset& q, const int& row) {
                    MetroMeterMapInfo& m = meterOf(q);
                    const int code = meters.meterCodeForIndex(row);
                    const auto& oldFamily = meters.subdivCodesForMeter(m.meter.code());
                    const auto& newFamily = meters.subdivCodesForMeter(code);
                    m.meter = Meter::fromCode(code).value_or(Meter::kFourFour);
                    // Another family has other subdivisions: take its default.
                    if (&oldFamily != &newFamily && !newFamily.empty())
                        m.subdiv = Subdivision::fromCode(newFamily.front()).value_or(Subdivision::kBeats);
                }));
    }
    {
        const std::vector<int>& codes = meterAt(p).beatsonly ? meters.subdivCodesForNotebase(int(meterAt(p).notebase))
                                                             : meters.subdivCodesForMeter(meterAt(p).meter.code());
        QStringList titles;
        for (int code : codes)
            titles << QString::fromStdString(meters.textForSubdiv(code, meterAt(p).meter.code()));
        length.menu(tr("Subdivision"), titles,
                    field.operator()<int>(
                        [meterAt, codes](const MetroPreset& q) {
                            const auto at = std::find(codes.begin(), codes.end(), meterAt(q).subdiv.code());
                            return at == codes.end() ? -1 : int(at - codes.begin());
                        },
                        [meterOf, codes](MetroPreset& q, const int& row) {
                            if (row < 0 || row >= int(codes.size())) return;
                            meterOf(q).subdiv =
                                Subdivision::fromCode(codes[std::size_t(row)]).value_or(Subdivision::kBeats);
                        }));
    }
    if (meterAt(p).beatsonly) {
        length.number(tr("Beats"),
                      field.operator()<double>([meterAt](const MetroPreset& q) { return double(meterAt(q).topcount); },
                                               [meterOf](MetroPreset& q, const double& v) {
                                                   meterOf(q).topcount = std::clamp(int(std::lround(v)), 1, 64);
                                               }),
                      {1, 64, 0, {}, 1});
        length.segments(tr("Count"), {tr("Quarters"), tr("Eighths"), tr("Sixteenths")},
                        field.operator()<int>(
                            [meterAt](const MetroPreset& q) {
                                return meterAt(q).notebase == NoteBase::Eighth      ? 1
                                       : meterAt(q).notebase == NoteBase::Sixteenth ? 2
                                                                                    : 0;
                            },
                            [meterOf](MetroPreset& q, const int& row) {
                                meterOf(q).notebase = row == 1   ? NoteBase::Eighth
                                                      : row == 2 ? NoteBase::Sixteenth
                                                                 : NoteBase::Quarter;
                            }));
        length.number(tr("Bar Duration"),
                      field.operator()<double>([meterAt](const MetroPreset& q) { return meterAt(q).bardur; },
                                               [meterOf](MetroPreset& q, const double& v) {
                                                   meterOf(q).bardur = std::clamp(v, 0.001, 1000.0);
                                               }),
                      {0.001, 1000, 3, tr("bars"), 0});
    } else if (p.usetimelimit) {
        length.duration(tr("Time"),
                        field.operator()<double>(
                            [](const MetroPreset& q) { return q.timelimit; },
                            [](MetroPreset& q, const double& v) { q.timelimit = std::clamp(v, 1.0, 86400.0); }),
                        {.useHours = true});
    } else {
        // Typed or stepped, the count of bars is one value written one way.
        length.number(tr("Bars"),
                      field.operator()<double>([meterAt](const MetroPreset& q) { return double(meterAt(q).barcount); },
                                               [meterOf](MetroPreset& q, const double& v) {
                                                   meterOf(q).barcount = std::clamp(int(std::lround(v)), 1, 1000000);
                                               }),
                      {1, 1000000, 0, {}, 1});
    }
    if (p.meterMap.size() > 1)
        length.stepper(tr("Meter Entry"),
                       Binding<int>([this] { return m_meterEntry + 1; },
                                    [this](int n) {
                                        setMeterEntry(n - 1);
                                        m_form->rebuild();
                                    }),
                       StepperSpec{1, int(p.meterMap.size()), 1, [this](int n) {
                                       return tr("Meter %1 of %2").arg(n).arg(preset().meterMap.size());
                                   }});

    // ---- tempo ----
    auto& tempo = form.section(tr("Tempo"));
    tempo.toggle(tr("Use Tempo"), flag(&MetroPreset::usetempo));
    if (p.usetempo) {
        const MetroTempoMapInfo& t = p.tempoMap.front();
        tempo.segments(tr("Tempo Mode"), {tr("Steady"), tr("Ramp"), tr("Relative")},
                       field.operator()<int>([](const MetroPreset& q) { return tempoMode(q.tempoMap.front()); },
                                             [](MetroPreset& q, const int& mode) {
                                                 MetroTempoMapInfo& e = q.tempoMap.front();
                                                 e.tempo_style =
                                                     mode == 2 ? TempoStyle::Relative : TempoStyle::Absolute;
                                                 if (mode == 0) e.transition = TempoTransition::Jump;
                                                 if (mode == 1 && e.transition == TempoTransition::Jump) {
                                                     e.transition = TempoTransition::Bars;
                                                     if (e.starting_tempo <= 0) e.starting_tempo = e.tempo;
                                                 }
                                                 if (mode == 2) {
                                                     e.transition = TempoTransition::Jump;
                                                 }
                                             }));
        const NumberSpec tempoSpec{Tempo::kMinBpm, Tempo::kMaxBpm, 1, tr("bpm"), 1};
        const int mode = tempoMode(t);
        if (mode == 2) {
            tempo.number(tr("Tempo Change"),
                         field.operator()<double>([](const MetroPreset& q) { return q.tempoMap.front().tempo_adj; },
                                                  [](MetroPreset& q, const double& v) {
                                                      q.tempoMap.front().tempo_adj = std::clamp(v, -100.0, 100.0);
                                                  }),
                         {-100, 100, 1, tr("bpm"), 1});
        } else {
            if (mode == 1)
                tempo.number(
                    tr("From"),
                    field.operator()<double>([](const MetroPreset& q) { return q.tempoMap.front().starting_tempo; },
                                             [](MetroPreset& q, const double& v) {
                                                 q.tempoMap.front().starting_tempo = Tempo::clamped(v).bpm();
                                             }),
                    tempoSpec);
            tempo.number(mode == 1 ? tr("To") : tr("Tempo"),
                         field.operator()<double>([](const MetroPreset& q) { return q.tempoMap.front().tempo; },
                                                  [](MetroPreset& q, const double& v) {
                                                      q.tempoMap.front().tempo = Tempo::clamped(v).bpm();
                                                  }),
                         tempoSpec);
        }
        if (mode != 0) {
            const bool bars = t.transition == TempoTransition::Bars || t.transition == TempoTransition::RelativeBars;
            tempo.segments(tr("Transition In"), {tr("Beats"), tr("Bars")},
                           field.operator()<int>(
                               [](const MetroPreset& q) {
                                   const TempoTransition tr = q.tempoMap.front().transition;
                                   return tr == TempoTransition::Bars || tr == TempoTransition::RelativeBars ? 1 : 0;
                               },
                               [](MetroPreset& q, const int& row) {
                                   MetroTempoMapInfo& e = q.tempoMap.front();
                                   const bool relative = e.tempo_style == TempoStyle::Relative;
                                   e.transition =
                                       row == 1 ? (relative ? TempoTransition::RelativeBars : TempoTransition::Bars)
                                                : (relative ? TempoTransition::RelativeBeats : TempoTransition::Beats);
                               }));
            // The length is written with the end it gives, so that the map's next normalisation keeps it.
            tempo.stepper(bars ? tr("Transition Bars") : tr("Transition Beats"),
                          field.operator()<int>(
                              [](const MetroPreset& q) { return std::max(1, q.tempoMap.front().transition_len); },
                              [](MetroPreset& q, const int& n) {
                                  MetroTempoMapInfo& e = q.tempoMap.front();
                                  e.transition_len = std::max(1, n);
                                  q.updateTransitionLength();
                              }),
                          StepperSpec{1, bars ? std::max(1, p.total_bar_count) : std::max(1, p.total_beats), 1, {}});
            tempo.toggle(
                tr("At End"),
                field.operator()<bool>(
                    [](const MetroPreset& q) { return q.tempoMap.front().transition_anchor == TransitionAnchor::End; },
                    [](MetroPreset& q, const bool& on) {
                        q.tempoMap.front().transition_anchor = on ? TransitionAnchor::End : TransitionAnchor::Start;
                    }));
        }
        // The whole map over the bars; it is built again with the form, so its zoom, place and selection are kept.
        auto* map = new TempoMapView(m_context.groups);
        map->setPreset(m_group, m_preset);
        map->setFixedHeight(kTempoMapHeight);
        map->setSelectedEntry(m_map.entry);
        map->setZoom(m_map.zoom);
        map->setFirstVisibleBeat(m_map.firstBeat);
        connect(map, &TempoMapView::selectionChanged, this, [this](int entry, int) { m_map.entry = entry; });
        connect(map, &TempoMapView::committed, this, [this](int entry) { m_map.entry = entry; });
        map->followBeat([this] { return heardPresetBeat(m_context, m_group, m_preset); });
        connect(map, &TempoMapView::zoomChanged, this, [this](double zoom, double first) {
            m_map.zoom = zoom;
            m_map.firstBeat = first;
        });
        tempo.widget(map);
    }

    // ---- polyrhythms ----
    auto mixRow = [&](FormSection& s, float MetroPreset::*mix, PolyMixMode MetroPreset::*mode) {
        s.segments(
            tr("Play"), {tr("Main"), tr("Both"), tr("Second")},
            field.operator()<int>(
                [mode](const MetroPreset& q) {
                    return q.*mode == PolyMixMode::MainOnly ? 0 : q.*mode == PolyMixMode::PolyOnly ? 2 : 1;
                },
                [mode](MetroPreset& q, const int& row) {
                    q.*mode = row == 0 ? PolyMixMode::MainOnly : row == 2 ? PolyMixMode::PolyOnly : PolyMixMode::Blend;
                }));
        s.slider(tr("Mix"),
                 field.operator()<double>(
                     [mix](const MetroPreset& q) { return double(q.*mix); },
                     [mix](MetroPreset& q, const double& v) { q.*mix = float(std::clamp(v, 0.0, 1.0)); }),
                 SliderSpec{0, 1, 0.01, [](double v) { return tr("%1%").arg(std::lround(v * 100)); }})
            .enabledWhen([this, mode] { return preset().*mode == PolyMixMode::Blend; });
    };
    auto& polyBeat = form.section(tr("Meter Polyrhythm"));
    polyBeat.toggle(tr("Meter Polyrhythm"), flag(&MetroPreset::usePolybeat));
    if (p.usePolybeat) {
        polyBeat.stepper(
            tr("Second Layer Beats"),
            field.operator()<int>([](const MetroPreset& q) { return q.polyMeterMap.front().beatsPerBar(); },
                                  [](MetroPreset& q, const int& n) {
                                      MetroMeterMapInfo& m = q.polyMeterMap.front();
                                      m.beatsonly = true;
                                      m.topcount = std::clamp(n, 1, 64);
                                  }),
            StepperSpec{1, 64, 1, {}});
        mixRow(polyBeat, &MetroPreset::poly_beat_mix, &MetroPreset::poly_beat_mixmod);
    }
    auto& polySub = form.section(tr("Subdivision Polyrhythm"));
    polySub.toggle(tr("Subdivision Polyrhythm"), flag(&MetroPreset::usePolysubdiv));
    if (p.usePolysubdiv) mixRow(polySub, &MetroPreset::poly_subdiv_mix, &MetroPreset::poly_subdiv_mixmod);

    // ---- beats ----
    auto& beats = form.section(tr("Beats"));
    beats.toggle(tr("Use Metronome Beats"), flag(&MetroPreset::usemetbeats));
    if (p.usemetbeats) {
        m_beatGrid = new BeatToggleGrid;
        m_beatGrid->setAccessibleName(tr("Beats"));
        configureBeatGrid();
        connect(m_beatGrid, &BeatToggleGrid::itemPressed, this, [this](int pad, int) { toggleBeat(pad); });
        beats.widget(m_beatGrid).caption(tr("Tap a beat: on, accented, off"));
        auto db = [&](float MetroPreset::*level) {
            return field.operator()<double>([level](const MetroPreset& q) { return toDb(q.*level); },
                                            [level](MetroPreset& q, const double& v) { q.*level = fromDb(v); });
        };
        beats.slider(tr("Beat Volume"), db(&MetroPreset::beat_volume), SliderSpec{kDbMin, kDbMax, 1, dbText});
        beats.toggle(tr("Random Beat Silencing"), flag(&MetroPreset::random_beat_silence));
        if (p.random_beat_silence) {
            beats.slider(
                tr("Silenced"),
                field.operator()<double>([](const MetroPreset& q) { return double(q.random_beat_silence_ratio); },
                                         [](MetroPreset& q, const double& v) {
                                             q.random_beat_silence_ratio = float(std::clamp(v, 0.05, 0.95));
                                         }),
                SliderSpec{0.05, 0.95, 0.01, [](double v) { return tr("%1%").arg(std::lround(v * 100)); }});
            beats.toggle(tr("Always Play Downbeat"), flag(&MetroPreset::never_silence_downbeat));
        }
    }

    // ---- voice count ----
    auto& voice = form.section(tr("Voice Count"));
    voice.toggle(tr("Use Voice Count"), flag(&MetroPreset::usevoice));
    if (p.usevoice)
        voice.slider(tr("Voice Volume"),
                     field.operator()<double>([](const MetroPreset& q) { return toDb(q.voice_volume); },
                                              [](MetroPreset& q, const double& v) { q.voice_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});

    // ---- drones ----
    auto& drone = form.section(tr("Drone"));
    drone.toggle(tr("Use Drone"), flag(&MetroPreset::usedrone));
    if (p.usedrone) {
        drone.toggle(tr("Sustain"), flag(&MetroPreset::sustaindrone));
        drone.slider(tr("Drone Volume"),
                     field.operator()<double>([](const MetroPreset& q) { return toDb(q.drone_volume); },
                                              [](MetroPreset& q, const double& v) { q.drone_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});
        if (m_screens)
            drone.push(tr("Score"), [this]() -> ViewController* {
                ExerciseScoreRequest request;
                request.title = QString::fromStdString(preset().name);
                return m_screens->makeExerciseScore(preset().drone, request);
            });
    }
    auto& countIn = form.section(tr("Count-In Drone"));
    countIn.toggle(tr("Use Count-In Drone"), flag(&MetroPreset::usecountindrone));
    if (p.usecountindrone) {
        countIn.toggle(tr("Use Main Drone"), flag(&MetroPreset::usemaindroneforcountin));
        countIn.toggle(tr("Sustain"), flag(&MetroPreset::sustaincountindrone));
    }

    // ---- bar silencing ----
    auto& silence = form.section(tr("Bar Silencing"));
    silence.toggle(tr("Bar Silencing"), flag(&MetroPreset::bar_silence_enabled));
    if (p.bar_silence_enabled) {
        silence.segments(tr("Silencing"), {tr("Fixed"), tr("Varying")},
                         field.operator()<int>(
                             [](const MetroPreset& q) { return q.bar_silence_mode == BarSilenceMode::Varying ? 1 : 0; },
                             [](MetroPreset& q, const int& row) {
                                 q.bar_silence_mode = row == 1 ? BarSilenceMode::Varying : BarSilenceMode::Fixed;
                             }));
        auto bars = [&](std::int32_t MetroPreset::*member, const QString& label) {
            silence.stepper(
                label,
                field.operator()<int>([member](const MetroPreset& q) { return q.*member; },
                                      [member](MetroPreset& q, const int& n) { q.*member = std::clamp(n, 1, 1000); }),
                StepperSpec{1, 1000, 1, {}});
        };
        const bool varying = p.bar_silence_mode == BarSilenceMode::Varying;
        if (varying) bars(&MetroPreset::bar_silence_audible_bars_min, tr("Audible Bars From"));
        bars(&MetroPreset::bar_silence_audible_bars, varying ? tr("Audible Bars To") : tr("Audible Bars"));
        if (varying) bars(&MetroPreset::bar_silence_silent_bars_min, tr("Silent Bars From"));
        bars(&MetroPreset::bar_silence_silent_bars, varying ? tr("Silent Bars To") : tr("Silent Bars"));
    }

    // ---- deletion ----
    auto& del = form.section();
    del.button(
        tr("Delete Preset"), [this, &del] { confirmDelete(del.lastRow()); }, ActionStyle::Destructive);
}

void PresetEditor::configureBeatGrid() {
    const MetroMeterMapInfo& m = preset().meterMap.front();
    const int n = std::clamp(m.beatsPerBar(), 1, 64);
    // The height follows the count now shown, not the grid as it was.
    const QList<int> rows = countInPadRows(n);
    m_beatGrid->setSegments(0);
    m_beatGrid->setItems(n);
    m_beatGrid->setSegments(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        m_beatGrid->setSegmentSize(rows[r], r);
    m_beatGrid->refreshGrid(true);
    m_beatGrid->setMinimumHeight(kPadRowHeight * int(rows.size()) + 4);
    for (int b = 0; b < n; ++b) {
        m_beatGrid->setSelected(m.beatmask64 & bitOf(b), b);
        m_beatGrid->setAccented(m.accentmask64 & bitOf(b), b);
    }
}

void PresetEditor::toggleBeat(int pad) {
    if (!m_beatGrid || pad < 0 || pad >= m_beatGrid->items()) return;
    edit(tr("Beat Change"), [pad](MetroPreset& p) {
        MetroMeterMapInfo& m = p.meterMap.front();
        stepPad(m.beatmask64, m.accentmask64, pad);
    });
}

void PresetEditor::confirmDelete(QWidget* anchor) {
    auto* sheet = new ActionSheet(tr("Confirm Preset Deletion"));
    sheet->addAction(
        tr("Confirm Deletion"),
        [this] {
            const int index = m_preset;
            m_preset = -1;
            m_context.groups.removePresets(m_group, index, 1);
            emit presetDeleted();
            if (NavigationController* nav = navigation(); nav && nav->topController() == this && nav->depth() > 1)
                nav->pop();
            else if (m_form)
                buildNow();
        },
        ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(anchor ? anchor : this);
}

}  // namespace ov::ui
