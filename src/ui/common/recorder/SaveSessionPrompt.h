#pragma once

class QWidget;

namespace ov {
class HistorySaver;
}

namespace ov::ui {

class Alert;

/// "Save Session As": asks for a name for the frozen live history, offering a session name for now, and saves the
/// history under it; "Cancel" saves nothing. A file that can't be made is told in a tip. The alert, shown. Main
/// thread only.
Alert* askSaveSession(HistorySaver& saver, QWidget* over);

}  // namespace ov::ui
