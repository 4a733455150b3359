/*
 * Shows a set list as a form with its options and a list of presets, and on wide windows puts that
 * form beside a preset editor under one shared button row. Edits go to the group document, whose
 * change signal brings them back to the title, the list and the buttons, so undo and edits made
 * elsewhere take the same path. Choosing a preset runs through choose(): select() tells the
 * document and the controller, then presetChosen lets the split screen show it, or a narrow one
 * pushes an editor. What the metronome does by itself is polled, since the mark of the playing
 * preset and the tempo change without an edit.
 */
#include "ui/metronome/setlists/SetListEditor.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/metronome/MeterTexts.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "ui/common/EditMenu.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePopovers.h"
#include "ui/metronome/screens/CountInEditor.h"
#include "ui/metronome/screens/TransportItem.h"
#include "ui/metronome/setlists/PresetEditor.h"

#include <QHBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr int kSplitWidth = 1024;
// The widest the list column gets beside the editor; resizeEvent() gives it less when half the
// window is narrower than this.
constexpr int kListColumn = 360;
constexpr int kPollMs = 100;
constexpr double kRowHeight = 56;
constexpr double kButtonPollSeconds = 0.1;
constexpr QSize kTempoButtonSize{72, 40};

// Describes the start of the preset, from the first entry of its tempo map, which must have one. A
// relative tempo keeps its sign, as in "+5" or "-2.5"; a ramp reads "100–140"; a steady tempo is
// rounded to a whole number. A preset that sets no tempo gives an empty text, which summary()
// leaves out.
QString tempoText(const MetroPreset& p) {
    if (!p.usetempo) return {};
    const MetroTempoMapInfo& t = p.tempoMap.front();
    if (t.tempo_style == TempoStyle::Relative) return QString::asprintf("%+g", t.tempo_adj);
    if (t.transition != TempoTransition::Jump)
        return QStringLiteral("%1–%2").arg(std::lround(t.starting_tempo)).arg(std::lround(t.tempo));
    return QString::number(std::lround(t.tempo));
}

QString lengthText(const MetroPreset& p) {
    if (p.usetimelimit) {
        // Rounded to whole seconds before it is split, so 59.6 seconds reads "1:00" and not
        // "0:60"; 65 seconds reads "1:05".
        const int s = int(std::lround(p.timelimit));
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    const MetroMeterMapInfo& m = p.meterMap.front();
    if (m.beatsonly) return m.topcount == 1 ? QObject::tr("1 beat") : QObject::tr("%1 beats").arg(m.topcount);
    return p.total_bar_count == 1 ? QObject::tr("1 bar") : QObject::tr("%1 bars").arg(p.total_bar_count);
}
}  // namespace

SetListEditor::SetListEditor(const MetronomeContext& context, Screens* screens, int group, QWidget* parent)
    : FormScreen(parent), m_context(context), m_screens(screens), m_group(group) {
    setTitle(QString::fromStdString(this->group().name));
    connect(&m_context.groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& c) {
        // Played changes are dropped because followPlayback() moves the mark. Changes to other
        // groups are dropped too, except for those to the list of groups itself, which may concern
        // this one whatever index they carry.
        if (c.kind == GroupEditKind::Played || (c.group != m_group && c.kind != GroupEditKind::Groups)) return;
        setTitle(QString::fromStdString(this->group().name));
        reloadList();
        updateToolbar();
        if (m_form) m_form->refresh();
    });
    // What plays moves on by itself: the mark follows it, for this group only.
    auto* poll = new QTimer(this);
    poll->setInterval(kPollMs);
    connect(poll, &QTimer::timeout, this, &SetListEditor::followPlayback);
    poll->start();
    nameUndoHistory(this, m_context.groups.history());
}

void SetListEditor::followPlayback() {
    // -1 stands for no mark, used while another group plays. The list is rebuilt only when the
    // mark has moved; reloadList() then stores the new value, which keeps the next polls cheap.
    const int current = m_context.groups.isPlaying(m_group) ? m_context.controller.playingSequenceIndex() : -1;
    if (current != m_shownCurrent) reloadList();
}

const MetronomePresetGroup& SetListEditor::group() const { return m_context.groups.group(m_group); }

