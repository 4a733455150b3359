#include "ui/metronome/setlists/PresetEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/metronome/PresetTempo.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/theory/QuilUtility.h"
#include "quilaudio/theory/ScaleManager.h"
#include "ui/common/DocumentBinding.h"
#include "ui/common/EditMenu.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/common/ScaleChooser.h"
#include "ui/common/Screens.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePopovers.h"
#include "ui/metronome/TempoRules.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/setlists/MapEntryBar.h"
#include "ui/metronome/setlists/TempoMapView.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <climits>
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

/// A transposition interval with its direction: "+Perfect Fifth", "-Perfect Fourth", and the unison unsigned.
QString droneIntervalText(int semitones) {
    const QString name =
        QString::fromStdString(QuilAudio::QuilUtility::getLongAbsoluteIntervalNameForInterval(semitones));
    return semitones > 0 ? QStringLiteral("+") + name : semitones < 0 ? QStringLiteral("-") + name : name;
}

/// How far the playing preset has come, as a thin line along the bottom of the name row.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QObject::tr("Progress of the playing preset"));
    }
    void setProgress(double q) {
        q = std::clamp(q, 0.0, 1.0);
        if (std::abs(q - m_progress) < 1e-3) return;
        m_progress = q;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colors::kSeparator);
        p.fillRect(QRectF(0, 0, width() * m_progress, height()), colors::kAccent);
    }

private:
    double m_progress = 0;
};

constexpr int kProgressHeight = 4, kProgressInset = 16;

/// The share of the preset that has played: beats of its total, or seconds of its time limit.
double playedShare(const MetroPreset& p, const QuilAudio::MetronomeDisplayState& d) {
    if (p.usetimelimit) return p.timelimit > 0 ? d.itemSeconds / p.timelimit : 1.0;
    const double phase = d.beatPhase - std::floor(d.beatPhase);
    return (d.itemBeat - 1 + phase) / std::max(1, p.total_beats);
}

/// How often the toolbar looks at what the metronome plays.
constexpr double kPollSeconds = 0.05;
constexpr QSize kTempoButtonSize{72, 40};

}  // namespace

QString presetEditorTitle(const MetroPreset& preset) {
    const QString name = QString::fromStdString(preset.name);
    // A name with a number in it numbers itself.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return name;
    return QStringLiteral("%1. %2")
        .arg(preset.section_number)
        .arg(name.isEmpty() ? QObject::tr("Unnamed Preset") : name);
}

QString toolbarTempoText(double tempo, double ratio) {
    if (!hasTempoAdjustment(ratio)) return QObject::tr("%1 bpm").arg(QLocale().toString(tempo, 'g', 4));
    const int percent = int(std::rint((ratio - 1.0) * 100.0));
    return QStringLiteral("%1%2%3%\n= %4")
        .arg(int(std::rint(tempo)))
        .arg(percent < 0 ? QString() : QStringLiteral("+"))
        .arg(percent)
        .arg(int(std::rint(tempo * ratio)));
}

PresetEditor::PresetEditor(const MetronomeContext& context, Screens* screens, int group, int preset, QWidget* parent)
    : FormScreen(parent), m_context(context), m_screens(screens), m_group(group), m_preset(preset) {
    showTitle();
    m_tempoButton = new Button(QString(), this);
    m_tempoButton->setFixedSize(kTempoButtonSize);
    m_tempoButton->setToolTipAndName(tr("Master tempo"));
    m_tempoButton->hide();
    m_advanceButton = new Button(QString(), this);
    m_advanceButton->setCheckable(true);
    m_advanceButton->hide();
    m_advanceButton->onClick([this] {
        MetronomeController& m = m_context.controller;
        const bool on = !m.isMetronomeSequenceActive();
        if (on) m.updateAllMetronomeSequenceItems();
        // The set list's drones play along while its presets play in turn.
        if (m.onDroneSequenceWanted) m.onDroneSequenceWanted(on && m_context.groups.currentGroup().drone_enabled);
        m.setMetronomeSequenceActive(on, false);
        m_shownTempo = 0;
        updateToolbar();
        updateTempoButton();
    });
    m_tempoButton->onClick([this] {
        presentMasterTempoAdjust(m_context, m_tempoButton, [this] {
            m_shownTempo = 0;
            updateToolbar();
            updateTempoButton();
        });
    });
    // Rows come and go with the switches and the length mode, and an undo may bring back another shape.
    m_listening = std::shared_ptr<void>(
        new QMetaObject::Connection(connect(&m_context.groups, &MetronomeGroupDocument::changed, this,
                                            [this](const GroupChange& c) {
                                                if (c.group != m_group || c.kind == GroupEditKind::Played) return;
                                                if (m_preset >= this->group().count())
                                                    m_preset = this->group().count() - 1;
                                                setMeterEntry(m_meterEntry);
                                                setTempoEntry(m_tempoEntry);
                                                showTitle();
                                                updateToolbar();
                                                if (!this->preset().usetempo) m_taps.stop();
                                                if (m_form) m_form->rebuild();
                                            })),
        [](QMetaObject::Connection* c) {
            QObject::disconnect(*c);
            delete c;
        });
    setRightItems({editMenuItem(m_context.groups.history())});
    nameUndoHistory(this, m_context.groups.history());
}

PresetEditor::~PresetEditor() {
    silence();
    // A preset played alone from its editor stays alone only while the editor is open.
    MetronomeController& met = m_context.controller;
    if (met.isMetronomeSequenceSingle()) met.setMetronomeSequenceActive(met.isMetronomeSequenceActive(), false);
}

void PresetEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    m_shownTempo = 0;
    updateToolbar();
    // The metronome moves on by itself: the toolbar and the tempo follow it while the editor shows.
    m_poll = uiScheduler().callEvery(kPollSeconds, [this] { followPlayback(); });
}

void PresetEditor::viewWillDisappear() {
    m_poll.reset();
    FormScreen::viewWillDisappear();
}

