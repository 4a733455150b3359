#pragma once

#include <QString>

class QWidget;

namespace ov::ui {

/// Asks the screen reader to say `text` now, as spoken feedback for a change the user did not look at
/// ("Volume is now 80"). Main thread only.
void announce(QWidget* source, const QString& text);
/// The last announcement made (for tests).
QString lastAnnouncement();

}  // namespace ov::ui
