#include "ui/kit/Accessibility.h"

#include <QAccessible>
#include <QWidget>

namespace ov::ui {

namespace {
QString g_last;
}

void announce(QWidget* source, const QString& text) {
    g_last = text;
    if (!source) return;
    // An alert event on an element whose description is the text is what screen readers speak at once.
    source->setAccessibleDescription(text);
    QAccessibleEvent event(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QString lastAnnouncement() { return g_last; }

}  // namespace ov::ui
