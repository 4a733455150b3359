/*
 * Shows the current group's presets as a scrolling row of cells beside labels and switch buttons,
 * and turns taps, swipes, menus and keys into edits of the group document and calls to the
 * metronome controller. Commands that edit the group end in changed(), which re-reads the model
 * through refresh() and then tells the page. While the metronome runs, tick() moves the shown
 * preset and the progress after the engine's display state; while it is stopped, refresh() takes
 * them from the group. Painting and hit testing share the cell sizes and scroll offset set by
 * layoutStrip() and scrollTo().
 */
#include "ui/metronome/PresetStrip.h"

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "app/metronome/MeterTexts.h"
#include "app/voices/ToneVoices.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/Formatters.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Animation.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/MetronomeContext.h"
#include "ui/metronome/MetronomePageLook.h"
#include "ui/metronome/screens/MetroPresetCellBackground.h"
#include "ui/metronome/screens/MetronomeScreens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace metronomelook;

namespace {

constexpr int kStripRow = 56;    // one row: the cells are this less their margin
constexpr int kCellMargin = 12;  // of the row's height, above and below the cells together
constexpr int kCellGap = 4;
constexpr int kButtonGap = 4;
constexpr int kNarrowWidth = 600;  // below this the switches stand above the cells
constexpr int kWideCells = 700;    // wider rows of cells take wider cells
constexpr int kProgressHeight = 3;
constexpr double kMenuSwipe = 24;  // a vertical move this far over the menu button switches the set list

QuilButton* makeSwitch(QWidget* parent, const QString& name, Icon icon, const QString& text, const QColor& on) {
    auto* b = new QuilButton(text, parent);
    b->cornerRadius = 6;
    b->borderColor = Qt::transparent;
    b->normalBackgroundColor = Qt::transparent;
    b->selectedBackgroundColor = on;
    if (icon != Icon::None) b->setIcon(makeIcon(icon, colors::kText));
    b->setAccessibleName(name);
    b->setToolTip(name);
    // Tab can focus the switch but a click does not, so clicking it leaves the keyboard focus
    // where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QString rounded(double v, bool sign) {
    const long r = std::lrint(v);  // ties to even, as the default rounding mode does
    // With `sign` a change that rounds to zero or more carries a plus: 3.5 gives "+4" and 0.2
    // gives "+0".
    return sign ? QString::asprintf("%+ld", r) : QString::number(r);
}

/// The drone note shown on a cell: the first note of the key's pitch class (else the first note), "+" when there
/// are more.
QString droneText(const MetroPreset& p, const OVConfig& config) {
    const auto& s = p.drone.sequence;
    if (!p.usedrone || s.events.empty()) return {};
    QuilAudio::DroneKey key;
    // A sequence without a key at its start falls back to a default DroneKey, which then decides
    // both the note looked for and the spelling.
    if (!s.getKeyAt({0, 0.0}, 4.0, key)) key = {};
    const int keyClass = key.key % 12;
    // Starting from the first note makes it the fallback when no note shares the key's pitch
    // class.
    auto chosen = s.events.begin();
    for (auto it = s.events.begin(); it != s.events.end(); ++it)
        if (int(std::lround(it->second.note)) % 12 == keyClass) {
            chosen = it;
            break;
        }
    // The search above compares sounding notes; the transposition comes off only for the name. A
    // sounding 60 with a transposition of 2 is named as 58, pitch class 10, a black key that takes
    // its sharp or flat from the drone's key.
    const int n = int(std::lround(chosen->second.note)) - config.transposenote;
    const int pc = n % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const int override =
        black ? (key.sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat) : QuilAudio::kOverrideNone;
    QString text = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(n, true, override));
    if (s.events.size() >= 2) text += QLatin1Char('+');
    return text;
}

}  // namespace

// Gives the range after a swipe on cell r, with -1 for an end that is not set. Without
// auto-advance or a range, r becomes a range of one and is selected. A range with one end, or of
// one cell, stretches to r: 2..2 and r = 5 give 2..5. A wider range grows when r lies outside, so
// 2..5 becomes 2..7 for r = 7 and 1..5 for r = 1. Inside it, ends included, it shrinks to r, which
// is selected.
SwipedRange swipeRange(bool autoAdvance, int S, int E, int r) {
    if (!autoAdvance || (S < 0 && E < 0)) return {r, r, true};
    if (S < 0 || E < 0 || S == E) {
        const int k = S >= 0 ? S : E;
        return {std::min(k, r), std::max(k, r), false};
    }
    if (r > E) return {S, r, false};
    if (r < S) return {r, E, false};
    return {r, r, true};
}

// Writes at most two tempo steps, with a trailing ">" when the map goes on after them: jumps to
// 120, 140 and 160 give "120>140>". A single ramp from 100 to 140 gives "100>140".
QString tempoSummary(const MetroPreset& p) {
    QString text;
    int counted = 0;
    const auto& map = p.tempoMap;
    for (size_t i = 0; i < map.size() && counted < 2; ++i) {
        const MetroTempoMapInfo& e = map[i];
        const bool relative = e.tempo_style == TempoStyle::Relative;
        bool counts = false;
        if (e.transition != TempoTransition::Jump) {
            if (relative) {
                text += rounded(e.tempo_adj, true);
                counts = true;
            } else {
                // The starting tempo is written for the first entry alone. Without a positive one
                // the text opens with ">", so a ramp to 140 reads ">140".
                if (i == 0) {
                    if (e.starting_tempo > 0) text += rounded(e.starting_tempo, false);
                    text += QLatin1Char('>');
                }
                if (e.tempo > 0) {
                    text += rounded(e.tempo, false);
                    counts = true;
                }
            }
        } else if (relative) {
            text += rounded(e.tempo_adj, true);
            counts = true;
        } else if (e.tempo > 0) {
            text += rounded(e.tempo, false);
            counts = true;
        }
        // An entry without a usable tempo takes neither one of the two places nor a separator.
        if (!counts) continue;
        ++counted;
        if (i + 1 < map.size()) text += QLatin1Char('>');
    }
    return text;
}