PresetEditor::TransportState PresetEditor::transportState() const {
    const MetronomeController& met = m_context.controller;
    return {met.isMetronomeRunning(), met.isMetronomeSequenceActive(), met.isMetronomeSequenceSingle(),
            m_context.groups.currentGroupIndex() == m_group, met.playingSequenceIndex()};
}

void PresetEditor::followPlayback() {
    if (transportState() != m_shownState) updateToolbar();
    updateTempoButton();
    updateProgress();
}

void PresetEditor::updateProgress() {
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.displayState();
    const auto [running, sequence, single, current, playing] = transportState();
    const bool shown = running && sequence && current && playing == m_preset && !d.countingIn && m_form;
    QWidget* row = shown ? m_form->rowNamed(tr("Name")) : nullptr;
    if (!row) {
        if (m_progress) m_progress->hide();
        return;
    }
    if (!m_progress || m_progress->parentWidget() != row) {
        delete m_progress;
        m_progress = new ProgressLine(row);
    }
    auto* line = static_cast<ProgressLine*>(m_progress.data());
    line->setGeometry(kProgressInset, row->height() - kProgressHeight, row->width() - 2 * kProgressInset,
                      kProgressHeight);
    line->setProgress(playedShare(preset(), d));
    line->show();
    line->raise();
}

void PresetEditor::updateTempoButton() {
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.displayState();
    // Before anything has played the engine has no tempo to tell: the working tempo is what will be heard.
    const double tempo = d.playingTempo > 0.0 ? d.playingTempo : m_context.config.tempo->bpm();
    if (std::abs(tempo - m_shownTempo) <= 0.001 && !m_tempoButton->text().isEmpty()) return;
    m_shownTempo = tempo;
    const MetroPreset& playing = m_context.groups.currentGroup().getPreset(d.nextSequenceIndex);
    const bool adjusted =
        m_context.controller.isMetronomeSequenceActive() && hasTempoAdjustment(playing.tempo_adjust_ratio);
    m_tempoButton->setText(toolbarTempoText(tempo, adjusted ? playing.tempo_adjust_ratio : 1.0));
    m_tempoButton->setAccessibleName(tr("Master tempo"));
    m_tempoButton->setAccessibleDescription(m_tempoButton->text());
}

void PresetEditor::updateToolbar() {
    m_shownState = transportState();
    const auto [running, sequence, single, current, playing] = m_shownState;
    const bool last = m_preset + 1 >= group().count();
    BarItem previous = BarItem::button(Icon::SkipPrevious, tr("Previous preset"), [this] {
        if (m_preset > 0) showPreset(m_group, m_preset - 1);
        updateToolbar();
    });
    previous.enabled = m_preset > 0;
    BarItem select = BarItem::button(Icon::Check, tr("Play this preset next"), [this] {
        selectSelf();
        updateToolbar();
    });
    select.checked = current && playing == m_preset;
    // Auto-advance wears the set list's own faces: presets in turn, or this one alone.
    m_advanceButton->setText(sequence && single ? QStringLiteral("\u25FC\uFE0E\u21E5")
                                                : QStringLiteral("\u25FC\uFE0E\u2192\u25FB\uFE0E"));
    m_advanceButton->setToolTip(sequence ? (single ? tr("Playing this preset only") : tr("Playing the presets in turn"))
                                         : tr("Play the presets in turn"));
    m_advanceButton->setAccessibleName(m_advanceButton->toolTip());
    m_advanceButton->setChecked(sequence);
    BarItem transport = running ? BarItem::button(Icon::Pause, tr("Stop"),
                                                  [this] {
                                                      m_context.controller.setMetronomeEnabled(false);
                                                      m_context.controller.setMetronomeSequenceIndex(m_preset);
                                                      updateToolbar();
                                                  })
                                : BarItem::button(Icon::Play, tr("Start"), [this] {
                                      start();
                                      updateToolbar();
                                  });
    // The master tempo scales the presets of the set list that plays them in turn.
    m_tempoButton->setEnabled(current && sequence);
    BarItem next =
        current && last
            ? BarItem::button(Icon::Add, tr("Add a preset after this one"),
                              [this] {
                                  MetroPreset copy = preset();
                                  copy.name.clear();
                                  const int at = m_context.groups.insertPreset(m_group, m_preset + 1, copy);
                                  m_context.groups.setRange(m_group, group().range_start, group().range_end, at);
                                  showPreset(m_group, at);
                                  updateToolbar();
                              })
            : BarItem::button(Icon::SkipNext, tr("Next preset"), [this] {
                  if (m_preset + 1 < group().count()) showPreset(m_group, m_preset + 1);
                  updateToolbar();
              });
    next.enabled = !last || current;
    setToolbarItems({previous, BarItem::space(), select, BarItem::custom(m_advanceButton), transport,
                     BarItem::custom(m_tempoButton), BarItem::space(), next});
}

void PresetEditor::selectSelf() {
    MetronomeController& met = m_context.controller;
    if (m_context.groups.currentGroupIndex() != m_group) met.setCurrentMetronomeGroup(m_group);
    if (!met.isMetronomeSequenceActive() || !met.isMetronomeRunning()) met.loadMetronomePresetWithIndex(m_preset);
    met.setMetronomeSequenceIndex(m_preset);
}

void PresetEditor::start() {
    MetronomeController& met = m_context.controller;
    const MetroPreset& p = preset();
    // A preset that changes as it plays is played through its sequence item, alone.
    const bool needsSequence = p.tempoMap.size() > 1 || p.meterMap.size() > 1 || p.total_bar_count > 1 || p.usedrone;
    const bool sequence = met.isMetronomeSequenceActive(), single = met.isMetronomeSequenceSingle();
    if (needsSequence && !(sequence && single)) met.setMetronomeSequenceActive(true, true);
    if (met.isMetronomeSequenceSingle() || !met.isMetronomeSequenceActive()) selectSelf();
    m_taps.stop();
    met.setMetronomeEnabled(true, 0, 0);
}

