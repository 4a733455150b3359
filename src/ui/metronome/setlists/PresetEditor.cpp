/*
 * Builds the form for one preset of a set list and writes what its rows change back to the groups
 * document. The preset is named by a group and a preset index rather than by a pointer; `build`
 * packs these with the shown meter entry into a `PresetRows`, and the section builders bind their
 * getters and setters through it, while the beat pads go through `edit`. The document's change
 * signal then reaches the handler set up in the constructor, which brings the indexes back into
 * range and rebuilds the form, so an edit and an undo refresh the rows by the same path. A preset
 * index of −1 stands for no preset and gives an empty title and an empty form.
 */
#include "ui/metronome/setlists/PresetEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "ui/common/EditMenu.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/setlists/MapEntryBar.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace presetlevels;

namespace {
constexpr int kPadRowHeight = 44;

// The remainder keeps the shift below the width of the type, since shifting a 64-bit value by 64
// is undefined. Pad 3 gives 8; pad 64 would wrap round to bit 0.
std::uint64_t bitOf(int pad) { return std::uint64_t{1} << (unsigned(pad) % 64u); }

}  // namespace

// Looks for the ASCII digits 0 to 9 alone, so "Verse 2" comes back as it is, while "Verse Two"
// gets its section number in front.
QString presetEditorTitle(const MetroPreset& preset) {
    const QString name = QString::fromStdString(preset.name);
    // A name with a number in it numbers itself.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return name;
    return QStringLiteral("%1. %2")
        .arg(preset.section_number)
        .arg(name.isEmpty() ? QObject::tr("Unnamed Preset") : name);
}

// The helpers get the member `m_context`, not the parameter: `PresetDroneRows` keeps a reference
// to it, and the member is declared before the helpers, so it is built before them and outlives
// them. The transport's callbacks look up the form when they are called, because there is none yet
// at this point.
PresetEditor::PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent)
    : FormScreen(parent),
      m_context(context),
      m_group(group),
      m_preset(preset),
      m_tempo(m_context, *this),
      m_drones(m_context, screens, *this),
      m_transport(m_context, *this,
                  {*this, [this] { return m_form ? m_form->rowNamed(tr("Name")) : nullptr; },
                   [this](int preset) { showPreset(m_group, preset); }, [this] { m_tempo.stopTaps(); }}) {
    showTitle();
    // Rows come and go with the switches and the length mode, and an undo may bring back another shape.
    m_listening = std::shared_ptr<void>(
        new QMetaObject::Connection(connect(&m_context.groups, &MetronomeGroupDocument::changed, this,
                                            [this](const GroupChange& c) {
                                                // Changes to other groups, and those of kind
                                                // `Played`, leave the form as it is.
                                                if (c.group != m_group || c.kind == GroupEditKind::Played) return;
                                                // If the group shrank below the shown index, the
                                                // editor moves to the last preset left: index 5 in a
                                                // group now of 4 becomes 3. This comes before the
                                                // lines below, which read the preset.
                                                if (m_preset >= this->group().count())
                                                    m_preset = this->group().count() - 1;
                                                // Passing the current entry back through its setter
                                                // clamps it to the map as it is now; an undo may
                                                // have taken the shown meter change away. The tempo
                                                // entry gets the same treatment next.
                                                setMeterEntry(m_meterEntry);
                                                m_tempo.setTempoEntry(m_tempo.tempoEntry());
                                                showTitle();
                                                m_transport.update();
                                                // Taps write the tempo map, so recording ends once
                                                // the preset no longer uses a tempo of its own.
                                                if (!this->preset().usetempo) m_tempo.stopTaps();
                                                if (m_form) m_form->rebuild();
                                            })),
        [](QMetaObject::Connection* c) {
            // Runs when `m_listening` is destroyed. That member is declared last and so goes
            // first, which ends the connection while the tempo, drone and transport members used
            // by the handler still exist. Left to the QObject base class, the disconnection would
            // come after they were gone.
            QObject::disconnect(*c);
            delete c;
        });
    setRightItems({editMenuItem(m_context.groups.history())});
    nameUndoHistory(this, m_context.groups.history());
}

