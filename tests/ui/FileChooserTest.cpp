/*
 * Drives the file chooser with simulated clicks and keys over a real temporary folder. The fixture
 * opens the chooser on its window and keeps what the callback reports, so a test can tell no
 * answer from an empty one. Each action ends by settling the event loop and the animations,
 * because the lookups that follow read the screen as it then stands. Those lookups start from the
 * topmost presentation: while an alert is up they search the alert, not the chooser beneath it.
 */
#include "SupportUi.h"

#include "ui/kit/Alert.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace ov::ui;

namespace {

/// A folder of a few files and a sub-folder, and a chooser opened on it whose answers are kept.
class FileChooserTest : public UiTest {
protected:
    FileChooserTest() {
        // Made before the files, since opening a QFile for writing does not create the folder that
        // "Scores/c.pdf" lies in.
        QDir(folder.path()).mkdir(QStringLiteral("Scores"));
        // Written out of sorted order, with one suffix in capitals, one file of another type and
        // one hidden, so that sorting and filtering both show in the list.
        for (const char* name : {"b.pdf", "a.PDF", "notes.txt", ".hidden.pdf", "Scores/c.pdf"}) {
            QFile file(QDir(folder.path()).filePath(QLatin1String(name)));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }

    void open(FileChoice choice) {
        // A test that sets a folder of its own keeps it; the patterns below replace whatever the
        // choice held.
        if (choice.folder.isEmpty()) choice.folder = folder.path();
        choice.patterns = {QStringLiteral("*.pdf")};
        chooseFiles(&window, std::move(choice), [this](const QStringList& paths) {
            ++answers;
            answer = paths;
        });
        settle();
    }
    /// Lets what was laid out show (the next pass of the event loop) and the slides end.
    void settle() {
        QApplication::processEvents();
        advance(0.5);
        QApplication::processEvents();
    }
    // Read as UTF-8 because "Études" passes through here.
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    Presentation* shown() const { return Presentation::top(&window); }
    NavigationController* folders() const { return shown()->findChild<NavigationController*>(); }
    // Looked up anew on each call, as going into or out of a folder changes the top controller.
    ListView* list() const { return folders()->topController()->findChild<ListView*>(); }
    QLineEdit* nameField() const { return shown()->findChild<QLineEdit*>(); }
    // Section 0 holds the folders and section 1 the matching files. The index is not checked, so
    // the section must exist.
    QStringList titles(int section) const {
        QStringList t;
        for (const ListRow& row : list()->sections()[section].rows)
            t << row.title;
        return t;
    }
    void tap(int section, int row) {
        const QRect r = list()->rowRect({section, row});
        QTest::mouseClick(list()->canvas(), Qt::LeftButton, {}, r.center());
        settle();
    }
    void click(const QString& text) {
        for (auto* b : shown()->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                settle();
                // The click may have closed the chooser and its buttons, so the loop must not go
                // on to the pointers left in its list.
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    void key(QWidget* to, int key) {
        QTest::keyClick(to, Qt::Key(key));
        settle();
    }

    QTemporaryDir folder;
    int answers = 0;
    QStringList answer;
};

}  // namespace

TEST_F(FileChooserTest, ShowsFoldersThenMatchingFilesAndGoesUpAndDownTheFolders) {
    open({});
    ASSERT_NE(shown(), nullptr);
    // The stack runs from the root down to the start, so that the back button goes up.
    EXPECT_EQ(folders()->depth(), int(QDir::cleanPath(folder.path()).count(QLatin1Char('/'))) + 1);
    EXPECT_EQ(titles(0), QStringList{QStringLiteral("Scores")});
    EXPECT_EQ(titles(1), (QStringList{QStringLiteral("a.PDF"), QStringLiteral("b.pdf")}));  // case-blind, sorted
    tap(0, 0);
    EXPECT_EQ(folders()->topController()->title(), QStringLiteral("Scores"));
    // Scores has no sub-folder, yet its files are still section 1: the folder section keeps its
    // place when empty.
    EXPECT_EQ(titles(1), QStringList{QStringLiteral("c.pdf")});
    key(list()->canvas(), Qt::Key_Backspace);
    EXPECT_EQ(titles(0), QStringList{QStringLiteral("Scores")});
    EXPECT_EQ(answers, 0);
}

TEST_F(FileChooserTest, OpeningTakesTheTappedFileAndEscapeCancelsOnce) {
    open({});
    // Row 1 is b.pdf, as a.PDF sorts first. In this mode the tap alone answers, with no button to
    // press.
    tap(1, 1);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, QStringList{path("b.pdf")});
    EXPECT_EQ(shown(), nullptr);

    open({});
    tap(0, 0);  // into a folder: Esc still closes the whole chooser, not only the folder
    key(list()->canvas(), Qt::Key_Escape);
    // The count runs on from the first chooser, so 2 means that cancelling called back exactly
    // once.
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(FileChooserTest, OpeningSeveralTakesTheMarkedFiles) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::OpenMany;
    open(choice);
    tap(1, 0);
    tap(1, 1);
    tap(1, 0);  // unmarked again
    tap(1, 0);
    EXPECT_EQ(answers, 0);
    // The count in the button's text is checked too: with any other number marked, no such button
    // is found.
    click(QStringLiteral("Open 2 Files"));
    EXPECT_EQ(answers, 1);
    // In list order, not marking order: a.PdF was marked last but comes first.
    EXPECT_EQ(answer, (QStringList{path("a.PDF"), path("b.pdf")}));
}

TEST_F(FileChooserTest, SavingAddsTheSuffixAndAsksBeforeReplacing) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.name = QStringLiteral("score.pdf");
    choice.defaultSuffix = QStringLiteral("pdf");
    open(choice);
    ASSERT_NE(nameField(), nullptr);
    EXPECT_EQ(nameField()->selectedText(), QStringLiteral("score"));  // ready to be typed over, up to its suffix

