/*
 * Shows the set lists as rows, runs the commands on them, and in a second class sets that list
 * beside an editor. Commands change the groups through the shared MetronomeGroupDocument, whose
 * changed signal brings the rows back into step. A switch of group goes through makeCurrent, which
 * tells the controller, redraws the rows and emits groupChosen; in the split that signal leads to
 * showGroup, which swaps the editor and lays the columns out again. Rows and toolbar are built
 * whole from m_selectMode, m_selection and the document, so a command sets its state first and
 * calls reload and updateBars after. A row's number is also its group's index in the document.
 */
#include "ui/metronome/setlists/PresetGroupsList.h"

#include "app/ExportFiles.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "ui/kit/Alert.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/screens/TransportItem.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr double kRowHeight = 48;
constexpr int kInfoWidth = 170;
/// The toolbar's width from which the selection's count stands beside the select-mode buttons.
constexpr int kInfoShownWidth = 480;
constexpr int kWideSplit = 1024;
constexpr double kGroupsFraction = 0.26;
constexpr int kGroupsMin = 320, kGroupsMax = 450;
}  // namespace

PresetGroupsList::PresetGroupsList(const MetronomeContext& context, PresetGroupsServices services, bool embedded,
                                   QWidget* parent)
    : ViewController(parent), m_context(context), m_services(std::move(services)), m_embedded(embedded) {
    setTitle(tr("Preset Groups"));
}

void PresetGroupsList::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new ListView(ListView::Style::Grouped, this);
    m_list->setRowHeight(kRowHeight);
    m_list->setMovesWithoutEditing(true);
    layout->addWidget(m_list);
    m_info = new QLabel(this);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFixedWidth(kInfoWidth);
    m_info->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_info, colors::kCaption);
    // The label belongs to select mode, so it stays hidden until setSelectMode shows it.
    m_info->hide();

    // While the list is being edited, a selected row is not a tap: it neither switches the group
    // nor opens an editor.
    connect(m_list, &ListView::selected, this, [this](ListIndex index) {
        if (!m_list->isEditing()) tapRow(index.row);
    });
    connect(m_list, &ListView::deleteRequested, this, [this](const QList<ListIndex>& rows) {
        if (!rows.isEmpty()) deleteGroupAtRow(rows.front().row);
    });
    // The list has a single section, so the section number is ignored and the row numbers go to
    // the document as they are.
    connect(m_list, &ListView::rowMoved, this, [this](int, int from, int to) { m_context.groups.moveGroup(from, to); });
    connect(m_list, &ListView::editingChanged, this, [this](bool) { updateBars(); });
    m_list->setRowActions([this](ListIndex index) {
        QList<RowAction> actions;
        // The action is offered under the same conditions that openGroup checks, so it does not
        // appear where it would do nothing. The row number is copied into the action.
        if (!m_embedded && m_services.groupEditor)
            actions.append({tr("Edit Set List"), [this, row = index.row] { openGroup(row); }});
        return actions;
    });
    connect(&m_context.groups, &MetronomeGroupDocument::changed, this, [this](const GroupChange& c) {
        // A Played change alters nothing that the rows show, so the list is not built again for
        // it.
        if (c.kind == GroupEditKind::Played) return;
        // Rows may have gone: ticks past the end go with them.
        const int n = m_context.groups.groupCount();
        std::erase_if(m_selection, [n](int r) { return r >= n; });
        reload();
    });
    reload();
    updateBars();
}

// The current group may have changed while the list was covered, so rows and bars are built again
// before it is seen.
void PresetGroupsList::viewWillAppear() {
    reload();
    updateBars();
    m_list->scrollToFirstChosen();
}

QString PresetGroupsList::infoText() const {
    if (!m_selectMode) return {};
    if (m_selection.empty()) return tr("Select group(s)");
    return tr("%1 groups selected").arg(m_selection.size());
}

