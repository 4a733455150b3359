#pragma once

#include "ui/kit/Icons.h"
#include "ui/kit/ViewController.h"

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace ov::ui {

class Presentation;

enum class ActionStyle { Default, Cancel, Destructive };

/// An alert: a title, a message, optional text fields and buttons. Each button closes it and then runs its
/// handler; Esc runs the cancel action. Showing returns at once.
///
///     auto* alert = new Alert(tr("Delete Preset?"), tr("This cannot be undone."));
///     alert->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
///     alert->addAction(tr("Delete"), [this] { deletePreset(); }, ActionStyle::Destructive);
///     alert->show(this);
class Alert : public ViewController {
    Q_OBJECT
public:
    Alert(const QString& title, const QString& message = {}, QWidget* parent = nullptr);
    Alert& addAction(const QString& text, std::function<void()> handler, ActionStyle style = ActionStyle::Default);
    /// A text field; handlers read it with textAt().
    QLineEdit* addTextField(const QString& placeholder, const QString& text = {});
    QString textAt(int field = 0) const;
    Presentation* show(QWidget* over);
    /// Shows it as a notice at the top of the window: the window stays usable under and around it.
    Presentation* showNotice(QWidget* over);
    /// Runs the action with this text, as a click would (for keyboard handling and tests).
    void trigger(const QString& actionText);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Action {
        QString text;
        std::function<void()> handler;
        ActionStyle style;
    };
    void run(int index);
    void rebuildButtons();
    QVBoxLayout* m_layout;
    QWidget* m_buttons;
    QList<Action> m_actions;
    QList<QLineEdit*> m_fields;
};

/// A list of actions for the thing the user touched: a popover at the anchor in the regular size class, a sheet at
/// the bottom in the compact one. Each row closes the sheet and runs its handler. It opens with the keyboard focus
/// on its first action that destroys nothing, so Return, Tab and the arrows work at once.
class ActionSheet : public ViewController {
    Q_OBJECT
public:
    explicit ActionSheet(const QString& title = {}, QWidget* parent = nullptr);
    ActionSheet& addAction(const QString& text, std::function<void()> handler, ActionStyle style = ActionStyle::Default,
                           Icon icon = Icon::None);
    Presentation* show(QWidget* anchor);
    void trigger(const QString& actionText);

private:
    QVBoxLayout* m_layout;
    QList<std::pair<QString, std::function<void()>>> m_actions;
    QWidget* m_firstSafe = nullptr;
};

}  // namespace ov::ui
