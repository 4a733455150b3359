/*
 * Builds a form with one row for each action that actionsInListOrder() yields: its title, its
 * command as the caption and a button that puts the command on the clipboard. Caption, tooltip and
 * copied text share one string, so they cannot differ.
 */
#include "ui/settings/ShortcutsScreen.h"

#include "app/links/ActionRouter.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"

#include <QApplication>
#include <QClipboard>

namespace ov::ui {

ShortcutsScreen::ShortcutsScreen(QWidget* parent) : FormScreen(parent) { setTitle(tr("Shortcuts")); }

QString ShortcutsScreen::commandFor(const QString& actionName) {
    return QStringLiteral("orvalta --action %1").arg(actionName);
}

void ShortcutsScreen::build(Form& form) {
    form.setMaximumColumnWidth(640);
    FormSection& s = form.section();
    for (AppAction action : actionsInListOrder()) {
        const QString command = commandFor(actionName(action));
        auto* copy = new Button(tr("Copy"));
        copy->setToolTip(tr("Copy “%1”").arg(command));
        // The button is also the connection's context, so the connection ends with it. The command
        // is captured by value, since the loop's string is gone when the click comes.
        QObject::connect(copy, &QAbstractButton::clicked, copy,
                         [command] { QApplication::clipboard()->setText(command); });
        // The command under the action's name, so that it fits a narrow window too.
        s.widget(copy, actionTitle(action)).caption(command);
    }
    s.footer(
        tr("Give any of these commands to a keyboard shortcut or a launcher of your desktop: the running "
           "program performs the action."));
}

}  // namespace ov::ui
