/*
 * Lists the exercise groups and opens a screen for the one tapped, added or copied. Each action
 * goes to the group document, whose changed signal brings reload() to rebuild the rows;
 * updateBars() separately rebuilds the buttons for the normal, edit or select mode. The functions
 * at the end assemble the navigation stacks in which the screens are shown.
 */
#include "ui/exercises/ExerciseGroupsScreen.h"

#include <QLabel>

#include "app/ExerciseGroupDocument.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "ui/exercises/ExerciseGroupScreen.h"
#include "ui/exercises/SelectMode.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

namespace ov::ui {

namespace {
constexpr double kRowHeight = 48;
}  // namespace

// The list and the group screens ask for the same size, so moving between them calls for no
// resizing.
const QSize kExerciseScreensSize(440, 560);

// Sets only title and size; the list and the connections wait for viewDidLoad().
ExerciseGroupsScreen::ExerciseGroupsScreen(ExerciseGroupsContext context, QWidget* parent)
    : ViewController(parent), m_context(std::move(context)) {
    // The title is also the back button's on the group screens it opens.
    setTitle(tr("Collections"));
    setPreferredContentSize(kExerciseScreensSize);
}

ExerciseGroupsScreen::~ExerciseGroupsScreen() = default;

// Creates the list before SelectMode, which works on it, and fills rows and bars once everything
// is connected.
void ExerciseGroupsScreen::viewDidLoad() {
    m_list = new ListView(ListView::Style::Plain, this);
    m_list->setGeometry(rect());
    m_list->show();
    m_list->setRowHeight(kRowHeight);
    m_list->setMovesWithoutEditing(true);
    m_select = new SelectMode(*m_list, {tr("Select group(s)"), tr("%1 groups selected")}, this);
    connect(m_select, &SelectMode::changed, this, &ExerciseGroupsScreen::updateBars);
    connect(m_list, &ListView::selected, this, [this](ListIndex index) {
        if (m_select->isOn() || m_list->isEditing()) return;
        // The group is selected before it is opened, because on its screen a tap loads an exercise
        // only from the current group.
        m_context.groups.selectGroup(index.row);
        openGroup(index.row);
    });
    connect(m_list, &ListView::deleteRequested, this, [this](const QList<ListIndex>& rows) {
        // Takes the first row alone; several groups at once are deleted through select mode.
        if (!rows.isEmpty()) m_context.groups.deleteGroup(rows.front().row);
    });
    connect(m_list, &ListView::rowMoved, this, [this](int, int from, int to) { m_context.groups.moveGroup(from, to); });
    connect(&m_context.groups, &ExerciseGroupDocument::changed, this, &ExerciseGroupsScreen::reload);
    if (m_context.groupsChanged) m_context.groupsChanged(this, [this] { reload(); });
    if (m_context.metronomeChanged) m_context.metronomeChanged(this, [this] { updateBars(); });
    reload();
    updateBars();
}

// Uses the list without a check, so viewDidLoad() must have run. The reload picks up whatever
// changed while a group screen was on top.
void ExerciseGroupsScreen::viewWillAppear() {
    m_list->setGeometry(rect());
    reload();
    updateBars();
    m_list->scrollToFirstChosen();
}

void ExerciseGroupsScreen::resizeEvent(QResizeEvent*) {
    // A resize may arrive before viewDidLoad() has made the list.
    if (m_list) m_list->setGeometry(rect());
}

// Rebuilds the rows from the document and keeps the selection across it. The current group is
// marked only outside select mode.
void ExerciseGroupsScreen::reload() {
    if (!m_list) return;
    ExerciseGroupDocument& doc = m_context.groups;
    const bool selecting = m_select->isOn();
    const int count = doc.groupCount();
    ListSection section;
    // The last remaining group offers no deletion.
    section.canDelete = !selecting && count > 1;
    section.canMove = !selecting;
    for (int i = 0; i < count; ++i) {
        const DroneSequencePresetGroup& g = doc.group(i);
        ListRow row;
        row.title = g.name.empty() ? tr("Unnamed") : QString::fromStdString(g.name);
        row.detail = g.count() == 1 ? tr("1 exercise") : tr("%1 exercises").arg(g.count());
        const bool isCurrent = !selecting && i == doc.currentGroupIndex();
        row.current = isCurrent;
        row.highlighted = isCurrent;
        row.accessory = selecting ? Accessory::None : Accessory::Disclosure;
        row.id = i;
        section.rows.append(row);
    }
    // Taken before the rows are replaced, then applied again as far as those row numbers still
    // exist.
    const std::vector<int> chosen = selecting ? m_select->order() : std::vector<int>{};
    m_list->setSections({section});
    for (const int r : chosen)
        if (r < count) m_list->setSelected({0, r}, true);
}

// Builds the bars afresh, since the items keep the enabled state and captions they were made with.
// Close is present in every mode.
void ExerciseGroupsScreen::updateBars() {
    if (!m_select) return;
    auto close = BarItem::button(Icon::Close, tr("Close"), [this] {
        if (Presentation* p = presentation())
            p->dismiss();
        else
            dismiss();
    });
    if (m_select->isOn()) {
        const int n = m_select->count();
        setLeftItems({BarItem::textButton(tr("Done"), [this] { setSelecting(false); })});
        BarItem exportItem = BarItem::button(Icon::Share, tr("Export"), [this] { exportSelected(); });
        exportItem.enabled = n > 0;
        BarItem combine = BarItem::textButton(QStringLiteral("◻︎+◻︎"), [this] { combineSelected(); });
        combine.tooltip = tr("Combine");
        // Combining needs at least two groups, while export and delete need one.
        combine.enabled = n > 1;
        BarItem trash = BarItem::button(Icon::Delete, tr("Delete"), [this] { deleteSelected(); });
        trash.enabled = n > 0;
        setToolbarItems(
            {exportItem, combine, BarItem::space(), BarItem::custom(m_select->label()), BarItem::space(), trash});
    } else {
        setLeftItems({BarItem::textButton(tr("Select"), [this] { setSelecting(true); })});
        const bool editing = m_list && m_list->isEditing();
        setToolbarItems({BarItem::button(Icon::Add, tr("Add Group"), [this] { addGroup(); }),
                         BarItem::textButton(tr("Copy"), [this] { copyCurrentGroup(); }), BarItem::space(),
                         playPauseItem(m_context, [this] { updateBars(); }), BarItem::space(),
                         BarItem::textButton(editing ? tr("Done") : tr("Edit"), [this] {
                             // No signal reports the switch of edit mode here, so the button
                             // refreshes the bars itself to swap its caption between Edit and
                             // Done.
                             m_list->setEditing(!m_list->isEditing());
                             updateBars();
                         })});
    }
    setRightItems({close});
}

// Returns null outside a navigation stack. The check comes before the screen is created, so no
// unowned screen is left behind.
ExerciseGroupScreen* ExerciseGroupsScreen::openGroup(int group, bool animated) {
    NavigationController* nav = navigation();
    if (!nav) return nullptr;
    auto* screen = new ExerciseGroupScreen(m_context, group);
    nav->push(screen, animated);
    return screen;
}

// Adds a group and opens it at once. The scroll can reach the new row only if the document's
// changed signal has already reloaded the list during the call.
void ExerciseGroupsScreen::addGroup() {
    const int added = m_context.groups.addGroup();
    m_list->scrollToEnd();
    openGroup(added);
}

void ExerciseGroupsScreen::copyCurrentGroup() {
    const int copy = m_context.groups.duplicateCurrentGroup();
    m_list->scrollToEnd();
    openGroup(copy);
}

// Ends edit mode before selecting, then refreshes rows and bars, which both depend on the mode.
void ExerciseGroupsScreen::setSelecting(bool on) {
    if (on && m_list->isEditing()) m_list->setEditing(false);
    m_select->setOn(on);
    reload();
    updateBars();
}

void ExerciseGroupsScreen::exportSelected() {
    if (m_select->count() == 0) return;
    finishExport(m_context.groups.exportGroups(m_select->order()), m_context, this, tr("Error exporting groups"));
}

// Asks before joining two or more chosen groups, and scrolls to the end of the list afterwards.
void ExerciseGroupsScreen::combineSelected() {
    if (m_select->count() < 2) return;
    auto* sheet = new ActionSheet(tr("Combine"));
    QPointer<ExerciseGroupsScreen> self(this);
    sheet->addAction(tr("Combine as New Group"), [self] {
        if (!self) return;
        // The chosen rows are read while select mode is still on, and the mode is left before the
        // document changes, so the reload that follows does not choose rows by outdated numbers.
        const std::vector<int> rows = self->m_select->order();
        self->setSelecting(false);
        self->m_context.groups.combineGroups(rows);
        self->m_list->scrollToEnd();
    });
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_list);
}

