/*
 * Shows one recordings folder as a list of folders and takes, and lets the user load, play, sort,
 * import, export, rename, move and delete what is in it. The disk is read on a worker thread:
 * refreshState() asks for a listing, the answer returns through the event loop to showListing(),
 * and rebuildRows() and updateToolbar() draw the screen from the members. The mode decides which
 * takes an operation works on: the loaded take or chosen text file in Normal mode, the marks
 * otherwise. Deleting, moving and renaming first take the file out of the player. Transfers may
 * belong to another browser, so a flag records whether this one started the transfer that
 * finishes.
 */
#include "ui/media/RecordingsBrowser.h"
#include "base/FileIO.h"

#include "app/media/DocumentImporter.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "ui/kit/Alert.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UserFolders.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ov::ui {
namespace fs = std::filesystem;

namespace {

// The values are positions in the list that rebuildRows() hands to setSections(), so the order
// here and there must agree.
enum Section { kBackSection = 0, kFolderSection = 1, kTakeSection = 2 };
constexpr double kTakeRowHeight = 56;

// Rounds to the nearest second before splitting, so 59.6 becomes 60 and shows as "1:00", not
// "0:60". 3725.4 seconds gives 1 h, 2 min, 5 s and shows as "1:02:05". A negative length gives an
// empty text.
QString lengthText(double seconds) {
    if (seconds < 0.0) return {};
    const auto total = static_cast<long long>(seconds + 0.5);
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString nameOf(const fs::path& p) { return QString::fromStdString(p.filename().string()); }

/// When a take was made, to the second, in the user's conventions ("Tue 29 Dec 2026 · 14:02:33"): takes of one
/// day differ by their time.
QString madeText(std::int64_t ns) {
    // A take without a usable time gets an empty subtitle, not a date in 1970.
    if (ns <= 0) return {};
    const QLocale locale;
    // The long format carries the seconds that the short one commonly leaves out. A format such as
    // "HH:mm:ss t" loses its "t" below, and trimmed() then drops the space left at the end.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));  // no time zone
    // Whole milliseconds are enough here: 1,500,000,000 ns becomes 1500 ms, and the division drops
    // what is finer.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ns / 1'000'000);
    return locale.toString(when.date(), QStringLiteral("ddd d MMM yyyy")) + QStringLiteral(" · ") +
           locale.toString(when.time(), time.trimmed());
}

/// Text files are listed beside the takes but never handed to the player, whatever the case of their extension.
bool isTextFile(const fs::path& p) { return strcasecmp(p.extension().c_str(), ".txt") == 0; }

/// Takes that export as sound ("Export Audio") rather than as a video.
bool isPcmTake(const fs::path& p) {
    // The comparison ignores case, so "TAKE.WAV" counts too. Compressed sound such as .m4a is not
    // matched, which is why exportSelected() also looks for a .mov before it speaks of video.
    for (const char* ext : {".wav", ".aif", ".aiff", ".caf"})
        if (strcasecmp(p.extension().c_str(), ext) == 0) return true;
    return false;
}

}  // namespace

/// Reads listings on its own thread, one at a time; only the newest request is read when several wait.
struct RecordingsBrowser::Lister {
    // The thread starts inside the constructor and uses the other members at once. They must
    // therefore be initialised before it, which the order of declaration below ensures.
    explicit Lister(RecordingsBrowser* owner) : thread([this, owner] { run(owner); }) {}
    ~Lister() {
        {
            // The flag is set under the lock so that the worker cannot check it, find it false and
            // then miss the wake-up before it sleeps.
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        // Waits for a listing already being read to end, so destroying the browser can take as
        // long as that read. After the join, nothing can be posted to the owner any more.
        thread.join();
    }
    // There is one slot, not a queue: a new request replaces one that still waits. If requests 5,
    // 6 and 7 arrive while 4 is being read, only 7 is read next.
    void request(const RecordingsStore& store, fs::path folder, unsigned generation) {
        {
            std::lock_guard lock(mutex);
            pending = Request{store, std::move(folder), generation};
        }
        wake.notify_one();
    }
    // Holds its own copy of the store and the folder, so the worker reads without touching the
    // browser's members.
    struct Request {
        RecordingsStore store;
        fs::path folder;
        unsigned generation;
    };
    // The worker's loop. It holds the mutex except while it reads the disk and posts the result,
    // so request() on the user interface's thread does not wait for a slow folder.
    void run(RecordingsBrowser* owner) {
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate is checked before sleeping and after each wake-up, so a request made
            // during a read is found at once and a spurious wake-up does no harm.
            wake.wait(lock, [this] { return quit || pending.has_value(); });
            // Quitting comes before a waiting request, which is then dropped.
            if (quit) return;
            Request r = std::move(*pending);
            // A moved-from optional still holds a value. Without the reset the loop would take the
            // emptied request again.
            pending.reset();
            lock.unlock();
            FolderListing listing = r.store.list(r.folder, true);
            // Queued to the browser, which joins this thread before it goes.
            QMetaObject::invokeMethod(
                owner,
                [owner, listing = std::move(listing), generation = r.generation]() mutable {
                    --owner->m_pendingListings;
                    // An answer is shown only if no newer request was made since. If the user
                    // enters another folder while request 4 is read, the generation is already 5
                    // and the answer to 4 is dropped, so the old folder's files do not appear
                    // under the new one.
                    if (generation == owner->m_listingGeneration) owner->showListing(std::move(listing));
                },
                Qt::QueuedConnection);
            lock.lock();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> pending;
    bool quit = false;
    // Must stay the last member: members are initialised in the order of declaration, and run()
    // needs the mutex, the condition and the flag from its first step.
    std::thread thread;
};

// Builds the callbacks through which the browser reaches file dialogs and other programs. The
// callers test each one before use, so a Desktop with some of them empty still works, without
// those actions.
RecordingsBrowser::Desktop RecordingsBrowser::systemDesktop() {
    Desktop d;
    d.chooseTrack = [](QWidget* over, std::function<void(const fs::path&)> chosen) {
        const QString music = userFolder(QStandardPaths::MusicLocation);
        QStringList patterns;
        for (const std::string& ext : soundFileExtensions())
            patterns << QStringLiteral("*.") + QString::fromStdString(ext);
        FileChoice choice;
        choice.title = tr("Import a Track");
        choice.folder = music;
        choice.patterns = patterns;
        chooseFile(over, choice, [chosen](const QString& file) {
            // A dialog that was cancelled gives an empty name, and the callback is then not called
            // at all.
            if (!file.isEmpty()) chosen(fs::path(file.toStdString()));
        });
    };
    d.chooseFiles = [](QWidget* over, std::function<void(const std::vector<fs::path>&)> chosen) {
        FileChoice choice;
        choice.mode = FileChoice::Mode::OpenMany;
        choice.title = tr("Import from Files");
        choice.folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        for (const char* suffix : {"wav", "aif", "aiff", "caf", "m4a", "mp3", "mov", "m4v", "zip", "ovtmetgroup",
                                   "ovtexgroup", "ovtex", "ovtemp", "xml", "txt"})
            choice.patterns << QStringLiteral("*.") + QLatin1String(suffix);
        ov::ui::chooseFiles(over, choice, [chosen](const QStringList& files) {
            // As with a single track, cancelling ends here and the importer hears nothing.
            if (files.isEmpty()) return;
            std::vector<fs::path> paths;
            for (const QString& f : files)
                paths.emplace_back(f.toStdString());
            chosen(paths);
        });
    };
    d.chooseCopyName = [](QWidget* over, const fs::path& file, std::function<void(const fs::path&)> chosen) {
        FileChoice choice;
        choice.mode = FileChoice::Mode::Save;
        choice.title = tr("Save a Copy");
        choice.folder = userFolder(QStandardPaths::MusicLocation);
        choice.name = nameOf(file);
        // Unlike the two import dialogs, this one reports a cancel too, as an empty path. offer()
        // relies on that: it has to release the exported file whether or not a copy was saved.
        chooseFile(over, choice,
                   [chosen](const QString& f) { chosen(f.isEmpty() ? fs::path() : fs::path(f.toStdString())); });
    };
    d.openWith = [](const fs::path& file) {
        // The result tells only whether the request could be passed to the desktop, not whether
        // the program managed to read the file.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    d.email = [](const QString& subject, const fs::path& file) {
        // The arguments go as a list with no shell between, so spaces and quotes in a take's name
        // need no escaping. True means the mail helper started, not that a message was sent.
        return QProcess::startDetached(
            QStringLiteral("xdg-email"),
            {QStringLiteral("--subject"), subject, QStringLiteral("--attach"), QString::fromStdString(file.string())});
    };
    return d;
}

RecordingsBrowser::RecordingsBrowser(RecordingsStore store, const PlaybackTransport& transport, Playback playback,
                                     Recorder& recorder, TakeTransfers& transfers, QWidget* parent)
    : ViewController(parent),
      m_store(std::move(store)),
      m_transport(transport),
      m_playback(std::move(playback)),
      m_recorder(recorder),
      m_transfers(transfers),
      m_desktop(systemDesktop()) {
    setTitle(tr("My Audio Files"));
    setPreferredContentSize(QSize(400, 600));
    m_folder = m_recorder.sessionFolder();
    // The browser opens where recordings currently go. If no session folder is set, or it lies
    // outside the store, the root is shown instead.
    if (m_folder.empty() || !m_store.contains(m_folder)) m_folder = m_store.root();
    // Both signals arrive for any transfer of this object, whoever started it; transferFinished()
    // sorts out which are this browser's own.
    connect(&m_transfers, &TakeTransfers::progress, this, &RecordingsBrowser::transferProgress);
    connect(&m_transfers, &TakeTransfers::finished, this, &RecordingsBrowser::transferFinished);
}

// Defined here because destroying the unique_ptr to the Lister needs its full definition. That
// destructor joins the worker.
RecordingsBrowser::~RecordingsBrowser() = default;

// Makes the widgets and the worker. Until it has run, the list, the progress widgets and the
// lister are null, so rebuildRows(), updateToolbar() and transferProgress() check for that, and
// refreshState() loads the view first.
void RecordingsBrowser::viewDidLoad() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list = new ListView(ListView::Style::Plain, this);
    m_list->setTitleElision(Qt::ElideMiddle);  // a take and its trim differ at the end of their names
    m_list->setRowHeight(kTakeRowHeight);      // a take's row holds its date and time under its name
    layout->addWidget(m_list);

    // The index is taken by value, since entering a folder rebuilds the list that sent it.
    connect(m_list, &ListView::selected, this, [this](ListIndex i) {
        if (i.section == kBackSection) goToParent();
        if (i.section == kFolderSection) enterFolder(i.row);
        if (i.section == kTakeSection) tapTake(i.row);
    });
    // With rows 1 and 3 marked, 3 goes first and 1 still means the same file; this relies on the
    // rows arriving in ascending order. The listings asked for after each deletion come through
    // the event loop, so they cannot replace m_listing in the middle of the loop.
    connect(m_list, &ListView::deleteRequested, this, [this](const QList<ListIndex>& rows) {
        // One at a time, from the last, so that the earlier indexes still hold; the list follows the listing.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (it->section == kFolderSection) deleteFolderAt(it->row);
            if (it->section == kTakeSection) deleteTakeAt(it->row);
        }
    });
    // Dragging within the takes puts the row back where it was: the takes stay in date order.
    connect(m_list, &ListView::rowMoved, this, [this](int, int, int) { rebuildRows(); });
    // A take may be dropped on a folder or on the back row; folders themselves cannot be dragged
    // into one another.
    m_list->setDropTargets([this](ListIndex dragged, ListIndex onto) {
        return dragged.section == kTakeSection && (onto.section == kFolderSection || onto.section == kBackSection);
    });
    connect(m_list, &ListView::rowDropped, this, [this](ListIndex dragged, ListIndex onto) {
        // The back row becomes folder index -1, which moveTakeAt() reads as the parent folder.
        moveTakeAt(dragged.row, onto.section == kBackSection ? -1 : onto.row);
    });
    connect(m_list, &ListView::renameRequested, this, [this](ListIndex i) {
        // The bounds are checked against the current listing, because it may have become shorter
        // than the rows the user acted on.
        if (i.section == kFolderSection && i.row < static_cast<int>(m_listing.folders.size())) askRenameFolder(i.row);
        if (i.section == kTakeSection && i.row < static_cast<int>(m_listing.takes.size()))
            askRenameTake(m_listing.takes[static_cast<std::size_t>(i.row)].path);
    });
    m_list->setRowActions([this](ListIndex i) {
        QList<RowAction> actions;
        if (i.section == kFolderSection) actions.append({tr("Rename"), [this, row = i.row] { askRenameFolder(row); }});
        if (i.section == kTakeSection && i.row < static_cast<int>(m_listing.takes.size())) {
            // The path is captured instead of the row, so a listing that arrives while the menu is
            // open cannot turn the rename to another take.
            actions.append({tr("Rename"), [this, take = m_listing.takes[static_cast<std::size_t>(i.row)].path] {
                                askRenameTake(take);
                            }});
            // The root has no previous folder inside the store, so the action is left out there.
            if (!m_store.isRoot(m_folder))
                actions.append({tr("Move to Previous Folder"), [this, row = i.row] { moveTakeAt(row, -1); }});
            for (int f = 0; f < static_cast<int>(m_listing.folders.size()); ++f)
                actions.append({tr("Move to “%1”").arg(QString::fromStdString(m_listing.folders[f])),
                                [this, row = i.row, f] { moveTakeAt(row, f); }});
        }
        return actions;
    });