// The count is made odd so that one cell can stand in the middle with equal numbers on both sides.
// A width of 640 gives 640 / 64 = 10, raised to 11; a width of 800 gives 800 / 94, cut to 8 and
// raised to 9. A width of 0 still gives 1, which layoutStrip() relies on when it divides by the
// result.
int cellsAcross(int width) {
    int n = int(std::floor(float(width) / (width > kWideCells ? 94.0f : 64.0f)));
    if (n % 2 == 0) n += 1;
    return n;
}

PresetStrip::PresetStrip(const MetronomePageContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    setAccessibleName(tr("Presets"));
    m_groupLabel = new FitLabel(QString(), this);
    m_groupLabel->setColor(colors::kCaption);
    m_groupLabel->setFont(Theme::font(FontRole::Caption));
    m_nameLabel = new FitLabel(QString(), this);
    m_nameLabel->setColor(colors::kText);
    m_nameLabel->setFont(Theme::font(FontRole::Body));
    m_keyLabel = new FitLabel(QString(), this);
    m_keyLabel->setColor(colors::kCaption);
    m_keyLabel->setFont(Theme::font(FontRole::Caption));
    for (FitLabel* l : {m_groupLabel, m_nameLabel, m_keyLabel})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QColor listOn = colors::rgb(0.2, 0.4, 0.6, 0.7);
    m_autoAdvance = makeSwitch(this, tr("Play the presets in turn"), Icon::None,
                               QStringLiteral("\u25FC\uFE0E\u279F\u25FB\uFE0E"), listOn);
    m_loop = makeSwitch(this, tr("Loop the presets"), Icon::Repeat, QString(), listOn);
    m_countIn = makeSwitch(this, tr("Count-in of the set list"), Icon::CountIn, QString(), kCountInOn);
    m_drone = makeSwitch(this, tr("Drones of the presets"), Icon::Waveform, QString(), colors::rgb(0.2, 0.6, 0.4, 0.7));
    m_drone->setToolTip(tr("Drones of the presets (right-click: hold the drones of a tapped preset)"));
    m_assistant = makeSwitch(this, tr("Assistant of the set list"), Icon::Tune, QString(), kAssistantOn);
    m_assistant->setToolTip(tr("Assistant of the set list: tempo changes, silent bars and a time limit"));
    connect(m_assistant, &QAbstractButton::clicked, this,
            [this] { presentAutomationEditor(m_context.metronome, m_assistant); });
    m_menu = makeSwitch(this, tr("Preset menu"), Icon::Menu, QString(), Qt::transparent);
    // layoutStrip() places the buttons from left to right in the order of this list.
    m_buttons = {m_autoAdvance, m_loop, m_countIn, m_drone, m_assistant, m_menu};
    connect(m_autoAdvance, &QAbstractButton::clicked, this, &PresetStrip::autoAdvancePressed);
    connect(m_loop, &QAbstractButton::clicked, this, &PresetStrip::loopPressed);
    connect(m_countIn, &QAbstractButton::clicked, this, &PresetStrip::countInPressed);
    connect(m_drone, &QAbstractButton::clicked, this, &PresetStrip::dronePressed);
    connect(m_menu, &QAbstractButton::clicked, this, &PresetStrip::showMenu);
    // Held (a right click), the menu button opens the current set list's editor and the count-in its options;
    // swiped up or down, the menu button makes the set list before or after current.
    m_menu->installEventFilter(this);
    m_menu->setContextMenuPolicy(Qt::CustomContextMenu);
    // The callback is tested at the moment of the click, since the page can set it after the strip
    // is built.
    connect(m_menu, &QWidget::customContextMenuRequested, this, [this] {
        if (onEditGroup) onEditGroup();
    });
    m_countIn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_countIn, &QWidget::customContextMenuRequested, this,
            [this] { presentCountInEditor(m_context.metronome, m_countIn); });
    m_drone->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_drone, &QWidget::customContextMenuRequested, this, [this] {
        // While the set list advances with the metronome running, its own drones sound, so the
        // hold mode cannot be switched then.
        if (!(autoAdvance() && running())) setDroneHoldMode(!m_holdMode);
    });
    // Another group made current anywhere silences the drones held for the old one.
    connect(&m_context.metronome.groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& c) {
        // Other kinds of edit cause no refresh here; the strip's own commands call changed() after
        // their edits.
        if (c.kind == GroupEditKind::Groups || c.kind == GroupEditKind::Restored) refresh();
    });
    // So does a switch of the current group (the groups list, the remote control, a link), which edits no group:
    // the name, the switches and the held drones follow it at once, and so does the page.
    m_groupWatch = m_context.metronome.config.current_met_group.onChange([this] { changed(); });
    m_basicWatch = m_context.metronome.config.use_basic_met.onChange([this] { changed(); });
    // Must come last, because refresh() writes to the labels and buttons created above.
    refresh();
}

PresetStrip::~PresetStrip() = default;

// layoutStrip() compares against the same kNarrowWidth. The two must keep agreeing, or the stacked
// layout would be squeezed into the height of a single row.
int PresetStrip::heightFor(int width) { return width < kNarrowWidth ? kRow + kButtonGap + kStripRow : kStripRow; }

bool PresetStrip::running() const { return m_context.metronome.controller.isMetronomeRunning(); }
bool PresetStrip::autoAdvance() const { return m_context.sessionState.setList->active; }

void PresetStrip::changed() {
    // The strip is brought up to date first, so that the page's callback finds it in its new
    // state.
    refresh();
    if (onChanged) onChanged();
}

