#include "ui/kit/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ov::ui {

namespace {
QString g_last;
constexpr char kRoleProperty[] = "ovAccessibleRole";
constexpr char kPressProperty[] = "ovAccessiblePress";

/// A control drawn by hand, told to the reader as what it is. One that acts on a click offers the reader a press,
/// which is the Return key the control already answers.
class RoleWidget : public QAccessibleWidget {
public:
    RoleWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable()) names.prepend(pressAction());
        return names;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
        return s;
    }
    void doAction(const QString& action) override {
        if (action != pressAction() || !pressable()) return QAccessibleWidget::doAction(action);
        // A button's press is its click (a checkable one is not merely toggled, which would skip what it does).
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) return button->click();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget(), &press);
        QApplication::sendEvent(widget(), &release);
    }

private:
    bool pressable() const { return widget()->isEnabled() && widget()->property(kPressProperty).toBool(); }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new RoleWidget(widget, static_cast<QAccessible::Role>(role.toInt())) : nullptr;
}
}  // namespace

void announce(QWidget* source, const QString& text) {
    g_last = text;
    if (!source) return;
    // An alert event on an element whose description is the text is what screen readers speak at once.
    source->setAccessibleDescription(text);
    QAccessibleEvent event(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QString lastAnnouncement() { return g_last; }

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // What the reader already holds of the widget was made without the role: it is made again when next asked.
    if (QAccessibleInterface* before = QAccessible::queryAccessibleInterface(widget);
        before && (!dynamic_cast<RoleWidget*>(before) || before->role() != role))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
}

void setAccessiblePress(QWidget* widget, bool pressable) { widget->setProperty(kPressProperty, pressable); }

}  // namespace ov::ui