    // The status of a running export: a text over a progress bar, shown in the toolbar beside a cancel button.
    m_progress = new QWidget(this);
    m_progress->setFixedWidth(200);
    auto* status = new QVBoxLayout(m_progress);
    status->setContentsMargins(0, 4, 0, 4);
    status->setSpacing(4);
    m_progressText = new QLabel(m_progress);
    m_progressText->setFont(Theme::font(FontRole::Caption));
    Theme::setTextColor(m_progressText, colors::kCaption);
    m_progressBar = new QProgressBar(m_progress);
    // Thousandths, to suit the share from 0 to 1 that transferProgress() receives: 0.375 sets the
    // bar to 375.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    status->addWidget(m_progressText);
    status->addWidget(m_progressBar);
    // updateToolbar() shows it while a transfer runs and hides it again afterwards.
    m_progress->hide();

    m_lister = std::make_unique<Lister>(this);
    updateToolbar();
}

void RecordingsBrowser::viewWillAppear() { refreshState(); }

// Asks for a new listing and returns at once; the rows change later, in showListing(). The view is
// loaded first because the lister is made there. Raising the generation makes answers still under
// way out of date.
void RecordingsBrowser::refreshState() {
    loadViewIfNeeded();
    ++m_pendingListings;
    m_lister->request(m_store, m_folder, ++m_listingGeneration);
}

void RecordingsBrowser::setSortOrder(Setting<FileSortType>& order) {
    // Only the address is kept, so the setting must outlive this browser.
    m_sortOrder = &order;
    setRightItems({BarItem::textButton(tr("Sort"), [this] { showSortChooser(); })});
}

void RecordingsBrowser::showSortChooser() {
    if (!m_sortOrder) return;
    const bool byDate = m_sortOrder->get() == FileSortType::ByDate;
    auto* sheet = new ActionSheet;
    auto choose = [this](FileSortType order) {
        return [this, order] {
            m_sortOrder->set(order);
            // A new listing is needed, not just a new sort: showListing() sorts the takes in
            // place, and the order by date comes from the store.
            refreshState();
        };
    };
    sheet->addAction(tr("Sort by Name"), choose(FileSortType::ByName), ActionStyle::Default,
                     byDate ? Icon::None : Icon::Check);
    sheet->addAction(tr("Sort by Date"), choose(FileSortType::ByDate), ActionStyle::Default,
                     byDate ? Icon::Check : Icon::None);
    sheet->show(barButton(tr("Sort")));
}

// Runs on the user interface's thread with the newest answer from the lister. It settles the
// choice and the order of the takes first, since the rows and the toolbar are drawn from both.
void RecordingsBrowser::showListing(FolderListing listing) {
    m_listing = std::move(listing);
    // A chosen text file that has gone from the folder is let go; selectedTake() then falls back
    // to what the player holds.
    if (m_chosenText && takeIndexOf(*m_chosenText) < 0) m_chosenText.reset();
    // The store lists newest first; by name is ascending, case-insensitive, in the user's language.
    if (m_sortOrder && m_sortOrder->get() == FileSortType::ByName)
        std::stable_sort(m_listing.takes.begin(), m_listing.takes.end(), [](const StoredTake& a, const StoredTake& b) {
            // Case is folded on both sides before comparing. Names that compare equal, such as
            // "Take.wav" and "take.wav", keep the newest first, because the sort is stable.
            return QString::fromStdString(a.name).toCaseFolded().localeAwareCompare(
                       QString::fromStdString(b.name).toCaseFolded()) < 0;
        });
    rebuildRows();
    updateToolbar();
    // A take that was just loaded (a new take, its trim, a pick elsewhere) comes into view once, not at every
    // listing, so that the user's own scrolling stays.
    const auto loaded = selectedTake();
    // The take is remembered only once it is found in the list. One loaded before its file is
    // listed, or while another folder is shown, still comes into view at the first listing that
    // holds it.
    if (loaded && *loaded != m_shownLoaded && takeIndexOf(*loaded) >= 0) {
        m_shownLoaded = *loaded;
        m_list->scrollToFirstChosen(false);
    }
    // Sent last, so that whoever listens finds the rows and the toolbar up to date.
    emit listed();
}

// A chosen text file goes before the loaded take, which may stay in the player meanwhile. The
// result can hold an empty path, so callers that need a real file go through chosenTake().
std::optional<fs::path> RecordingsBrowser::selectedTake() const {
    return m_chosenText ? m_chosenText : m_transport.currentLoadedFilename();
}

// Asks the file system whether two paths name the same file, so different spellings of one path
// still match. With the error code, a file that has vanished counts as no match and does not
// throw. Returns -1 if nothing matches.
int RecordingsBrowser::takeIndexOf(const fs::path& take) const {
    std::error_code ec;
    for (std::size_t i = 0; i < m_listing.takes.size(); ++i)
        if (fs::equivalent(m_listing.takes[i].path, take, ec)) return static_cast<int>(i);
    return -1;
}

// The one take that single-file operations work on. Outside Normal mode it is the first mark,
// since marks are kept in the order they were made; an empty loaded path counts as no take.
std::optional<fs::path> RecordingsBrowser::chosenTake() const {
    if (m_mode != Mode::Normal) return m_marks.empty() ? std::nullopt : std::optional<fs::path>(m_marks.front());
    const auto loaded = selectedTake();
    if (!loaded || loaded->empty()) return std::nullopt;
    return loaded;
}

// In Normal mode a list of at most one, so exporting needs no separate path for one take and for
// several.
std::vector<fs::path> RecordingsBrowser::chosenTakes() const {
    if (m_mode != Mode::Normal) return m_marks;
    const auto take = chosenTake();
    return take ? std::vector<fs::path>{*take} : std::vector<fs::path>{};
}

bool RecordingsBrowser::isMarked(const fs::path& take) const {
    return std::find(m_marks.begin(), m_marks.end(), take) != m_marks.end();
}

// Call this before the store touches the path: afterwards the loaded name would no longer lead to
// the file. The path may be a take or a folder; for a folder, a loaded take anywhere inside it is
// let go. Playback stops before the take is unloaded, and a take loaded from elsewhere is left
// alone.
void RecordingsBrowser::unloadIfWithin(const fs::path& path) {
    const auto loaded = m_transport.currentLoadedFilename();
    if (!loaded || loaded->empty() || !pathIsInside(path, *loaded)) return;
    if (m_playback.stop) m_playback.stop();
    if (m_playback.unload) m_playback.unload();
}

// Draws the rows from the listing held in memory without asking for a new one, so it suits changes
// of choice, marks or playback.
void RecordingsBrowser::rebuildRows() {
    if (!m_list) return;
    const bool atRoot = m_store.isRoot(m_folder);
    ListSection back;
    // At the root this section stays empty but is still passed on, so that folders and takes keep
    // their section numbers.
    if (!atRoot) back.rows.append(ListRow{.title = QStringLiteral("< ") + tr("Back to Previous Folder")});
    ListSection folders{.canDelete = true};
    if (!atRoot) folders.header = QString::fromStdString(m_folder.filename().string());
    for (const std::string& name : m_listing.folders)
        folders.rows.append(ListRow{.title = QString::fromStdString(name),
                                    .picture = makeIcon(Icon::Folder),
                                    .accessory = Accessory::Disclosure});
    ListSection takes{.canDelete = true, .canMove = true};
    const auto loaded = selectedTake();
    // The loaded take is looked up once, before the loop, because each lookup asks the file system
    // about the rows in turn. The value -1 matches no row, so nothing is ticked.
    const int chosen = m_mode == Mode::Normal && loaded ? takeIndexOf(*loaded) : -1;
    for (std::size_t i = 0; i < m_listing.takes.size(); ++i) {
        const StoredTake& take = m_listing.takes[i];
        const bool isChosen = m_mode == Mode::Normal ? static_cast<int>(i) == chosen : isMarked(take.path);
        takes.rows.append(ListRow{.title = QString::fromStdString(take.name),
                                  .detail = lengthText(take.seconds),
                                  .subtitle = madeText(take.madeNs),
                                  .accessory = isChosen ? Accessory::Check : Accessory::None,
                                  .emphasized = isChosen});
    }
    // The position of each section here is its value in the Section enum.
    m_list->setSections({back, folders, takes});
}

// Replaces the whole toolbar according to the state. A running transfer goes before everything
// else, then the two selecting modes, then the normal buttons. Call it after any change to the
// mode, the marks, the choice, the playback or the transfer, since the enabled states are computed
// only here.
void RecordingsBrowser::updateToolbar() {
    if (!m_progress) return;  // not loaded yet: the toolbar is made when it is
    if (m_transfers.running()) {
        m_progress->show();
        setToolbarItems({BarItem::button(Icon::Close, tr("Cancel"), [this] { cancelTransfer(); }), BarItem::space(),
                         BarItem::custom(m_progress)});
        return;
    }
    m_progress->hide();
    if (m_mode == Mode::Selection) {
        const bool any = !m_marks.empty();
        BarItem exportItem = BarItem::button(Icon::Share, tr("Export"), [this] { exportSelected(); });
        BarItem folders =
            BarItem::button(Icon::Folder, tr("Copy or Move to a Folder"), [this] { chooseDestination(); });
        BarItem rename = BarItem::textButton(tr("Rename"), [this] { askRename(); });
        BarItem trash = BarItem::button(Icon::Delete, tr("Delete"), [this] { askDeleteMarked(); });
        // These act on all the marks, so a single one is enough.
        folders.enabled = trash.enabled = exportItem.enabled = any;
        rename.enabled = m_marks.size() == 1;
        setToolbarItems({BarItem::textButton(tr("Done"), [this] { endSelecting(); }), BarItem::space(), exportItem,
                         BarItem::space(), folders, BarItem::space(), rename, BarItem::space(), trash});
        return;
    }
    if (m_mode == Mode::Destination) {
        BarItem copy = BarItem::textButton(tr("Copy"), [this] { copyOrMoveMarked(false); });
        BarItem move = BarItem::textButton(tr("Move"), [this] { copyOrMoveMarked(true); });
        // The folder in which the marks were made does not count as a destination by itself: both
        // buttons wait until setFolder() has run in this mode.
        copy.enabled = move.enabled = m_destinationChosen;
        setToolbarItems({BarItem::textButton(tr("Cancel"), [this] { cancelDestination(); }), BarItem::space(), copy,
                         move, BarItem::space(),
                         BarItem::button(Icon::Folder, tr("New Folder"), [this] { askNewFolder(); })});
        return;
    }
    const bool playing = m_transport.isPlayingAudio();
    const bool chosen = chosenTake().has_value();
    BarItem edit = BarItem::button(Icon::Edit, m_list && m_list->isEditing() ? tr("Done") : tr("Edit"), [this] {
        m_list->setEditing(!m_list->isEditing());
        updateToolbar();
    });
    edit.checked = m_list && m_list->isEditing();
    BarItem playPause = playing ? BarItem::button(Icon::Pause, tr("Stop"), [this] { stop(); })
                                : BarItem::button(Icon::Play, tr("Play"), [this] { play(); });
    // While something plays, the button stops it and is enabled whatever is chosen. Otherwise it
    // needs a take that is not a text file; testing the choice first keeps the optional from being
    // read while empty.
    playPause.enabled = playing || (chosen && !isTextFile(*chosenTake()));
    BarItem share = BarItem::button(Icon::Share, tr("Export"), [this] { exportSelected(); });
    setToolbarItems({edit, BarItem::textButton(tr("Select"), [this] { startSelecting(); }), BarItem::space(),
                     BarItem::button(Icon::Folder, tr("New Folder"), [this] { askNewFolder(); }),
                     BarItem::button(Icon::Library, tr("Import"), [this] { askImport(); }), BarItem::space(), playPause,
                     BarItem::space(), share});
}

// Redraws at once from the listing at hand, so the tick and the play button do not wait for the
// disk, and then asks for a new listing if the screen is showing.
void RecordingsBrowser::transportChanged() {
    rebuildRows();
    updateToolbar();
    if (isAppeared()) refreshState();  // a take that just ended is listed
}

// The one way to change the folder shown. The marks are kept, as they are whole paths, so the user
// can mark takes, walk to another folder and copy or move them there.
void RecordingsBrowser::setFolder(const fs::path& folder) {
    m_folder = folder;
    m_chosenText.reset();
    if (m_mode == Mode::Destination) {
        m_destinationChosen = true;
        updateToolbar();
    }
    // The recorder follows the folder shown, and the constructor reads this back, so a browser
    // made later opens in the same place.
    m_recorder.setSessionFolder(folder);
    // The old rows go before the new listing arrives. Otherwise a tap in between would use an
    // index of the old folder together with the new path.
    m_listing = FolderListing{folder, {}, {}};
    rebuildRows();
    refreshState();
}

// Stops at the root, so the walk upwards cannot leave the store.
void RecordingsBrowser::goToParent() {
    if (m_folder.empty() || m_store.isRoot(m_folder)) return;
    setFolder(m_folder.parent_path());
}

void RecordingsBrowser::enterFolder(int index) {
    if (index < 0 || index >= static_cast<int>(m_listing.folders.size())) return;
    setFolder(m_folder / m_listing.folders[static_cast<std::size_t>(index)]);
}

void RecordingsBrowser::tapTake(int index) {
    if (index < 0 || index >= static_cast<int>(m_listing.takes.size())) return;
    const fs::path take = m_listing.takes[static_cast<std::size_t>(index)].path;
    // While selecting, a tap only marks or unmarks and the player is left alone.
    if (m_mode != Mode::Normal) return toggleMark(index);
    const auto chosen = chosenTake();
    if (chosen && takeIndexOf(*chosen) == index) {
        // The chosen one again: while it plays a tap stops it; otherwise it is let go.
        if (m_transport.isPlayingAudio())
            stop();
        else if (m_chosenText)
            m_chosenText.reset();
        else if (m_playback.unload)
            m_playback.unload();
    } else if (isTextFile(take)) {
        // The loaded take stays in the player. When the text file is let go, that take is the
        // chosen one again.
        m_chosenText = take;  // chosen, never loaded
    } else {
        // Must be cleared, or the text file would still hide the newly loaded take in
        // selectedTake().
        m_chosenText.reset();
        if (m_transport.isPlayingAudio()) {
            if (m_playback.play) m_playback.play(take);  // playback goes on with the new take
        } else if (m_playback.load) {
            m_playback.load(take);
        }
    }
    rebuildRows();
    updateToolbar();
}

// Repeats the check the toolbar makes, so a call from elsewhere cannot hand a text file to the
// player either.
void RecordingsBrowser::play() {
    const auto take = chosenTake();
    if (!take || isTextFile(*take) || !m_playback.play) return;
    m_playback.play(*take);
    updateToolbar();
}

void RecordingsBrowser::stop() {
    if (m_playback.stop) m_playback.stop();
    updateToolbar();
}

// Signals the failure as well as showing it. Returning nothing lets callers leave with "return
// alert(...)".
void RecordingsBrowser::alert(const QString& title, const QString& message) {
    emit failed(title, message);
    auto* box = new Alert(title, message);
    box->addAction(tr("OK"), {}, ActionStyle::Cancel);
    box->show(this);
}

void RecordingsBrowser::askNewFolder() {
    auto* box = new Alert(tr("Create New Folder"));
    box->addTextField(tr("Folder name"));
    // The guarded pointer turns null if the box is gone by the time the action runs; nothing is
    // made then.
    QPointer<Alert> field(box);
    box->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    box->addAction(tr("Create"), [this, field] {
        if (field) makeFolder(field->textAt());
    });
    box->show(this);
}

void RecordingsBrowser::makeFolder(const QString& typed) {
    if (typed.trimmed().isEmpty()) return;  // nothing typed: nothing to make
    QString error;
    const auto made = m_store.makeFolder(m_folder, typed, &error);
    if (!made) return alert(tr("Can't Create the Folder"), error);
    // Entering the folder through setFolder() also counts as choosing it, so Copy and Move become
    // enabled.
    if (m_mode == Mode::Destination) return setFolder(*made);  // the new folder is where the takes go
    refreshState();
}

void RecordingsBrowser::askRenameFolder(int index) {
    if (index < 0 || index >= static_cast<int>(m_listing.folders.size())) return;
    const QString old = QString::fromStdString(m_listing.folders[static_cast<std::size_t>(index)]);
    auto* box = new Alert(tr("Rename Folder"));
    box->addTextField(tr("Folder name"), old);
    QPointer<Alert> field(box);
    box->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    // The full path is fixed when the box opens, so the right folder is renamed even if the
    // listing changes while the user types.
    box->addAction(tr("Rename"), [this, field, folder = m_folder / old.toStdString()] {
        if (!field) return;
        // A loaded take inside the folder would keep a path that the rename makes invalid.
        unloadIfWithin(folder);
        QString error;
        if (!m_store.renameFolder(folder, field->textAt(), &error)) return alert(tr("Can't Rename the Folder"), error);
        refreshState();
    });
    box->show(this);
}

void RecordingsBrowser::deleteFolderAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_listing.folders.size())) return;
    const fs::path folder = m_folder / m_listing.folders[static_cast<std::size_t>(index)];
    // Only a folder the store holds may cost the user the loaded take; for any other path the
    // player is not disturbed.
    if (m_store.contains(folder)) unloadIfWithin(folder);
    QString error;
    if (!m_store.deleteFolder(folder, &error)) return alert(tr("Can't Delete the Folder"), error);
    // The entry leaves the listing and the list together, without waiting for the disk, so both
    // agree on the indexes while further rows are deleted. After a failure neither is touched and
    // the row stays.
    m_listing.folders.erase(m_listing.folders.begin() + index);
    m_list->removeRows({ListIndex{kFolderSection, index}});
    refreshState();
}

