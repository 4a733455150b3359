/*
 * Opens a modal card in which the user walks through folders and picks files or a name to save
 * under. chooseFiles() puts the request into one shared state object and builds the card, which
 * stacks a screen for each folder from the root down to the start folder. The card publishes its
 * name field, action button and folder stack in that state, and the folder screens use them from
 * there. Rows push deeper folders, mark files, fill the name field or give the answer. An answer
 * or a cancel ends in the state's finish(), which closes the card before it tells the caller.
 */
#include "ui/kit/FileChooser.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Theme.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace ov::ui {

namespace {

/// The card's size where the window has room for it.
constexpr QSize kChooserSize{600, 640};
/// Lower than this, the card leaves its title out.
constexpr int kTitledHeight = 480;
// These are positions in the list that reload() passes to setSections(), and rowChosen() tells
// folders from files by them, so the values and that order must change together.
constexpr int kFolderSection = 0;
constexpr int kFileSection = 1;

// Translations are keyed by this context string, which the free functions and unnamed-namespace
// classes here share; another string would lose the texts already translated.
QString trChooser(const char* text) { return QCoreApplication::translate("ov::ui::FileChooser", text); }

/// The folder the chooser starts in: the one named, or the nearest existing one above it, or the home folder.
QString startFolder(const QString& wanted) {
    // cleanPath() takes out "." and ".." parts, so the climb below drops one real folder at each
    // step.
    QString path = wanted.isEmpty() ? QDir::homePath() : QDir::cleanPath(QDir(wanted).absolutePath());
    // For "/home/u/gone/a.pdf" with no folder "gone", the loop drops "a.pdf", then "gone", and
    // stops at "/home/u". A file that exists also fails isDir(), so the chooser starts in the
    // folder that holds it.
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        // A root is its own parent, so a root that is not there (a drive taken out) would keep the
        // loop going for ever without this way out.
        if (up == path) return QDir::homePath();
        path = up;
    }
    return path;
}

/// The folders from the root down to `path`.
QStringList foldersDownTo(const QString& path) {
    // The body runs before cdUp() is tried, so the root, where cdUp() fails, is still in the list:
    // "/home/u" gives "/", "/home", "/home/u". Root first is the order in which the navigation
    // stack takes its screens.
    QStringList chain;
    QDir dir(path);
    do {
        chain.prepend(dir.absolutePath());
    } while (dir.cdUp());
    return chain;
}

QString folderTitle(const QString& path) {
    // Tested first because the path of a root has no last part, and fileName() would leave the
    // title empty.
    if (QDir(path).isRoot()) return trChooser("Computer");
    if (QDir(path) == QDir::home()) return trChooser("Home");
    return QFileInfo(path).fileName();
}

/// What one chooser shares among its folder screens.
struct ChooserState {
    FileChoice choice;
    FilesChosen chosen;
    bool answered = false;
    // These are weak pointers: the state can outlive the widgets, since an alert's action and the
    // dismissed handler hold shares of it, and owning pointers would tie state and screens into a
    // circle. Test each one before use.
    QPointer<Presentation> shown;
    // Set in Save mode alone, so a null here also tells the screens that there is no name to care
    // for.
    QPointer<QLineEdit> name;
    // Stays null in Open mode, where a tap on a file already ends the choice.
    QPointer<Button> action;
    QPointer<NavigationController> folders;

    // Takes a bare file name, not a path. QDir::match() ignores case, so "*.pdf" lets "Report.PDF"
    // through.
    bool matches(const QString& fileName) const {
        return choice.patterns.isEmpty() || QDir::match(choice.patterns, fileName);
    }
    /// Closes the chooser, then tells what was chosen; only the first answer counts.
    void finish(const QStringList& paths) {
        if (answered) return;
        // Set before the dismissal, because the dismissed signal leads back into finish({});
        // without the flag the caller would hear a cancel ahead of the real answer.
        answered = true;
        // Copied to a local so that nothing after dismiss() has to read a member, even if closing
        // the card releases the last share of this state.
        FilesChosen told = chosen;
        if (shown) shown->dismiss();
        if (told) told(paths);
    }
};

/// One folder: its folders, then its files that match, by name as people sort them.
class FolderScreen : public ViewController {
public:
    FolderScreen(QString path, std::shared_ptr<ChooserState> state)
        : m_path(std::move(path)), m_state(std::move(state)) {
        setTitle(folderTitle(m_path));
    }
    const QString& path() const { return m_path; }

