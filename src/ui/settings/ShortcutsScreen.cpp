#include "ui/settings/ShortcutsScreen.h"

#include "app/links/ActionRouter.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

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
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(command, box);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        Theme::setTextColor(text, colors::kCaption);
        auto* copy = new Button(tr("Copy"), box);
        copy->setToolTip(tr("Copy “%1”").arg(command));
        QObject::connect(copy, &QAbstractButton::clicked, box,
                         [command] { QApplication::clipboard()->setText(command); });
        layout->addWidget(text);
        layout->addWidget(copy);
        s.widget(box, actionTitle(action));
    }
    s.footer(
        tr("Give any of these commands to a keyboard shortcut or a launcher of your desktop: the running "
           "program performs the action."));
}

}  // namespace ov::ui