void RecordingsBrowser::deleteTakeAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_listing.takes.size())) return;
    const fs::path take = m_listing.takes[static_cast<std::size_t>(index)].path;
    // Comes before the deletion, so that the player has let go of the file when the store removes
    // it.
    unloadIfWithin(take);
    QString error;
    if (!m_store.deleteTake(take, &error)) return alert(tr("Can't Delete the Recording"), error);
    m_listing.takes.erase(m_listing.takes.begin() + index);
    m_list->removeRows({ListIndex{kTakeSection, index}});
    refreshState();
}

// A negative folder means the parent, otherwise it is an index into the folders shown. At the root
// there is no parent to move to, and an index past the end does nothing.
void RecordingsBrowser::moveTakeAt(int index, int folder) {
    if (index < 0 || index >= static_cast<int>(m_listing.takes.size())) return;
    fs::path destination;
    if (folder < 0) {
        if (m_store.isRoot(m_folder)) return;
        destination = m_folder.parent_path();
    } else if (folder < static_cast<int>(m_listing.folders.size())) {
        destination = m_folder / m_listing.folders[static_cast<std::size_t>(folder)];
    } else {
        return;
    }
    const fs::path take = m_listing.takes[static_cast<std::size_t>(index)].path;
    unloadIfWithin(take);
    QString error;
    if (!m_store.moveTake(take, destination, &error)) {
        rebuildRows();  // the row goes back
        return alert(tr("Can't Move the Recording"), error);
    }
    refreshState();
}