    /// Saves under the name in the field, in this folder (or where a path typed into it leads).
    void saveHere() {
        ChooserState& s = *m_state;
        // Outer blanks are dropped, so a name of nothing but spaces counts as empty and sends the
        // user back to the field.
        const QString typed = s.name ? s.name->text().trimmed() : QString();
        if (typed.isEmpty()) {
            if (s.name) s.name->setFocus();
            return;
        }
        // A relative name is joined to this folder and an absolute one stands as typed. In
        // "/home/u", "docs/a.pdf" becomes "/home/u/docs/a.pdf" and "../b.pdf" becomes
        // "/home/b.pdf".
        QString target = QDir::cleanPath(QDir(m_path).absoluteFilePath(QDir::fromNativeSeparators(typed)));
        if (QFileInfo(target).isDir()) {
            // A folder's name or path typed goes there.
            showFolder(target);
            // The field is reached through the state, which the card keeps alive whatever becomes
            // of this screen once the stack has been replaced.
            if (s.name) s.name->clear();
            return;
        }
        // With the pattern "*.pdf" and the suffix "pdf", "report" becomes "report.pdf",
        // "report.txt" becomes "report.txt.pdf" and "report.pdf" stays. Without patterns every
        // name matches, so no suffix is added.
        if (!s.matches(QFileInfo(target).fileName()) && !s.choice.defaultSuffix.isEmpty())
            target += QLatin1Char('.') + s.choice.defaultSuffix;
        // Made after the suffix is settled, so that both checks below look at the file that would
        // really be written.
        const QFileInfo file(target);
        // A typed path may lead into a folder that does not exist. None is created for it; the
        // chooser stays open with the name still in the field.
        if (!file.absoluteDir().exists()) {
            auto* alert =
                new Alert(trChooser("No Such Folder"),
                          trChooser("“%1” does not exist.").arg(QDir::toNativeSeparators(file.absolutePath())));
            alert->addAction(trChooser("OK"), {}, ActionStyle::Cancel);
            alert->show(this);
            return;
        }
        if (file.exists()) {
            auto* alert =
                new Alert(trChooser("Replace “%1”?").arg(file.fileName()),
                          trChooser("A file of that name is already in “%1”. Replacing it overwrites what it holds.")
                              .arg(folderTitle(file.absolutePath())));
            alert->addAction(trChooser("Cancel"), {}, ActionStyle::Cancel);
            // The action holds the state and the path by value, not this screen, so it can still
            // answer if the screen has gone. Cancel has no handler and leaves the chooser open for
            // another name.
            alert->addAction(
                trChooser("Replace"), [state = m_state, target] { state->finish({target}); }, ActionStyle::Destructive);
            alert->show(this);
            return;
        }
        s.finish({target});
    }

    /// Opens the files marked (several files) or asks for one.
    void openMarked() {
        // Walks the files rather than the marks, so the paths come out in the order shown, and a
        // marked name that the last reload no longer found is left out.
        QStringList paths;
        for (const QFileInfo& file : std::as_const(m_files))
            if (m_marked.contains(file.fileName())) paths.append(file.absoluteFilePath());
        // An empty list would read as a cancel, so nothing is sent without a mark.
        if (!paths.isEmpty()) m_state->finish(paths);
    }