void PresetStrip::refresh() {
    const auto& groups = m_context.metronome.groups;
    // The held group is recognised by its address, which is compared and not read through.
    if (m_heldPreset >= 0 && &groups.currentGroup() != m_heldGroup) stopHeldDrones();
    const MetronomePresetGroup& group = groups.currentGroup();
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.metronome.displayState();
    // While the metronome runs these members belong to tick(), which moves them in time with what
    // is heard.
    if (!running()) {
        // Stopped, the preset made current is the one that will play.
        m_shown = group.current_preset;
        // Matching the engine index to the shown preset means that the first tick after a start
        // sees a change only if the engine plays another preset.
        m_engineIndex = m_shown;
        m_next = m_shown;
        m_pending = false;
        m_itemProgress = 0.0;
    }
    const bool advance = autoAdvance();
    m_autoAdvance->setSelected(advance);
    m_autoAdvance->setText(advance && m_context.sessionState.setList->single
                               ? QStringLiteral("\u25FC\uFE0E\u21E5")
                               : QStringLiteral("\u25FC\uFE0E\u279F\u25FB\uFE0E"));
    // The advancing set list plays its own drones, so a preset's drone held from before would
    // sound on top of them.
    if (advance && m_holdMode && m_heldPreset >= 0 && running()) stopHeldDrones();
    m_loop->setVisible(advance);
    m_loop->setSelected(group.loop_presets);
    // The same button shows two states: orange while a tapped preset's drone can be held, green
    // for the drones of the group.
    m_drone->selectedBackgroundColor = m_holdMode ? colors::rgb(0.6, 0.4, 0.0, 1.0) : colors::rgb(0.2, 0.6, 0.4, 0.7);
    m_drone->setSelected(group.drone_enabled || m_holdMode);
    m_countIn->setSelected(group.do_countin);
    const MetroPreset& a = groups.automation();
    // Any one of these four settings lights the button, so a silence or duration setting shows
    // even without a tempo change.
    m_assistant->setSelected(a.overrideDuration || a.bar_silence_enabled || a.random_beat_silence || a.usetempo);
    m_groupLabel->setText(groupText());
    m_nameLabel->setText(nameText());
    m_keyLabel->setText(keyText());
    (void)d;
    // The layout has to follow the change of the loop button's visibility, since hidden buttons
    // take no room. It also has to precede centreOn(), which works with the cell width computed
    // there.
    layoutStrip();
    if (advance) centreOn(m_shown);
    update();
}

QString PresetStrip::groupText() const {
    const MetronomePresetGroup& group = m_context.metronome.groups.currentGroup();
    QString text = QString::fromStdString(group.name);
    // Indexes count from zero and the text from one: a range of 2..5 reads "[#3-6]", and one
    // without an end "[#3- ]". A range of a single preset adds nothing.
    if (autoAdvance() && group.range_start >= 0 && group.range_end != group.range_start)
        text += group.range_end < 0 ? QStringLiteral(" [#%1- ]").arg(group.range_start + 1)
                                    : QStringLiteral(" [#%1-%2]").arg(group.range_start + 1).arg(group.range_end + 1);
    return text;
}

QString PresetStrip::nameText() const {
    return QString::fromStdString(m_context.metronome.groups.currentGroup().getPreset(m_shown).name);
}

QString PresetStrip::keyText() const {
    const OVConfig& config = m_context.metronome.config;
    // The transposition is taken off, so the name is that of the written key and matches the drone
    // names on the cells.
    const int note = int(config.key_note - float(config.transposenote));
    QString text = QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnlyCommon(
        note, true, config.key_note_sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat));
    if (config.use_custom_temperament)
        text += QStringLiteral(" : ") + QString::fromStdString(m_context.theory.getTemperamentShortName());
    return text;
}

// Returns three lines: the name; the meter, tempo and bars with two spaces between them; and the
// drone note. paintEvent() splits the text at exactly these separators, so a change here needs the
// same change there. An index outside the group gives an empty string.
QString PresetStrip::cellText(int index) const {
    const MetronomePresetGroup& group = m_context.metronome.groups.currentGroup();
    if (index < 0 || index >= group.count()) return {};
    const OVConfig& config = m_context.metronome.config;
    const MetroPreset& p = group.getPreset(index);
    const MeterSubdivInfo& info = m_context.metronome.meters;
    QString meter;
    if (!p.meterMap.empty()) {
        // The polymeter form needs its own map as well as the switch; without the map the preset
        // shows its plain first meter.
        meter = QString::fromStdString(p.usePolybeat && !p.polyMeterMap.empty()
                                           ? meterStringForCustomMeter(info, p.meterMap.front(), p.polyMeterMap.front(),
                                                                       !config.polymeter_by_count)
                                           : meterStringForCustomMeter(info, p.meterMap.front()));
    }
    // The tempo is left out unless the settings restore preset tempos and this preset uses its
    // own, so a cell does not promise a tempo that a tap would not set.
    const QString bpm = config.restore_preset_tempo && p.usetempo ? tempoSummary(p) : QString();
    const QString bars = p.usetimelimit ? DurationRatioNumberFormatter::durationToString(p.timelimit, false)
                                        : QStringLiteral("x%1").arg(int(std::lround(p.total_bars)));
    QString name = QString::fromStdString(p.name);
    // In a set list an unnamed preset is called by its rounded start bar, so 17.0 reads "| 17 |".
    // Without auto-advance it stays unnamed and the second line takes the whole cell.
    if (name.isEmpty() && autoAdvance()) name = QStringLiteral("| %1 |").arg(std::lround(p.start_bar));
    QStringList second{meter};
    if (!bpm.isEmpty()) second << bpm;
    second << bars;
    return name + QLatin1Char('\n') + second.join(QStringLiteral("  ")) + QLatin1Char('\n') + droneText(p, config);
}

// ---- commands ----

void PresetStrip::tapPreset(int r) {
    auto& groups = m_context.metronome.groups;
    auto& controller = m_context.metronome.controller;
    const MetronomePresetGroup& group = groups.currentGroup();
    if (r < 0 || r >= group.count()) return;
    const int g = groups.currentGroupIndex();
    if (autoAdvance()) {
        controller.setMetronomeSequenceIndex(r);
        // A tap inside the range keeps it and a tap outside clears it: with 2..5, preset 3 leaves
        // the range alone and preset 7 removes it. This is worked out before setRange(), because
        // `group` is a reference into the document being edited.
        const bool inRange = group.range_start >= 0 && group.range_start <= r && r <= group.range_end;
        groups.setRange(g, inRange ? group.range_start : -1, inRange ? group.range_end : -1, r);
        if (!inRange) controller.updateMetronomeSequenceItems(0, 0);
        // With the set list already playing, a tap sets just the sequence index and the range; the
        // preset is loaded here when the metronome is stopped.
        if (!running()) controller.loadMetronomePresetWithIndex(r);
    } else {
        groups.setRange(g, group.range_start, group.range_end, r);
        controller.setMetronomeSequenceIndex(r);
        controller.loadMetronomePresetWithIndex(r);
    }
    // The tap holds the preset's drone, or releases it if it is the one held, except while the set
    // list is playing.
    if (m_holdMode && (!autoAdvance() || !running())) holdDrone(r);
    // While running, the shown preset waits for tick(), which changes it when the new preset is
    // heard and not when it is tapped.
    if (!running()) m_shown = r;
    changed();
}