PresetEditor::~PresetEditor() {
    // A key still held on a drone keyboard when the editor closes would otherwise get no release
    // to end its note.
    m_drones.silence();
    // A preset played alone from its editor stays alone only while the editor is open.
    MetronomeController& met = m_context.controller;
    // The first argument hands back the state just read, so a running sequence stays active and a
    // stopped one stays stopped; what changes is the playing alone.
    if (met.isMetronomeSequenceSingle()) met.setMetronomeSequenceActive(met.isMetronomeSequenceActive(), false);
}

void PresetEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    m_transport.appear();
}

// The reverse order of `viewWillAppear`: the transport leaves before the base class does, having
// come in after it.
void PresetEditor::viewWillDisappear() {
    m_transport.disappear();
    FormScreen::viewWillDisappear();
}

// The range is checked before the preset is read, since the index is −1 when no preset is shown.
void PresetEditor::showTitle() {
    setTitle(m_preset >= 0 && m_preset < group().count() ? presetEditorTitle(preset()) : QString());
}

const MetronomePresetGroup& PresetEditor::group() const { return m_context.groups.group(m_group); }
// Looked up again at each call, so no reference to a preset is kept across an edit or an undo. The
// index isn't checked here: callers must know that a preset is shown.
const MetroPreset& PresetEditor::preset() const { return group().getPreset(m_preset); }

int PresetEditor::meterEntry() const { return m_meterEntry; }

void PresetEditor::setMeterEntry(int entry) {
    // The inner maximum keeps the upper bound from falling below the lower one, which `std::clamp`
    // doesn't allow, when the map is empty. With 3 entries, 5 becomes 2 and −1 becomes 0, so the
    // previous and next buttons need no checks of their own.
    const int n = int(preset().meterMap.size());
    m_meterEntry = std::clamp(entry, 0, std::max(n - 1, 0));
}

void PresetEditor::showPreset(int group, int preset) {
    // A switch resets what indexed the old preset: its map entries may not exist in the new one, and a tap
    // recording belongs to the preset it began on.
    m_group = group;
    m_preset = preset;
    // Set directly, not through `setMeterEntry`: that reads the preset's map, and with an index of
    // −1 there is no preset to read.
    m_meterEntry = 0;
    m_tempo.reset();
    showTitle();
    m_transport.update();
    if (m_form) {
        // A name typed but not yet committed belongs to the preset it was typed for.
        if (QWidget* focus = m_form->focusWidget()) focus->clearFocus();
        // Must follow the loss of focus. The rows still in the form were bound to the old group
        // and preset by value, so a name committed at that moment goes to the old preset, although
        // `m_preset` already names the new one.
        buildNow();
    }
}

// The helper classes call this through `PresetEditing`, possibly before a form exists, hence the
// check.
void PresetEditor::rebuildForm() {
    if (m_form) m_form->rebuild();
}

void PresetEditor::edit(const QString& step, const std::function<void(MetroPreset&)>& change) {
    // Repair and recalculation run inside the same document edit as the change, so one undo takes
    // back the change and what followed from it. Recalculation comes last because it must work on
    // the repaired values.
    m_context.groups.editPreset(m_group, m_preset,
                                [&](MetroPreset& p) {
                                    change(p);
                                    p.repair();
                                    p.recalculate();
                                },
                                {step, {}});
}

void PresetEditor::build(Form& form) {
    // The grid belongs to the form being replaced, so the old pointer must not be used again. It
    // stays null unless `buildBeats` makes a new one, and `toggleBeat` relies on that.
    m_beatGrid = nullptr;
    if (m_preset < 0 || m_preset >= group().count()) return;
    // Copied, so that the rows go on reading and writing the entry they were built for even after
    // `m_meterEntry` has moved on.
    const int entry = m_meterEntry;
    // A row may be read after its map got shorter and before the form is rebuilt, so the entry is
    // limited at each access: entry 2 in a map of 2 gives the last one, 1. The map must hold at
    // least one entry. Being generic, the lambda serves both the const and the writable accessor
    // below.
    const auto meterEntry = [entry](auto& q) -> auto& {
        return q.meterMap[std::size_t(std::min<int>(entry, int(q.meterMap.size()) - 1))];
    };
    const PresetRows rows{m_context.groups,
                          m_group,
                          m_preset,
                          entry,
                          [meterEntry](const MetroPreset& q) -> const MetroMeterMapInfo& { return meterEntry(q); },
                          [meterEntry](MetroPreset& q) -> MetroMeterMapInfo& { return meterEntry(q); }};

    // The order of these calls is the order of the sections on screen.
    buildName(form, rows);
    buildLength(form, rows);
    m_tempo.build(form, rows);
    buildPolyrhythms(form, rows);
    buildBeats(form, rows);
    buildVoiceCount(form, rows);
    m_drones.build(form, rows);
    buildBarSilencing(form, rows);
    buildDeletion(form);
}

