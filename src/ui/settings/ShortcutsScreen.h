#pragma once

#include "ui/kit/FormScreen.h"

namespace ov::ui {

/// The twelve everyday actions, each with the command that performs it from a desktop shortcut, a launcher or a
/// script (`orvalta --action NAME`, as the desktop entry's actions run it), and a button that copies the command.
class ShortcutsScreen : public FormScreen {
    Q_OBJECT
public:
    explicit ShortcutsScreen(QWidget* parent = nullptr);
    /// The command line of an action by its name.
    static QString commandFor(const QString& actionName);

private:
    void build(Form& form) override;
};

}  // namespace ov::ui