void SetListEditor::viewWillAppear() {
    FormScreen::viewWillAppear();
    showTopItems();
    updateToolbar();
}

// The second line of a row: tempo, meter, length and drone, set apart by three spaces. The tempo
// and the drone are left out when the preset has none, so the parts have no fixed places.
QString SetListEditor::summary(int index) const {
    const MetroPreset& p = group().getPreset(index);
    QStringList parts;
    if (const QString t = tempoText(p); !t.isEmpty()) parts << t;
    parts << QString::fromStdString(meterStringForCustomMeter(m_context.meters, p.meterMap.front()));
    parts << lengthText(p);
    if (p.usedrone) parts << tr("Drone");
    return parts.join(QStringLiteral("   "));
}

void SetListEditor::build(Form& form) {
    MetronomeGroupDocument& doc = m_context.groups;
    form.section().text(tr("Name"),
                        Binding<QString>([this] { return QString::fromStdString(group().name); },
                                         [this, &doc](QString name) {
                                             // A blank name is refused, and an unchanged one makes
                                             // no edit. Trimming serves the test only; the name is
                                             // stored as typed.
                                             if (name.trimmed().isEmpty() || name.toStdString() == group().name) return;
                                             doc.rename(m_group, name.toStdString());
                                         }),
                        tr("Set List"));

    // Makes the binding for one yes-or-no option of the group from a pointer to its member. It
    // reads the document each time, and writes through editGroup() with the kind that tells
    // listeners what has changed.
    auto options = [this, &doc](bool MetronomePresetGroup::*member, GroupEditKind kind) {
        return Binding<bool>([this, member] { return group().*member; },
                             [this, &doc, member, kind](bool on) {
                                 doc.editGroup(m_group, kind, [&](MetronomePresetGroup& g) { g.*member = on; });
                             });
    };
    form.section(tr("Playing"))
        .toggle(tr("Count-In"), options(&MetronomePresetGroup::do_countin, GroupEditKind::CountIn))
        .push(tr("Count-In Options"), [this] { return new CountInEditor(m_context, m_group); })
        .toggle(tr("Loop"), options(&MetronomePresetGroup::loop_presets, GroupEditKind::Options))
        .toggle(tr("Eighth = Eighth"), options(&MetronomePresetGroup::eighth_equals_eighth, GroupEditKind::Options))
        .toggle(tr("Accents"), options(&MetronomePresetGroup::accent_allowed, GroupEditKind::Options))
        .toggle(tr("Drones"), options(&MetronomePresetGroup::drone_enabled, GroupEditKind::Options));

    m_list = new ListView(ListView::Style::Plain);
    m_list->setRowHeight(kRowHeight);
    m_list->setMultilineText(true);
    m_list->setSelectionMode(ListView::Selection::Extended);
    m_list->setMovesWithoutEditing(true);
    m_list->setRowActions([this](ListIndex index) {
        QList<RowAction> actions;
        // The actions work on the selection, not on the row they were opened from. A row outside
        // the selection therefore becomes the whole selection first; a row inside it leaves the
        // others selected, so all of them are copied or deleted together.
        if (!m_list->selectedRows().contains(index)) {
            m_list->clearSelection();
            m_list->setSelected(index, true);
        }
        actions.append({tr("Copy"), [this] { copySelected(); }});
        if (!m_context.groups.clipboard().empty()) actions.append({tr("Paste"), [this] { pasteAfterSelection(); }});
        actions.append({tr("Delete"), [this] { deleteSelected(); }, true});
        return actions;
    });
    connect(m_list, &ListView::selected, this, [this](ListIndex index) {
        // While the list is being edited, selecting a row only marks it; otherwise it chooses the
        // preset.
        if (!m_list->isEditing()) choose(index.row);
    });
    connect(m_list, &ListView::deleteRequested, this, [this](const QList<ListIndex>&) { deleteSelected(); });
    connect(m_list, &ListView::rowMoved, this, [this](int, int from, int to) {
        // Sent only if the document accepted the move, and after it, so a receiver already finds
        // the presets in their new order.
        if (m_context.groups.movePreset(m_group, from, to)) emit presetMoved(from, to);
    });
    reloadList();
    form.section(tr("Presets")).list(m_list);
}