    // One button serves all folder screens while each screen keeps its own marks, so this must run
    // whenever the top screen or its marks change. The button may still be missing: the card adds
    // it after the folders, and in Open mode not at all.
    void updateAction() {
        ChooserState& s = *m_state;
        if (!s.action || s.choice.mode != FileChoice::Mode::OpenMany) return;
        s.action->setEnabled(!m_marked.isEmpty());
        // Three marks read "Open 3 Files"; one or none reads "Open".
        s.action->setText(m_marked.size() > 1 ? trChooser("Open %1 Files").arg(m_marked.size()) : trChooser("Open"));
    }

protected:
    void viewDidLoad() override {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new ListView(ListView::Style::Plain, this);
        m_list->setRowHeight(metrics::kRowHeight);
        // Cutting in the middle keeps both the start of a long file name and its suffix in sight.
        m_list->setTitleElision(Qt::ElideMiddle);
        m_list->setPictureSize(QSize(24, 24));
        layout->addWidget(m_list);
        connect(m_list, &ListView::selected, this, [this](ListIndex index) { rowChosen(index); });
        if (m_state->choice.mode == FileChoice::Mode::Save)
            setRightItems({BarItem::button(Icon::Add, trChooser("New Folder"), [this] { askForNewFolder(); })});
        reload();
    }
    // The folder is read again each time its screen comes up, so going back shows what has changed
    // on disk in the meantime.
    void viewWillAppear() override {
        reload();
        updateAction();
    }
    void viewDidAppear() override {
        // The keyboard stays in the name field that it is in (asked of the window, which may not be active yet).
        if (!m_state->name || window()->focusWidget() != m_state->name)
            m_list->canvas()->setFocus(Qt::OtherFocusReason);
    }

private:
    void reload() {
        const QDir dir(m_path);
        QCollator collator;
        // Runs of digits compare as numbers, so "page2" comes before "page10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto byName = [&](const QFileInfo& a, const QFileInfo& b) {
            return collator.compare(a.fileName(), b.fileName()) < 0;
        };
        // Neither listing asks for QDir::Hidden, which is what keeps hidden entries out. "." and
        // ".." are left out too, as going up is the navigation stack's work.
        m_folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        m_files.clear();
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files))
            if (m_state->matches(file.fileName())) m_files.append(file);
        // Sorted before the rows are made, because rowChosen() uses a row's number as the index
        // into these same lists.
        std::sort(m_folders.begin(), m_folders.end(), byName);
        std::sort(m_files.begin(), m_files.end(), byName);

        const QLocale locale;
        ListSection folders, files;
        for (const QFileInfo& folder : std::as_const(m_folders)) {
            ListRow row;
            row.title = folder.fileName();
            row.picture = makeIcon(Icon::Folder, colors::kCaption);
            row.accessory = Accessory::Disclosure;
            folders.rows.append(row);
        }
        for (const QFileInfo& file : std::as_const(m_files)) {
            ListRow row;
            row.title = file.fileName();
            row.detail = locale.formattedDataSize(file.size(), 0) + QStringLiteral(" · ") +
                         locale.toString(file.lastModified().date(), QLocale::ShortFormat);
            // The marks are kept by name and not by row, so they survive a reload that moves the
            // files.
            row.accessory = m_marked.contains(file.fileName()) ? Accessory::Check : Accessory::None;
            files.rows.append(row);
        }
        // A folder that cannot be read also lists as empty, so this test has to come before the
        // one for emptiness.
        if (!dir.isReadable())
            files.footer = trChooser("This folder cannot be read.");
        else if (m_folders.isEmpty() && m_files.isEmpty())
            files.footer = trChooser("Nothing here.");
        // Both sections are passed even when one is empty; otherwise the files would slide into
        // the folders' section number.
        m_list->setSections({folders, files});
    }

    void rowChosen(ListIndex index) {
        if (index.section == kFolderSection && index.row < m_folders.size()) {
            navigation()->push(new FolderScreen(m_folders[index.row].absoluteFilePath(), m_state));
            return;
        }
        if (index.section != kFileSection || index.row >= m_files.size()) return;
        const QFileInfo& file = m_files[index.row];
        switch (m_state->choice.mode) {
            case FileChoice::Mode::Open:
                m_state->finish({file.absoluteFilePath()});
                break;
            case FileChoice::Mode::OpenMany: {
                // removeOne() returns false when the name was not marked, which turns this line
                // into a toggle.
                if (!m_marked.removeOne(file.fileName())) m_marked.append(file.fileName());
                // Just the tapped row is rewritten, so a mark costs no new reading of the folder.
                ListRow row = m_list->row(index);
                row.accessory = m_marked.contains(file.fileName()) ? Accessory::Check : Accessory::None;
                m_list->reloadRow(index, row);
                updateAction();
                break;
            }
            case FileChoice::Mode::Save:
                // The name of a file tapped, to save over it.
                if (m_state->name) {
                    // Tapping fills in the name and saves nothing; a press on Save then goes
                    // through saveHere() and its question about replacing.
                    m_state->name->setText(file.fileName());
                    m_state->name->setFocus();
                }
                break;
        }
    }

    /// A folder made here, by the name the user gives, is opened at once.
    void askForNewFolder() {
        auto* ask = new Alert(trChooser("New Folder"), trChooser("In “%1”").arg(title()));
        ask->addTextField(trChooser("Name"));
        ask->addAction(trChooser("Cancel"), {}, ActionStyle::Cancel);
        // The alert may be answered after this screen has gone, so the action holds weak pointers
        // to both and tests them first.
        QPointer<FolderScreen> self(this);
        ask->addAction(trChooser("Make"), [self, ask = QPointer<Alert>(ask)] {
            const QString name = ask ? ask->textAt().trimmed() : QString();
            if (!self || name.isEmpty()) return;
            const QString made = QDir(self->m_path).filePath(name);
            // A slash would point into some other folder, so it is refused here. mkdir() also
            // fails when the name is already taken, and both cases get the same message.
            if (name.contains(QLatin1Char('/')) || !QDir(self->m_path).mkdir(name)) {
                auto* said =
                    new Alert(trChooser("No Folder Made"), trChooser("“%1” could not be made here.").arg(name));
                said->addAction(trChooser("OK"), {}, ActionStyle::Cancel);
                said->show(self);
                return;
            }
            self->reload();
            self->navigation()->push(new FolderScreen(made, self->m_state));
        });
        ask->show(this);
    }

    // Replaces the whole stack instead of pushing one screen, so that Back climbs from the new
    // folder: for "/srv/in" the screens are "/", "/srv" and "/srv/in".
    void showFolder(const QString& path) {
        QList<ViewController*> screens;
        for (const QString& folder : foldersDownTo(path))
            screens.append(new FolderScreen(folder, m_state));
        navigation()->setControllers(screens);
    }

    // Absolute wherever a screen is created here, so it does not depend on the working directory.
    QString m_path;
    std::shared_ptr<ChooserState> m_state;
    // Null until viewDidLoad() has run, so reload() must not be called before that.
    ListView* m_list = nullptr;
    QFileInfoList m_folders, m_files;
    QStringList m_marked;  ///< several files: the names marked in this folder
};

