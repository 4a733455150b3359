/*
 * Shows the remote-control commands with the triggers bound to them, and edits the triggers of one
 * command. The command list pushes an editor for the chosen command, and both read the manager
 * afresh whenever they fill their rows, keeping no bindings of their own. A row's number doubles
 * as the index handed to the manager, so rows and bindings must stay in the same order. The editor
 * starts and cancels learning on the shared manager, and a callback turns the trigger that was
 * learned into a new binding.
 */
#include "ui/settings/midi/RemoteControlScreens.h"

#include <QPointer>

#include <algorithm>

#include "midi/HidKeys.h"
#include "midi/RemoteControl.h"
#include "ui/kit/NavigationController.h"
#include "ui/settings/SettingsPage.h"

namespace ov::ui {

namespace {

constexpr double kCommandRowHeight = 54.0;

}  // namespace

// Reads only the code field that belongs to the binding's type; a binding of type None falls out
// of the switch to the text for an unassigned command.
QString describeBinding(const RemoteControlBinding& b) {
    switch (b.type) {
        case TriggerType::Pedal:
            return QStringLiteral("%1 %2").arg(RemoteControlBindingsScreen::tr("AirTurn Button")).arg(b.airturnKey);
        case TriggerType::Key:
            return hidUsageName(b.keycode);
        case TriggerType::ControlChange:
            return QStringLiteral("CC #%1").arg(b.midiCC);
        case TriggerType::ProgramChange:
            return QStringLiteral("PC #%1").arg(b.midiPC);
        case TriggerType::None:
            break;
    }
    return RemoteControlBindingsScreen::tr("<Not Assigned>");
}

// ---- the commands ----

RemoteControlBindingsScreen::RemoteControlBindingsScreen(RemoteControlManager& manager, QWidget* parent)
    : ListView(Style::Grouped, parent), m_manager(manager) {
    setTitle(tr("Remote Control"));
    setSettingsColumn(SettingsPage::kColumnWidth);
    setRowHeight(kCommandRowHeight);
    connect(this, &ListView::selected, this, [this](ListIndex index) { openCommand(index.row); });
    reloadCommands();
}

void RemoteControlBindingsScreen::viewWillAppear() {
    ListView::viewWillAppear();
    // Coming back from the editor lands here, so triggers learned or deleted there show up in the
    // list.
    reloadCommands();
}

void RemoteControlBindingsScreen::reloadCommands() {
    ListSection section;
    section.header = tr("Commands");
    const QStringList names = m_manager.getAllCommandNames();
    const std::vector<std::uint32_t> values = m_manager.getAllCommandValues();
    // Names and values are matched by position. The values decide how many rows there are, and a
    // missing name gives an empty title, since QStringList::value() does not fail past the end.
    for (std::size_t i = 0; i < values.size(); ++i) {
        QStringList triggers;
        if (const auto* list = m_manager.getBindingsForCommand(values[i]))
            for (const auto& b : *list)
                triggers << describeBinding(b);
        ListRow row;
        row.title = names.value(int(i));
        row.detail = triggers.isEmpty() ? tr("<Not Assigned>") : triggers.join(QStringLiteral(", "));
        row.accessory = Accessory::Disclosure;
        row.id = values[i];
        section.rows << row;
    }
    setSections({section});
}

void RemoteControlBindingsScreen::openCommand(int row) {
    const std::vector<std::uint32_t> values = m_manager.getAllCommandValues();
    // The row is a position in the same value list that reloadCommands() walked; one outside it
    // opens nothing.
    if (row < 0 || row >= int(values.size())) return;
    if (NavigationController* nav = navigation()) nav->push(new RemoteControlEditBindingScreen(m_manager, values[row]));
}

// ---- one command's triggers ----

RemoteControlEditBindingScreen::RemoteControlEditBindingScreen(RemoteControlManager& manager, std::uint32_t command,
                                                               QWidget* parent)
    : ListView(Style::Grouped, parent), m_manager(manager), m_command(command) {
    setTitle(tr("Command"));
    setSettingsColumn(SettingsPage::kColumnWidth);
    // The button's text is fixed when the item is made, so the item is built anew at each change
    // of the editing state, however that change came about.
    auto updateEditButton = [this] {
        setRightItems(
            {BarItem::textButton(isEditing() ? tr("Done") : tr("Edit"), [this] { setEditing(!isEditing()); })});
    };
    updateEditButton();
    connect(this, &ListView::editingChanged, this, updateEditButton);
    connect(this, &ListView::selected, this, &RemoteControlEditBindingScreen::rowChosen);
    connect(this, &ListView::deleteRequested, this, &RemoteControlEditBindingScreen::deleteBindings);
    reloadBindings();
}

void RemoteControlEditBindingScreen::viewWillAppear() {
    ListView::viewWillAppear();
    reloadBindings();
}

void RemoteControlEditBindingScreen::viewWillDisappear() {
    ListView::viewWillDisappear();
    // Learning belongs to the manager, not to this screen, and would otherwise go on after the
    // screen has left.
    m_manager.cancelLearn();
}

// Builds the two sections in the order that kBindingsSection and kLearnSection state. Binding i
// becomes row i, which lets rowChosen() and deleteBindings() pass a row number straight on as the
// binding's index.
void RemoteControlEditBindingScreen::reloadBindings() {
    ListSection bindings;
    bindings.header = m_manager.getNameForCommand(m_command);
    bindings.canDelete = true;
    const std::size_t count = m_manager.getBindingCountForCommand(m_command);
    for (std::size_t i = 0; i < count; ++i) {
        ListRow row;
        // A binding that can't be read still gets its row, left blank, so that the rows after it
        // keep matching their indexes.
        if (const RemoteControlBinding* b = m_manager.getBinding(i, m_command)) {
            row.title = describeBinding(*b);
            // Only pedal bindings carry a device. The first 8 characters of its ID are shown, so
            // "12345678-90AB" reads "Using ID: 12345678...".
            if (b->type == TriggerType::Pedal)
                row.detail = b->useAirturnDevice ? QStringLiteral("Using ID: %1...").arg(b->airturnDevice.left(8))
                                                 : QStringLiteral("Using Any");
        }
        bindings.rows << row;
    }
    ListSection learn;
    learn.footer =
        tr("You can add multiple triggers for this command, using a Bluetooth keyboard, an AirTurn device, or a MIDI "
           "device sending a Control Change. To use MIDI you need to enable input from the device in the MIDI "
           "Settings.");
    ListRow learnRow;
    learnRow.title = m_manager.isLearning() ? tr("Waiting for Input...") : tr("Learn New Trigger");
    learnRow.emphasized = true;
    learn.rows << learnRow;
    setSections({bindings, learn});
}

void RemoteControlEditBindingScreen::rowChosen(ListIndex index) {
    if (index.section == kBindingsSection) {
        // A pedal binding turns between any pedal and the one it was learned from.
        if (m_manager.toggleUseAirturnDevice(std::size_t(index.row), m_command)) reloadBindings();
        return;
    }
    // The learn section has a single row, so a choice outside the bindings can only mean that one.
    toggleLearn();
}

void RemoteControlEditBindingScreen::toggleLearn() {
    if (m_manager.isLearning()) {
        m_manager.cancelLearn();
    } else {
        // The callbacks outlive neither the screen nor the learning: the screen cancels it when it goes.
        QPointer<RemoteControlEditBindingScreen> self(this);
        // The first callback receives the learned trigger and stores it; the second only redraws
        // the rows, which puts the learn row's text back in step with the manager.
        m_manager.startLearn(
            [self](TriggerType type, std::int64_t code, const QString& device) {
                if (!self) return;
                RemoteControlBinding b;
                b.type = type;
                b.command = self->m_command;
                // The one code that arrives goes into the field for its type, the same field
                // describeBinding() reads; the device is kept for pedals alone. With None nothing
                // is added.
                switch (type) {
                    case TriggerType::Key:
                        b.keycode = code;
                        break;
                    case TriggerType::Pedal:
                        b.airturnKey = code;
                        b.airturnDevice = device;
                        break;
                    case TriggerType::ControlChange:
                        b.midiCC = code;
                        break;
                    case TriggerType::ProgramChange:
                        b.midiPC = code;
                        break;
                    case TriggerType::None:
                        return;
                }
                self->m_manager.addBinding(b, self->m_command);
                self->reloadBindings();
            },
            [self] {
                if (self) self->reloadBindings();
            });
    }
    // Redraws after a start as well as after a cancel, because the learn row's text depends on
    // isLearning().
    reloadBindings();
}

void RemoteControlEditBindingScreen::deleteBindings(const QList<ListIndex>& rows) {
    // From the last, so that the rows before keep their places.
    QList<ListIndex> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<ListIndex> removed;
    // With rows 1 and 3 chosen, 3 goes first and binding 1 is still at 1; the other way round,
    // binding 3 would have slipped to 2. The learn row is passed over, and only rows whose binding
    // the manager did remove leave the list.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (it->section == kBindingsSection && m_manager.removeBinding(std::size_t(it->row), m_command)) removed << *it;
    removeRows(removed);
}

}  // namespace ov::ui