// Rebuilds every row from the document. It does nothing until build() has made the list, so the
// change signal and the poll may call it earlier.
void SetListEditor::reloadList() {
    if (!m_list) return;
    const MetronomePresetGroup& g = group();
    m_shownCurrent = m_context.groups.isPlaying(m_group) ? m_context.controller.playingSequenceIndex() : -1;
    // Taken before the rows are replaced and put back afterwards by position. With rows 1 and 4
    // selected and only four presets left, row 1 is selected again and row 4 is dropped.
    const QList<int> selected = selectedPresets();
    ListSection section;
    section.canDelete = section.canMove = true;
    for (int i = 0; i < g.count(); ++i) {
        const MetroPreset& p = g.getPreset(i);
        ListRow row;
        row.title = tr("%1. %2   | %3 |\n%4")
                        .arg(i + 1)
                        .arg(QString::fromStdString(p.name))
                        .arg(std::lround(p.start_bar))
                        .arg(summary(i));
        // The disclosure mark promises a pushed editor, which choose() does not open when the list
        // is embedded.
        row.accessory = m_embedded ? Accessory::None : Accessory::Disclosure;
        row.current = i == m_shownCurrent;
        row.id = i;
        section.rows.append(row);
    }
    m_list->setSections({section});
    for (int i : selected)
        if (i < g.count()) m_list->setSelected({0, i}, true);
    if (m_form) m_form->refresh();
}

// Sorted ascending, whatever order the rows were selected in. Adding and pasting rely on the last
// element being the lowest row on screen, and deleting relies on walking it backwards.
QList<int> SetListEditor::selectedPresets() const {
    QList<int> out;
    if (!m_list) return out;
    for (const ListIndex& index : m_list->selectedRows())
        out.append(index.row);
    std::sort(out.begin(), out.end());
    return out;
}

// Selecting comes before the signal and the push, so the editor that then shows the preset finds
// the document and the controller already pointing at it. An index outside the group is ignored.
void SetListEditor::choose(int preset) {
    if (preset < 0 || preset >= group().count()) return;
    select(preset);
    emit presetChosen(preset);
    if (m_embedded) return;
    if (NavigationController* nav = navigation()) nav->push(new PresetEditor(m_context, m_screens, m_group, preset));
}

// Makes a preset the group's current one, and moves the metronome to it if this group is the one
// that plays. The range in the document limits which presets play in turn, with -1 at both ends
// for none.
void SetListEditor::select(int r) {
    MetronomeGroupDocument& doc = m_context.groups;
    MetronomeController& met = m_context.controller;
    const MetronomePresetGroup& g = group();
    int start = g.range_start, end = g.range_end;
    const bool current = doc.currentGroupIndex() == m_group;
    if (!current || !met.isMetronomeSequenceActive()) {
        // The preset chosen becomes the group's current one; in the group that plays it is also what plays.
        doc.setRange(m_group, start, end, r);
        if (!current) return;
        met.setMetronomeSequenceIndex(r);
        met.loadMetronomePresetWithIndex(r);
        return;
    }
    // Presets playing in turn go on to the one chosen; a range it lies outside of (or that is only the preset
    // playing, chosen again) no longer holds.
    const int playing = met.playingSequenceIndex();
    const bool inRange = start >= 0 && start <= r && r <= end;
    // With a range of 2 to 5, choosing 4 keeps it and choosing 7 drops it. With a range of 3 to 3
    // and preset 3 playing, choosing 3 again drops it as well, which is the way back from one
    // preset to the whole list.
    const bool clear = !inRange || (r == playing && start == r && end == r);
    met.setMetronomeSequenceIndex(r);
    if (clear) start = end = -1;
    doc.setRange(m_group, start, end, r);
    // The sequence items are refreshed when the range was dropped or the playing preset was chosen
    // again; a move within the range needs just the new index.
    if (clear || r == playing) met.updateMetronomeSequenceItems(0, 0);
    if (!met.isMetronomeRunning()) met.loadMetronomePresetWithIndex(r);
}