void PresetStrip::swipePreset(int r) {
    auto& groups = m_context.metronome.groups;
    auto& controller = m_context.metronome.controller;
    OVConfig& config = m_context.metronome.config;
    const MetronomePresetGroup& group = groups.currentGroup();
    if (r < 0 || r >= group.count()) return;
    // Remembered here because the call that activates the sequence below changes what
    // autoAdvance() returns.
    const bool wasOn = autoAdvance();
    const SwipedRange s = swipeRange(wasOn, group.range_start, group.range_end, r);
    const int g = groups.currentGroupIndex();
    // Without a selection no preset index is passed, so stretching a range does not ask for
    // another current preset.
    groups.setRange(g, s.start, s.end, s.select ? std::optional<int>(r) : std::nullopt);
    controller.updateAllMetronomeSequenceItems();
    if (s.select) {
        controller.setMetronomeSequenceIndex(r);
        // A set list that is already playing is given the index alone; otherwise the preset is
        // loaded at once.
        if (!(wasOn && running())) controller.loadMetronomePresetWithIndex(r);
        if (!running()) m_shown = r;
    }
    // The first swipe also switches auto-advance on. The held drones go first, and the sequence
    // items are updated once more after the activation.
    if (!wasOn) {
        stopHeldDrones();
        controller.setMetronomeSequenceActive(true, false);
        controller.updateAllMetronomeSequenceItems();
    }
    (void)config;
    changed();
}

void PresetStrip::setRangeStart(int i) {
    auto& groups = m_context.metronome.groups;
    auto& controller = m_context.metronome.controller;
    const MetronomePresetGroup& group = groups.currentGroup();
    if (i < 0 || i >= group.count()) return;
    if (m_holdMode && running()) stopHeldDrones();
    // An end that is missing or lies before the new start moves to the start: 2..5 with a start of
    // 7 becomes 7..7, while a start of 4 gives 4..5.
    groups.setRange(groups.currentGroupIndex(), i, group.range_end < i ? i : group.range_end);
    controller.updateAllMetronomeSequenceItems();
    // Choosing a range also starts auto-advance, and the drone sequence is set to the group's
    // switch before that happens.
    m_context.drones.setDroneSequenceActive(group.drone_enabled);
    controller.setMetronomeSequenceActive(true, false);
    changed();
}

void PresetStrip::setRangeEnd(int i) {
    auto& groups = m_context.metronome.groups;
    auto& controller = m_context.metronome.controller;
    const MetronomePresetGroup& group = groups.currentGroup();
    if (i < 0 || i >= group.count()) return;
    if (m_holdMode && running()) stopHeldDrones();
    // A start that lies after the new end is pulled back to it: 5..8 with an end of 3 becomes
    // 3..3, while an end of 6 gives 5..6.
    groups.setRange(groups.currentGroupIndex(), group.range_start > i ? i : group.range_start, i);
    controller.updateAllMetronomeSequenceItems();
    m_context.drones.setDroneSequenceActive(group.drone_enabled);
    controller.setMetronomeSequenceActive(true, false);
    changed();
}

void PresetStrip::clearRange() {
    auto& groups = m_context.metronome.groups;
    // Two ends of -1 mean no range. Auto-advance stays as it is, so a playing set list goes on
    // over the whole group.
    groups.setRange(groups.currentGroupIndex(), -1, -1);
    m_context.metronome.controller.updateAllMetronomeSequenceItems();
    changed();
}

void PresetStrip::autoAdvancePressed() {
    auto& controller = m_context.metronome.controller;
    auto& groups = m_context.metronome.groups;
    const MetronomePresetGroup& group = groups.currentGroup();
    const bool on = !autoAdvance();
    if (on && m_holdMode && running()) stopHeldDrones();
    m_context.drones.setDroneSequenceActive(on && group.drone_enabled);
    if (on) {
        controller.updateAllMetronomeSequenceItems();
        const int c = controller.playingSequenceIndex();
        // With both ends set, a playing index outside the range moves to its start: with 2..5 and
        // preset 0 playing, the set list goes on from 2. This is done before the sequence is
        // activated below, so that it begins inside the range.
        if (group.range_start >= 0 && group.range_end >= 0 && (c < group.range_start || c > group.range_end)) {
            groups.setRange(groups.currentGroupIndex(), group.range_start, group.range_end, group.range_start);
            controller.setMetronomeSequenceIndex(group.range_start);
        }
    }
    controller.setMetronomeSequenceActive(on, false);
    changed();
}

void PresetStrip::loopPressed() {
    auto& groups = m_context.metronome.groups;
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                     [](MetronomePresetGroup& g) { g.loop_presets = !g.loop_presets; });
    changed();
}

void PresetStrip::countInPressed() {
    auto& groups = m_context.metronome.groups;
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::CountIn,
                     [](MetronomePresetGroup& g) { g.do_countin = !g.do_countin; });
    changed();
}

void PresetStrip::dronePressed() {
    // In hold mode the press just leaves that mode and silences the held notes. The group's own
    // drone setting is untouched and takes a second press to change.
    if (m_holdMode) {
        m_holdMode = false;
        stopHeldDrones();
    } else {
        auto& groups = m_context.metronome.groups;
        groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                         [](MetronomePresetGroup& g) { g.drone_enabled = !g.drone_enabled; });
        // The group is read again after the edit, so this sees the toggled value.
        m_context.drones.setDroneSequenceActive(groups.currentGroup().drone_enabled && autoAdvance());
    }
    changed();
}

void PresetStrip::setDroneHoldMode(bool on) {
    m_holdMode = on;
    if (!on) stopHeldDrones();
    // Refreshes the strip without calling onChanged, since no preset or group has changed.
    refresh();
}

