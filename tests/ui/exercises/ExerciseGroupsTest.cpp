/*
 * Runs the exercise group screens inside a launched application harness and checks the
 * configuration behind them. The fixture replaces the configured groups with two known ones and
 * sets a working exercise of its own, so loads and saves can be told apart by the first note. The
 * tests build a navigation stack from context(), show it with present(), act through clicks,
 * alerts or direct screen calls, and read the outcome back through config(). A file offered by a
 * screen ends up in the fixture, where the export test picks it up for a round trip through the
 * importer.
 */
#include "ui/SupportUi.h"

#include "app/ExerciseEditing.h"
#include "app/ExerciseGroupDocument.h"
#include "app/UndoHistory.h"
#include "app/media/DocumentImporter.h"
#include "base/FileIO.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"
#include "support/app/AppHarness.h"
#include "ui/exercises/ExerciseGroupScreen.h"
#include "ui/exercises/ExerciseGroupsScreen.h"
#include "ui/exercises/SelectMode.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace ov;
using namespace ov::ui;

namespace {

// The single event makes the note a fingerprint: a name alone would not show whether an exercise's
// content was copied along with it.
DroneSequencePreset exercise(const std::string& name, float note) {
    DroneSequencePreset e;
    e.name = name;
    e.sequence.addEvent({0, 0.0}, QuilAudio::DroneNote{note, 2.0}, 4.0, false, false);
    return e;
}

// Needs at least one event, since begin() of an empty sequence must not be dereferenced.
float firstNote(const DroneSequencePreset& e) { return e.sequence.events.begin()->second.note; }

}  // namespace

class ExerciseGroupsTest : public UiTest {
protected:
    ExerciseGroupsTest() {
        harness.launch();
        config().droneGroups.clear();
        DroneSequencePresetGroup scales;
        scales.name = "Scales";
        // The list's element type is deduced from the first entry, which is why that one spells
        // out std::pair.
        for (auto [name, note] : {std::pair{"C", 60.0f}, {"D", 62.0f}, {"E", 64.0f}})
            scales.addPreset(exercise(name, note));
        DroneSequencePresetGroup slurs;
        slurs.name = "Slurs";
        slurs.addPreset(exercise("Low", 40));
        // The tests rely on these positions: index 0 is Scales, the current group, and index 1 is
        // Slurs.
        config().insertDroneGroup(0) = scales;
        config().insertDroneGroup(1) = slurs;
        config().setCurrentDroneGroupIndex(0);
        // Note 70 occurs in neither group, so finding it in a group later proves that the working
        // exercise was written there.
        config().droneSequencePreset = exercise("Working", 70);
    }
    // A destructor's body runs before the members are destroyed, so the screens go while the
    // harness they refer to still exists.
    ~ExerciseGroupsTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    // The callback captures the fixture, so a screen that holds it must be gone before the fixture
    // is; the destructor sees to that.
    ExerciseGroupsContext context() {
        ExerciseGroupsContext c{harness.app->exerciseGroups(), harness.app->exerciseEditing(), {}, nullptr};
        c.offerFile = [this](const std::filesystem::path& file, QWidget*) { offered = file; };
        return c;
    }
    // The stack must be a NavigationController, or the cast gives null. Pending events run here so
    // that posted layout work is done before a test clicks on a row.
    NavigationController* present(ViewController* stack) {
        auto* nav = dynamic_cast<NavigationController*>(stack);
        Presentation::fullScreen(nav, &window, false);
        QApplication::processEvents();
        return nav;
    }
    void click(ListView* list, int row) {
        QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->rowRect({0, row}).center());
        QApplication::processEvents();
    }
    // Gives null both when nothing is presented and when the top content is something other than
    // an alert.
    Alert* topAlert() {
        Presentation* top = Presentation::top(&window);
        return top ? dynamic_cast<Alert*>(top->content()) : nullptr;
    }
    test::AppHarness harness;
    std::filesystem::path offered;
};

TEST_F(ExerciseGroupsTest, ATapLoadsOnlyFromTheCurrentGroupAndIsOneUndoStep) {
    NavigationController* nav = present(makeExerciseGroupsStack(context()));
    // The groups stack opens with the current group's own screen above the list of groups, so the
    // top controller is a single group here and a pop uncovers the list.
    auto* screen = dynamic_cast<ExerciseGroupScreen*>(nav->topController());
    ASSERT_TRUE(screen);
    const std::string before = config().droneSequencePreset.name;

    click(screen->exercises(), 1);
    EXPECT_EQ(config().droneSequencePreset.name, "D");
    EXPECT_EQ(firstNote(config().droneSequencePreset), 62.0f);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Loaded D"));
    // One undo has to restore both the name and the note; a load recorded as several steps would
    // leave one of them behind.
    UndoHistory& history = harness.app->exerciseEditing().history();
    EXPECT_EQ(history.undoText(), QStringLiteral("Undo Load Exercise"));
    history.undo();
    EXPECT_EQ(config().droneSequencePreset.name, before);
    EXPECT_EQ(firstNote(config().droneSequencePreset), 70.0f);

    // Another group's exercise only becomes that group's current one: nothing loads, nothing says it did.
    announce(screen, {});
    nav->pop(false);
    auto* other = new ExerciseGroupScreen(context(), 1);
    nav->push(other, false);
    QApplication::processEvents();
    click(other->exercises(), 0);
    EXPECT_EQ(config().getDroneGroup(1).current_index, 0);
    EXPECT_EQ(config().droneSequencePreset.name, before);
    // The announcement was reset after the first load; otherwise "Loaded D" could still be the
    // last one.
    EXPECT_TRUE(lastAnnouncement().isEmpty());
}

