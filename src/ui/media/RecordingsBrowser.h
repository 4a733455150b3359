#pragma once

#include "app/media/RecordingsStore.h"
#include "app/media/TakeTransfers.h"
#include "model/ConfigEnums.h"
#include "model/Setting.h"
#include "ui/kit/ViewController.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;

namespace ov {
class PlaybackTransport;
class Recorder;
}  // namespace ov

namespace ov::ui {

class ListView;

/// "My Audio Files": the folders and takes of the recordings store. The folder shown is the folder new takes go
/// to, so walking into a folder also decides where the next recordings are stored.
///
/// Rows: a back row below the root, the sub-folders (their list headed by the folder's name below the root) and
/// the takes with their lengths and when they were made, newest first (or by name), the loaded one ticked and
/// brought into view. A tap on a folder walks into it; on the loaded take stops playback; on another take loads
/// and plays it. Edit mode (or the Delete key, or a row's
/// context menu) deletes takes and folders; a take dragged by its handle onto a folder or onto the back row moves
/// there, and the context menu moves it too. The toolbar plays and stops, makes a folder, imports (a track from the
/// music folder, or files picked anywhere, into the folder shown) and exports the chosen take (e-mail, or as it is or
/// compressed, opened in another program or saved as a copy), with a progress bar and a cancel button while it works.
///
/// Listings are read on a thread of their own and shown when they come back. Main thread only.
class RecordingsBrowser : public ViewController {
    Q_OBJECT
public:
    /// What the browser asks of the desktop; each calls back later, or not at all when the user cancels.
    struct Desktop {
        /// A sound file to import (a file dialog on the user's music folder).
        std::function<void(QWidget* over, std::function<void(const std::filesystem::path&)> chosen)> chooseTrack;
        /// Files to import, several at once (a file dialog).
        std::function<void(QWidget* over, std::function<void(const std::vector<std::filesystem::path>&)> chosen)>
            chooseFiles;
        /// Where to save a copy of `file`; an empty path when the user cancels.
        std::function<void(QWidget* over, const std::filesystem::path& file,
                           std::function<void(const std::filesystem::path&)> chosen)>
            chooseCopyName;
        /// Hands a file to the program the desktop opens it with; false when none could be started.
        std::function<bool(const std::filesystem::path&)> openWith;
        /// A new e-mail with the subject and the file attached; false when no mail program could be started.
        std::function<bool(const QString& subject, const std::filesystem::path&)> email;
    };
    /// The desktop's own: Qt's file dialogs, the desktop's opener and `xdg-email`.
    static Desktop systemDesktop();

    /// Plays a take through the engine's file player, stops it, and unloads it (which writes its side file, so a
    /// take is unloaded before it is renamed, moved or removed).
    struct Playback {
        std::function<void(const std::filesystem::path&)> play;
        std::function<void()> stop;
        std::function<void()> unload;
        /// Loads a take without playing it.
        std::function<void(const std::filesystem::path&)> load;
    };
    /// Normal: a tap chooses a take (it is loaded, and played on when playback runs; a text file is only chosen),
    /// a tap on the chosen one stops it while it plays and otherwise lets it go. Selection: taps mark takes for the
    /// file operations. Destination: the user walks to the folder the marked takes are copied or moved into.
    enum class Mode { Normal, Selection, Destination };

    /// `transport` is read for what is loaded and playing; `recorder` keeps the folder new takes go to.
    RecordingsBrowser(RecordingsStore store, const PlaybackTransport& transport, Playback playback, Recorder& recorder,
                      TakeTransfers& transfers, QWidget* parent = nullptr);
    ~RecordingsBrowser() override;
    void setDesktop(Desktop desktop) { m_desktop = std::move(desktop); }
    /// Imports picked files into a folder of the store and calls `done` once they are in or have failed (and said
    /// so). Without it, files are not offered for import.
    using FileImport = std::function<void(const std::vector<std::filesystem::path>& files,
                                          const std::filesystem::path& folder, std::function<void()> done)>;
    void setFileImport(FileImport import) { m_fileImport = std::move(import); }
    /// The order of the takes, by name or newest first, and a "Sort" item that chooses it. Without it, newest
    /// first.
    void setSortOrder(Setting<FileSortType>& order);
    /// Presents the sort chooser.
    void showSortChooser();

