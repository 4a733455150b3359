// The temperament list and editor: choosing, the sections, deleting one or several (the selection cleared, the
// alternate temperament replaced), exporting to a chosen file or saying why not, and the editor's storing rules.

#include "ScreenFixture.h"

#include "app/TemperamentStore.h"
#include "app/TunerAppDelegate.h"
#include "app/TuningController.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/tuner/TemperamentEditorScreen.h"
#include "ui/tuner/TemperamentListScreen.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace ov::test {
namespace {

using ui::TemperamentEditorScreen;
using ui::TemperamentListScreen;
using Section = TemperamentListScreen::Section;

// Drives the temperament list and editor over the application's own store, then checks the outcome
// in the catalogue, the configuration and the tuners' reference frequency. Tests fill the store
// with addUser before openList builds the list, and find rows by section and index: user rows in
// the order they were added, factory rows in the catalogue's order. Alerts and menus are reached
// through the window's top presentation, after settle has let them appear. Editors store either on
// commitChanges or when they leave the navigation stack, and both ways are exercised.
struct TemperamentScreens : ScreenFixture {
    QuilAudio::QuilUtility& catalogue() { return h.app->temperaments().catalogue(); }
    void addUser(const std::vector<std::string>& names) {
        for (const auto& n : names)
            h.app->temperaments().store({}, n, {}, {});
    }
    // Assumes the factory section lists names in the catalogue's order. A name that isn't there
    // gives the number of names, one past the last row.
    int factoryRow(const std::string& name) {
        const auto names = catalogue().getTemperaments();
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    }
    // Null both when nothing is presented and when the thing on top is no alert, such as an action
    // sheet.
    ui::Alert* topAlert() {
        ui::Presentation* p = ui::Presentation::top(&window);
        return p ? qobject_cast<ui::Alert*>(p->content()) : nullptr;
    }
    /// Opens the list with the export's file choice answered by `path`.
    TemperamentListScreen* openList(QString path = {}) {
        auto* list = new TemperamentListScreen(h.globals.config, h.app->temperaments(), h.documents());
        // Stands in for the file dialog. An empty path never calls back, like a cancelled dialog;
        // another path is answered within the call itself, so an export needs no settling before
        // its file is read.
        list->setFileChooser([path](QWidget*, const QString&, std::function<void(const QString&)> chosen) {
            if (!path.isEmpty()) chosen(path);
        });
        return open(list);
    }
};

TEST_F(TemperamentScreens, WithoutUserTemperamentsOnlyTheFactoryListShows) {
    auto* list = openList();
    EXPECT_EQ(list->rowCount(Section::User), 0);
    // The search goes down through every level below the widget two parents up, so a section
    // heading made as a QLabel would be found there.
    EXPECT_EQ(list->row(Section::Factory, 0)->parentWidget()->parentWidget()->findChildren<QLabel*>().size(), 0);
    // Selecting mode comes on even with nothing to select; the factory rows don't join the
    // selection.
    list->selectAll(true);
    EXPECT_TRUE(list->isSelecting());
    EXPECT_TRUE(list->selection().empty());

    // A temperament laid on A's fifths has no details to open; the others do.
    EXPECT_EQ(list->row(Section::Factory, factoryRow("Stretched Perfect 5ths"))->findChild<ui::Button*>(), nullptr);
    EXPECT_NE(list->row(Section::Factory, factoryRow("Werckmeister III"))->findChild<ui::Button*>(), nullptr);
}

TEST_F(TemperamentScreens, ClickingARowMakesItTheAlternateAndAnAnchorMovesTheKey) {
    config.key_note.set(2.0f);
    auto* list = openList();
    click(list->row(Section::Factory, factoryRow("Stretched Perfect 5ths")));
    EXPECT_EQ(config.custom_temperament, "Stretched Perfect 5ths");
    // Notes count from C as 0, so the key has moved from 2 (D) to 9 (A).
    EXPECT_FLOAT_EQ(config.key_note, 9.0f);
    EXPECT_TRUE(list->isMarked(Section::Factory, factoryRow("Stretched Perfect 5ths")));
    click(list->row(Section::Factory, factoryRow("Vallotti")));
    // A temperament without an anchor leaves the key where it is; the earlier 2 doesn't come back.
    EXPECT_FLOAT_EQ(config.key_note, 9.0f);
    // Choosing the alternate doesn't switch it on: that is a setting of its own.
    EXPECT_FALSE(config.use_custom_temperament);
}

TEST_F(TemperamentScreens, DeletingSeveralClearsTheSelectionAndReplacesTheAlternate) {
    addUser({"A", "B", "C", "D"});
    ASSERT_TRUE(h.app->temperaments().choose("B"));
    auto* list = openList();
    list->setSelecting(true);
    // In selecting mode a click adds the row to the selection and doesn't choose it, so B stays
    // the alternate until it is deleted.
    click(list->row(Section::User, 0));
    click(list->row(Section::User, 1));
    EXPECT_EQ(list->selection(), (std::vector<int>{0, 1}));

    list->confirmDeleteSelected();
    settle();
    ui::Alert* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    alert->trigger("Delete Temperaments");
    settle();
    EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"C", "D"}));
    EXPECT_TRUE(list->selection().empty());
    // Rows 0 and 1 now hold C and D. Had the old indices 0 and 1 outlived the deletion, these two
    // would be marked without having been clicked.
    EXPECT_FALSE(list->isMarked(Section::User, 0));
    EXPECT_FALSE(list->isMarked(Section::User, 1));
    // B was the alternate and is gone, so the first factory temperament takes its place.
    EXPECT_EQ(config.custom_temperament, catalogue().getTemperaments().front());

    // One by a right click's menu, the last by the Delete key: the list collapses to the factory section.
    list->setSelecting(false);
    // The event carries the point twice, in the row's coordinates and in the screen's, and is sent
    // straight to the row. Row 1 is D, which leaves C for the Delete key.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20),
                           list->row(Section::User, 1)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(list->row(Section::User, 1), &menu);
    settle();
    ASSERT_NE(ui::Presentation::top(&window), nullptr);
    auto* sheet = qobject_cast<ui::ActionSheet*>(ui::Presentation::top(&window)->content());
    ASSERT_NE(sheet, nullptr);
    sheet->trigger("Delete");
    settle();
    EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"C"}));
    list->row(Section::User, 0)->setFocus();
    // The key goes to the focused row and removes it with no alert to answer, unlike the deletion
    // of a selection.
    QTest::keyClick(list->row(Section::User, 0), Qt::Key_Delete);
    settle();
    EXPECT_EQ(list->rowCount(Section::User), 0);
    EXPECT_GT(list->rowCount(Section::Factory), 0);
}