void PresetEditor::buildName(Form& form, const PresetRows& rows) {
    MetronomeGroupDocument& doc = rows.doc;
    const int g = rows.group, i = rows.preset;
    const MetroPreset& p = preset();
    form.section()
        .text(tr("Name"), bindField(doc.presetField(g, i, &MetroPreset::name)), QString::fromStdString(p.name))
        .toggle(tr("Continue Previous Section"), rows.flag(&MetroPreset::linked));
}

void PresetEditor::buildLength(Form& form, const PresetRows& rows) {
    const auto& meterAt = rows.meterAt;
    const auto& meterOf = rows.meterOf;
    auto& length = form.section(tr("Length"));
    // The mode isn't stored as such but read from two flags: `beatsonly` of the meter entry, which
    // wins, and `usetimelimit` of the preset. Choosing a mode writes both, so Bars clears the two
    // of them. As the time limit belongs to the whole preset, choosing Beats for one entry ends it
    // for the others too, while choosing Time leaves other beats-only entries as they were.
    length.segments(
        tr("Length In"), {tr("Bars"), tr("Beats"), tr("Time")},
        rows.field<int>([meterAt](const MetroPreset& q) { return meterAt(q).beatsonly ? 1
                                                                 : q.usetimelimit     ? 2
                                                                                      : 0; },
                        [meterOf](MetroPreset& q, const int& mode) {
                            meterOf(q).beatsonly = mode == 1;
                            q.usetimelimit = mode == 2;
                        }));
    buildMeter(length, rows);
    buildDuration(length, rows);
    buildMeterChanges(length, rows);
}

void PresetEditor::buildMeter(FormSection& length, const PresetRows& rows) {
    const MetroPreset& p = preset();
    const MeterSubdivInfo& meters = m_context.meters;
    const auto& meterAt = rows.meterAt;
    const auto& meterOf = rows.meterOf;
    // An entry counted in beats has no meter row; its note base is chosen in `buildDuration`
    // instead.
    if (!meterAt(p).beatsonly) {
        QStringList titles;
        for (const std::string& t : meters.meterTitles)
            titles << QString::fromStdString(t);
        length.menu(
            tr("Meter"), titles,
            rows.field<int>(
                [meterAt, &meters](const MetroPreset& q) { return meters.meterIndexForCode(meterAt(q).meter.code()); },
                [meterOf, &meters](MetroPreset& q, const int& row) {
                    MetroMeterMapInfo& m = meterOf(q);
                    const int code = meters.meterCodeForIndex(row);
                    // Read before the meter is overwritten, or the two families would come out
                    // equal and the subdivision would not be reset.
                    const int oldFamily = MeterSubdivInfo::getNoteBaseForMeterCode(m.meter.code());
                    const int newFamily = MeterSubdivInfo::getNoteBaseForMeterCode(code);
                    // A code that yields no meter falls back to 4/4.
                    m.meter = Meter::fromCode(code).value_or(Meter::kFourFour);
                    // Another family has other subdivisions: take its default.
                    if (oldFamily != newFamily) m.subdiv = MeterSubdivInfo::defaultSubdivForMeter(code);
                }));
    }
    {
        // The choices depend on the note base for an entry counted in beats, and on the meter
        // otherwise. The lambdas below capture the list by value, which copies the vector, so a
        // chosen row is looked up in the same list that gave the titles.
        const std::vector<int>& codes = meterAt(p).beatsonly ? meters.subdivCodesForNotebase(int(meterAt(p).notebase))
                                                             : meters.subdivCodesForMeter(meterAt(p).meter.code());
        QStringList titles;
        for (int code : codes)
            titles << QString::fromStdString(meters.textForSubdiv(code, meterAt(p).meter.code()));
        length.menu(tr("Subdivision"), titles,
                    rows.field<int>(
                        [meterAt, codes](const MetroPreset& q) {
                            const MetroMeterMapInfo& m = meterAt(q);
                            const int noteBase = m.beatsonly ? int(m.notebase)
                                                             : MeterSubdivInfo::getNoteBaseForMeterCode(m.meter.code());
                            // The stored code is first turned into the one the list uses for this
                            // note base; searching for the raw code could miss it. If the list
                            // doesn't hold it, the getter returns −1.
                            const int shown = MeterSubdivInfo::listedSubdivCode(m.subdiv.code(), noteBase);
                            const auto at = std::find(codes.begin(), codes.end(), shown);
                            return at == codes.end() ? -1 : int(at - codes.begin());
                        },
                        [meterOf, codes](MetroPreset& q, const int& row) {
                            // A row outside the list, such as the −1 for a code that isn't listed,
                            // writes nothing.
                            if (row < 0 || row >= int(codes.size())) return;
                            meterOf(q).subdiv =
                                Subdivision::fromCode(codes[std::size_t(row)]).value_or(Subdivision::kBeats);
                        }));
    }
}