void PresetEditor::showTitle() {
    setTitle(m_preset >= 0 && m_preset < group().count() ? presetEditorTitle(preset()) : QString());
}

const MetronomePresetGroup& PresetEditor::group() const { return m_context.groups.group(m_group); }
const MetroPreset& PresetEditor::preset() const { return group().getPreset(m_preset); }

int PresetEditor::meterEntry() const { return m_meterEntry; }

void PresetEditor::setMeterEntry(int entry) {
    const int n = int(preset().meterMap.size());
    m_meterEntry = std::clamp(entry, 0, std::max(n - 1, 0));
}

void PresetEditor::setTempoEntry(int entry) {
    const int n = int(preset().tempoMap.size());
    m_tempoEntry = std::clamp(entry, 0, std::max(n - 1, 0));
}

void PresetEditor::selectMapEntry(int entry) {
    // The map is not built again while a finger may still be on it: the rows follow at the next build.
    setTempoEntry(entry);
    m_taps.setEntry(preset(), m_tempoEntry);
}

void PresetEditor::showPreset(int group, int preset) {
    // A switch resets what indexed the old preset: its map entries may not exist in the new one, and a tap
    // recording belongs to the preset it began on.
    m_group = group;
    m_preset = preset;
    m_meterEntry = 0;
    m_tempoEntry = 0;
    m_map = {};
    m_taps.stop();
    showTitle();
    updateToolbar();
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
                                    p.recalculate();
                                },
                                {step, {}});
}

/// What the rows of every section bind through: the shown preset's fields, one named step for each edit, and
/// the meter entry shown.
struct PresetEditor::Rows {
    MetronomeGroupDocument& doc;
    int group = -1, preset = -1, entry = 0;
    std::function<const MetroMeterMapInfo&(const MetroPreset&)> meterAt;
    std::function<MetroMeterMapInfo&(MetroPreset&)> meterOf;

    template <class T>
    auto field(std::function<T(const MetroPreset&)> read, std::function<void(MetroPreset&, const T&)> write) const {
        return bindField(
            doc.presetField<T>(group, preset, std::move(read), [write = std::move(write)](MetroPreset& q, const T& v) {
                write(q, v);
                q.repair();
                // A ramp counted in bars ends where its bars do, whatever the edit did to the meter map.
                q.recalculate();
            }));
    }
    auto flag(bool MetroPreset::*member) const { return bindField(doc.presetField(group, preset, member)); }
};

void PresetEditor::build(Form& form) {
    m_beatGrid = nullptr;
    if (m_preset < 0 || m_preset >= group().count()) return;
    const int entry = m_meterEntry;
    const auto meterEntry = [entry](auto& q) -> auto& {
        return q.meterMap[std::size_t(std::min<int>(entry, int(q.meterMap.size()) - 1))];
    };
    const Rows rows{m_context.groups,
                    m_group,
                    m_preset,
                    entry,
                    [meterEntry](const MetroPreset& q) -> const MetroMeterMapInfo& { return meterEntry(q); },
                    [meterEntry](MetroPreset& q) -> MetroMeterMapInfo& { return meterEntry(q); }};

    buildName(form, rows);
    buildLength(form, rows);
    buildTempo(form, rows);
    buildPolyrhythms(form, rows);
    buildBeats(form, rows);
    buildVoiceCount(form, rows);
    buildDrones(form, rows);
    buildBarSilencing(form, rows);
    buildDeletion(form);
}

void PresetEditor::buildName(Form& form, const Rows& rows) {
    MetronomeGroupDocument& doc = rows.doc;
    const int g = rows.group, i = rows.preset;
    const MetroPreset& p = preset();
    form.section()
        .text(tr("Name"), bindField(doc.presetField(g, i, &MetroPreset::name)), QString::fromStdString(p.name))
        .toggle(tr("Continue Previous Section"), rows.flag(&MetroPreset::linked));
}

