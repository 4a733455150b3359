#include "ui/kit/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace ov::ui {

namespace {
QString g_last;
constexpr char kRoleProperty[] = "ovAccessibleRole";

/// Widgets given a role are told to the reader as what they are.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt())) : nullptr;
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
}

}  // namespace ov::ui