void SetListEditor::addPreset() {
    // A copy of the last selected preset (or the last one) after it; the group's first preset when empty.
    const QList<int> selected = selectedPresets();
    const MetronomePresetGroup& g = group();
    // In an empty group this is -1, so a default preset goes in at 0. With three presets and the
    // first selected it is 0: the copy goes in at 1 and is named "Preset 4", after the count and
    // not its place.
    const int after = !selected.isEmpty() ? selected.back() : g.count() - 1;
    MetroPreset preset = after >= 0 ? g.getPreset(after) : MetroPreset();
    preset.name = tr("Preset %1").arg(g.count() + 1).toStdString();
    const int at = m_context.groups.insertPreset(m_group, after + 1, preset);
    if (m_list) {
        m_list->clearSelection();
        m_list->setSelected({0, at}, true);
    }
    // The new preset is the one edited from now on: beside the list at once, or pushed on a narrow window.
    choose(at);
}

void SetListEditor::copySelected() {
    const QList<int> selected = selectedPresets();
    // With nothing selected the clipboard keeps what it had.
    if (selected.isEmpty()) return;
    m_context.groups.copyPresets(m_group, std::vector<int>(selected.begin(), selected.end()));
    updateToolbar();
}

void SetListEditor::pasteAfterSelection() {
    const QList<int> selected = selectedPresets();
    // Pastes below the lowest selected row, or at the end when none is selected: rows 1 and 3 give
    // position 4.
    const int at = selected.isEmpty() ? group().count() : selected.back() + 1;
    m_context.groups.pastePresets(m_group, at);
}

void SetListEditor::deleteSelected() {
    const QList<int> selected = selectedPresets();
    // Cleared before the first deletion, as a reload on the way would otherwise put the selection
    // back by position, on presets that have moved up. The indexes to delete are already held in
    // the local list.
    if (m_list) m_list->clearSelection();
    // From the end, so that the indexes still to go stay right; the deletions are one run each.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_context.groups.removePresets(m_group, *it, 1);
}

void SetListEditor::showTopItems() {
    // The edit menu stands beside the transport, so that the toolbar's one "Edit" is the list's.
    if (!m_editMenu.widget) m_editMenu = editMenuItem(m_context.groups.history());
    setRightItems({m_editMenu, metronomeTransportItem(m_context.controller, [this] { showTopItems(); })});
}

void SetListEditor::updateToolbar() {
    // Embedded, the list leaves the buttons to the split screen, which builds a row of its own.
    if (m_embedded) return;
    const bool loop = group().loop_presets;
    setToolbarItems({
        BarItem::textButton(m_list && m_list->isEditing() ? tr("Done") : tr("Edit"),
                            [this] {
                                if (!m_list) return;
                                m_list->setEditing(!m_list->isEditing());
                                updateToolbar();
                            }),
        BarItem::textButton(loop ? tr("Loop On") : tr("Loop Off"),
                            [this] {
                                // Flips the value the group has when pressed, not the one read for
                                // the label. The document's change signal then calls
                                // updateToolbar(), which renames the button.
                                m_context.groups.editGroup(
                                    m_group, GroupEditKind::Options,
                                    [](MetronomePresetGroup& g) { g.loop_presets = !g.loop_presets; });
                            }),
        BarItem::textButton(tr("Copy"), [this] { copySelected(); }),
        BarItem::textButton(tr("Paste"), [this] { pasteAfterSelection(); }),
        BarItem::textButton(tr("Delete"), [this] { deleteSelected(); }),
        BarItem::space(),
        BarItem::button(Icon::Add, tr("Add Preset"), [this] { addPreset(); }),
    });
}