void RecordingsBrowser::askImport() {
    if (m_playback.stop) m_playback.stop();
    auto* sheet = new ActionSheet(tr("Import"));
    sheet->addAction(tr("Import from Media Library"), [this] { importTrack(); });
    // Offered only where an importer for files was set.
    if (m_fileImport) sheet->addAction(tr("Import from Files"), [this] { importFiles(); });
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(barButton(tr("Import")));
}

void RecordingsBrowser::importFiles() {
    if (!m_desktop.chooseFiles || !m_fileImport) return;
    // The dialog and the import both finish later, perhaps after this browser has gone, so each
    // callback checks the guarded pointer first.
    QPointer<RecordingsBrowser> self(this);
    m_desktop.chooseFiles(this, [self](const std::vector<fs::path>& files) {
        if (!self || files.empty()) return;
        // A count and not a flag, since a second import can start before the first has ended.
        ++self->m_importingFiles;
        // Into the folder shown when the files were picked, even if the user walks on meanwhile.
        self->m_fileImport(files, self->m_folder, [self] {
            if (!self) return;
            --self->m_importingFiles;
            // Lists the folder shown by now, which need not be the one the files went into.
            self->refreshState();
        });
    });
}

void RecordingsBrowser::importTrack() {
    // Only one transfer runs at a time, so the dialog does not even open while one is under way.
    if (!m_desktop.chooseTrack || m_transfers.running()) return;
    QPointer<RecordingsBrowser> self(this);
    m_desktop.chooseTrack(this, [self](const fs::path& track) {
        if (!self || track.empty()) return;
        // The start can still be refused after the dialog closes. The flag is then left unset, so
        // this browser will not claim a transfer it did not start.
        if (!self->m_transfers.startImport(track, self->m_folder)) return;
        self->m_awaitingTransfer = true;
        self->updateToolbar();
    });
}