// Builds every row anew from the document and the current ticks. The public commands may run
// before viewDidLoad has made the list; then there is nothing to fill and the state they set is
// read at the first build.
void PresetGroupsList::reload() {
    if (!m_list) return;
    const OVConfig& config = m_context.config;
    const int current = config.current_met_group;
    const int n = m_context.groups.groupCount();
    ListSection section;
    section.canMove = true;
    // Deleting single rows is off in select mode, which has its own trash button, and off when one
    // group is left.
    section.canDelete = !m_selectMode && n > 1;
    for (int i = 0; i < n; ++i) {
        ListRow row;
        row.title = QString::fromStdString(m_context.groups.group(i).name);
        row.current = i == current;
        row.emphasized = i == current;
        if (m_selectMode)
            row.accessory = std::ranges::find(m_selection, i) != m_selection.end() ? Accessory::Check : Accessory::None;
        else
            row.accessory = m_embedded ? Accessory::None : Accessory::Disclosure;
        // The id equals the group's index at this build; it is not a lasting identity, since a
        // move or a deletion renumbers the rows.
        row.id = i;
        section.rows.append(row);
    }
    m_list->setSections({section});
    if (m_info) m_info->setText(infoText());
}

// Replaces the bar items with new ones made for the present state. Labels and enabled flags are
// fixed at that moment, so whatever changes the ticks, the mode or the editing state has to call
// this again.
void PresetGroupsList::updateBars() {
    if (!m_list) return;
    if (m_selectMode) {
        const bool any = !m_selection.empty();
        BarItem share = BarItem::button(Icon::Share, tr("Export"), [this] { exportSelected(); });
        // Export and delete need one ticked row, combining needs two.
        share.enabled = any;
        // The U+FE0E after each square asks for its plain text form, so that it is not drawn as an
        // emoji.
        BarItem combine = BarItem::textButton(QStringLiteral("\u25FB\uFE0E+\u25FB\uFE0E"), [this] {
            confirm(
                tr("Combine as New Group"), [this] { combineSelected(); }, false);
        });
        combine.tooltip = tr("Combine as New Group");
        combine.enabled = m_selection.size() >= 2;
        // The label follows m_allTicked, which selectAll sets and entering select mode clears;
        // ticking single rows leaves it as it is.
        BarItem all = BarItem::textButton(m_allTicked ? tr("Select None") : tr("Select All"),
                                          [this] { selectAll(!m_allTicked); });
        // The sheet's wording is chosen when the button is pressed, from the ticks at that time:
        // two or more give the plural.
        BarItem trash = BarItem::button(Icon::Delete, tr("Delete"), [this] {
            confirm(
                m_selection.size() >= 2 ? tr("Delete Groups") : tr("Delete Group"), [this] { deleteSelected(); }, true);
        });
        trash.enabled = any;
        m_info->setText(infoText());
        if (infoFits())
            setToolbarItems({share, combine, BarItem::space(), BarItem::custom(m_info), all, BarItem::space(), trash});
        else
            setToolbarItems({share, combine, BarItem::space(), all, BarItem::space(), trash});
        setLeftItems({BarItem::textButton(tr("Done"), [this] { setSelectMode(false); })});
    } else {
        // The label shows the state at this build, while the handler asks the list again when
        // pressed. The list's editingChanged signal then brings the bar back here to change the
        // label.
        const bool editing = m_list->isEditing();
        setToolbarItems({BarItem::button(Icon::Add, tr("Add Group"), [this] { addGroup(); }),
                         BarItem::textButton(tr("Copy"), [this] { duplicateGroup(); }), BarItem::space(),
                         metronomeTransportItem(m_context.controller, [this] { updateBars(); }), BarItem::space(),
                         BarItem::textButton(editing ? tr("Done") : tr("Edit"),
                                             [this] { m_list->setEditing(!m_list->isEditing()); })});
        setLeftItems({BarItem::textButton(tr("Select"), [this] { setSelectMode(true); })});
    }
    if (!m_embedded) setRightItems({BarItem::button(Icon::Close, tr("Close"), [this] { dismiss(); })});
}

// The one way this list switches the current group. The controller is told first, so that the
// redrawn rows mark the new group and listeners to groupChosen find it already current.
void PresetGroupsList::makeCurrent(int group) {
    // The held drones belong to the set list that was current: the strip silences them as it follows the switch.
    m_context.controller.setCurrentMetronomeGroup(group);
    reload();
    emit groupChosen(group);
}