/// The card: what it is for, the name being saved, the folders, and the buttons at its foot.
class FileChooserScreen : public ViewController {
public:
    explicit FileChooserScreen(std::shared_ptr<ChooserState> state) : m_state(std::move(state)) {
        setPreferredContentSize(kChooserSize);
    }

protected:
    void viewDidLoad() override {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, metrics::kGrid * 2, 0, metrics::kGrid * 2);
        layout->setSpacing(metrics::kGrid);
        addTitle(layout);
        if (m_state->choice.mode == FileChoice::Mode::Save) addNameField(layout);
        addFolders(layout);
        addButtons(layout);
    }

    void viewDidAppear() override {
        if (!m_state->name) return;
        // The name is selected up to its suffix, ready to be typed over.
        QLineEdit* name = m_state->name;
        name->setFocus(Qt::OtherFocusReason);
        // "report.final.pdf" selects "report.final". With no dot, or one at the very start as in
        // ".profile", the whole name is selected.
        const int dot = name->text().lastIndexOf(QLatin1Char('.'));
        name->setSelection(0, dot > 0 ? dot : int(name->text().size()));
    }

    void resizeEvent(QResizeEvent* e) override {
        // A low window keeps its height for the folder: the name field and the bar tell what the card is for.
        if (m_title) m_title->setVisible(height() >= kTitledHeight);
        ViewController::resizeEvent(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            m_state->finish({});
            return;
        }
        ViewController::keyPressEvent(e);
    }

    // Watches the folder stack for keys that the focused list did not use and passed up to it. The
    // name field lies outside the stack, so Backspace there goes on deleting text.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_state->folders && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                m_state->finish({});
                return true;
            }
            const bool up = key->key() == Qt::Key_Backspace ||
                            (key->key() == Qt::Key_Up && key->modifiers().testFlag(Qt::AltModifier));
            // At the root there is nothing to go back to, so the key is left for the normal
            // handling.
            if (up && m_state->folders->depth() > 1) {
                m_state->folders->pop();
                return true;
            }
        }
        return ViewController::eventFilter(watched, event);
    }