void RecordingsBrowser::exportSelected() {
    const auto takes = chosenTakes();
    if (takes.empty()) return alert(tr("Need Selection"), tr("Please select a file to export"));
    // Video means at least one .mov and no PCM sound among the takes. A .mov with an .m4a is
    // offered as video; a .mov with a .wav, or an .m4a alone, as audio.
    const bool video = std::none_of(takes.begin(), takes.end(), isPcmTake) &&
                       std::any_of(takes.begin(), takes.end(),
                                   [](const fs::path& t) { return strcasecmp(t.extension().c_str(), ".mov") == 0; });
    auto* sheet = new ActionSheet(video ? tr("Export Video") : tr("Export Audio"));
    sheet->addAction(tr("Email File"), [this] { emailSelected(); });
    if (video) {
        sheet->addAction(tr("Open In..."), [this] { exportAs(TakeTransfers::ExportKind::Original); });
    } else {
        sheet->addAction(tr("Export Original File"), [this] { exportAs(TakeTransfers::ExportKind::Original); });
        sheet->addAction(tr("Export Compressed Audio"), [this] { exportAs(TakeTransfers::ExportKind::Compressed); });
    }
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(barButton(tr("Export")));
}

// Works on the chosen takes as they are now, when the sheet's action runs. If the transfer does
// not start, the toolbar and the flag stay as they were.
void RecordingsBrowser::exportAs(TakeTransfers::ExportKind kind) {
    if (m_playback.stop) m_playback.stop();
    if (!m_transfers.startExport(chosenTakes(), kind)) return;
    m_awaitingTransfer = true;
    updateToolbar();
}

