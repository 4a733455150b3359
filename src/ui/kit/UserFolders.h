#pragma once

#include <QStandardPaths>
#include <QString>

namespace ov::ui {

/// The user's folder of this kind, where a save or open dialog starts; the home folder when there is none (a new
/// home has no Documents or Music folder, and a dialog given a missing folder starts in the working folder, which
/// is wherever the program was started from). Main thread.
QString userFolder(QStandardPaths::StandardLocation kind);

}  // namespace ov::ui
