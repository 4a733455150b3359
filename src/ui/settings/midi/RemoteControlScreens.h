#pragma once

#include <cstdint>

#include "ui/kit/ListView.h"

namespace ov {
class RemoteControlManager;
struct RemoteControlBinding;
}  // namespace ov

namespace ov::ui {

/// How a trigger reads in the lists: "AirTurn Button 2", a key's name, "CC #20", "PC #5".
QString describeBinding(const RemoteControlBinding& binding);

/// The remote-control commands, each with the triggers bound to it; choosing one opens its binding editor. The
/// rows are read again each time the screen appears.
class RemoteControlBindingsScreen final : public ListView {
    Q_OBJECT
public:
    explicit RemoteControlBindingsScreen(RemoteControlManager& manager, QWidget* parent = nullptr);
    /// Opens the editor of the command in row `row`, as choosing it does.
    void openCommand(int row);

protected:
    void viewWillAppear() override;

private:
    void reloadCommands();
    RemoteControlManager& m_manager;
};

/// The triggers of one command: learned from the next key, pedal button or MIDI controller or program, turned
/// between any pedal and the learned one, and deleted in edit mode, by the Delete key or from the context menu.
/// Learning ends when the screen goes.
class RemoteControlEditBindingScreen final : public ListView {
    Q_OBJECT
public:
    RemoteControlEditBindingScreen(RemoteControlManager& manager, std::uint32_t command, QWidget* parent = nullptr);
    std::uint32_t bindingCommand() const { return m_command; }
    /// The learn row, as a tap does: starts learning, or ends it while it runs.
    void toggleLearn();

    static constexpr int kBindingsSection = 0;
    static constexpr int kLearnSection = 1;

protected:
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void reloadBindings();
    void rowChosen(ListIndex index);
    void deleteBindings(const QList<ListIndex>& rows);
    RemoteControlManager& m_manager;
    std::uint32_t m_command;
};

}  // namespace ov::ui