void RecordingsBrowser::emailSelected() {
    const auto take = chosenTake();
    if (!take || !m_desktop.email) return;
    if (!m_desktop.email(tr("RO Zized Recording - %1").arg(nameOf(*take)), *take))
        alert(tr("Cannot Send Email"), tr("No mail program could be started to send the recording."));
}

void RecordingsBrowser::cancelTransfer() { m_transfers.cancel(); }

void RecordingsBrowser::transferProgress(double share, const QString& status) {
    // Progress can arrive for another browser's transfer before this one has made its widgets.
    if (!m_progressBar) return;
    m_progressText->setText(status);
    m_progressBar->setValue(static_cast<int>(share * 1000.0));
}

void RecordingsBrowser::transferFinished(const TransferResult& result) {
    // Done whoever started the transfer, because any running transfer replaces the toolbar of this
    // browser too.
    updateToolbar();
    // Another browser's transfer is that browser's to offer or report.
    if (!std::exchange(m_awaitingTransfer, false)) return;
    // A cancel needs no message, as the user asked for it; only a failure is reported.
    if (result.outcome == TransferResult::Outcome::Cancelled) return;
    if (result.outcome == TransferResult::Outcome::Failed) return alert(result.title, result.message);
    refreshState();  // an import lands in the folder shown
    if (result.kind == TransferResult::Kind::Export) offer(result);
}