// Deletes the chosen groups after a confirmation, in the same order of steps as combining: read
// the rows, leave select mode, change the document.
void ExerciseGroupsScreen::deleteSelected() {
    if (m_select->count() == 0) return;
    auto* sheet = new ActionSheet(tr("Delete"));
    QPointer<ExerciseGroupsScreen> self(this);
    sheet->addAction(
        m_select->count() < 2 ? tr("Delete Group") : tr("Delete Groups"),
        [self] {
            if (!self) return;
            const std::vector<int> rows = self->m_select->order();
            self->setSelecting(false);
            self->m_context.groups.deleteGroups(rows);
            self->m_select->setLabelText(tr("Select one or more groups"));
        },
        ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_list);
}

// Puts the list at the bottom and the current group's screen on top without animation, so the user
// starts in that group and can go back to the others.
ViewController* makeExerciseGroupsStack(const ExerciseGroupsContext& context) {
    auto* list = new ExerciseGroupsScreen(context);
    auto* nav = new NavigationController(list);
    const int current = context.groups.currentGroupIndex();
    nav->push(new ExerciseGroupScreen(context, current), false);
    return nav;
}

// Shows a single group as the root, with no list of groups to go back to.
ViewController* makeExerciseGroupStack(const ExerciseGroupsContext& context, int group) {
    return new NavigationController(new ExerciseGroupScreen(context, group));
}

}  // namespace ov::ui