void PresetStrip::holdDrone(int r) {
    // A second tap on the preset whose drone is held releases it.
    if (r == m_heldPreset) {
        stopHeldDrones();
        return;
    }
    if (m_heldPreset >= 0) stopHeldDrones();
    const MetroPreset& p = m_context.metronome.groups.currentGroup().getPreset(r);
    const auto& events = p.drone.sequence.events;
    // Sustained notes (fermatas) are notes of the drone too: a drone of held notes previews them.
    const int n = int(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.second.note >= 0; }));
    // The previous drone has been stopped by now, so a preset without a usable drone leaves
    // silence.
    if (!p.usedrone || n == 0) return;
    // Must run before the key is read on the next line, because the levels below are weighed
    // against the key that this call may have set.
    const bool keyApplied = m_context.drones.changeKeyNoteForPreset(p.drone.sequence);
    const int key = int(m_context.metronome.config.key_note);
    for (const auto& [pos, note] : events) {
        if (note.note < 0) continue;
        // The linear volume becomes decibels with 4 dB taken off: 1.0 gives -4 dB and 0.5 about
        // -10 dB. The test for zero avoids the logarithm of zero and gives -94 dB.
        float level = (p.drone_volume > 0 ? 20.0f * std::log10(p.drone_volume) : -90.0f) - 4.0f;
        if (n >= 2) {
            // Chords are lowered by 1.5 dB for each note after the first, so that their sum does
            // not grow with the number of notes. If the preset's key was applied, its root stays
            // as it is, the fifth loses 3 dB more and other notes 6 dB. In a chord of three at
            // full volume the fifth plays at -4 - 3 - 3 = -10 dB.
            level -= 1.5f * float(n - 1);
            if (keyApplied) {
                // Adding 12 before the last remainder keeps the interval from going negative:
                // pitch class 0 over a key of class 7 gives -7 + 12 = 5.
                const int pc = ((int(std::lround(note.note)) % 12 - key % 12) + 12) % 12;
                level -= pc == 0 ? 0.0f : pc == 7 ? 3.0f : 6.0f;
            }
        }
        const int slot = m_context.voices.playNote(note.note, level);
        // A negative slot means that no voice was given, so there is nothing to stop later.
        if (slot >= 0) m_heldVoices.push_back(slot);
    }
    m_heldPreset = r;
    m_heldGroup = &m_context.metronome.groups.currentGroup();
}

void PresetStrip::stopHeldDrones() {
    for (size_t i = 0; i < m_heldVoices.size(); ++i)
        m_context.voices.stopNote(m_heldVoices[i], false, i + 1 == m_heldVoices.size());
    m_heldVoices.clear();
    // The preset and its group are reset together with the voices, so calling this with nothing
    // held changes nothing.
    m_heldPreset = -1;
    m_heldGroup = nullptr;
}

int PresetStrip::addPreset() {
    auto& groups = m_context.metronome.groups;
    const OVConfig& config = m_context.metronome.config;
    const int g = groups.currentGroupIndex();
    // A copy of the current preset that plays as the page stands: its tempo, first meter and polyrhythm.
    MetroPreset p = groups.currentGroup().getPreset(m_shown);
    const MetroPreset w = workingPreset(config, m_context.sessionState);
    // A preset may come without tempo, meter or polymeter entries; each map gets one before
    // front() is written.
    if (p.tempoMap.empty()) p.tempoMap.emplace_back();
    p.tempoMap.front().tempo = w.tempoMap.front().tempo;
    if (p.meterMap.empty()) p.meterMap.emplace_back();
    p.meterMap.front() = w.meterMap.front();
    if (p.polyMeterMap.empty()) p.polyMeterMap.emplace_back();
    p.polyMeterMap.front() = w.polyMeterMap.front();
    p.usePolybeat = w.usePolybeat;
    p.usePolysubdiv = w.usePolysubdiv;
    p.poly_beat_mix = w.poly_beat_mix;
    p.poly_subdiv_mix = w.poly_subdiv_mix;
    p.poly_beat_mixmod = w.poly_beat_mixmod;
    p.poly_subdiv_mixmod = w.poly_subdiv_mixmod;
    // The totals depend on the maps and tempo just replaced, so they are brought up to date before
    // the copy goes into the group.
    p.updateTotals();
    const int k = groups.insertPreset(g, -1, p);
    if (autoAdvance()) m_context.metronome.controller.setMetronomeSequenceIndex(k);
    changed();
    // Comes after changed(), whose refresh may lay the strip out anew and centre it on the shown
    // preset. The new cell is brought to the left edge, or as near to it as the end of the row
    // allows.
    scrollTo(k * (m_cellW + kCellGap));
    return k;
}

// ---- menus ----

void PresetStrip::showMenu() {
    auto* menu = new DropdownMenu(this);
    // Calling an empty std::function throws, and these lambdas do not check, so each entry that
    // uses a callback carries along whether it is set.
    menu->addItem({tr("All Preset Groups"), [this] { onShowGroups(); }, Icon::None, {}, false, bool(onShowGroups)});
    menu->addItem({tr("Edit Current Group"), [this] { onEditGroup(); }, Icon::None, {}, false, bool(onEditGroup)});
    menu->addItem(
        {tr("Edit Current Preset"), [this] { onEditPreset(m_shown); }, Icon::None, {}, false, bool(onEditPreset)});
    menu->addItem({tr("Add New Preset"), [this] { addPreset(); }, Icon::Add});
    menu->popup(m_menu);
}

void PresetStrip::showCellMenu(int index) {
    if (index < 0 || index >= m_context.metronome.groups.currentGroup().count()) return;
    auto* menu = new DropdownMenu(this);
    menu->addItem(tr("Set Range Start"), [this, index] { setRangeStart(index); });
    menu->addItem(tr("Set Range End"), [this, index] { setRangeEnd(index); });
    menu->addItem(tr("Clear Range"), [this] { clearRange(); });
    menu->addItem(
        {tr("Edit Preset"), [this, index] { onEditPreset(index); }, Icon::None, {}, false, bool(onEditPreset)});
    // Cells are painted and are no widgets, so a plain child widget laid over the cell gives the
    // menu something to open at.
    auto* anchor = new QWidget(this);
    anchor->setGeometry(cellRect(index));
    menu->popup(anchor);
    // The anchor has to outlive the menu placed at it, and is deleted once the menu is gone.
    connect(menu, &QObject::destroyed, anchor, &QObject::deleteLater);
}

// ---- the heard preset and the progress ----