private:
    static constexpr int kSide = metrics::kGrid * 2;  ///< the rows' margin on either side

    void addTitle(QVBoxLayout* layout) {
        auto* title = m_title = new QLabel(m_state->choice.title, this);
        title->setFont(Theme::font(FontRole::Title, 0, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        title->setContentsMargins(kSide, 0, kSide, 0);
        title->setVisible(height() >= kTitledHeight);
        layout->addWidget(title);
    }

    /// The name to save under; Return saves in the folder shown.
    void addNameField(QVBoxLayout* layout) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(kSide, 0, kSide, 0);
        auto* caption = new QLabel(trChooser("Name"), this);
        Theme::setTextColor(caption, colors::kCaption);
        auto* name = new QLineEdit(m_state->choice.name, this);
        name->setAccessibleName(trChooser("File Name"));
        name->setMinimumHeight(metrics::kTouch);
        caption->setBuddy(name);
        row->addWidget(caption);
        row->addWidget(name, 1);
        layout->addLayout(row);
        m_state->name = name;
        connect(name, &QLineEdit::returnPressed, this, [this] { saveInShownFolder(); });
    }

    /// The folders from the top down to the one to start in, as a stack to go back up.
    void addFolders(QVBoxLayout* layout) {
        auto* folders = new NavigationController(nullptr, this);
        QList<ViewController*> screens;
        for (const QString& folder : foldersDownTo(startFolder(m_state->choice.folder)))
            screens.append(new FolderScreen(folder, m_state));
        folders->setControllers(screens);
        folders->installEventFilter(this);
        m_state->folders = folders;
        layout->addWidget(folders, 1);
        // After a pop the folder on top has other marks than the one that left, and the shared
        // button has to follow them.
        connect(folders, &NavigationController::didShow, this, [this] {
            if (auto* shown = shownFolder()) shown->updateAction();
        });
    }

    /// Cancel, and Save or Open for the choices that need a press to end.
    void addButtons(QVBoxLayout* layout) {
        ChooserState& s = *m_state;
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(kSide, 0, kSide, 0);
        buttons->setSpacing(metrics::kGrid);
        auto* cancel = new Button(trChooser("Cancel"), this);
        cancel->setKind(Button::Kind::Filled);
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_state->finish({}); });
        buttons->addWidget(cancel, 1);
        if (s.choice.mode != FileChoice::Mode::Open) {
            auto* action =
                new Button(s.choice.mode == FileChoice::Mode::Save ? trChooser("Save") : trChooser("Open"), this);
            action->setKind(Button::Kind::Accent);
            connect(action, &QAbstractButton::clicked, this, [this] {
                if (m_state->choice.mode == FileChoice::Mode::Save)
                    saveInShownFolder();
                else if (auto* shown = shownFolder())
                    shown->openMarked();
            });
            buttons->addWidget(action, 1);
            s.action = action;
        }
        layout->addLayout(buttons);
    }

    // Gives null when the stack is gone or its top is some other kind of screen; the callers then
    // do nothing.
    FolderScreen* shownFolder() const {
        return m_state->folders ? dynamic_cast<FolderScreen*>(m_state->folders->topController()) : nullptr;
    }
    // The folder on top at the time of the press decides where a relative name is saved, not the
    // one the chooser started in.
    void saveInShownFolder() {
        if (auto* shown = shownFolder()) shown->saveHere();
    }

    std::shared_ptr<ChooserState> m_state;
    QLabel* m_title = nullptr;
};

}  // namespace

// When this returns null, `chosen` is not called, so the caller has to deal with that case itself.
Presentation* chooseFiles(QWidget* over, FileChoice choice, FilesChosen chosen) {
    if (!over || !over->window()) return nullptr;
    auto state = std::make_shared<ChooserState>();
    state->choice = std::move(choice);
    state->chosen = std::move(chosen);
    auto* screen = new FileChooserScreen(state);
    Presentation* shown = Presentation::modal(screen, over, false);
    if (!shown) return nullptr;
    // finish() can close the card through this pointer alone; an answer given before it is set
    // would be told with the card still open.
    state->shown = shown;
    // Closed by any other way (the window's Esc, the screen that opened it going): nothing was chosen.
    QObject::connect(shown, &Presentation::dismissed, [state] { state->finish({}); });
    return shown;
}

Presentation* chooseFile(QWidget* over, FileChoice choice, std::function<void(const QString&)> chosen) {
    // Just the first path is passed on, so with Mode::OpenMany the user could mark several files
    // and the caller would get the first one shown.
    return chooseFiles(over, std::move(choice), [chosen = std::move(chosen)](const QStringList& paths) {
        if (chosen) chosen(paths.isEmpty() ? QString() : paths.first());
    });
}

}  // namespace ov::ui