void PresetEditor::buildLength(Form& form, const Rows& rows) {
    const int entry = rows.entry;
    const MetroPreset& p = preset();
    const MeterSubdivInfo& meters = m_context.meters;
    const auto& meterAt = rows.meterAt;
    const auto& meterOf = rows.meterOf;
    auto& length = form.section(tr("Length"));
    length.segments(
        tr("Length In"), {tr("Bars"), tr("Beats"), tr("Time")},
        rows.field<int>([meterAt](const MetroPreset& q) { return meterAt(q).beatsonly ? 1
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
            rows.field<int>(
                [meterAt, &meters](const MetroPreset& q) { return meters.meterIndexForCode(meterAt(q).meter.code()); },
                [meterOf, &meters](MetroPreset& q, const int& row) {
                    MetroMeterMapInfo& m = meterOf(q);
                    const int code = meters.meterCodeForIndex(row);
                    const int oldFamily = MeterSubdivInfo::getNoteBaseForMeterCode(m.meter.code());
                    const int newFamily = MeterSubdivInfo::getNoteBaseForMeterCode(code);
                    m.meter = Meter::fromCode(code).value_or(Meter::kFourFour);
                    // Another family has other subdivisions: take its default.
                    if (oldFamily != newFamily) m.subdiv = MeterSubdivInfo::defaultSubdivForMeter(code);
                }));
    }
    {
        const std::vector<int>& codes = meterAt(p).beatsonly ? meters.subdivCodesForNotebase(int(meterAt(p).notebase))
                                                             : meters.subdivCodesForMeter(meterAt(p).meter.code());
        QStringList titles;
        for (int code : codes)
            titles << QString::fromStdString(meters.textForSubdiv(code, meterAt(p).meter.code()));
        length.menu(tr("Subdivision"), titles,
                    rows.field<int>(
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
                      rows.field<double>([meterAt](const MetroPreset& q) { return double(meterAt(q).topcount); },
                                         [meterOf](MetroPreset& q, const double& v) {
                                             meterOf(q).topcount = std::clamp(int(std::lround(v)), 1, 64);
                                         }),
                      {1, 64, 0, {}, 1});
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
                                             meterOf(q).bardur = std::clamp(v, 0.0, kMaxBarDuration);
                                         }),
                      {0, kMaxBarDuration, 3, tr("bars"), 0});
    } else if (p.usetimelimit) {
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
    {
        auto* bar = new MapEntryBar({tr("Previous meter"), tr("Next meter"),
                                     tr("Add a meter change after this one (one bar)"), tr("Remove this meter change")},
                                    {[this] {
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
                                         if (at >= 0) m_meterEntry = at;
                                     },
                                     [this] {
                                         if (m_context.groups.removeMeterEntry(m_group, m_preset, m_meterEntry))
                                             setMeterEntry(m_meterEntry - 1);
                                     },
                                     {}});
        const MetroMeterMapInfo& m = meterAt(p);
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

void PresetEditor::buildTempo(Form& form, const Rows& rows) {
    const MetroPreset& p = preset();
    auto& tempo = form.section(tr("Tempo"));
    // Switched on without a tempo of its own, the preset takes the tempo it has been playing at, so that the row
    // shows what is heard rather than nothing.
    tempo.toggle(tr("Use Tempo"),
                 rows.field<bool>([](const MetroPreset& q) { return q.usetempo; },
                                  [this](MetroPreset& q, const bool& on) {
                                      q.usetempo = on;
                                      MetroTempoMapInfo& t = q.tempoMap.front();
                                      if (!on || t.tempo > 0.0 || t.tempo_style == TempoStyle::Relative) return;
                                      t.tempo = tempoInForceBefore(group(), m_preset, m_context.config.tempo->bpm());
                                      if (t.transition != TempoTransition::Jump && !(t.starting_tempo > 0.0))
                                          t.starting_tempo = t.tempo;
                                  }));
    if (p.usetempo) {
        const MetroTempoMapInfo& t = p.tempoMap.front();
        tempo.segments(tr("Tempo Mode"), {tr("Steady"), tr("Ramp"), tr("Relative")},
                       rows.field<int>([](const MetroPreset& q) { return tempoModeOf(q.tempoMap.front()); },
                                       [](MetroPreset& q, const int& mode) { setTempoMode(q, mode); }));
        const NumberSpec tempoSpec{Tempo::kMinBpm, Tempo::kMaxBpm, 1, tr("bpm"), 1};
        const int mode = tempoModeOf(t);
        if (mode == 2) {
            tempo.number(tr("Tempo Change"),
                         rows.field<double>([](const MetroPreset& q) { return q.tempoMap.front().tempo_adj; },
                                            [](MetroPreset& q, const double& v) {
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
                         rows.field<double>([](const MetroPreset& q) { return q.tempoMap.front().tempo; },
                                            [](MetroPreset& q, const double& v) {
                                                q.tempoMap.front().tempo = Tempo::clamped(v).bpm();
                                            }),
                         tempoSpec);
        }
        if (mode != 0) {
            const bool bars = t.transition == TempoTransition::Bars || t.transition == TempoTransition::RelativeBars;
            tempo.segments(tr("Transition In"), {tr("Beats"), tr("Bars")},
                           rows.field<int>(
                               [](const MetroPreset& q) {
                                   const TempoTransition tr = q.tempoMap.front().transition;
                                   return tr == TempoTransition::Bars || tr == TempoTransition::RelativeBars ? 1 : 0;
                               },
                               [](MetroPreset& q, const int& row) { setFirstTransitionUnit(q, row == 1); }));
            // The length is written with the end it gives, so that the map's next normalisation keeps it.
            tempo.stepper(
                bars ? tr("Transition Bars") : tr("Transition Beats"),
                rows.field<int>([](const MetroPreset& q) { return std::max(1, q.tempoMap.front().transition_len); },
                                [](MetroPreset& q, const int& n) { setFirstTransitionLength(q, std::max(1, n)); }),
                StepperSpec{1, bars ? std::max(1, p.total_bar_count) : std::max(1, p.total_beats), 1, {}});
            tempo.toggle(
                tr("At End"),
                rows.field<bool>(
                    [](const MetroPreset& q) { return q.tempoMap.front().transition_anchor == TransitionAnchor::End; },
                    [](MetroPreset& q, const bool& on) {
                        q.tempoMap.front().transition_anchor = on ? TransitionAnchor::End : TransitionAnchor::Start;
                    }));
        }
        // The whole map over the bars; it is built again with the form, so its zoom, place and selection are kept.
        auto* map = new TempoMapView(m_context.groups);
        map->setPreset(m_group, m_preset);
        map->setFixedHeight(kTempoMapHeight);
        // The map and the tempo-change rows select one entry between them.
        map->setSelectedEntry(m_tempoEntry);
        map->setZoom(m_map.zoom);
        map->setFirstVisibleBeat(m_map.firstBeat);
        connect(map, &TempoMapView::selectionChanged, this, [this](int entry, int) { selectMapEntry(entry); });
        connect(map, &TempoMapView::committed, this, [this](int entry) { selectMapEntry(entry); });
        map->followBeat([this] { return heardPresetBeat(m_context, m_group, m_preset); });
        connect(map, &TempoMapView::zoomChanged, this, [this](double zoom, double first) {
            m_map.zoom = zoom;
            m_map.firstBeat = first;
        });
        tempo.widget(map);
    }

    if (p.usetempo) {
        buildTempoMap(tempo);
        buildTapRecording(tempo);
    }
}

void PresetEditor::buildPolyrhythms(Form& form, const Rows& rows) {
    const MetroPreset& p = preset();
    auto mixRow = [&](FormSection& s, float MetroPreset::*mix, PolyMixMode MetroPreset::*mode) {
        s.segments(
            tr("Play"), {tr("Main"), tr("Both"), tr("Second")},
            rows.field<int>(
                [mode](const MetroPreset& q) {
                    return q.*mode == PolyMixMode::MainOnly ? 0 : q.*mode == PolyMixMode::PolyOnly ? 2 : 1;
                },
                [mode](MetroPreset& q, const int& row) {
                    q.*mode = row == 0 ? PolyMixMode::MainOnly : row == 2 ? PolyMixMode::PolyOnly : PolyMixMode::Blend;
                }));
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
    if (p.usePolysubdiv) mixRow(polySub, &MetroPreset::poly_subdiv_mix, &MetroPreset::poly_subdiv_mixmod);
}

void PresetEditor::buildBeats(Form& form, const Rows& rows) {
    const MetroPreset& p = preset();
    auto& beats = form.section(tr("Beats"));
    beats.toggle(tr("Use Metronome Beats"), rows.flag(&MetroPreset::usemetbeats));
    if (p.usemetbeats) {
        m_beatGrid = new BeatToggleGrid;
        m_beatGrid->setAccessibleName(tr("Beats"));
        configureBeatGrid();
        connect(m_beatGrid, &BeatToggleGrid::itemPressed, this, [this](int pad, int) { toggleBeat(pad); });
        beats.widget(m_beatGrid).caption(tr("Tap a beat: on, accented, off"));
        auto db = [&](float MetroPreset::*level) {
            return rows.field<double>([level](const MetroPreset& q) { return toDb(q.*level); },
                                      [level](MetroPreset& q, const double& v) { q.*level = fromDb(v); });
        };
        beats.slider(tr("Beat Volume"), db(&MetroPreset::beat_volume), SliderSpec{kDbMin, kDbMax, 1, dbText});
        beats.toggle(tr("Random Beat Silencing"), rows.flag(&MetroPreset::random_beat_silence));
        if (p.random_beat_silence) {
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

void PresetEditor::buildVoiceCount(Form& form, const Rows& rows) {
    const MetroPreset& p = preset();
    auto& voice = form.section(tr("Voice Count"));
    voice.toggle(tr("Use Voice Count"), rows.flag(&MetroPreset::usevoice));
    if (p.usevoice)
        voice.slider(tr("Voice Volume"),
                     rows.field<double>([](const MetroPreset& q) { return toDb(q.voice_volume); },
                                        [](MetroPreset& q, const double& v) { q.voice_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});
}

void PresetEditor::buildDrones(Form& form, const Rows& rows) {
    const MetroPreset& p = preset();
    auto& drone = form.section(tr("Drone"));
    drone.toggle(tr("Use Drone"), rows.flag(&MetroPreset::usedrone));
    // A keyboard shown again opens where it was.
    for (int d = 0; d < 2; ++d)
        if (m_keyboards[d]) {
            m_keyboardStart[d] = m_keyboards[d]->noteStart();
            m_keyboardMoved[d] = true;
            m_keyboards[d] = nullptr;
        }
    // How the drone's notes last: held, or a length in beats (each bar again, with "Each Bar").
    auto lengthRows = [&](FormSection& s, bool MetroPreset::*sustain, double MetroPreset::*length, bool main) {
        s.segments(tr("Notes"), {tr("Hold"), tr("Length")},
                   rows.field<int>([sustain](const MetroPreset& q) { return q.*sustain ? 0 : 1; },
                                   [sustain](MetroPreset& q, const int& row) { q.*sustain = row == 0; }));
        s.number(tr("Note Length"),
                 rows.field<double>(
                     [length](const MetroPreset& q) { return q.*length; },
                     [length](MetroPreset& q, const double& v) { q.*length = std::clamp(std::round(v), 1.0, 1000.0); }),
                 {1, 1000, 0, tr("beats"), 1})
            .enabledWhen([this, sustain] { return !(preset().*sustain); });
        if (main) s.toggle(tr("Each Bar"), rows.flag(&MetroPreset::dronerepeatbar));
    };
    if (p.usedrone) {
        buildDroneNotes(drone, PresetDrone::Main);
        lengthRows(drone, &MetroPreset::sustaindrone, &MetroPreset::dronebeatlen, true);
        drone.slider(tr("Drone Volume"),
                     rows.field<double>([](const MetroPreset& q) { return toDb(q.drone_volume); },
                                        [](MetroPreset& q, const double& v) { q.drone_volume = fromDb(v); }),
                     SliderSpec{kDbMin, kDbMax, 1, dbText});
        if (m_screens && m_group >= 0)  // the basic page's preset has no set list to edit it through
            drone.push(tr("Drone Sequence"), [this]() -> ViewController* {
                return m_screens->makeDroneSequenceEditor(ExerciseTarget{m_group, m_preset});
            });
        // The key at the drone's start, with its own temperament; the notes set it too, as they are entered.
        drone.push(
            tr("Key / Temperament"),
            [this]() -> ViewController* {
                return m_screens && m_group >= 0
                           ? m_screens->makeExerciseStartKeyOptions(ExerciseTarget{m_group, m_preset})
                           : nullptr;
            },
            [this] { return droneKeyText(); });
        if (!m_screens || m_group < 0) drone.enabledWhen([] { return false; });
        buildDroneTransposition(drone);
        if (m_screens)
            drone.push(tr("Score"), [this]() -> ViewController* {
                ExerciseScoreRequest request;
                request.title = QString::fromStdString(preset().name);
                return m_screens->makeExerciseScore(preset().drone, request);
            });
    }
    auto& countIn = form.section(tr("Count-In Drone"));
    countIn.toggle(tr("Use Count-In Drone"), rows.flag(&MetroPreset::usecountindrone));
    if (p.usecountindrone) {
        countIn.segments(tr("Sounds"), {tr("Same as Drone"), tr("Own Notes")},
                         rows.field<int>([](const MetroPreset& q) { return q.usemaindroneforcountin ? 0 : 1; },
                                         [](MetroPreset& q, const int& row) { q.usemaindroneforcountin = row == 0; }));
        if (!p.usemaindroneforcountin) {
            buildDroneNotes(countIn, PresetDrone::CountIn);
            lengthRows(countIn, &MetroPreset::sustaincountindrone, &MetroPreset::dronecountinbeatlen, false);
        }
    }
}

void PresetEditor::buildBarSilencing(Form& form, const Rows& rows) {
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
        auto bars = [&](std::int32_t MetroPreset::*member, const QString& label) {
            silence.stepper(
                label,
                rows.field<int>([member](const MetroPreset& q) { return q.*member; },
                                [member](MetroPreset& q, const int& n) { q.*member = std::clamp(n, 1, 1000); }),
                StepperSpec{1, 1000, 1, {}});
        };
        const bool varying = p.bar_silence_mode == BarSilenceMode::Varying;
        if (varying) bars(&MetroPreset::bar_silence_audible_bars_min, tr("Audible Bars From"));
        bars(&MetroPreset::bar_silence_audible_bars, varying ? tr("Audible Bars To") : tr("Audible Bars"));
        if (varying) bars(&MetroPreset::bar_silence_silent_bars_min, tr("Silent Bars From"));
        bars(&MetroPreset::bar_silence_silent_bars, varying ? tr("Silent Bars To") : tr("Silent Bars"));
    }
}

void PresetEditor::buildDeletion(Form& form) {
    auto& del = form.section();
    del.button(
        tr("Delete Preset"), [this, &del] { confirmDelete(del.lastRow()); }, ActionStyle::Destructive);
}

void PresetEditor::moveTempoEntry(int entry) {
    setTempoEntry(entry);
    m_taps.setEntry(preset(), m_tempoEntry);
    if (m_form) m_form->rebuild();
}

void PresetEditor::buildTempoMap(FormSection& tempo) {
    MetronomeGroupDocument& doc = m_context.groups;
    const MetroPreset& p = preset();
    const int count = int(p.tempoMap.size());
    const int index = m_tempoEntry;
    // The tempo-map view stands here, above the bar that walks through its changes.
    auto* bar = new MapEntryBar(
        {tr("Previous tempo change"), tr("Next tempo change"), tr("Add a tempo change halfway to the next one"),
         tr("Remove this tempo change — hold to remove all but the first")},
        {[this] { moveTempoEntry(m_tempoEntry - 1); }, [this] { moveTempoEntry(m_tempoEntry + 1); },
         [this] {
             const int at = m_context.groups.insertTempoEntry(m_group, m_preset, m_tempoEntry);
             if (at >= 0) moveTempoEntry(at);
         },
         [this] {
             if (m_context.groups.removeTempoEntry(m_group, m_preset, m_tempoEntry)) moveTempoEntry(m_tempoEntry - 1);
         },
         [this] {
             m_context.groups.clearTempoMap(m_group, m_preset);
             moveTempoEntry(0);
         }});
    bar->show(index, count, tr("Tempo %1 of %2").arg(index + 1).arg(count));
    bar->setAccessibleName(tr("Tempo Changes"));
    tempo.widget(bar);
    if (index < 1 || index >= count) return;

    // The change that the bar shows: what it sets, how it gets there, and where.
    const int g = m_group, i = m_preset;
    auto entryField = [&doc, g, i, index]<class T>(const QString& step, std::function<T(const MetroTempoMapInfo&)> read,
                                                   std::function<void(MetroPreset&, int, T)> write) {
        return Binding<T>(
            [&doc, g, i, index, read] {
                const MetroPreset& q = doc.group(g).getPreset(i);
                return index < int(q.tempoMap.size()) ? read(q.tempoMap[std::size_t(index)]) : T{};
            },
            [&doc, g, i, index, write, step](T v) {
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
    const bool relative = e.tempo_style == TempoStyle::Relative;
    tempo.number(
        relative ? tr("Change By") : tr("New Tempo"),
        entryField.operator()<double>(
            tr("Tempo Change"),
            [](const MetroTempoMapInfo& t) { return t.tempo_style == TempoStyle::Relative ? t.tempo_adj : t.tempo; },
            [](MetroPreset& q, int at, double v) { setTempoEntryValue(q, at, v); }),
        relative ? NumberSpec{-100, 100, 1, tr("bpm"), 1}
                 : NumberSpec{Tempo::kMinBpm, Tempo::kMaxBpm, 1, tr("bpm"), 1});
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
                         int bar = 0, beat = 0;
                         doc.group(g).getPreset(i).getBarAndBeat(t.transition_end_beat, bar, beat);
                         return double(bar + 1);
                     },
                     [](MetroPreset& q, int at, double v) {
                         const int bar = std::max(1, int(std::lround(v)));
                         int first = 0, counted = 0;
                         for (const MetroMeterMapInfo& m : q.meterMap)
                             for (int b = 0; b < m.barcount && counted < bar - 1; ++b, ++counted)
                                 first += m.beatsPerBar();
                         setTempoEntryEndBeat(q, at, first);
                     }),
                 NumberSpec{1, double(std::max(1, p.total_bar_count)), 0, {}, 1});
}

void PresetEditor::buildTapRecording(FormSection& tempo) {
    OVConfig& config = m_context.config;
    QStringList every{tr("Bar")};
    for (int n = 1; n <= 16; ++n)
        every << (n == 1 ? tr("%1 beat").arg(n) : tr("%1 beats").arg(n));
    tempo.menu(tr("Record Every"), every,
               Binding<int>([&config] { return std::clamp(int(config.tap_tempo_record_every), 0, 16); },
                            [&config](int row) { config.tap_tempo_record_every.set(row); }));
    static constexpr TapTempoRounding kRoundings[] = {TapTempoRounding::None, TapTempoRounding::One,
                                                      TapTempoRounding::Five, TapTempoRounding::Ten};
    tempo.segments(tr("Round To"), {tr("Off"), tr("1 bpm"), tr("5 bpm"), tr("10 bpm")},
                   Binding<int>(
                       [&config] {
                           const auto* at = std::find(std::begin(kRoundings), std::end(kRoundings),
                                                      config.round_tap_tempo_record.get());
                           return at == std::end(kRoundings) ? 0 : int(at - std::begin(kRoundings));
                       },
                       [&config](int row) {
                           if (row >= 0 && row < 4) config.round_tap_tempo_record.set(kRoundings[row]);
                       }));

    auto* pad = new QWidget;
    auto* row = new QHBoxLayout(pad);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const bool armed = m_taps.armed();
    const bool running = m_context.controller.isMetronomeRunning();
    m_tapButton = new Button(armed ? tr("TAP") : tr("● Record Tempo by Tapping"), pad);
    m_tapButton->setKind(armed ? Button::Kind::Accent : Button::Kind::Filled);
    m_tapButton->setMinimumWidth(220);
    m_tapButton->setEnabled(!running);
    m_tapButton->setToolTip(running ? tr("Stop the metronome to record") : tr("Tap the tempo, one tap a beat"));
    m_tapButton->setAccessibleName(armed ? tr("Tap") : tr("Record Tempo by Tapping"));
    // A press is a tap as it goes down, so that the beat is where the finger lands.
    connect(m_tapButton, &QAbstractButton::pressed, this, [this] { tap(); });
    row->addWidget(m_tapButton, 1);
    if (armed) {
        auto* stop = new Button(Icon::Stop, tr("Stop recording"), pad);
        stop->onClick([this] {
            m_taps.stop();
            m_form->rebuild();
        });
        row->addWidget(stop);
    }
    tempo.widget(pad);
    if (armed) tempo.caption(tr("tempo %1 of %2").arg(m_taps.entry() + 1).arg(preset().tempoMap.size()));
    if (m_refocusTap) {
        m_refocusTap = false;
        m_tapButton->setFocus();
    }
}

void PresetEditor::tap() {
    if (!m_taps.armed()) m_taps.setEntry(preset(), m_tempoEntry);
    const bool running = m_context.controller.isMetronomeRunning();
    if (running && m_taps.armed()) m_taps.stop();
    m_refocusTap = m_tapButton && m_tapButton->hasFocus();
    MetroPreset taken = preset();
    const OVConfig& config = m_context.config;
    const bool changed = m_taps.tap(taken, m_context.clock.now(), running,
                                    {config.tap_tempo_record_every, int(config.round_tap_tempo_record.get())});
    m_tempoEntry = m_taps.entry();
    if (changed) {
        m_meterEntry = m_taps.meterEntry();
        // A recording is one step of undo, however many taps it takes.
        m_context.groups.editPreset(
            m_group, m_preset, [&](MetroPreset& p) { p = taken; },
            {tr("Tempo Recording"), "taps:" + std::to_string(m_group) + ":" + std::to_string(m_preset)});
    } else if (m_form) {
        m_form->rebuild();
    }
}

QString PresetEditor::droneTitle(PresetDrone which) const {
    const MetroPreset& p = preset();
    const auto& seq = droneOf(p, which).sequence;
    const double bar = p.meterMap.empty() ? 4.0 : p.meterMap.front().beatsPerBar();
    QStringList names;
    for (const auto& [pos, n] : seq.events) {
        if (n.isRest()) {
            names << QStringLiteral("-");
            continue;
        }
        QuilAudio::DroneKey key;
        seq.getKeyAt(pos, bar, key);
        const int note = int(std::lround(n.note)) - int(m_context.config.transposenote);
        const int pc = ((note % 12) + 12) % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const int accidental =
            black ? (key.sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat) : QuilAudio::kOverrideNone;
        names << QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note, accidental));
    }
    return names.join(QLatin1Char(' '));
}

void PresetEditor::buildDroneNotes(FormSection& section, PresetDrone which) {
    const int d = int(which);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString title = droneTitle(which);
    auto* notes = new Button(title.isEmpty() ? tr("Choose Notes") : title, row);
    if (title.isEmpty()) notes->setIcon(Icon::Keyboard);
    notes->setCheckable(true);
    notes->setChecked(m_keyboardShown[d]);
    notes->setToolTip(m_keyboardShown[d] ? tr("Hide the keyboard") : tr("Choose the notes on a keyboard"));
    notes->setAccessibleName(which == PresetDrone::Main ? tr("Drone Notes") : tr("Count-In Drone Notes"));
    notes->onClick([this, d] {
        m_keyboardShown[d] = !m_keyboardShown[d];
        if (!m_keyboardShown[d]) m_addMode[d] = false;
        m_form->rebuild();
    });
    auto* add = new Button(Icon::Add, tr("Add or remove single notes"), row);
    add->setCheckable(true);
    add->setChecked(m_addMode[d]);
    add->onClick([this, d] {
        m_addMode[d] = !m_addMode[d];
        if (m_addMode[d]) m_keyboardShown[d] = true;
        m_form->rebuild();
    });
    auto* clear = new Button(Icon::Close, tr("Remove the drone's notes"), row);
    clear->setEnabled(!title.isEmpty());
    clear->onClick([this, which] { edit(tr("Drone Notes"), [which](MetroPreset& p) { clearDroneNotes(p, which); }); });
    line->addWidget(notes, 1);
    line->addWidget(add);
    line->addWidget(clear);
    section.widget(row);
    if (!m_keyboardShown[d]) return;

    auto* keys = new PianoKeyboard;
    keys->setMinimumHeight(160);
    keys->setKeyWidthMode(int(m_context.config.piano_key_width_mode.get()));
    // A keyboard opened for the first time shows the drone's lowest note.
    if (!m_keyboardMoved[d]) {
        const std::vector<int> notes = droneNotes(preset(), which);
        const auto lowest = std::min_element(
            notes.begin(), notes.end(), [](int a, int b) { return (a < 0 ? INT_MAX : a) < (b < 0 ? INT_MAX : b); });
        if (lowest != notes.end() && *lowest >= 0) m_keyboardStart[d] = *lowest - *lowest % 12;
    }
    keys->setNoteStart(m_keyboardStart[d]);
    keys->setAccessibleName(which == PresetDrone::Main ? tr("Drone Keyboard") : tr("Count-In Drone Keyboard"));
    for (int note : droneNotes(preset(), which))
        if (note >= keys->minNote() && note <= keys->maxNote()) keys->setSelected(true, note - keys->minNote());
    connect(keys, &PianoKeyboard::notePressed, this, [this, which](int k, int) { droneKeyPressed(which, k); });
    connect(keys, &PianoKeyboard::noteMoved, this,
            [this, which](int from, int to, int) { droneKeyMoved(which, from, to); });
    connect(keys, &PianoKeyboard::noteReleased, this, [this, which](int k, int) { droneKeyReleased(which, k); });
    connect(keys, &PianoKeyboard::keyWidthModeChanged, this,
            [this](int mode) { m_context.config.piano_key_width_mode.set(KeyWidthMode(mode)); });
    m_keyboards[d] = keys;
    section.widget(keys);
}

void PresetEditor::sound(int note, bool on) {
    const auto at = std::find(m_sounding.begin(), m_sounding.end(), note);
    if (on == (at != m_sounding.end())) return;
    if (on)
        m_sounding.push_back(note);
    else
        m_sounding.erase(at);
    if (m_context.previewNote) m_context.previewNote(note, on);
}

void PresetEditor::silence() {
    while (!m_sounding.empty())
        sound(m_sounding.back(), false);
}

void PresetEditor::droneKeyPressed(PresetDrone which, int key) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    if (!keys) return;
    if (!m_droneDraft) m_droneDraft = preset();
    const int note = key + keys->minNote();
    const bool added = pressDroneKey(*m_droneDraft, which, note, m_addMode[int(which)], m_keysHeld > 0);
    // Every key is heard as it is pressed, also one that took a note away.
    sound(note, true);
    ++m_keysHeld;
    if (!m_addMode[int(which)] && m_keysHeld == 1) keys->setAllSelected(false);
    keys->setSelected(added, key);
}

void PresetEditor::droneKeyMoved(PresetDrone which, int from, int to) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    if (!keys || !m_droneDraft) return;
    slideDroneKey(*m_droneDraft, which, from + keys->minNote(), to + keys->minNote());
    sound(from + keys->minNote(), false);
    sound(to + keys->minNote(), true);
    keys->setSelected(false, from);
    keys->setSelected(true, to);
}

void PresetEditor::droneKeyReleased(PresetDrone which, int key) {
    PianoKeyboard* keys = m_keyboards[int(which)];
    if (keys)
        sound(key + keys->minNote(), false);
    else
        silence();
    m_keysHeld = std::max(0, m_keysHeld - 1);
    if (m_keysHeld == 0) silence();
    if (m_keysHeld > 0 || !m_droneDraft) return;
    // The drone is heard, and saved, once the last key is up: a chord is one change.
    if (keys) {
        m_keyboardStart[int(which)] = keys->noteStart();
        m_keyboardMoved[int(which)] = true;
    }
    const MetroPreset drawn = std::exchange(m_droneDraft, std::nullopt).value();
    if (drawn.sameStoredValues(preset())) return;
    edit(tr("Drone Notes"), [&](MetroPreset& p) { p = drawn; });
}

QString PresetEditor::droneKeyText() const {
    const MetroPreset& p = preset();
    const double bar = p.meterMap.empty() ? 4.0 : p.meterMap.front().beatsPerBar();
    QuilAudio::DroneKey key;
    p.drone.sequence.getKeyAt({}, bar, key);
    const int note = key.key - int(m_context.config.transposenote);
    const QString name = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(
        note, true, key.sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat));
    switch (key.temperamentOverride()) {
        case QuilAudio::TemperamentOverride::EqualTemperament:
            return tr("%1 / Equal").arg(name);
        case QuilAudio::TemperamentOverride::CustomTemperament:
            return tr("%1 / Alt").arg(name);
        default:
            return name;
    }
}

void PresetEditor::buildDroneTransposition(FormSection& drone) {
    MetronomeGroupDocument& doc = m_context.groups;
    const int g = m_group, i = m_preset;
    // A setting of the drone's automatic transposition: one named step, rebuilt into what plays.
    auto field = [&doc, g, i]<class T>(std::function<T(const DroneSequencePreset&)> read,
                                       std::function<void(DroneSequencePreset&, const T&)> write) {
        return bindField(doc.presetField<T>(
            g, i, [read = std::move(read)](const MetroPreset& q) { return read(q.drone); },
            [write = std::move(write)](MetroPreset& q, const T& v) { write(q.drone, v); }));
    };
    const QuilAudio::DroneSequence& seq = preset().drone.sequence;
    drone.segments(tr("Transpose"), {tr("Off"), tr("Each Pass"), tr("Each Bar")},
                   field.operator()<int>(
                       [](const DroneSequencePreset& d) {
                           return d.sequence.auto_trans_mode == 0 ? 0 : d.auto_trans_every_bar ? 2 : 1;
                       },
                       [](DroneSequencePreset& d, const int& row) {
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
        return;
    }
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
                return scales::makeChooser(*library, preset().drone.sequence.scale.name,
                                           [this, library](const std::string& name) {
                                               const QuilAudio::ScaleInfo scale = library->scaleForName(name);
                                               edit(tr("Drone Scale"), [&](MetroPreset& p) {
                                                   QuilAudio::DroneScale& s = p.drone.sequence.scale;
                                                   s.name = name;
                                                   s.cents.assign(scale.m_ascending.begin(), scale.m_ascending.end());
                                               });
                                           });
            },
            [this] { return QString::fromStdString(preset().drone.sequence.scale.name); });
        if (!library) drone.enabledWhen([] { return false; });
    }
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