// Builds the list, the editor and the buttons, then connects them. The two custom buttons have to
// exist before updateButtons() runs at the end, as it writes to both.
SetListSplitEditor::SetListSplitEditor(const MetronomeContext& context, Screens* screens, int group, QWidget* parent)
    : ViewController(parent), m_context(context), m_group(group), m_editMenu(editMenuItem(context.groups.history())) {
    m_setList = new SetListEditor(context, screens, group, this);
    m_setList->setEmbedded(true);
    const MetronomePresetGroup& g = context.groups.group(group);
    // The stored current preset may lie outside the group: 9 in a group of four becomes 3. An
    // empty group clamps to 0, so the editor is given -1 instead, which stands for no preset.
    const int first = std::clamp(g.current_preset, 0, std::max(g.count() - 1, 0));
    m_preset = new PresetEditor(context, screens, group, g.count() > 0 ? first : -1, this);
    setTitle(QString::fromStdString(g.name));
    connect(m_setList, &SetListEditor::presetChosen, this,
            [this, group](int preset) { m_preset->showPreset(group, preset); });
    // The preset edited beside the list stays the one edited when the list is reordered.
    connect(m_setList, &SetListEditor::presetMoved, this, [this, group](int from, int to) {
        // With preset 3 shown, moving 1 to 5 closes the gap above it and makes it 2, while moving
        // 5 to 1 pushes it down to 4. If the shown preset itself moved, it is found at the target.
        // A move that passes it on neither side changes nothing.
        const int shown = m_preset->presetIndex();
        const int now = shown == from                              ? to
                        : from < to && shown > from && shown <= to ? shown - 1
                        : from > to && shown >= to && shown < from ? shown + 1
                                                                   : shown;
        if (now != shown) m_preset->showPreset(group, now);
    });
    // A deletion elsewhere may remove the preset shown: show the one in its place.
    // The context may be a temporary: the lambdas keep the document itself.
    MetronomeGroupDocument* groups = &context.groups;
    connect(groups, &MetronomeGroupDocument::changed, this, [this, groups, group](const GroupChange& c) {
        if (c.group != group || (c.kind != GroupEditKind::Structure && c.kind != GroupEditKind::Restored)) return;
        const int count = groups->group(group).count();
        // If the last of four presets was shown and one goes, index 3 becomes 2. When the group is
        // emptied this passes -1.
        if (m_preset->presetIndex() >= count) m_preset->showPreset(group, count - 1);
    });
    connect(m_preset, &PresetEditor::presetDeleted, this, [this, groups, group] {
        const int count = groups->group(group).count();
        m_preset->showPreset(group, count > 0 ? 0 : -1);
    });
    // Changes to other groups count here too, because the buttons also depend on which group is
    // current and on the clipboard.
    connect(groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& c) {
        if (c.kind != GroupEditKind::Played) updateButtons();
    });
    // Editing swaps the whole button row, so it is rebuilt however the list entered or left that
    // state.
    if (ListView* list = m_setList->presets())
        connect(list, &ListView::editingChanged, this, [this](bool) { updateButtons(); });

    m_advance = new Button(QString(), this);
    m_advance->setCheckable(true);
    m_advance->hide();
    m_advance->onClick([this] { toggleAutoAdvance(); });
    m_tempo = new Button(QString(), this);
    m_tempo->setFixedSize(kTempoButtonSize);
    m_tempo->setToolTipAndName(tr("Master tempo"));
    m_tempo->hide();
    m_tempo->onClick([this] {
        presentMasterTempoAdjust(m_context, m_tempo, [this] {
            m_shownTempo = 0;
            updateButtons();
        });
    });
    // The edit menu stands in the top bar, so that the button row's one "Edit" is the list's.
    setRightItems({m_editMenu});
    // One setting decides whether the overlay button is in the row, the other whether it is
    // checked, so a change to either rebuilds the row.
    m_overlayWatch = SettingWatch([this] { updateButtons(); }, context.config.doc_overlay_enabled,
                                  context.config.doc_overlay_button_shown);
    updateButtons();
    nameUndoHistory(this, context.groups.history());
}

void SetListSplitEditor::viewWillAppear() {
    ViewController::viewWillAppear();
    m_shownTempo = 0;
    updateButtons();
    // The buttons follow the metronome as it plays on by itself.
    m_poll = uiScheduler().callEvery(kButtonPollSeconds, [this] {
        const MetronomeController& met = m_context.controller;
        // Only these three flags call for new buttons. The tempo is looked at on every tick, as it
        // can change while they stay the same.
        const std::tuple state{met.isMetronomeRunning(), met.isMetronomeSequenceActive(),
                               met.isMetronomeSequenceSingle()};
        if (state != m_shownState) updateButtons();
        updateTempo();
    });
}