TEST_F(TemperamentScreens, DeletingTheAlternateRetunesTheLockedReference) {
    // A held at the reference: the reference is worked out again for whichever temperament is in force.
    config.lock_temperament_to_aref.set(true);
    config.key_note.set(0.0f);
    h.app->setUseCustomTemperament(true);
    const std::string factory = catalogue().getTemperaments().front();
    ASSERT_TRUE(h.app->temperaments().choose(factory));
    // The value to come back to: the reference with the factory temperament in force and the key
    // at C.
    const double factoryReference = h.app->mainTuner().m_referenceFrequency.load();
    std::vector<float> lowA(12, 0.0f);
    lowA[9] = -0.2f;  // A 20 cents low in C
    h.app->temperaments().store({}, "Low A", {}, lowA);
    ASSERT_TRUE(h.app->temperaments().choose("Low A"));
    // Choosing a temperament can move the key, so C is set again and the change announced before
    // the reference is read.
    config.key_note.set(0.0f);
    h.app->tuning().keyChanged();
    // Makes sure the final comparison proves something. 20 cents is a factor of about 1.0116, some
    // 5 Hz at a reference near 440, so the two temperaments lie well over 1 Hz apart.
    ASSERT_GT(std::abs(h.app->mainTuner().m_referenceFrequency.load() - factoryReference), 1.0);

    auto* list = openList();
    list->row(Section::User, 0)->setFocus();
    QTest::keyClick(list->row(Section::User, 0), Qt::Key_Delete);
    settle();
    ASSERT_EQ(config.custom_temperament, factory);
    // Deleting the row must do more than change the setting's name: both tuners have to be back at
    // the first value.
    EXPECT_NEAR(h.app->mainTuner().m_referenceFrequency.load(), factoryReference, 1e-3);
    EXPECT_NEAR(h.app->secondTuner().m_referenceFrequency.load(), factoryReference, 1e-3);
}

TEST_F(TemperamentScreens, ExportWritesTheSelectionOrReportsTheFailure) {
    addUser({"One", "Two"});
    const QString good = QString::fromStdString((h.dir / "mine.ovtemp").string());
    auto* list = openList(good);
    list->setSelecting(true);
    click(list->row(Section::User, 1));
    list->exportSelected();
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Text that isn't JSON would come out as an empty array here, and fail the size check below
    // instead of crashing.
    const QJsonArray all = QJsonDocument::fromJson(f.readAll()).object().value("temperaments").toArray();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].toObject().value("name").toString(), "Two");
    EXPECT_EQ(all[0].toObject().value("intervals").toArray().size(), 12);
    EXPECT_EQ(topAlert(), nullptr);

    // The folders in this path were not made, so the file can't be opened for writing. The new
    // list replaces the first one in the stack and starts with a selection of its own.
    auto* failing = openList(QString::fromStdString((h.dir / "no" / "such" / "folder.ovtemp").string()));
    failing->setSelecting(true);
    click(failing->row(Section::User, 0));
    failing->exportSelected();
    settle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "Export Failed");
}