void PresetEditor::buildDuration(FormSection& length, const PresetRows& rows) {
    const MetroPreset& p = preset();
    const auto& meterAt = rows.meterAt;
    const auto& meterOf = rows.meterOf;
    // The branches test the flags in the same order as the Length In row, so the fields shown
    // match the mode it displays: beats first, then time, then bars.
    if (meterAt(p).beatsonly) {
        length.number(tr("Beats"),
                      rows.field<double>([meterAt](const MetroPreset& q) { return double(meterAt(q).topcount); },
                                         [meterOf](MetroPreset& q, const double& v) {
                                             // Rounded first and limited afterwards: 7.6 becomes
                                             // 8, 0 becomes 1. The limit of 64 matches the beat
                                             // masks, which have one bit for each beat.
                                             meterOf(q).topcount = std::clamp(int(std::lround(v)), 1, 64);
                                         }),
                      {1, 64, 0, {}, 1});
        // A note base other than eighth or sixteenth shows as Quarters.
        length.segments(tr("Count"), {tr("Quarters"), tr("Eighths"), tr("Sixteenths")},
                        rows.field<int>(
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
                      rows.field<double>([meterAt](const MetroPreset& q) { return meterAt(q).bardur; },
                                         [meterOf](MetroPreset& q, const double& v) {
                                             // Kept as a fraction, unlike the counts of beats and
                                             // bars, and allowed to be 0.
                                             meterOf(q).bardur = std::clamp(v, 0.0, kMaxBarDuration);
                                         }),
                      {0, kMaxBarDuration, 3, tr("bars"), 0});
    } else if (p.usetimelimit) {
        // The limit is stored on the preset and not on the meter entry, so it is the same
        // whichever entry is shown.
        length.duration(
            tr("Time"),
            rows.field<double>([](const MetroPreset& q) { return q.timelimit; },
                               [](MetroPreset& q, const double& v) { q.timelimit = std::clamp(v, 1.0, 86400.0); }),
            {.useHours = true});
    } else {
        // Typed or stepped, the count of bars is one value written one way.
        length.number(tr("Bars"),
                      rows.field<double>([meterAt](const MetroPreset& q) { return double(meterAt(q).barcount); },
                                         [meterOf](MetroPreset& q, const double& v) {
                                             meterOf(q).barcount = std::clamp(int(std::lround(v)), 1, 1000000);
                                         }),
                      {1, 1000000, 0, {}, 1});
    }
}

void PresetEditor::buildMeterChanges(FormSection& length, const PresetRows& rows) {
    const int entry = rows.entry;
    const MetroPreset& p = preset();
    const auto& meterAt = rows.meterAt;
    {
        // The handlers read `m_meterEntry` when they are pressed, not the `entry` the bar was
        // built with.
        auto* bar = new MapEntryBar({tr("Previous meter"), tr("Next meter"),
                                     tr("Add a meter change after this one (one bar)"), tr("Remove this meter change")},
                                    {[this] {
                                         // Walking through the entries changes the view and not
                                         // the document, so no change signal follows and the form
                                         // has to be rebuilt here. Adding and removing are
                                         // document edits, whose signal does it.
                                         setMeterEntry(m_meterEntry - 1);
                                         m_form->rebuild();
                                     },
                                     [this] {
                                         setMeterEntry(m_meterEntry + 1);
                                         m_form->rebuild();
                                     },
                                     [this] {
                                         const int at =
                                             m_context.groups.insertMeterEntry(m_group, m_preset, m_meterEntry);
                                         // A negative result means that nothing was inserted, and
                                         // the shown entry stays.
                                         if (at >= 0) m_meterEntry = at;
                                     },
                                     [this] {
                                         // The shown entry moves back only if the document reports
                                         // a removal. At entry 0 the clamp holds it at 0, which is
                                         // then the entry that used to follow.
                                         if (m_context.groups.removeMeterEntry(m_group, m_preset, m_meterEntry))
                                             setMeterEntry(m_meterEntry - 1);
                                     },
                                     {}});
        const MetroMeterMapInfo& m = meterAt(p);
        // Bars are numbered from 1, so an entry starts one past the sum of the bars before it.
        // With entries of 4, 2 and 8 bars the third starts at 1 + 4 + 2 = 7 and reads "bars 7–14";
        // a single bar there would read "bar 7".
        int firstBar = 1;
        for (int k = 0; k < entry; ++k)
            firstBar += p.meterMap[std::size_t(k)].barcount;
        const int count = int(p.meterMap.size());
        const QString bars = m.barcount == 1 ? tr("bar %1").arg(firstBar)
                                             : tr("bars %1–%2").arg(firstBar).arg(firstBar + m.barcount - 1);
        bar->show(entry, count,
                  m.beatsonly ? tr("Meter %1 of %2 · count of %3").arg(entry + 1).arg(count).arg(m.topcount)
                              : tr("Meter %1 of %2 · %3").arg(entry + 1).arg(count).arg(bars));
        bar->setAccessibleName(tr("Meter Changes"));
        length.widget(bar);
    }
}

void PresetEditor::buildPolyrhythms(Form& form, const PresetRows& rows) {
    const MetroPreset& p = preset();
    // Shared by both polyrhythm sections, which pass the fields they keep their mix and mode in.
    // The inner lambdas capture these member pointers by value, because the rows are used long
    // after this function has returned.
    auto mixRow = [&](FormSection& s, float MetroPreset::*mix, PolyMixMode MetroPreset::*mode) {
        s.segments(
            tr("Play"), {tr("Main"), tr("Both"), tr("Second")},
            rows.field<int>(
                [mode](const MetroPreset& q) {
                    // A mode that is neither of the two single ones reads as Both, which writes
                    // `Blend`.
                    return q.*mode == PolyMixMode::MainOnly ? 0 : q.*mode == PolyMixMode::PolyOnly ? 2 : 1;
                },
                [mode](MetroPreset& q, const int& row) {
                    q.*mode = row == 0 ? PolyMixMode::MainOnly : row == 2 ? PolyMixMode::PolyOnly : PolyMixMode::Blend;
                }));
        // Stored from 0 to 1 and shown in percent: 0.25 reads "25%". The slider works only in the
        // Both mode, and the condition reads the current preset instead of the one the form was
        // built from.
        s.slider(
             tr("Mix"),
             rows.field<double>([mix](const MetroPreset& q) { return double(q.*mix); },
                                [mix](MetroPreset& q, const double& v) { q.*mix = float(std::clamp(v, 0.0, 1.0)); }),
             SliderSpec{0, 1, 0.01, [](double v) { return tr("%1%").arg(std::lround(v * 100)); }})
            .enabledWhen([this, mode] { return preset().*mode == PolyMixMode::Blend; });
    };
    auto& polyBeat = form.section(tr("Meter Polyrhythm"));
    polyBeat.toggle(tr("Meter Polyrhythm"), rows.flag(&MetroPreset::usePolybeat));
    if (p.usePolybeat) {
        // The second layer uses the first entry of its own map, whichever meter entry the length
        // rows show. Setting its count also makes that entry beats-only.
        polyBeat.stepper(tr("Second Layer Beats"),
                         rows.field<int>([](const MetroPreset& q) { return q.polyMeterMap.front().beatsPerBar(); },
                                         [](MetroPreset& q, const int& n) {
                                             MetroMeterMapInfo& m = q.polyMeterMap.front();
                                             m.beatsonly = true;
                                             m.topcount = std::clamp(n, 1, 64);
                                         }),
                         StepperSpec{1, 64, 1, {}});
        mixRow(polyBeat, &MetroPreset::poly_beat_mix, &MetroPreset::poly_beat_mixmod);
    }
    auto& polySub = form.section(tr("Subdivision Polyrhythm"));
    polySub.toggle(tr("Subdivision Polyrhythm"), rows.flag(&MetroPreset::usePolysubdiv));
    // This layer has no count of its own to set, so its mode and mix are enough.
    if (p.usePolysubdiv) mixRow(polySub, &MetroPreset::poly_subdiv_mix, &MetroPreset::poly_subdiv_mixmod);
}

void PresetEditor::buildBeats(Form& form, const PresetRows& rows) {
    const MetroPreset& p = preset();
    auto& beats = form.section(tr("Beats"));
    beats.toggle(tr("Use Metronome Beats"), rows.flag(&MetroPreset::usemetbeats));
    if (p.usemetbeats) {
        // Made anew at each build and handed to the section below; `m_beatGrid` merely points at
        // it until the next build.
        m_beatGrid = new BeatToggleGrid;
        m_beatGrid->setAccessibleName(tr("Beats"));
        configureBeatGrid();
        connect(m_beatGrid, &BeatToggleGrid::itemPressed, this, [this](int pad, int) { toggleBeat(pad); });
        beats.widget(m_beatGrid).caption(tr("Tap a beat: on, accented, off"));
        // The preset doesn't store decibels: the level is converted when the slider reads it and
        // converted back when it writes.
        auto db = [&](float MetroPreset::*level) {
            return rows.field<double>([level](const MetroPreset& q) { return toDb(q.*level); },
                                      [level](MetroPreset& q, const double& v) { q.*level = fromDb(v); });
        };
        beats.slider(tr("Beat Volume"), db(&MetroPreset::beat_volume), SliderSpec{kDbMin, kDbMax, 1, dbText});
        beats.toggle(tr("Random Beat Silencing"), rows.flag(&MetroPreset::random_beat_silence));
        if (p.random_beat_silence) {
            // The ratio stays between 5% and 95%, so the slider itself reaches neither no
            // silencing nor complete silence; the switch above turns it off.
            beats.slider(tr("Silenced"),
                         rows.field<double>([](const MetroPreset& q) { return double(q.random_beat_silence_ratio); },
                                            [](MetroPreset& q, const double& v) {
                                                q.random_beat_silence_ratio = float(std::clamp(v, 0.05, 0.95));
                                            }),
                         SliderSpec{0.05, 0.95, 0.01, [](double v) { return tr("%1%").arg(std::lround(v * 100)); }});
            beats.toggle(tr("Always Play Downbeat"), rows.flag(&MetroPreset::never_silence_downbeat));
        }
    }
}

void PresetEditor::buildVoiceCount(Form& form, const PresetRows& rows) {
    const MetroPreset& p = preset();
    auto& voice = form.section(tr("Voice Count"));
    voice.toggle(tr("Use Voice Count"), rows.flag(&MetroPreset::usevoice));
    if (p.usevoice)
        voice.slider(tr("Voice Volume"),
                     rows.field<double>([](const MetroPreset& q) { return toDb(q.voice_volume); },
                                        [](MetroPreset& q, const double& v) { q.voice_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});
}

void PresetEditor::buildBarSilencing(Form& form, const PresetRows& rows) {
    const MetroPreset& p = preset();
    auto& silence = form.section(tr("Bar Silencing"));
    silence.toggle(tr("Bar Silencing"), rows.flag(&MetroPreset::bar_silence_enabled));
    if (p.bar_silence_enabled) {
        silence.segments(
            tr("Silencing"), {tr("Fixed"), tr("Varying")},
            rows.field<int>([](const MetroPreset& q) { return q.bar_silence_mode == BarSilenceMode::Varying ? 1 : 0; },
                            [](MetroPreset& q, const int& row) {
                                q.bar_silence_mode = row == 1 ? BarSilenceMode::Varying : BarSilenceMode::Fixed;
                            }));
        // Binds one count of bars, limited to 1 to 1000, to the member it is given.
        auto bars = [&](std::int32_t MetroPreset::*member, const QString& label) {
            silence.stepper(
                label,
                rows.field<int>([member](const MetroPreset& q) { return q.*member; },
                                [member](MetroPreset& q, const int& n) { q.*member = std::clamp(n, 1, 1000); }),
                StepperSpec{1, 1000, 1, {}});
        };
        const bool varying = p.bar_silence_mode == BarSilenceMode::Varying;
        if (varying) bars(&MetroPreset::bar_silence_audible_bars_min, tr("Audible Bars From"));
        // The upper end of the varying range is the same field as the fixed count, so the value
        // carries over between the modes: 4 audible bars in Fixed appear as "Audible Bars To" 4 in
        // Varying. The silent bars work alike.
        bars(&MetroPreset::bar_silence_audible_bars, varying ? tr("Audible Bars To") : tr("Audible Bars"));
        if (varying) bars(&MetroPreset::bar_silence_silent_bars_min, tr("Silent Bars From"));
        bars(&MetroPreset::bar_silence_silent_bars, varying ? tr("Silent Bars To") : tr("Silent Bars"));
    }
}

void PresetEditor::buildDeletion(Form& form) {
    auto& del = form.section();
    // The button is the section's one row, so `lastRow`, asked for at the press, gives the button
    // itself as the anchor of the sheet.
    del.button(
        tr("Delete Preset"), [this, &del] { confirmDelete(del.lastRow()); }, ActionStyle::Destructive);
}

// Shows the beats of the first meter entry, the same one `toggleBeat` writes, whichever entry the
// length rows show. Called after `m_beatGrid` has been made.
void PresetEditor::configureBeatGrid() {
    const MetroMeterMapInfo& m = preset().meterMap.front();
    // At most 64 pads, so that each has a bit of its own in the masks and `bitOf` doesn't wrap.
    const int n = std::clamp(m.beatsPerBar(), 1, 64);
    // The height follows the count now shown, not the grid as it was.
    const QList<int> rows = countInPadRows(n);
    // The old split into rows is dropped before the number of pads changes; the new rows then get
    // their sizes one by one.
    m_beatGrid->setSegments(0);
    m_beatGrid->setItems(n);
    m_beatGrid->setSegments(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        m_beatGrid->setSegmentSize(rows[r], r);
    m_beatGrid->refreshGrid(true);
    // Two rows of pads need 2 × 44 + 4 = 92 pixels.
    m_beatGrid->setMinimumHeight(kPadRowHeight * int(rows.size()) + 4);
    for (int b = 0; b < n; ++b) {
        // Bit b of each mask belongs to pad b: a beat mask of binary 0101 turns on pads 0 and 2.
        // The accents come from a mask of their own.
        m_beatGrid->setSelected(m.beatmask64 & bitOf(b), b);
        m_beatGrid->setAccented(m.accentmask64 & bitOf(b), b);
    }
}

void PresetEditor::toggleBeat(int pad) {
    // There is no grid while the beats are off, and a pad beyond those shown has no beat to
    // change.
    if (!m_beatGrid || pad < 0 || pad >= m_beatGrid->items()) return;
    edit(tr("Beat Change"), [pad](MetroPreset& p) {
        MetroMeterMapInfo& m = p.meterMap.front();
        // Steps both masks together, as a pad's state of on, accented or off is spread over the
        // two. The grid isn't touched here: the document's change rebuilds the form and, with it,
        // the pads.
        stepPad(m.beatmask64, m.accentmask64, pad);
    });
}

void PresetEditor::confirmDelete(QWidget* anchor) {
    auto* sheet = new ActionSheet(tr("Confirm Preset Deletion"));
    sheet->addAction(
        tr("Confirm Deletion"),
        [this] {
            // The index is kept aside because `m_preset` is cleared before the removal; otherwise
            // it would go on naming whichever preset moves into the freed place.
            const int index = m_preset;
            m_preset = -1;
            m_context.groups.removePresets(m_group, index, 1);
            // Sent after the removal and before the editor leaves the screen, so a listener finds
            // the group already without the preset. It may show another preset here, and
            // `buildNow` below then builds that one.
            emit presetDeleted();
            // The editor closes itself only when it is the top screen with another one beneath it.
            // Elsewhere, as in the set list's side-by-side view, it stays and rebuilds, empty if
            // no other preset was chosen.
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