void SetListSplitEditor::viewWillDisappear() {
    m_poll.reset();
    ViewController::viewWillDisappear();
}

void SetListSplitEditor::toggleAutoAdvance() {
    MetronomeController& met = m_context.controller;
    const bool on = !met.isMetronomeSequenceActive();
    if (on) {
        // Switching on makes this set list the current one first: the sequence items and the drone
        // setting below are then taken from it. Switching off leaves the current group alone.
        if (m_context.groups.currentGroupIndex() != m_group) met.setCurrentMetronomeGroup(m_group);
        met.updateAllMetronomeSequenceItems();
    }
    if (met.onDroneSequenceWanted) met.onDroneSequenceWanted(on && m_context.groups.currentGroup().drone_enabled);
    met.setMetronomeSequenceActive(on, false);
    m_shownTempo = 0;
    updateButtons();
}

void SetListSplitEditor::updateTempo() {
    const QuilAudio::MetronomeDisplayState d = m_context.metronome.displayState();
    // Before anything has played the engine has no tempo to tell: the working tempo is what will be heard.
    const double tempo = d.playingTempo > 0.0 ? d.playingTempo : m_context.config.tempo->bpm();
    if (std::abs(tempo - m_shownTempo) <= 0.001 && !m_tempo->text().isEmpty()) return;
    m_shownTempo = tempo;
    // Taken from the group that is current, which need not be the one edited here, since the text
    // tells what is heard. Outside a sequence the ratio is replaced by 1, which gives the plain
    // "bpm" text.
    const MetroPreset& playing = m_context.groups.currentGroup().getPreset(d.nextSequenceIndex);
    const bool adjusted = m_context.controller.isMetronomeSequenceActive();
    m_tempo->setText(toolbarTempoText(tempo, adjusted ? playing.tempo_adjust_ratio : 1.0));
    m_tempo->setAccessibleName(tr("Master tempo"));
    m_tempo->setAccessibleDescription(m_tempo->text());
}