TEST_F(ExerciseGroupsTest, SavingAsksBeforeReplacingAndTheEntryKeepsItsName) {
    NavigationController* nav = present(makeExerciseGroupStack(context(), 0));
    auto* screen = dynamic_cast<ExerciseGroupScreen*>(nav->topController());
    screen->saveAsNew();
    Alert* alert = topAlert();
    ASSERT_TRUE(alert);
    // D is already taken by row 1, so Save does not write yet but raises a second alert, which has
    // to be fetched afresh.
    alert->findChild<QLineEdit*>()->setText("D");
    alert->trigger("Save");
    QApplication::processEvents();
    Alert* replace = topAlert();
    ASSERT_TRUE(replace);
    replace->trigger("Replace");
    QApplication::processEvents();
    const DroneSequencePresetGroup& g = config().getDroneGroup(0);
    // Still three entries: the save went into row 1, which keeps the name D but now holds the
    // working exercise's note 70.
    ASSERT_EQ(g.count(), 3);
    EXPECT_EQ(g.getPreset(1).name, "D");
    EXPECT_EQ(firstNote(g.getPreset(1)), 70.0f);
    EXPECT_EQ(g.current_index, 1);

    // A new name appends; the list moves its current mark with the exercise when dragged by keys.
    screen->saveAsNamed("Long tones");
    ASSERT_EQ(g.count(), 4);
    EXPECT_EQ(g.getPreset(3).name, "Long tones");
    EXPECT_EQ(config().droneSequencePreset.name, "Long tones");
    EXPECT_FALSE(config().droneSequencePreset.modified);
    // Moves row 3 of section 0 to row 0, giving Long tones, C, D, E; the current index has to
    // follow from 3 to 0.
    screen->exercises()->moveRow(0, 3, 0);
    QApplication::processEvents();
    EXPECT_EQ(g.getPreset(0).name, "Long tones");
    EXPECT_EQ(g.current_index, 0);
}

TEST_F(ExerciseGroupsTest, TwoExportedGroupsComeBackByteForByte) {
    DroneSequencePresetGroup& g = config().getDroneGroup(0);
    // These values make the comparison cover an id, a non-ASCII owner, a fractional tempo and an
    // entry in the keys, not just names and notes.
    g._id = "id-1";
    g._ownername = "Ana Ü";
    g.getPreset(1).default_tempo = 96.5;
    g.getPreset(1).sequence.keys[{0, 4.0}] = QuilAudio::DroneKey{7, true, false, 2};
    NavigationController* nav = present(makeExerciseGroupsStack(context()));
    nav->pop(false);
    auto* list = dynamic_cast<ExerciseGroupsScreen*>(nav->topController());
    ASSERT_TRUE(list);
    list->setSelecting(true);
    click(list->groups(), 1);
    click(list->groups(), 0);
    // The order is that of the clicks, row 1 before row 0, and not that of the rows.
    EXPECT_EQ(list->selectMode()->order(), (std::vector<int>{1, 0}));
    list->exportSelected();
    ASSERT_EQ(offered.filename(), "ExportedExerciseGroups.zip");

    // Opened as a file the program knows, into another configuration: the same groups, written the same.
    test::TempDir tmp;
    OVConfig other;
    QuilAudio::QuilUtility temperaments;
    DocumentImporter importer(other, temperaments, {tmp / "Documents", tmp / "Documents"},
                              {[] { return true; }, [] { return true; }, [] { return true; }});
    ASSERT_TRUE(importer.importFile(offered).ok);
    for (const DroneSequencePresetGroup* original : {&config().getDroneGroup(0), &config().getDroneGroup(1)}) {
        // Matched by name, because the test does not assume at which position an import puts a
        // group.
        const DroneSequencePresetGroup* back = nullptr;
        for (const auto& group : other.droneGroups)
            if (group.name == original->name) back = &group;
        ASSERT_TRUE(back) << original->name;
        // Both sides go through the same writer, so a written field that was lost or altered on
        // the way shows up as differing bytes.
        ASSERT_TRUE(original->saveToFile(tmp / "a.ovtexgroup"));
        ASSERT_TRUE(back->saveToFile(tmp / "b.ovtexgroup"));
        std::string a, b;
        ASSERT_TRUE(readFile(tmp / "a.ovtexgroup", a) && readFile(tmp / "b.ovtexgroup", b));
        EXPECT_EQ(a, b) << original->name;
    }
}