    // A file tapped gives its name; saving over it asks, and Cancel leaves the chooser open.
    tap(1, 1);
    EXPECT_EQ(nameField()->text(), QStringLiteral("b.pdf"));
    key(nameField(), Qt::Key_Return);
    // The alert is now the top presentation; the cast gives null if something else is.
    auto* ask = qobject_cast<Alert*>(shown()->content());
    ASSERT_NE(ask, nullptr);
    ask->trigger(QStringLiteral("Cancel"));
    // The alert must be gone before nameField() is used again, or the search would run in the
    // alert.
    settle();
    EXPECT_EQ(answers, 0);

    // A new name without the suffix gets it; typed into a sub-folder's path, it is saved there.
    nameField()->setText(QStringLiteral("Scores/take"));
    click(QStringLiteral("Save"));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, QStringList{path("Scores/take.pdf")});
}

TEST_F(FileChooserTest, SavingIntoAFolderThatIsNotThereSaysSo) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    // Neither "gone" nor "deeper" exists, so the chooser climbs two levels to the fixture's
    // folder, where Scores is listed.
    choice.folder = path("gone/deeper");  // starts in the nearest folder that exists
    open(choice);
    EXPECT_EQ(titles(0), QStringList{QStringLiteral("Scores")});
    nameField()->setText(QStringLiteral("missing/take.pdf"));
    key(nameField(), Qt::Key_Return);
    auto* said = qobject_cast<Alert*>(shown()->content());
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->title(), QStringLiteral("No Such Folder"));
    EXPECT_EQ(answers, 0);
}

TEST_F(FileChooserTest, AFolderMadeWhileSavingOpensAtOnce) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.name = QStringLiteral("take.pdf");
    open(choice);
    QAbstractButton* make = nullptr;
    for (auto* b : shown()->findChildren<QAbstractButton*>())
        if (b->toolTip() == QStringLiteral("New Folder") && b->isVisible()) make = b;
    ASSERT_NE(make, nullptr);
    QTest::mouseClick(make, Qt::LeftButton);
    settle();
    auto* ask = qobject_cast<Alert*>(shown()->content());
    ASSERT_NE(ask, nullptr);
    // Searched from the alert, so that the chooser's own name field cannot be taken for it.
    QLineEdit* field = ask->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Études"));
    ask->trigger(QStringLiteral("Make"));
    settle();
    EXPECT_TRUE(QDir(path("Études")).exists());
    EXPECT_EQ(folders()->topController()->title(), QStringLiteral("Études"));
    // The suggested name outlives the move into the new folder, so Return saves take.pdf there.
    key(nameField(), Qt::Key_Return);
    EXPECT_EQ(answer, QStringList{path("Études/take.pdf")});
}
