#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ov::ui {

class Presentation;

/// What a file chooser asks for.
struct FileChoice {
    enum class Mode {
        Open,      ///< one existing file: a tap or Enter on it chooses it
        OpenMany,  ///< existing files: taps mark them, the Open button takes those marked
        Save,      ///< a name in a folder: the suggested name stands in the name field
    };
    Mode mode = Mode::Open;
    QString title;
    /// Where it starts (a folder, or a file in the folder it starts in); a folder that is missing gives way to the
    /// nearest one above it that exists.
    QString folder;
    /// Save: the name suggested.
    QString name;
    /// The files shown, besides the folders, as wildcard patterns matched whatever their case ("*.pdf"); empty: every
    /// file. A name saved without a suffix of these gets `defaultSuffix`.
    QStringList patterns;
    QString defaultSuffix;
};

/// The paths chosen, or none when the user cancelled. It is called once, after the chooser has closed.
using FilesChosen = std::function<void(const QStringList& paths)>;

/// Opens the file chooser of the look inside `over`'s window: a card of the window's size at most, over a
/// dimmed page, with a navigation stack of folders (the back button goes up a folder), the folders and the files
/// that match in each, touch-sized rows, a name field when saving, and Cancel and Open or Save at its foot.
/// Saving over a file that exists asks first. Esc cancels; Backspace outside the name field goes up a folder.
/// Hidden files are not shown. Returns the presentation, or null without a window. Main thread.
Presentation* chooseFiles(QWidget* over, FileChoice choice, FilesChosen chosen);

/// The same for one file: the path chosen, or an empty text when the user cancelled.
Presentation* chooseFile(QWidget* over, FileChoice choice, std::function<void(const QString& path)> chosen);

}  // namespace ov::ui