void PresetStrip::tick(const QuilAudio::MetronomeDisplayState& d, double now) {
    // Stands before the check for a running metronome, so that a change of group also silences
    // held drones while it is stopped.
    if (m_heldPreset >= 0 && &m_context.metronome.groups.currentGroup() != m_heldGroup) stopHeldDrones();
    const MetronomePresetGroup& group = m_context.metronome.groups.currentGroup();
    const int k = group.count();
    if (!d.running) return;
    if (d.sequenceIndex != m_engineIndex) {
        // The new preset's first bar is heard at the host time of the latest bar.
        m_engineIndex = d.sequenceIndex;
        m_shownDue = d.lastBarHostTime;
    }
    const int before = m_shown;
    // The engine moves to the next preset before its first bar is audible. Until the due time the
    // strip goes on showing the preset still being heard.
    if (m_shown != m_engineIndex && now >= m_shownDue) m_shown = m_engineIndex;
    const bool pending = d.sequencePending || d.nextSequenceIndex != d.sequenceIndex;
    const bool pendingChanged = pending != m_pending || d.nextSequenceIndex != m_next;
    m_pending = pending;
    m_next = d.nextSequenceIndex;
    // During a count-in the progress stays where it was. The test for an empty group also guards
    // the division by k below.
    if (d.countingIn || k < 1) return;
    double q = 0.0;
    if (m_shown != m_engineIndex) {
        q = 1.0;  // the last bar of the previous preset is still being heard
    } else {
        const MetroPreset& p = group.getPreset(m_shown);
        const double latency = m_context.engine.outputLatency.load();
        if (p.usetimelimit) {
            // The engine is ahead of the ear by the output latency, so that time comes off the
            // elapsed seconds.
            q = p.timelimit > 0 ? (d.itemSeconds - latency) / float(p.timelimit) : 1.0;
        } else {
            const double bpb = std::max(1, d.beatsPerBar);
            // itemBeat counts whole beats from 1, and the fraction comes from the position in the
            // bar. With 4 beats to the bar, barRemaining 0.625 and itemBeat 6, the phase is 1.5
            // and 5.5 beats have passed. A latency of 0.1 s at 0.5 s per beat leaves 5.3, which
            // over 4 bars of 4 beats is about 0.33.
            const double phase = (1.0 - d.barRemaining) * bpb;
            double beats = d.itemBeat - 1 + (phase - std::floor(phase));
            if (d.beatSeconds > 0) beats -= latency / d.beatSeconds;
            const double total = std::max(1.0, std::lround(p.total_bars) * bpb);
            q = beats / total;
        }
        // Subtracting the latency can make the value negative just after a preset begins.
        q = std::clamp(q, 0.0, 1.0);
    }
    const int i = m_shown;
    // Each preset counts as an equal share whatever its length. Preset 3 at half its time gives
    // (0.5 + 3 - 2) / 4 = 0.375 in a range of 2..5, and 3.5 / 8 = 0.4375 in a group of 8 without a
    // range.
    const double g = group.range_start >= 0 && group.range_end >= 0
                         ? (q + i - group.range_start) / (std::max(group.range_end - group.range_start, 0) + 1)
                         : (q + i) / k;
    const bool flash = std::fmod(now, 0.8) < 0.4;
    const bool moved = before != m_shown;
    if (moved) {
        m_nameLabel->setText(nameText());
        centreOn(m_shown);
    }
    // tick() runs often, so a repaint is asked for only after a visible change: another preset, a
    // new pending state, progress of more than a thousandth, or the flash of a pending cell
    // turning over.
    if (moved || pendingChanged || std::abs(q - m_itemProgress) > 1e-3 || std::abs(g - m_groupProgress) > 1e-3 ||
        (m_pending && flash != m_flashOn)) {
        m_itemProgress = q;
        // The shown preset can lie outside the range, for example just after the range has moved,
        // which would put the share below 0 or above 1.
        m_groupProgress = std::clamp(g, 0.0, 1.0);
        m_flashOn = flash;
        update();
    }
}

// ---- layout and drawing ----

void PresetStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutStrip();
}

void PresetStrip::layoutStrip() {
    const int W = width(), H = height();
    QList<QuilButton*> shown;
    for (QuilButton* b : m_buttons)
        if (!b->isHidden()) shown.append(b);
    const int buttonsW = int(shown.size()) * kRow + (int(shown.size()) - 1) * kButtonGap;
    QRect labels, buttons;
    if (W < kNarrowWidth) {
        buttons = QRect(W - buttonsW, 0, buttonsW, kRow);
        labels = QRect(kGap, 0, std::max(0, W - buttonsW - 2 * kGap), kRow);
        m_cellArea = QRect(0, kRow + kButtonGap, W, std::max(0, H - kRow - kButtonGap));
    } else {
        // The labels take a sixth of the width within limits: 150 of 900, but no less than 120 and
        // no more than 200.
        const int labelsW = std::clamp(W / 6, 120, 200);
        labels = QRect(kGap, 0, labelsW, H);
        buttons = QRect(W - buttonsW - kGap / 2, (H - kRow) / 2, buttonsW, kRow);
        m_cellArea =
            QRect(labels.right() + 1 + kGap, 0, std::max(0, buttons.left() - kGap - labels.right() - 1 - kGap), H);
    }
    const int mid = labels.top() + labels.height() / 2;
    m_groupLabel->setGeometry(labels.left(), mid - 24, labels.width(), 16);
    m_nameLabel->setGeometry(labels.left(), mid - 9, labels.width(), 20);
    m_keyLabel->setGeometry(labels.left(), mid + 11, labels.width(), 14);
    int x = buttons.left();
    for (QuilButton* b : shown) {
        b->setGeometry(x, buttons.top(), kRow, kRow);
        x += kRow + kButtonGap;
    }
    const int cw = m_cellArea.width();
    const int n = cellsAcross(cw);
    // A cell area 400 wide holds 7 cells with 6 gaps, so each is (400 - 24) / 7 = 53 wide, and the
    // rest of the division stays free at the right.
    m_cellW = (cw - kCellGap * (n - 1)) / n;
    // In a row of 56 this leaves 56 - 12 - 3 = 41, just above the 40 that paintEvent() asks for
    // before it draws a second line under a name. Larger margins would make that line disappear.
    m_cellH = m_cellArea.height() - kCellMargin - kProgressHeight;
    const int k = m_context.metronome.groups.currentGroup().count();
    // A group too short to fill the row is centred: 3 cells of 53 with their gaps take 171 of 400,
    // which leaves 114 on the left.
    m_inset = (m_cellW + kCellGap) * k < cw ? (cw - (m_cellW + kCellGap) * k) / 2 : 0;
    // Limits the old offset again, since the sizes or the number of presets may have changed.
    scrollTo(m_scroll);
}