// Rebuilds the row under both panes, in one of two forms: editing commands while the list is
// edited, transport and playing options otherwise. The state read here is stored for the poll to
// compare with.
void SetListSplitEditor::updateButtons() {
    MetronomeController& met = m_context.controller;
    MetronomeGroupDocument& doc = m_context.groups;
    const bool running = met.isMetronomeRunning(), sequence = met.isMetronomeSequenceActive(),
               single = met.isMetronomeSequenceSingle();
    m_shownState = {running, sequence, single};
    const bool current = doc.currentGroupIndex() == m_group;
    ListView* list = m_setList->presets();
    const bool editing = list && list->isEditing();
    const MetronomePresetGroup& g = doc.group(m_group);

    BarItem show = BarItem::textButton(m_groupOnly ? tr("Show Preset Editor") : tr("Hide Preset Editor"), [this] {
        m_groupOnly = !m_groupOnly;
        m_preset->setVisible(!m_groupOnly);
        // The window keeps its size, so no resize event would come; calling the handler directly
        // lays out the two panes again. It does not use its argument, which is why null will do.
        resizeEvent(nullptr);
        updateButtons();
    });
    BarItem edit = BarItem::textButton(editing ? tr("Done") : tr("Edit"), [this] {
        if (ListView* l = m_setList->presets()) l->setEditing(!l->isEditing());
        updateButtons();
    });
    BarItem add = BarItem::button(Icon::Add, tr("Add Preset"), [this] { m_setList->addPreset(); });
    if (editing) {
        BarItem paste = BarItem::textButton(tr("Paste"), [this] { m_setList->pasteAfterSelection(); });
        // Because this depends on the clipboard, the Copy handler below rebuilds the row after
        // copying.
        paste.enabled = !doc.clipboard().empty();
        setToolbarItems({show, edit,
                         BarItem::textButton(tr("Copy"),
                                             [this] {
                                                 m_setList->copySelected();
                                                 updateButtons();
                                             }),
                         paste, BarItem::textButton(tr("Delete"), [this] { m_setList->deleteSelected(); }),
                         BarItem::space(), add});
        return;
    }
    m_advance->setText(sequence && single ? QStringLiteral("\u25FC\uFE0E\u21E5")
                                          : QStringLiteral("\u25FC\uFE0E\u2192\u25FB\uFE0E"));
    m_advance->setToolTip(sequence ? (single ? tr("Playing this preset only") : tr("Playing the presets in turn"))
                                   : tr("Play the presets in turn"));
    m_advance->setAccessibleName(m_advance->toolTip());
    m_advance->setChecked(sequence);
    m_tempo->setEnabled(current && sequence);
    BarItem transport = BarItem::button(running ? Icon::Pause : Icon::Play, running ? tr("Stop") : tr("Start"), [this] {
        MetronomeController& m = m_context.controller;
        // Asked again when pressed, since the metronome may have started or stopped since the
        // button was made. Stopping also makes this set list the current one; starting plays with
        // the group that is current already.
        if (m.isMetronomeRunning()) {
            m.setMetronomeEnabled(false);
            if (m_context.groups.currentGroupIndex() != m_group) m.setCurrentMetronomeGroup(m_group);
        } else {
            m.setMetronomeEnabled(true);
        }
        updateButtons();
    });
    // The group's playing options; looping here also makes this set list the one that plays.
    auto option = [this](const QString& text, const QString& tip, bool on, bool MetronomePresetGroup::*member,
                         bool makeCurrent) {
        BarItem item = BarItem::textButton(text, [this, member, makeCurrent] {
            // The press flips what the document holds at that moment; the value passed as "on"
            // only sets the check mark.
            m_context.groups.editGroup(m_group, GroupEditKind::Options,
                                       [member](MetronomePresetGroup& gr) { gr.*member = !(gr.*member); });
            if (makeCurrent && m_context.groups.currentGroupIndex() != m_group)
                m_context.controller.setCurrentMetronomeGroup(m_group);
            updateButtons();
        });
        item.tooltip = tip;
        item.checked = on;
        return item;
    };
    QList<BarItem> items{
        show,
        edit,
        BarItem::custom(m_advance),
        option(tr("Loop"), tr("Loop the presets"), g.loop_presets, &MetronomePresetGroup::loop_presets, true),
        transport,
        BarItem::custom(m_tempo),
        option(QStringLiteral("\u266A=\u266A"), tr("Keep the eighth note constant across meter changes"),
               g.eighth_equals_eighth, &MetronomePresetGroup::eighth_equals_eighth, false),
        option(tr("Accent"), tr("Play accents of the presets"), g.accent_allowed, &MetronomePresetGroup::accent_allowed,
               false)};
    // The document overlay's switch stands here too when the settings ask for it on the pages.
    OVConfig& config = m_context.config;
    if (config.doc_overlay_button_shown) {
        // The handler refers to the configuration object itself, not to a local of this function,
        // so it can run long after the row was built. Setting the value sets off the watch made in
        // the constructor, which redraws the check mark.
        BarItem overlay = BarItem::button(Icon::Layers, tr("Document overlay"),
                                          [&config] { config.doc_overlay_enabled.set(!config.doc_overlay_enabled); });
        overlay.checked = config.doc_overlay_enabled;
        items.push_back(overlay);
    }
    items.push_back(BarItem::space());
    items.push_back(add);
    setToolbarItems(items);
    // Comes last so that the tempo button, back in the row, has its text; the editing form returns
    // earlier because it does not show that button.
    updateTempo();
}

void SetListSplitEditor::resizeEvent(QResizeEvent*) {
    // A window 1024 wide gives the list 360 and the editor 664; at 600 wide each gets 300. With
    // the editor hidden the list takes the full width and the editor is left with none.
    const int list = m_groupOnly ? width() : std::min(kListColumn, width() / 2);
    m_setList->setGeometry(0, 0, list, height());
    m_preset->setGeometry(list, 0, width() - list, height());
}

// The choice is made once, from the width at the time of the call: 1024 gives the split screen,
// 1023 the single list that pushes its editor. The split screen does not turn into the other form
// when it is narrowed later.
ViewController* makeSetListEditor(const MetronomeContext& context, Screens* screens, int group, int width) {
    if (width >= kSplitWidth) return new SetListSplitEditor(context, screens, group);
    return new SetListEditor(context, screens, group);
}

}  // namespace ov::ui