// Shows what can be done with a finished export and makes sure its file is released once, at the
// right moment. Closing the sheet without a choice releases it through the destroyed signal;
// saving a copy releases it after the copying; opening it in another program leaves it in place.
void RecordingsBrowser::offer(const TransferResult& result) {
    auto* sheet = new ActionSheet(nameOf(result.file));
    // What the export made goes when the sheet closes, unless a program or a save still needs it.
    auto settled = std::make_shared<bool>(false);
    // Taken as a plain pointer so that the release does not depend on this browser. The connection
    // has the same object as its context, so it ends if that object goes first.
    TakeTransfers* transfers = &m_transfers;
    QPointer<RecordingsBrowser> self(this);
    connect(sheet, &QObject::destroyed, transfers, [self, transfers, result, settled] {
        if (*settled) return;
        transfers->releaseExported(result);
        if (self) self->refreshState();  // a converted copy beside the take is gone again
    });
    sheet->addAction(tr("Open With Another Program"), [this, result, settled] {
        *settled = true;  // the program reads the file after we return: it stays for it
        if (!m_desktop.openWith || !m_desktop.openWith(result.file))
            alert(tr("Cannot Open"), tr("There are no applications installed that can open %1 files")
                                         .arg(QString::fromStdString(result.file.extension().string()).mid(1)));
    });
    sheet->addAction(tr("Save a Copy..."), [this, self, transfers, result, settled] {
        // Without a dialog the flag stays false, and the closing sheet releases the file.
        if (!m_desktop.chooseCopyName) return;
        *settled = true;
        // The sheet may be destroyed while this dialog is still open. The flag set above keeps the
        // source file alive until the copy is made.
        m_desktop.chooseCopyName(this, result.file, [self, transfers, result](const fs::path& target) {
            std::error_code ec;
            std::string problem;
            // An empty target means the dialog was cancelled: nothing is copied and nothing
            // reported, but the file is still released below.
            if (!target.empty()) {
                if (!fs::copy_file(result.file, target, fs::copy_options::overwrite_existing, ec))
                    problem = ec.message();
                else  // the copy is the user's file now: it takes the user's permissions, not the program's own
                    giveExportedMode(target, &problem);
            }
            if (!problem.empty() && self) self->alert(tr("Can't Save the Copy"), QString::fromStdString(problem));
            // Only after the copy, which reads this very file.
            transfers->releaseExported(result);
            if (self) self->refreshState();
        });
    });
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(barButton(tr("Export")));  // what the export made, offered where it was asked for
}

// Finds the button a sheet should point at by its accessible name, so the name must be the same
// translated text the bar item was given. Looking it up each time avoids keeping a pointer to a
// button that updateToolbar() replaces. If no visible button matches, the browser itself serves as
// the anchor.
QWidget* RecordingsBrowser::barButton(const QString& name) {
    if (NavigationController* nav = navigation())
        for (QWidget* bar : {static_cast<QWidget*>(nav->toolbar()), static_cast<QWidget*>(nav->bar())})
            for (Button* b : bar->findChildren<Button*>())
                if (b->isVisible() && b->accessibleName() == name) return b;
    return this;
}

void RecordingsBrowser::startSelecting() {
    // Read before anything else changes: once the take is unloaded, or the mode is no longer
    // Normal, chosenTake() would answer differently.
    const auto loaded = chosenTake();
    if (m_playback.stop) m_playback.stop();
    // The loaded take goes out of the player so the operations can move it; it starts out marked.
    if (loaded) unloadIfWithin(*loaded);
    m_marks.clear();
    if (loaded) m_marks.push_back(*loaded);
    m_mode = Mode::Selection;
    rebuildRows();
    updateToolbar();
}