    // What it shows (also for tests).
    const std::filesystem::path& folder() const { return m_folder; }
    const FolderListing& listing() const { return m_listing; }
    ListView* list() const { return m_list; }
    /// The take whose row is ticked: a chosen text file, else the loaded take, compared by its whole path.
    std::optional<std::filesystem::path> selectedTake() const;
    Mode mode() const { return m_mode; }
    /// The marked takes, by their whole paths, in marking order.
    const std::vector<std::filesystem::path>& marks() const { return m_marks; }
    bool isListing() const { return m_pendingListings > 0; }
    bool isTransferring() const { return m_transfers.running(); }

    // What the controls do.
    /// Lists the folder again (off the main thread) and shows it when it comes back.
    void refreshState();
    void goToParent();
    void enterFolder(int index);
    void tapTake(int index);
    void play();
    void stop();
    void askNewFolder();
    void makeFolder(const QString& typed);
    void askRenameFolder(int index);
    void deleteFolderAt(int index);
    void deleteTakeAt(int index);
    /// Moves a take into sub-folder `folder`, or to the parent folder when it is −1.
    void moveTakeAt(int index, int folder);
    /// The import sheet: a track from the music folder, or files picked anywhere, into the folder shown.
    void askImport();
    void importTrack();
    void importFiles();
    bool isImportingFiles() const { return m_importingFiles > 0; }
    void exportSelected();
    /// The kinds of export, as the export sheets offer them.
    void exportAs(TakeTransfers::ExportKind kind);
    void emailSelected();
    void cancelTransfer();

    // Selection mode.
    void startSelecting();
    void endSelecting();
    /// Marks the take of the row, or unmarks it when it is marked.
    void toggleMark(int index);
    /// Asks whether to delete the marked takes, and does.
    void askDeleteMarked();
    void deleteMarked();
    /// Walks to where the marked takes go; Cancel comes back to the marks.
    void chooseDestination();
    void cancelDestination();
    /// Copies or moves the marked takes into the folder shown, with their side files and caches.
    void copyOrMoveMarked(bool move);
    /// Asks for a new name of the first marked take (or of the loaded one), and renames it.
    void askRename();
    void renameTake(const std::filesystem::path& take, const QString& typed);

public slots:
    /// The transport's state changed: the play and pause items and the tick follow.
    void transportChanged();

signals:
    /// A listing came back and is shown.
    void listed();
    /// A failure the user is told of (also shown as an alert).
    void failed(const QString& title, const QString& message);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void showListing(FolderListing listing);
    void rebuildRows();
    void updateToolbar();
    void setFolder(const std::filesystem::path& folder);
    void alert(const QString& title, const QString& message);
    /// The bar button of the item called `name` (its tooltip or text), which a sheet it opens points at as a
    /// popover; the browser itself where the screen stands in no bar.
    QWidget* barButton(const QString& name);
    void transferProgress(double share, const QString& status);
    void transferFinished(const TransferResult& result);
    void offer(const TransferResult& result);
    std::optional<std::filesystem::path> chosenTake() const;
    /// What the file operations act on: the marks in selection mode, else the loaded take.
    std::vector<std::filesystem::path> chosenTakes() const;
    bool isMarked(const std::filesystem::path& take) const;
    /// Unloads the loaded take when it is `path` or lies inside it, before that path changes.
    void unloadIfWithin(const std::filesystem::path& path);
    void askRenameTake(const std::filesystem::path& take);
    int takeIndexOf(const std::filesystem::path& take) const;

    RecordingsStore m_store;
    const PlaybackTransport& m_transport;
    Playback m_playback;
    Recorder& m_recorder;
    TakeTransfers& m_transfers;
    Desktop m_desktop;
    std::filesystem::path m_folder;
    FolderListing m_listing;
    Setting<FileSortType>* m_sortOrder = nullptr;
    std::filesystem::path m_shownLoaded;  ///< the loaded take last brought into view
    Mode m_mode = Mode::Normal;
    std::vector<std::filesystem::path> m_marks;
    /// A text file chosen in place of the loaded take: it is never loaded. Cleared when the folder is shown anew.
    std::optional<std::filesystem::path> m_chosenText;
    bool m_destinationChosen = false;  ///< the user walked since choosing a destination: Copy and Move are on
    ListView* m_list = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    bool m_awaitingTransfer = false;  ///< this browser started the running transfer
    FileImport m_fileImport;
    int m_importingFiles = 0;  ///< file imports started and not yet done
    int m_pendingListings = 0;
    unsigned m_listingGeneration = 0;
    struct Lister;
    std::unique_ptr<Lister> m_lister;
};

}  // namespace ov::ui