void PresetStrip::scrollTo(int offset) {
    const int k = m_context.metronome.groups.currentGroup().count();
    // The last cell has no gap after it: 20 cells of 53 make 20 * 57 - 4 = 1136, so a row 400 wide
    // scrolls by at most 736. Content that fits stays at 0.
    const int content = k * (m_cellW + kCellGap) - kCellGap;
    m_scroll = std::clamp(offset, 0, std::max(0, content - m_cellArea.width()));
    update();
}

void PresetStrip::centreOn(int index) {
    if (index < 0 || index >= m_context.metronome.groups.currentGroup().count()) return;
    // Near the ends of the row the limits in scrollTo() win, and the cell stands off the middle.
    scrollTo(index * (m_cellW + kCellGap) + m_cellW / 2 - m_cellArea.width() / 2);
}

QRect PresetStrip::cellRect(int index) const {
    if (index < 0 || index >= m_context.metronome.groups.currentGroup().count() || m_cellW <= 0 || m_cellH <= 0)
        return {};
    const QRect r(m_cellArea.left() + m_inset + index * (m_cellW + kCellGap) - m_scroll,
                  m_cellArea.top() + kCellMargin / 2, m_cellW, m_cellH);
    // A cell that is partly in view keeps its full rectangle, and the painter clips it. One wholly
    // out of view, like an invalid index or a strip not yet laid out, gives a null rectangle.
    return r.intersects(m_cellArea) ? r : QRect();
}

QList<QRect> PresetStrip::cellRects() const {
    QList<QRect> rects;
    // Only cells that are entirely in view are listed.
    for (int i = 0; i < m_context.metronome.groups.currentGroup().count(); ++i)
        if (const QRect r = cellRect(i); !r.isNull() && m_cellArea.contains(r)) rects.append(r);
    return rects;
}

int PresetStrip::cellAt(QPoint p) const {
    const int k = m_context.metronome.groups.currentGroup().count();
    for (int i = 0; i < k; ++i)
        if (cellRect(i).adjusted(0, 0, kCellGap, kProgressHeight).contains(p)) return i;
    return -1;
}

void PresetStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::kCard);
    p.drawRoundedRect(QRectF(rect()), metrics::kRadius, metrics::kRadius);
    const MetronomePresetGroup& group = m_context.metronome.groups.currentGroup();
    p.setFont(Theme::font(FontRole::Caption));
    if (group.count() == 0) {
        p.setPen(colors::kCaption);
        p.drawText(m_cellArea, Qt::AlignCenter, tr("No presets in this set list"));
    }
    const bool advance = autoAdvance();
    if (advance) {
        // The group's progress along the bottom of the row.
        const QRectF bar(m_cellArea.left(), m_cellArea.bottom() - 1, m_cellArea.width(), 2);
        p.setBrush(colors::kCaption.darker(250));
        p.drawRect(bar);
        p.setBrush(colors::kAccent);
        p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * m_groupProgress, bar.height()));
    }
    // Cells scrolled partly out of the area would otherwise be painted over the labels and buttons
    // beside it.
    p.setClipRect(m_cellArea);
    MetroPresetCellBackground look;
    const QFont nameFont = Theme::font(FontRole::Body);
    const QFont small = Theme::font(FontRole::Caption);
    for (int i = 0; i < group.count(); ++i) {
        const QRect r = cellRect(i);
        if (r.isNull()) continue;
        const bool inRange =
            group.range_start >= 0 && i >= group.range_start && (group.range_end < 0 || i <= group.range_end);
        const bool held = m_holdMode && i == m_heldPreset;
        const bool current = advance ? i == m_shown : held;
        // The preset that the running set list goes to next is pending until it is heard; tick()
        // turns m_flashOn over to make it blink.
        const bool pending = advance && running() && i == m_next && m_next != m_shown && m_pending;
        // Without auto-advance no cell is marked as playing, just the one whose drone is held.
        look.selected = current || pending;
        look.active = advance ? inRange : held;
        look.special = held;
        QColor fill = look.fillColor();
        if (pending && !m_flashOn) fill = fill.darker(160);
        // Cells touched by the swipe in progress are outlined before the range changes on release.
        p.setPen(m_swiped.contains(i) ? QPen(colors::kAccent, 2) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(r), MetroPresetCellBackground::kCornerRadius,
                          MetroPresetCellBackground::kCornerRadius);
        const QStringList lines = cellText(i).split(QLatin1Char('\n'));
        const QRect inner = r.adjusted(3, 2, -3, -2);
        const bool tall = r.height() >= 40;
        p.setPen(colors::kText);
        p.setFont(nameFont);
        const QString name = lines.value(0);
        // The drone's note stands in the top right corner: the name keeps clear of it.
        const QString drone = lines.value(2);
        const int droneWidth = drone.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(drone) + 2;
        if (!name.isEmpty()) {
            const QRect nameRect(inner.left(), inner.top(), inner.width() - droneWidth, inner.height() / 2);
            p.drawText(nameRect, Qt::AlignCenter, p.fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
        }
        p.setFont(small);
        // A low cell has room for one line: the name if there is one, otherwise the meter, tempo
        // and bars.
        if (tall || name.isEmpty()) {
            p.setPen(colors::kCaption);
            const QRect second =
                name.isEmpty() ? inner : QRect(inner.left(), inner.center().y(), inner.width(), inner.height() / 2);
            // What does not fit goes from the front: the meter first, then the tempo; the bars stay.
            QStringList parts = lines.value(1).split(QStringLiteral("  "));
            while (parts.size() > 1 && p.fontMetrics().horizontalAdvance(parts.join(QLatin1Char(' '))) > inner.width())
                parts.removeFirst();
            p.drawText(second, Qt::AlignCenter,
                       p.fontMetrics().elidedText(parts.join(QLatin1Char(' ')), Qt::ElideRight, inner.width()));
        }
        if (!drone.isEmpty()) {
            QColor c = colors::kText;
            // The note stays readable but dimmed while the group's drones are switched off.
            c.setAlphaF(group.drone_enabled ? 1.0f : 0.4f);
            p.setPen(c);
            p.drawText(inner, Qt::AlignTop | Qt::AlignRight, drone);
        }
        if (advance && i == m_shown) {
            // Drawn in the space that layoutStrip() keeps free under the cells, inset by 2 on
            // either side.
            const QRectF bar(r.left() + 2, r.bottom() + 2, (r.width() - 4) * m_itemProgress, kProgressHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(colors::kAccent);
            p.drawRect(bar);
        }
    }
}

// ---- the mouse and touch ----

void PresetStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_pressAt = e->position().toPoint();
    m_pressCell = cellAt(m_pressAt);
    // A drag scrolls from this offset by the whole distance since the press, so rounding does not
    // add up over many move events.
    m_pressScroll = m_scroll;
    m_dragging = m_swiping = false;
    m_swiped.clear();
}