// The marks are not cleared here; Normal mode ignores them, and startSelecting() begins with an
// empty list.
void RecordingsBrowser::endSelecting() {
    m_mode = Mode::Normal;
    rebuildRows();
    updateToolbar();
}

// New marks go to the end, so the first one made stays the first while it is marked, and
// chosenTake() returns it.
void RecordingsBrowser::toggleMark(int index) {
    if (m_mode == Mode::Normal || index < 0 || index >= static_cast<int>(m_listing.takes.size())) return;
    const fs::path& take = m_listing.takes[static_cast<std::size_t>(index)].path;
    if (const auto it = std::find(m_marks.begin(), m_marks.end(), take); it != m_marks.end())
        m_marks.erase(it);
    else
        m_marks.push_back(take);
    rebuildRows();
    updateToolbar();
}

void RecordingsBrowser::askDeleteMarked() {
    const int n = static_cast<int>(m_marks.size());
    if (n < 1) return;
    auto* sheet = new ActionSheet(tr("Delete %1 %2?").arg(n).arg(n == 1 ? tr("file") : tr("files")));
    sheet->addAction(
        tr("Delete"), [this] { deleteMarked(); }, ActionStyle::Destructive);
    sheet->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    sheet->show(barButton(tr("Delete")));
}

void RecordingsBrowser::deleteMarked() {
    // By whole path: a mark made in another folder removes that take, never a namesake in the folder shown.
    QString failures;
    // One failure does not stop the rest. The messages are gathered, one line for each take, and
    // shown in a single alert at the end.
    for (const fs::path& take : m_marks) {
        unloadIfWithin(take);
        QString error;
        if (!m_store.deleteTake(take, &error)) failures += nameOf(take) + QStringLiteral(": ") + error + u'\n';
    }
    m_marks.clear();
    updateToolbar();
    refreshState();
    if (!failures.isEmpty()) alert(tr("Can't Delete the Recording"), failures.trimmed());
}

// The marks stay as they are while the user walks to the folder that should receive them.
void RecordingsBrowser::chooseDestination() {
    if (m_mode != Mode::Selection || m_marks.empty()) return;
    m_mode = Mode::Destination;
    m_destinationChosen = false;
    updateToolbar();
}

// Goes back to selecting with the same marks, but in whatever folder the user has walked to.
void RecordingsBrowser::cancelDestination() {
    if (m_mode != Mode::Destination) return;
    m_mode = Mode::Selection;
    updateToolbar();
}

void RecordingsBrowser::copyOrMoveMarked(bool move) {
    if (m_mode != Mode::Destination) return;
    QString failures;
    // By reference, because a moved take's mark is rewritten in place. With a/x.wav and b/y.wav
    // marked and b shown, y.wav is skipped and x.wav moves, its mark becoming the path the store
    // returns.
    for (fs::path& take : m_marks) {
        if (take.parent_path() == m_folder) continue;  // already here
        // A copy leaves the original where it is, so the loaded take can stay loaded.
        if (move) unloadIfWithin(take);
        QString error;
        const auto done = move ? m_store.moveTake(take, m_folder, &error) : m_store.copyTake(take, m_folder, &error);
        if (!done) {
            failures += nameOf(take) + QStringLiteral(": ") + error + u'\n';
            continue;
        }
        if (move) take = *done;  // the mark follows the take
    }
    m_mode = Mode::Normal;
    rebuildRows();
    updateToolbar();
    // The rows drawn above still come from the old listing; the takes that arrived show once this
    // one is read.
    refreshState();
    if (!failures.isEmpty())
        alert(move ? tr("Can't Move the Recording") : tr("Can't Copy the Recording"), failures.trimmed());
}

void RecordingsBrowser::askRename() {
    if (m_mode == Mode::Selection && m_marks.size() != 1) return;  // one name for one take
    if (m_playback.stop) m_playback.stop();
    const auto take = chosenTake();
    if (!take) return alert(tr("Need Selection"), tr("Please select a file to rename"));
    askRenameTake(*take);
}

void RecordingsBrowser::askRenameTake(const fs::path& take) {
    auto* box = new Alert(tr("Rename File"));
    // The field starts with the name without its extension: "Take 3.wav" offers "Take 3".
    box->addTextField(tr("Name"), QString::fromStdString(take.stem().string()));
    QPointer<Alert> field(box);
    box->addAction(tr("Cancel"), {}, ActionStyle::Cancel);
    box->addAction(tr("Rename"), [this, field, take] {
        if (field) renameTake(take, field->textAt());
    });
    box->show(this);
}

// The order matters: note whether the take is loaded, unload it, rename it, then load it again. An
// empty or blank name changes nothing.
void RecordingsBrowser::renameTake(const fs::path& take, const QString& typed) {
    if (typed.trimmed().isEmpty()) return;
    // Unloading writes the side file under the name it was loaded with, so it goes first and the store then moves
    // the side file and the caches along with the take.
    const auto loaded = m_transport.currentLoadedFilename();
    // Must be known before the unloading, after which the transport no longer names this take.
    const bool wasLoaded = loaded && *loaded == take;
    unloadIfWithin(take);
    QString error;
    const auto renamed = m_store.renameTake(take, typed, &error);
    // After a failed rename the take goes back into the player under its old path, so a refused
    // name does not leave the editor empty.
    if (wasLoaded && m_playback.load) m_playback.load(renamed.value_or(take));  // the editor keeps showing it
    if (!renamed) return alert(tr("Can't Rename the Recording"), error);
    // The old path no longer exists, so the mark is replaced by the new one and further operations
    // in Selection mode find the file.
    m_marks = {*renamed};
    updateToolbar();
    refreshState();
}

}  // namespace ov::ui