// A tap ticks or unticks in select mode, opens the editor on the current row, and otherwise makes
// the row current. Rows outside the document are ignored.
void PresetGroupsList::tapRow(int row) {
    if (row < 0 || row >= m_context.groups.groupCount()) return;
    if (m_selectMode) {
        // The order of ticks matters to combineSelected. Unticking and ticking again moves a row
        // to the end: 2, 0, 1 becomes 2, 1, 0 after two taps on row 0.
        if (auto it = std::ranges::find(m_selection, row); it != m_selection.end())
            m_selection.erase(it);
        else
            m_selection.push_back(row);
        reload();
        updateBars();
        return;
    }
    // Embedded, a tap on the current row emits nothing, so the editor beside the list is not
    // replaced by a new one for the same group.
    if (row == m_context.config.current_met_group) {
        if (!m_embedded) openGroup(row);
        return;
    }
    makeCurrent(row);
}

void PresetGroupsList::openGroup(int group) {
    if (m_embedded || !m_services.groupEditor || group < 0 || group >= m_context.groups.groupCount()) return;
    NavigationController* nav = navigation();
    // The editor is made only when there is a navigation stack to push it on; otherwise it would
    // be left without a place.
    ViewController* editor = nav ? m_services.groupEditor(group) : nullptr;
    if (editor) nav->push(editor);
}

// Adds a group that takes its count-in, sample set and related settings from the current group and
// its one preset from what the metronome plays, then makes it current and opens it.
void PresetGroupsList::addGroup() {
    MetronomeGroupDocument& groups = m_context.groups;
    const OVConfig& config = m_context.config;
    const MetronomePresetGroup& current = groups.currentGroup();
    MetronomePresetGroup g;
    // The name is sought among the set lists as they are: the new one has none yet, so it never blocks itself.
    g.name = config.uniqueMetroGroupName("New Group");
    g.countIn = current.countIn;
    g.do_countin = current.do_countin;
    g.countin_type = current.countin_type;
    g.samplesetName = current.samplesetName;
    g.eighth_equals_eighth = current.eighth_equals_eighth;
    g.accent_allowed = current.accent_allowed;
    // One preset that holds what the metronome plays now.
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    p.tempoMap.front().tempo = config.tempo->bpm();
    MetroMeterMapInfo& m = p.meterMap.front();
    m.meter = config.metro_meter_code;
    m.subdiv = config.metro_subdiv_code;
    m.beatmask64 = config.beatmask;
    m.accentmask64 = config.accentmask;
    // The totals are derived from the maps, so they are worked out after the meter has been set
    // and before the preset goes into the group.
    p.updateTotals();
    g.addPreset(p);
    // The index that insertGroup returns is the one to use from here on; the -1 passed in is no
    // row.
    const int index = groups.insertGroup(-1, g);
    makeCurrent(index);
    m_list->scrollToEnd();
    openGroup(index);
}

// Works on its own copy of the current group, so the insertion cannot disturb what is being
// copied. The copy becomes current, so a second press copies the copy: "A" gives "A Copy", then "A
// Copy Copy".
void PresetGroupsList::duplicateGroup() {
    MetronomeGroupDocument& groups = m_context.groups;
    MetronomePresetGroup g = groups.currentGroup();
    g.name += " Copy";
    const int index = groups.insertGroup(-1, g);
    makeCurrent(index);
    m_list->scrollToEnd();
    openGroup(index);
}

bool PresetGroupsList::deleteGroupAtRow(int row) {
    MetronomeGroupDocument& groups = m_context.groups;
    // When the document refuses the removal, the current group stays and no signal is sent.
    if (!groups.removeGroup(row)) return false;
    // The set list before the deleted one becomes current, whichever was.
    makeCurrent(std::max(row - 1, 0));
    return true;
}

// Entering starts with no ticks and ends the list's edit mode, so the two modes do not overlap.
// Leaving keeps m_selection, which the rows then no longer show and the next entry clears. The
// flag is set before the two rebuilding calls because both read it.
void PresetGroupsList::setSelectMode(bool on) {
    if (on) {
        m_selection.clear();
        m_allTicked = false;
        if (m_list) m_list->setEditing(false);
    }
    m_selectMode = on;
    if (m_info) m_info->setVisible(on && infoFits());
    reload();
    updateBars();
}

bool PresetGroupsList::infoFits() const { return width() >= kInfoShownWidth; }