TEST_F(TemperamentScreens, ANewEditorLeftAtOnceAddsAFreeNameAndNeverOverwrites) {
    addUser({"User Temperament"});
    auto* list = openList();
    list->addNew();
    settle();
    ASSERT_NE(qobject_cast<TemperamentEditorScreen*>(nav->topController()), nullptr);
    // Nothing has been typed: leaving the editor is what stores the temperament, under the next
    // free name since the plain one is taken.
    nav->pop(false);
    settle();
    const QuilAudio::PitchTemperament* t = catalogue().getUserTemperament("User Temperament (2)");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->shortname, "User");
    EXPECT_EQ(t->intervals, (std::array<float, 12>{}));
    EXPECT_EQ(list->rowCount(Section::User), 2);
}

TEST_F(TemperamentScreens, AnOffsetIsEnteredInCentsAndShownAgain) {
    auto* e = open(new TemperamentEditorScreen(h.app->temperaments(), nullptr, TemperamentEditorScreen::Mode::New));
    typeAndEnter(e->nameField(), "Mine");
    // Cents are stored as hundredths of a semitone: 25 becomes 0.25, and is multiplied back for
    // display.
    typeAndEnter(e->intervalField(4), "25");
    e->commitChanges();
    EXPECT_FLOAT_EQ(catalogue().getUserTemperament("Mine")->intervals[4], 0.25f);
    EXPECT_EQ(e->intervalField(4)->text(), "25");
    EXPECT_EQ(ui::centsText(-13.6852), "-13.7");
    // Text that can't be read as a number counts as no offset.
    EXPECT_EQ(ui::centsFromText("not a number"), 0.0);
}

TEST_F(TemperamentScreens, RenamingKeepsOneEntryWhereverTheFocusIsAndTheSettingFollows) {
    addUser({"First", "Mine", "Last"});
    ASSERT_TRUE(h.app->temperaments().choose("Mine"));
    // Two renamings in a row, Mine to Renamed to Again. The first ends the edit with Enter; the
    // second leaves the editor with the cursor still in the field, so the typed name has to be
    // picked up on leaving.
    for (const bool endEditFirst : {true, false}) {
        const std::string from = endEditFirst ? "Mine" : "Renamed";
        const std::string to = endEditFirst ? "Renamed" : "Again";
        auto* e = open(new TemperamentEditorScreen(h.app->temperaments(), catalogue().getUserTemperament(from),
                                                   TemperamentEditorScreen::Mode::EditUser));
        e->nameField()->setFocus();
        e->nameField()->selectAll();
        QTest::keyClicks(e->nameField(), QString::fromStdString(to));
        if (endEditFirst) QTest::keyClick(e->nameField(), Qt::Key_Return);
        nav->setControllers({new ui::ViewController});  // leaves the editor
        settle();
        // The entry keeps its middle place, and the old name doesn't stay behind as a second
        // entry.
        EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"First", to, "Last"}));
        EXPECT_EQ(config.custom_temperament, to);
        // The name is held twice, in the configuration and in the catalogue, and both must follow
        // the renaming.
        EXPECT_EQ(catalogue().getTemperament(), to);
    }
}

TEST_F(TemperamentScreens, AFactoryTemperamentIsReadOnlyUntilCopied) {
    const QuilAudio::PitchTemperament* werck = catalogue().getDefaultTemperament("Werckmeister III");
    auto* e =
        open(new TemperamentEditorScreen(h.app->temperaments(), werck, TemperamentEditorScreen::Mode::ViewFactory));
    EXPECT_FALSE(e->nameField()->isEnabled());
    EXPECT_FALSE(e->intervalField(1)->isEnabled());
    // Committing in the viewing mode must store nothing, not even an unchanged copy.
    e->commitChanges();
    EXPECT_TRUE(catalogue().getUserTemperaments().empty());

    e->copyTemperament();
    EXPECT_EQ(catalogue().getUserTemperaments(), (std::vector<std::string>{"Werckmeister III Copy"}));
    EXPECT_EQ(catalogue().getUserTemperament("Werckmeister III Copy")->intervals, werck->intervals);
    EXPECT_TRUE(e->nameField()->isEnabled());
    // After the first copy the same editor holds that copy, no longer the factory entry, so the
    // second copy is named after it.
    e->copyTemperament();
    EXPECT_EQ(catalogue().getUserTemperaments(),
              (std::vector<std::string>{"Werckmeister III Copy", "Werckmeister III Copy Copy"}));
}

}  // namespace
}  // namespace ov::test
