/*
 * Drives the list of metronome preset groups with simulated taps, keys and direct calls, then
 * checks the group names, their order and the current index in the configuration. A fixture
 * launches the app harness and seeds three groups; each test adjusts the configuration, calls
 * open() to put the list inside a navigation controller, and acts on it by row. The list and the
 * tests share one configuration, so a row number is also a group index. Exports don't leave the
 * process: the fixture's services record the offered file and its anchor, and the tests read those
 * records.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/links/LinkParts.h"
#include "app/media/DocumentImporter.h"
#include "base/UnzipArchive.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/metronome/setlists/PresetGroupsList.h"
#include "ui/metronome/setlists/SetListEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace ov;
using namespace ov::ui;
namespace fs = std::filesystem;

namespace {
// Reads in binary mode so that two files can be compared byte for byte without newline
// translation. A file that can't be opened yields an empty string, not an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

class PresetGroupsListTest : public UiTest {
protected:
    // The harness has to be launched first, because config() and groups() reach into what it
    // holds. Tests count on the resulting order: index 0 is "Default", 1 is "A", 2 is "B".
    PresetGroupsListTest() {
        harness.launch();
        // "Default", then A and B, each with presets of their own tempos.
        for (const char* name : {"A", "B"}) {
            // The count before the insertion is the index just past the end, so each group is
            // appended: 1 for A, 2 for B.
            const int g = config().metroGroupCount();
            MetronomePresetGroup& group = config().insertMetroGroup(g);
            group.name = name;
            for (double tempo : {90.0, 130.0}) {
                MetroPreset p;
                // The tempo is cut to an integer for the name, so 90.0 in group A gives "A90". The
                // combining test identifies presets by these names.
                p.name = std::string(name) + std::to_string(int(tempo));
                p.usetempo = true;
                p.tempoMap.front().tempo = tempo;
                // Deliberately not 1.0, so that the combining test can tell a reset ratio from one
                // that was merely copied.
                p.tempo_adjust_ratio = 1.5;
                group.addPreset(p);
            }
        }
        config().setCurrentMetroGroupIndex(0);
        harness.app->metronome().setCurrentMetronomeGroup(0);
        groups().clearUndo();
    }
    // Deletes the views in the destructor's body, which runs before the members are destroyed. The
    // list and its lambdas refer to the harness and to this fixture, so they must go first.
    ~PresetGroupsListTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < config().metroGroupCount(); ++i)
            out.push_back(config().getMetroGroup(i).name);
        return out;
    }
    // The lambdas capture the fixture, so a list built with these services must not outlive it.
    PresetGroupsServices services() {
        PresetGroupsServices s;
        s.groupEditor = [this](int g) { return new SetListEditor(metronomeContext(*harness.app), nullptr, g); };
        // Stands in for the user's choice of what to do with an export: it only notes the file and
        // the widget the offer was anchored to.
        s.offerExport = [this](QWidget* anchor, const fs::path& file) {
            offered.push_back(file);
            offeredAt = anchor;
        };
        s.caches = harness.dir / "Caches";
        return s;
    }
    // The list becomes the controller's root, so a depth of 1 means that nothing has been pushed
    // on top of it. Events are processed before returning so that the layout is settled when
    // click() asks for row rectangles.
    PresetGroupsList* open(bool embedded = false) {
        auto* list = new PresetGroupsList(metronomeContext(*harness.app), services(), embedded);
        nav = new NavigationController(list, &window);
        nav->setGeometry(0, 0, 390, 844);
        nav->show();
        QApplication::processEvents();
        return list;
    }
    // Taps the centre of a row in section 0. The row has to lie within the canvas at its current
    // scroll position for the tap to reach it.
    void click(PresetGroupsList* list, int row) {
        QTest::mouseClick(list->list()->canvas(), Qt::LeftButton, {}, list->list()->rowRect({0, row}).center());
        QApplication::processEvents();
    }
    test::AppHarness harness;
    // Null until open() is called.
    NavigationController* nav = nullptr;
    std::vector<fs::path> offered;
    QWidget* offeredAt = nullptr;  ///< what the offer points at
};

TEST_F(PresetGroupsListTest, TapsMakeAnotherListCurrentAndOpenTheCurrentOne) {
    PresetGroupsList* list = open();
    QSignalSpy chosen(list, &PresetGroupsList::groupChosen);
    click(list, 2);
    EXPECT_EQ(int(config().current_met_group), 2);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().front().toInt(), 2);
    // What plays is the new list's first preset.
    EXPECT_EQ(harness.app->metronome().playingSequenceIndex(), 0);
    EXPECT_EQ(nav->depth(), 1);
    // The same tap now lands on the current row, so it pushes the editor instead of choosing a
    // group.
    click(list, 2);
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_EQ(qobject_cast<SetListEditor*>(nav->topController())->groupIndex(), 2);
}

TEST_F(PresetGroupsListTest, EmbeddedListOnlyReportsItsChoice) {
    PresetGroupsList* list = open(true);
    QSignalSpy chosen(list, &PresetGroupsList::groupChosen);
    click(list, 0);  // the current row: nothing
    EXPECT_TRUE(chosen.isEmpty());
    click(list, 1);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(PresetGroupsListTest, AddHoldsWhatPlaysNowAndCopyAppendsTheCurrentList) {
    // Group 0 is current here, so its count-in and sounds are the ones the first added group
    // should inherit.
    config().getMetroGroup(0).do_countin = true;
    config().getMetroGroup(0).samplesetName = "Wood";
    // These are the live playing values, not those of a stored preset; the added group's single
    // preset has to pick them up.
    config().tempo.set(137);
    config().metro_meter_code.set(202);
    config().beatmask.set(0b10111);
    config().accentmask.set(0b00001);
    // Occupies the plain name at index 3, so the two additions must number themselves: "New Group
    // (1)" at index 4 and "New Group (2)" at index 5.
    config().insertMetroGroup(3).name = "New Group";
    PresetGroupsList* list = open(true);
    list->addGroup();
    list->addGroup();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "A", "B", "New Group", "New Group (1)", "New Group (2)"}));
    const MetronomePresetGroup& added = config().getMetroGroup(5);
    EXPECT_EQ(int(config().current_met_group), 5);
    ASSERT_EQ(added.count(), 1);
    const MetroPreset& p = added.getPreset(0);
    EXPECT_DOUBLE_EQ(p.tempoMap.front().tempo, 137);
    EXPECT_EQ(p.meterMap.front().meter, 202);
    EXPECT_EQ(p.meterMap.front().beatmask64, 0b10111u);
    EXPECT_EQ(p.meterMap.front().accentmask64, 0b00001u);
    // The count-in and the sounds of the list that was current: the first added one took them from "Default".
    EXPECT_TRUE(config().getMetroGroup(4).do_countin);
    EXPECT_EQ(config().getMetroGroup(4).samplesetName, "Wood");

    click(list, 1);
    list->duplicateGroup();
    // Duplicating makes the copy current, so A has to be chosen again; otherwise the second call
    // would copy the copy. Unlike added groups, both copies keep the same name.
    click(list, 1);
    list->duplicateGroup();
    EXPECT_EQ(names().back(), "A Copy");
    EXPECT_EQ(names()[names().size() - 2], "A Copy");
    EXPECT_EQ(int(config().current_met_group), config().metroGroupCount() - 1);
    // The lambda renames a value copy of A, leaving the stored group alone, so the comparison
    // covers everything stored except the name.
    EXPECT_TRUE(config().getMetroGroup(config().metroGroupCount() - 1).sameStoredValues([&] {
        MetronomePresetGroup a = config().getMetroGroup(1);
        a.name = "A Copy";
        return a;
    }()));
}

TEST_F(PresetGroupsListTest, DeletingMakesTheListBeforeCurrentAndKeepsTheLast) {
    config().setCurrentMetroGroupIndex(0);
    PresetGroupsList* list = open();
    // By the keyboard, as the list asks for a deletion.
    list->list()->setEditing(true);
    // The path is section 0, row 2, which is B. The current index moves from 0 to 1, the group
    // before the deleted one, although B was not current.
    emit list->list()->deleteRequested({{0, 2}});
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "A"}));
    EXPECT_EQ(int(config().current_met_group), 1);
    // Row 0 has no group before it, so the index stays at 0 and now means A.
    EXPECT_TRUE(list->deleteGroupAtRow(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(int(config().current_met_group), 0);
    // The last remaining group is refused: the call returns false and the names stay as they were.
    EXPECT_FALSE(list->deleteGroupAtRow(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
}

TEST_F(PresetGroupsListTest, SelectModeDeletesAllButTheLowestAndCombinesInTapOrder) {
    PresetGroupsList* list = open();
    list->setSelectMode(true);
    EXPECT_EQ(list->infoText(), "Select group(s)");
    click(list, 2);  // B, then A
    click(list, 1);
    EXPECT_EQ(list->infoText(), "2 groups selected");
    list->combineSelected();
    ASSERT_EQ(names().back(), "B + A");
    const MetronomePresetGroup& combined = config().getMetroGroup(3);
    std::vector<std::string> presets;
    for (int i = 0; i < combined.count(); ++i) {
        presets.push_back(combined.getPreset(i).name);
        EXPECT_DOUBLE_EQ(combined.getPreset(i).tempo_adjust_ratio, 1.0);
    }
    EXPECT_EQ(presets, (std::vector<std::string>{"B90", "B130", "A90", "A130"}));
    EXPECT_EQ(int(config().current_met_group), 0);
    EXPECT_FALSE(list->selectMode());

    // Combining left select mode, so it is entered again before all four groups are selected.
    // Deletion then spares index 0.
    list->setSelectMode(true);
    list->selectAll(true);
    list->deleteSelected();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(int(config().current_met_group), 0);
}

// The select mode's toolbar keeps its buttons whole and apart at every width the list is shown at: beside the set
// list editor, on a phone, on a tablet; the selection's count stands among them only where it has room.
TEST_F(PresetGroupsListTest, TheSelectToolbarKeepsItsButtonsWholeAndApartAtEveryWidth) {
    PresetGroupsList* list = open(true);
    list->setSelectMode(true);
    click(list, 2);
    click(list, 1);
    for (const int width : {320, 390, 768}) {
        nav->setGeometry(0, 0, width, 700);
        QApplication::processEvents();
        QList<QWidget*> shown;
        for (QWidget* w : nav->toolbar()->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<Button*>(w) || qobject_cast<QLabel*>(w))) shown << w;
        bool countShown = false;
        for (QWidget* a : shown) {
            // Widgets may sit in different parents, so their rectangles are mapped into the
            // controller's coordinates before being compared.
            const QRect ra(a->mapTo(nav, QPoint()), a->size());
            EXPECT_TRUE(nav->rect().contains(ra)) << width;
            for (QWidget* b : shown) {
                // A parent naturally overlaps its own child, so such pairs are skipped.
                if (a != b && !a->isAncestorOf(b) && !b->isAncestorOf(a)) {
                    EXPECT_FALSE(ra.intersects(QRect(b->mapTo(nav, QPoint()), b->size()))) << width;
                }
            }
            // A button narrower than its text would clip it; buttons without text have nothing to
            // measure.
            if (auto* button = qobject_cast<Button*>(a); button && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << width << " " << button->text().toStdString();
            }
            if (auto* label = qobject_cast<QLabel*>(a); label && label->text() == "2 groups selected") {
                countShown = true;
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << width;
            }
        }
        // The count is expected from a width of 480 up: hidden at 320 and 390, shown at 768.
        EXPECT_EQ(countShown, width >= 480) << width;
    }
}

TEST_F(PresetGroupsListTest, MovingTheCurrentRowKeepsItCurrent) {
    config().setCurrentMetroGroupIndex(1);
    PresetGroupsList* list = open();
    // Leaves row 1 first, because tapping it while it is current would open the editor. The second
    // tap then makes A current again.
    click(list, 0);
    click(list, 1);
    ASSERT_EQ(int(config().current_met_group), 1);
    QTest::keyClick(list->list()->canvas(), Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "B", "A"}));
    // Looks the name up through the current index, which must have followed A from 1 to 2.
    EXPECT_EQ(config().getMetroGroup(config().current_met_group).name, "A");
}

// Three set lists whose names clean to the same file name, or to none, export as three entries, and what is read
// back from them writes the same files again.
TEST_F(PresetGroupsListTest, ExportOfThreeListsRoundTripsThroughTheImporter) {
    config().getMetroGroup(1).name = "a/b:c";
    config().getMetroGroup(2).name = "abc";
    MetronomePresetGroup& third = config().insertMetroGroup(3);
    third = config().getMetroGroup(1);
    third.name = "?*";
    third.do_countin = true;
    third.loop_presets = false;
    // Gives the copy content of its own, so that mixing up the first and third files would show in
    // the byte comparison.
    third.getPreset(1).name = "Third";
    PresetGroupsList* list = open();
    list->setSelectMode(true);
    for (int r : {1, 2, 3})
        click(list, r);
    Button* share = nullptr;
    for (Button* b : nav->toolbar()->findChildren<Button*>())
        if (b->isVisible() && b->toolTip() == "Export") share = b;
    ASSERT_NE(share, nullptr);
    // Presses the real button instead of calling exportSelected(), so that the anchor passed to
    // the offer can be checked.
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offeredAt, share) << "the choice of what to do with the archive points at the button pressed";
    EXPECT_EQ(offered.front().filename(), "ExportedMetronomeGroups.zip");
    UnzipArchive zip(offered.front());
    std::vector<std::string> entries;
    ASSERT_TRUE(zip.listEntries(entries));
    ASSERT_EQ(entries.size(), 3u);
    std::set<std::string> unique(entries.begin(), entries.end());
    EXPECT_EQ(unique.size(), 3u);
    for (const std::string& e : entries) {
        // A name that cleans to nothing would leave only the extension, an entry starting with a
        // dot.
        EXPECT_FALSE(e.empty() || e.front() == '.') << e;
        EXPECT_TRUE(e.ends_with(".ovtmetgroup")) << e;
    }
    const fs::path out = harness.dir / "unpacked";
    zip.setDestination(out);
    std::vector<fs::path> written;
    ASSERT_TRUE(zip.extractAll(&written));

    // Only "Default" left, the files read back in: each set list comes back under its own name and writes the same
    // file it was read from.
    std::map<std::string, std::string> exported;
    for (const fs::path& f : written) {
        MetronomePresetGroup read;
        ASSERT_TRUE(read.loadFromFile(f));
        // Keyed by the name stored inside the file, since the file names have been cleaned and no
        // longer match the groups.
        exported[read.name] = readFile(f);
    }
    while (config().metroGroupCount() > 1)
        groups().removeGroup(config().metroGroupCount() - 1);
    for (const fs::path& f : written)
        EXPECT_TRUE(harness.app->links().importer().importFile(f).ok) << f;
    ASSERT_EQ(config().metroGroupCount(), 4);
    for (int g = 1; g < 4; ++g) {
        // Groups are matched by name, so the order in which the files were extracted and imported
        // doesn't matter.
        const MetronomePresetGroup& back = config().getMetroGroup(g);
        ASSERT_TRUE(exported.contains(back.name)) << back.name;
        const fs::path again = harness.dir / ("again" + std::to_string(g));
        ASSERT_TRUE(back.saveToFile(again));
        EXPECT_EQ(readFile(again), exported[back.name]) << back.name;
    }
}

TEST_F(PresetGroupsListTest, OneListIsOfferedAsItsOwnFile) {
    PresetGroupsList* list = open();
    list->setSelectMode(true);
    click(list, 1);
    // A single selected group is offered as a plain group file, without an archive, and select
    // mode stays on afterwards.
    list->exportSelected();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.front().filename(), "A.ovtmetgroup");
    EXPECT_TRUE(list->selectMode());
}