// The toolbar is built again only when the width crosses the limit for the count: in select mode
// going from 500 to 470 rebuilds it, from 500 to 490 does not.
void PresetGroupsList::resizeEvent(QResizeEvent* event) {
    const bool fitted = m_infoFitted;
    ViewController::resizeEvent(event);
    m_infoFitted = infoFits();
    if (m_selectMode && fitted != m_infoFitted) updateBars();
}

// Ticks are cleared first and then set in row order, so combining after this joins the groups in
// the order of the list.
void PresetGroupsList::selectAll(bool all) {
    m_selection.clear();
    if (all)
        for (int i = 0; i < m_context.groups.groupCount(); ++i)
            m_selection.push_back(i);
    m_allTicked = all;
    reload();
    updateBars();
}

void PresetGroupsList::deleteSelected() {
    MetronomeGroupDocument& groups = m_context.groups;
    // A copy is walked, because the handler of the document's changed signal trims m_selection
    // while groups are being removed.
    std::vector<int> rows = m_selection;
    // Removing a group shifts those after it down by one. With rows 1 and 3 ticked, 3 goes first
    // and 1 still names the group that was ticked.
    std::ranges::sort(rows);
    // From the highest row down, while more than one set list is left: with every row ticked the lowest stays.
    for (auto it = rows.rbegin(); it != rows.rend() && groups.groupCount() > 1; ++it)
        groups.removeGroup(*it);
    m_selection.clear();
    makeCurrent(0);
    setSelectMode(false);
}

// Builds the new group apart from the document and inserts it once complete. Ticking "C" and then
// "A" gives a group named "C + A" with the presets of C before those of A. The source groups stay.
void PresetGroupsList::combineSelected() {
    MetronomeGroupDocument& groups = m_context.groups;
    if (m_selection.empty()) return;
    // In the order the rows were ticked: the first gives the settings, the others append their presets.
    MetronomePresetGroup combined = groups.group(m_selection.front());
    for (std::size_t i = 1; i < m_selection.size(); ++i) {
        const MetronomePresetGroup& g = groups.group(m_selection[i]);
        combined.name += " + " + g.name;
        combined.appendPresets(g);
    }
    for (int i = 0; i < combined.count(); ++i)
        combined.getPreset(i).tempo_adjust_ratio = 1.0;
    // The appended presets come from other groups, so the numbering is done over the whole joined
    // list.
    combined.renumberPresets();
    // The new group is inserted but not made current, so what the metronome plays does not change.
    groups.insertGroup(-1, combined);
    setSelectMode(false);
}

// Gathers one item for each ticked group in the order of ticking, writes them, and offers the
// result. With nothing to write it ends without a message.
void PresetGroupsList::exportSelected() {
    std::vector<ExportItem> items;
    for (const int r : m_selection) {
        if (r < 0 || r >= m_context.groups.groupCount()) continue;
        // The item keeps a pointer into the document, so no group may be added, moved or removed
        // until exportDocuments has returned.
        const MetronomePresetGroup* g = &m_context.groups.group(r);
        items.push_back({g->name, [g](const std::filesystem::path& path) { return g->saveToFile(path); }});
    }
    if (items.empty()) return;
    const ExportOutcome out = exportDocuments(items, m_services.caches / "metgroups", "ovtmetgroup", "Set List",
                                              m_services.caches / "ExportedMetronomeGroups.zip");
    if (!out.ok()) {
        alert(tr("Error Exporting"),
              items.size() > 1 ? tr("Error exporting groups as ZIP archive") : tr("Error exporting groups"));
        return;
    }
    // Some groups are missing but a file was written: the names are reported and the file is still
    // offered below.
    if (!out.missing.empty()) {
        QStringList names;
        for (const std::string& n : out.missing)
            names << QString::fromStdString(n);
        alert(tr("Error Exporting"),
              tr("These groups could not be exported: %1").arg(names.join(QStringLiteral(", "))));
    }
    // What to do with the file is asked at the button pressed (the first of the select mode's toolbar).
    QWidget* anchor = this;
    if (NavigationController* nav = navigation(); nav && nav->toolbar())
        if (Button* share = nav->toolbar()->row()->buttonAt(0)) anchor = share;
    if (m_services.offerExport) m_services.offerExport(anchor, out.offered);
}