void PresetStrip::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    const QPoint delta = e->position().toPoint() - m_pressAt;
    // Movement under 8 pixels still counts as a tap. Past that the gesture is settled once as a
    // scroll or a swipe, and stays so until the release.
    if (!m_dragging && !m_swiping && delta.manhattanLength() >= 8) {
        // More vertical than horizontal swipes the cells into the range; sideways scrolls the row.
        if (m_pressCell >= 0 && std::abs(delta.x()) < std::abs(delta.y()))
            m_swiping = true;
        else
            m_dragging = true;
    }
    if (m_dragging) scrollTo(m_pressScroll - delta.x());
    if (m_swiping) {
        // Sliding on across the row swipes each cell passed over.
        const int threshold = std::clamp(int(0.25 * m_cellH), 22, 50);
        // The pointer's height is replaced by that of the pressed cell, so a finger that has left
        // the row still finds the cell above or below it.
        const int c = cellAt(QPoint(int(e->position().x()), cellRect(m_pressCell).center().y()));
        if (!m_swiped.contains(m_pressCell) && std::abs(delta.y()) >= threshold) m_swiped.append(m_pressCell);
        // Other cells join only after the pressed one has passed the threshold, which keeps it at
        // the front of the list.
        if (c >= 0 && !m_swiped.isEmpty() && !m_swiped.contains(c)) m_swiped.append(c);
        update();
    }
}

void PresetStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    if (m_swiping) {
        const QList<int> swiped = m_swiped;
        m_swiped.clear();
        // The gesture turned vertical but stayed short of the threshold, so it counts neither as a
        // swipe nor as a tap.
        if (swiped.isEmpty()) {
            update();
            return;
        }
        // A sweep over several cells plays the span between its ends.
        swipePreset(swiped.front());
        // The first call leaves a range of one cell and the second stretches it. With auto-advance
        // off, a sweep from 2 to 5 gives 2..2, which switches the set list on, and then 2..5.
        if (swiped.size() > 1) swipePreset(swiped.back());
    } else if (!m_dragging && m_pressCell >= 0 && m_pressCell == cellAt(e->position().toPoint())) {
        tapPreset(m_pressCell);
    }
    m_dragging = m_swiping = false;
}

void PresetStrip::mouseDoubleClickEvent(QMouseEvent* e) {
    const int c = e->button() == Qt::LeftButton ? cellAt(e->position().toPoint()) : -1;
    if (c < 0 || !onEditPreset) return;
    // Keeps the release that ends the double click from being taken as another tap. The first
    // click has already gone through tapPreset(), which in hold mode may have started a drone.
    m_pressed = false;
    // The held drone stops before the preset's editor opens.
    if (m_holdMode) {
        stopHeldDrones();
        refresh();
    }
    onEditPreset(c);
}

void PresetStrip::stepGroup(int step) {
    const auto& groups = m_context.metronome.groups;
    const int g = groups.currentGroupIndex() + step;
    // The groups do not wrap round: a step before the first or after the last is ignored, and the
    // held drone goes on.
    if (step == 0 || g < 0 || g >= groups.groupCount()) return;
    // The held drone belongs to the set list that was current.
    stopHeldDrones();
    m_context.metronome.controller.setCurrentMetronomeGroup(g);
    changed();
}

void PresetStrip::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
        stepGroup(e->key() == Qt::Key_PageUp ? -1 : 1);
        return;
    }
    // The base class ignores keys it does not use, which passes them on to the parent widget.
    QWidget::keyPressEvent(e);
}

bool PresetStrip::eventFilter(QObject* watched, QEvent* e) {
    if (watched != m_menu) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            m_menuPressAt = static_cast<QMouseEvent*>(e)->position();
            m_menuSwiped = false;
            break;
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(e);
            // One press makes one step, however far the pointer goes on moving.
            if (!(m->buttons() & Qt::LeftButton) || m_menuSwiped) break;
            const QPointF d = m->position() - m_menuPressAt;
            if (std::abs(d.y()) >= kMenuSwipe && std::abs(d.y()) > std::abs(d.x())) {
                m_menuSwiped = true;
                // The button has seen the press, so it is raised by hand to stop looking pressed.
                m_menu->setDown(false);
                stepGroup(d.y() < 0 ? -1 : 1);
            }
            // Moves after the swipe are kept from the button, which could otherwise go down again
            // under the pointer.
            return m_menuSwiped;
        }
        case QEvent::MouseButtonRelease:
            // A swipe is no press of the button.
            if (m_menuSwiped) {
                m_menuSwiped = false;
                m_menu->setDown(false);
                // Swallowing the release means that the button emits no clicked(), so the menu
                // does not open after a swipe.
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

void PresetStrip::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // The larger axis counts, so a plain wheel and a sideways touchpad move both scroll the row. A
    // usual wheel notch of 120 moves it by 60 pixels, towards the start when turned up.
    scrollTo(m_scroll - (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2);
    e->accept();
}

void PresetStrip::contextMenuEvent(QContextMenuEvent* e) {
    const int c = cellAt(e->pos());
    if (c >= 0) showCellMenu(c);
}

}  // namespace ov::ui
