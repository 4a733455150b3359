/*
 * Asks Qt for the standard folder and returns home when the path is empty or not an existing
 * directory.
 */
#include "ui/kit/UserFolders.h"

#include <QFileInfo>

namespace ov::ui {

QString userFolder(QStandardPaths::StandardLocation kind) {
    const QString folder = QStandardPaths::writableLocation(kind);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

}  // namespace ov::ui