// Asks before a command runs. The command is handed to the action's button, and Cancel gets an
// empty function, so cancelling changes nothing.
void PresetGroupsList::confirm(const QString& action, std::function<void()> run, bool destructive) {
    auto* sheet = new ActionSheet();
    sheet->addAction(action, std::move(run), destructive ? ActionStyle::Destructive : ActionStyle::Default);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(this);
}

void PresetGroupsList::alert(const QString& title, const QString& message) {
    auto* a = new Alert(title, message);
    a->addAction(tr("Dismiss"), {}, ActionStyle::Cancel);
    a->show(this);
}

// ---- the list beside the editor ----

PresetGroupsSplit::PresetGroupsSplit(const MetronomeContext& context, PresetGroupsServices services, bool groupsFirst,
                                     QWidget* parent)
    : ViewController(parent),
      m_context(context),
      m_services(std::move(services)),
      m_groupsFirst(groupsFirst),
      m_groupsShown(groupsFirst) {
    // The list and the editor each have a NavigationController with a bar, so the split shows none
    // of its own.
    setNavigationBarHidden(true);
    m_groups = new PresetGroupsList(m_context, m_services, true);
    m_groupsNav = new NavigationController(m_groups, this);
    connect(m_groups, &PresetGroupsList::groupChosen, this, &PresetGroupsSplit::showGroup);
    // With no current group, reported as a negative index, the editor opens on group 0.
    showGroup(m_context.groups.currentGroupIndex() < 0 ? 0 : m_context.groups.currentGroupIndex());
}

bool PresetGroupsSplit::groupsOverlay() const { return width() < kWideSplit; }

// The choice holds until the next resize, which works the visibility out again from m_groupsFirst
// and the width.
void PresetGroupsSplit::setGroupsShown(bool shown) {
    m_groupsShown = shown;
    layoutColumns();
}

// Puts a new editor in place of the shown one. If the service gives none, the editor in place
// stays.
void PresetGroupsSplit::showGroup(int group) {
    ViewController* editor = m_services.groupEditor ? m_services.groupEditor(group) : nullptr;
    if (!editor) return;
    auto* nav = new NavigationController(editor, this);
    editor->setLeftItems({BarItem::button(Icon::Menu, tr("Preset Groups"), [this] { setGroupsShown(!m_groupsShown); }),
                          BarItem::textButton(tr("Done"), [this] { dismiss(); })});
    // The old stack lives until the event loop runs again, but m_editorNav is replaced at once, so
    // the layout below no longer touches it.
    if (m_editorNav) m_editorNav->deleteLater();
    m_editorNav = nav;
    m_editor = editor;
    // Qt keeps a child hidden when it is created after its parent was shown, so it has to be shown
    // explicitly.
    nav->show();
    // Over a narrow window the list gives way to the set list chosen in it.
    if (groupsOverlay() && isVisible()) m_groupsShown = false;
    layoutColumns();
}

void PresetGroupsSplit::resizeEvent(QResizeEvent*) {
    // Wide, the list stands beside the editor when it was asked for first; narrow, it waits for its button.
    m_groupsShown = m_groupsFirst && !groupsOverlay();
    layoutColumns();
}

void PresetGroupsSplit::layoutColumns() {
    // The list takes about a quarter of the width within its limits: 1400 gives 364 and leaves
    // 1036 to the editor, 1024 gives 266 and is raised to 320, 2000 gives 520 and is cut to 450.
    const int column = std::clamp(int(kGroupsFraction * width()), kGroupsMin, std::min(kGroupsMax, width()));
    m_groupsNav->setVisible(m_groupsShown);
    if (!m_editorNav) return;
    if (m_groupsShown && !groupsOverlay()) {
        m_groupsNav->setGeometry(0, 0, column, height());
        m_editorNav->setGeometry(column, 0, width() - column, height());
    } else {
        m_editorNav->setGeometry(rect());
        m_groupsNav->setGeometry(0, 0, column, height());
        // A new editor stack is created after the list and would lie above it, so the list is
        // raised each time it may cover the editor.
        m_groupsNav->raise();
    }
}

}  // namespace ov::ui
