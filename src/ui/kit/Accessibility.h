#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace ov::ui {

/// Asks the screen reader to say `text` now, as spoken feedback for a change the user did not look at
/// ("Volume is now 80"). Main thread only.
void announce(QWidget* source, const QString& text);
/// The last announcement made (for tests).
QString lastAnnouncement();

/// What a control drawn by hand is to a screen reader (a slider, a list of pages, a pane), which a plain widget
/// leaves unsaid. Its name and description stay the widget's own. Main thread. What the reader already holds of the
/// widget (setting a name makes it ask) is dropped and made again with the role.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

/// Whether a control given a role acts on a click; if so the reader may press it, which is the Return key the
/// control answers when focused. Can change while the control lives.
void setAccessiblePress(QWidget* widget, bool pressable = true);

}  // namespace ov::ui
