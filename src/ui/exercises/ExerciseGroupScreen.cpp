/*
 * Shows one exercise group as a form with its name, save and score buttons and the list of
 * exercises, and keeps it in step with the document. User actions call the group document or the
 * working exercise's editing, and their change signals lead back to reload(), which rebuilds the
 * rows from scratch. Select mode and edit mode exclude each other on entering selection, and
 * updateToolbar() shows the buttons that fit the mode. The exercise being played is separate from
 * the stored ones: loading copies into it, saving copies out of it.
 */
#include "ui/exercises/ExerciseGroupScreen.h"

#include <QLineEdit>

#include <QLabel>

#include "app/ExerciseGroupDocument.h"
#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"
#include "ui/common/EditMenu.h"
#include "ui/common/Screens.h"
#include "ui/exercises/ExerciseGroupsScreen.h"
#include "ui/exercises/SelectMode.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

namespace ov::ui {

namespace {
constexpr double kLoadedHintSeconds = 1.0;

QString nameOf(const DroneSequencePreset& e) { return QString::fromStdString(e.name); }
}  // namespace

// Subscribes to both the group document and the editing, since the rows show the stored exercises
// and also whether the working one has been changed.
ExerciseGroupScreen::ExerciseGroupScreen(ExerciseGroupsContext context, int group, QWidget* parent)
    : FormScreen(parent), m_context(std::move(context)), m_group(group) {
    connect(&m_context.groups, &ExerciseGroupDocument::changed, this, &ExerciseGroupScreen::reload);
    connect(&m_context.editing, &ExerciseEditing::edited, this, &ExerciseGroupScreen::reload);
    if (m_context.groupsChanged) m_context.groupsChanged(this, [this] { reload(); });
    if (m_context.metronomeChanged) m_context.metronomeChanged(this, [this] { updateToolbar(); });
    setRightItems({BarItem::button(Icon::Close, tr("Close"), [this] {
        if (Presentation* p = presentation())
            p->dismiss();
        else
            dismiss();
    })});
    setPreferredContentSize(kExerciseScreensSize);
    // Called for its side effect: working() points the editing at this screen's target, which has
    // to happen before its history is taken on the next line.
    m_context.working();  // the editing follows this screen's exercise from now on
    nameUndoHistory(this, m_context.editing.history());
    // Without a list yet, this sets just the title; build() calls reload() again once the list
    // exists.
    reload();
}

ExerciseGroupScreen::~ExerciseGroupScreen() = default;

// Looked up by index on each call, not held, so a change of the document leaves no old reference
// behind. m_group has to stay a valid index.
const DroneSequencePresetGroup& ExerciseGroupScreen::group() const { return m_context.groups.group(m_group); }

// Creates the name field, the buttons and the list, wires the list's signals to the document, and
// fills the list before handing it to the form.
void ExerciseGroupScreen::build(Form& form) {
    ExerciseGroupDocument& doc = m_context.groups;
    form.section().text(tr("Name"),
                        Binding<QString>([this] { return QString::fromStdString(group().name); },
                                         [this, &doc](QString name) {
                                             // Writing back an unchanged name is skipped, so it
                                             // does not count as a change to the document.
                                             if (name.toStdString() != group().name)
                                                 doc.renameGroup(m_group, name.toStdString());
                                         }),
                        tr("Unnamed"));
    form.section().button(tr("Save Exercise…"), [this] { saveAsNew(); }).button(tr("Show Score"), [this] {
        showScore();
    });

    m_list = new ListView(ListView::Style::Plain);
    m_list->setMovesWithoutEditing(true);
    m_select = new SelectMode(*m_list, {tr("Select exercise(s)"), tr("%1 selected")}, this);
    connect(m_select, &SelectMode::changed, this, &ExerciseGroupScreen::updateToolbar);
    // Row menus are left out in select mode, where a row is only there to be chosen. The actions
    // hold the row number as it was when the menu was made.
    m_list->setRowActions([this](ListIndex index) {
        QList<RowAction> actions;
        if (m_select->isOn()) return actions;
        const int row = index.row;
        actions.append({tr("Rename…"), [this, row] { renameExercise(row); }});
        actions.append({tr("Copy"), [this, row] {
                            // The exercise is copied into a temporary first, so the argument does
                            // not depend on the group that the call changes.
                            m_context.groups.addCopy(m_group, DroneSequencePreset(group().getPreset(row)));
                            if (m_list) m_list->scrollToEnd();
                        }});
        return actions;
    });
    // What a tap means depends on the mode: select mode leaves it to SelectMode, edit mode
    // renames, and otherwise the exercise is loaded.
    connect(m_list, &ListView::selected, this, [this](ListIndex index) {
        if (m_select->isOn()) return;
        if (m_list->isEditing())
            renameExercise(index.row);
        else
            tapped(index.row);
    });
    connect(m_list, &ListView::deleteRequested, this, [this](const QList<ListIndex>& rows) {
        std::vector<int> r;
        for (const ListIndex& i : rows)
            r.push_back(i.row);
        m_context.groups.deleteExercises(m_group, r);
    });
    connect(m_list, &ListView::rowMoved, this,
            [this](int, int from, int to) { m_context.groups.moveExercise(m_group, from, to); });
    reload();
    form.section(tr("Load Exercise")).list(m_list);
}

void ExerciseGroupScreen::viewWillAppear() {
    FormScreen::viewWillAppear();
    reload();
    updateToolbar();
    if (m_list) m_list->scrollToFirstChosen();
}

// Rebuilds title and rows from the document. It can run before build(), hence the early return,
// and it is the common end of document changes, edits and mode switches.
void ExerciseGroupScreen::reload() {
    const DroneSequencePresetGroup& g = group();
    setTitle(g.name.empty() ? tr("Unnamed") : QString::fromStdString(g.name));
    if (!m_list) return;
    const bool selecting = m_select && m_select->isOn();
    const bool changed = m_context.working().modified;
    // The chosen rows are read before setSections() replaces them and are applied again
    // afterwards; those past the new end are dropped.
    const std::vector<int> chosen = selecting ? m_select->order() : std::vector<int>{};
    ListSection section;
    // Deleting is offered only while at least two exercises remain, so the list cannot ask to
    // empty the group.
    section.canDelete = !selecting && g.count() > 1;
    section.canMove = !selecting;
    for (int i = 0; i < g.count(); ++i) {
        const DroneSequencePreset& e = g.getPreset(i);
        ListRow row;
        row.title = e.name.empty() ? tr("Exercise") : nameOf(e);
        // The check mark and the "Changed" note are hidden while selecting, so that they are not
        // taken for chosen rows.
        const bool current = !selecting && i == g.current_index;
        row.current = current;
        row.accessory = current ? Accessory::Check : Accessory::None;
        if (current && changed) row.detail = tr("Changed");
        row.id = i;
        section.rows.append(row);
    }
    m_list->setSections({section});
    for (const int r : chosen)
        if (r < g.count()) m_list->setSelected({0, r}, true);
    if (m_form) m_form->refresh();
}

// Replaces the whole toolbar for the present mode. It has to be called after a change of mode,
// selection or metronome, because the items keep the state they were built with.
void ExerciseGroupScreen::updateToolbar() {
    if (!m_select) return;
    if (m_select->isOn()) {
        const bool any = m_select->count() > 0;
        BarItem exportItem = BarItem::button(Icon::Share, tr("Export"), [this] { exportSelected(); });
        exportItem.enabled = any;
        BarItem trash = BarItem::button(Icon::Delete, tr("Delete"), [this] { deleteSelected(); });
        trash.enabled = any;
        setToolbarItems({BarItem::textButton(tr("Done"), [this] { setSelecting(false); }), exportItem, BarItem::space(),
                         BarItem::custom(m_select->label()), BarItem::space(), trash});
        return;
    }
    const bool editing = m_list && m_list->isEditing();
    setToolbarItems({BarItem::textButton(tr("Select"), [this] { setSelecting(true); }), BarItem::space(),
                     playPauseItem(m_context, [this] { updateToolbar(); }), BarItem::space(),
                     BarItem::textButton(editing ? tr("Done") : tr("Edit"), [this] { toggleEditing(); })});
}

// Leaves edit mode before selecting. The reload is needed because the rows' check marks and their
// delete and move permissions depend on the mode.
void ExerciseGroupScreen::setSelecting(bool on) {
    if (!m_select) return;
    if (on && m_list && m_list->isEditing()) m_list->setEditing(false);
    m_select->setOn(on);
    reload();
    updateToolbar();
}

void ExerciseGroupScreen::toggleEditing() {
    if (!m_list) return;
    m_list->setEditing(!m_list->isEditing());
    updateToolbar();
}

// Lets the document decide what a tap does. It gets a copy of the working exercise to fill, and
// the copy reaches the real one only through editing.load(), which makes the load a step of the
// undo history.
void ExerciseGroupScreen::tapped(int row) {
    DroneSequencePreset working = m_context.working();
    switch (m_context.groups.tapExercise(m_group, row, &working)) {
        case ExerciseTap::Loaded: {
            m_context.editing.load("Load Exercise", working);
            const QString text = tr("Loaded %1").arg(nameOf(working));
            announce(this, text);
            if (m_list) Presentation::tip(text, m_list, kLoadedHintSeconds);
            emit exerciseLoaded(row, m_group);
            break;
        }
        case ExerciseTap::Close:
            if (Presentation* p = presentation())
                p->dismiss();
            else
                dismiss();
            break;
        case ExerciseTap::Selected:
        case ExerciseTap::Nothing:
            break;
    }
}

// Asks for a name, offering the current exercise's name when current_index lies within the group
// and an empty field otherwise.
void ExerciseGroupScreen::saveAsNew() {
    const DroneSequencePresetGroup& g = group();
    const bool hasCurrent = g.current_index >= 0 && g.current_index < g.count();
    auto* alert = new Alert(tr("Save Exercise"));
    QLineEdit* field = alert->addTextField(tr("Enter Name"), hasCurrent ? nameOf(g.getPreset(g.current_index)) : "");
    field->setClearButtonEnabled(true);
    // The action may run after the screen or the alert is gone, so both are held by guarded
    // pointers and tested.
    QPointer<ExerciseGroupScreen> self(this);
    QPointer<Alert> box(alert);
    alert->addAction(tr("Save"), [self, box] {
        if (self && box) self->saveAsNamed(box->textAt(0));
    });
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->show(this);
}

// Has three outcomes: saved, in which case the editing is told the name; a name already taken,
// where existing is that exercise's index and a second alert asks; or neither, where a negative
// index ends it silently.
void ExerciseGroupScreen::saveAsNamed(const QString& name) {
    DroneSequencePreset working = m_context.working();
    const ExerciseSave saved = m_context.groups.saveAsNew(m_group, name.toStdString(), true, working);
    if (saved.saved) {
        m_context.editing.saved(working.name);
        if (m_list) m_list->scrollToEnd();
        return;
    }
    if (saved.existing < 0) return;
    const int existing = saved.existing;
    auto* alert = new Alert(tr("Replace Exercise?"), QStringLiteral("'%1' ").arg(name) + tr("already exists"));
    QPointer<ExerciseGroupScreen> self(this);
    alert->addAction(tr("Replace"), [self, existing] {
        if (!self) return;
        // Read again when the user agrees, so the exercise stored is the working one at that
        // moment, not the one from when the question was asked.
        DroneSequencePreset w = self->m_context.working();
        if (self->m_context.groups.replaceExercise(self->m_group, existing, w)) self->m_context.editing.saved(w.name);
    });
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->show(this);
}

// Engraves the working exercise and pushes the score when this screen is in a navigation stack.
// Without one, the score becomes the root of its own full-screen stack. Nothing happens when no
// screens are provided or no score is made.
void ExerciseGroupScreen::showScore() {
    if (!m_context.screens) return;
    const DroneSequencePreset& working = m_context.working();
    ExerciseScoreRequest request;
    request.title = QString::fromStdString(working.displayName());
    request.durationScale = exerciseDurationScale(working);
    request.repeats = working.sequence.repeatCycle();
    ViewController* score = m_context.screens->makeExerciseScore(working, request);
    if (!score) return;
    if (NavigationController* nav = navigation()) {
        nav->push(score);
        return;
    }
    // As the root of a new stack the score has no screen to go back to, so it gets a Done button.
    score->setLeftItems({BarItem::textButton(tr("Done"), [score] { score->dismiss(); })});
    Presentation::fullScreen(new NavigationController(score), this);
}

void ExerciseGroupScreen::exportSelected() {
    if (!m_select || m_select->count() == 0) return;
    finishExport(m_context.groups.exportExercises(m_group, m_select->order()), m_context, this,
                 tr("Error exporting exercises"));
}

// Asks first, then deletes the chosen exercises together; the wording follows the number chosen.
void ExerciseGroupScreen::deleteSelected() {
    if (!m_select || m_select->count() == 0) return;
    auto* sheet = new ActionSheet(tr("Delete"));
    QPointer<ExerciseGroupScreen> self(this);
    sheet->addAction(
        m_select->count() < 2 ? tr("Delete Exercise") : tr("Delete Exercises"),
        [self] {
            if (!self) return;
            // The rows are read, select mode is left, and only then is anything deleted. Otherwise
            // the reload after the deletion would choose rows by their old numbers: with 1 and 3
            // of five deleted, number 1 would now mean the former row 2.
            const std::vector<int> rows = self->m_select->order();
            self->setSelecting(false);
            self->m_context.groups.deleteExercises(self->m_group, rows);
            self->m_select->setLabelText(tr("Select one or more items"));
        },
        ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(m_list ? static_cast<QWidget*>(m_list) : this);
}

// Checks the row against the group as it is now, since a row's menu may have been made earlier.
// The new name goes through the document.
void ExerciseGroupScreen::renameExercise(int row) {
    if (row < 0 || row >= group().count()) return;
    auto* alert = new Alert(tr("Rename Exercise"));
    alert->addTextField(tr("Enter Name"), nameOf(group().getPreset(row)))->setClearButtonEnabled(true);
    QPointer<ExerciseGroupScreen> self(this);
    QPointer<Alert> box(alert);
    alert->addAction(tr("Rename"), [self, box, row] {
        if (self && box) self->m_context.groups.renameExercise(self->m_group, row, box->textAt(0).toStdString());
    });
    alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    alert->show(this);
}

}  // namespace ov::ui
