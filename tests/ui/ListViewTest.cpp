#include "SupportUi.h"

#include "ui/kit/Alert.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Stepper.h"
#include "ui/kit/Switch.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ov::ui;

namespace {

QList<ListRow> rowsTitled(const QStringList& titles) {
    QList<ListRow> rows;
    for (const QString& t : titles)
        rows.append(ListRow{.title = t, .id = t});
    return rows;
}

}  // namespace

class ListViewTest : public UiTest {
protected:
    ListView* show(QList<ListSection> sections, QSize size = {300, 400}) {
        auto* l = new ListView(ListView::Style::Plain, &window);
        l->setSections(std::move(sections));
        l->setGeometry(QRect(QPoint(0, 0), size));
        l->show();
        QApplication::processEvents();
        return l;
    }
    /// One deletable, movable section A…D.
    ListView* editable() {
        return show({ListSection{.rows = rowsTitled({"A", "B", "C", "D"}), .canDelete = true, .canMove = true}});
    }
    static QStringList titles(const ListView& l, int section = 0) {
        QStringList t;
        for (const ListRow& r : l.sections()[section].rows)
            t << r.title;
        return t;
    }
    static QPoint centre(const ListView& l, ListIndex i) { return l.rowRect(i).center(); }
    /// Deletes what the list asks to delete, as an owner whose data always lets go.
    static void obeyDeletes(ListView* l) {
        QObject::connect(l, &ListView::deleteRequested, l, [l](const QList<ListIndex>& rows) { l->removeRows(rows); });
    }
};

TEST_F(ListViewTest, SectionsLayOutHeadersRowsAndFooters) {
    auto* l = show({ListSection{.header = "Strings", .footer = "Bowed and plucked.", .rows = rowsTitled({"a", "b"})},
                    ListSection{.rows = rowsTitled({"c"})}});
    // A titled header is 30 high; every row is 44 and a 1 px separator; the footer's text makes room for itself.
    EXPECT_EQ(l->rowRect({0, 0}).top(), 30);
    EXPECT_EQ(l->rowRect({0, 1}).top(), 75);
    const int footer = l->rowRect({1, 0}).top() - 120;
    EXPECT_GT(footer, 16);
    EXPECT_NEAR(l->contentHeight(), 30 + 3 * 45 + footer, 1.0);
    EXPECT_EQ(l->rowRect({2, 0}), QRect());
    EXPECT_EQ(l->rowRect({0, 2}), QRect());

    // A grouped list leaves a little room over untitled sections; a popover takes the content's height.
    auto* g = new ListView(ListView::Style::Grouped, &window);
    g->setSections({ListSection{.rows = rowsTitled({"x"})}, ListSection{.rows = rowsTitled({"y"})}});
    g->setGeometry(0, 0, 300, 300);
    g->show();
    EXPECT_EQ(g->rowRect({1, 0}).top(), 3 + 45 + 3);
    EXPECT_EQ(g->preferredContentSize().height(), 2 * 45 + 6);
}

TEST_F(ListViewTest, TheSettingsColumnCentresItsCardsAndFitsTheirNotesToItsWidth) {
    const QString note = QStringLiteral(
        "A note long enough to wrap onto several lines in a narrow column, and so "
        "to need more height there than in a wide one, which the list must follow.");
    for (const QSize size : {QSize(1024, 768), QSize(390, 844), QSize(844, 390)}) {
        SCOPED_TRACE(size.width());
        auto* l = new ListView(ListView::Style::Grouped, &window);
        l->setSettingsColumn(640);
        l->setSections({ListSection{.header = "Triggers", .footer = note, .rows = rowsTitled({"a", "b"})},
                        ListSection{.rows = rowsTitled({"c"})}});
        l->setGeometry(QRect(QPoint(0, 0), size));
        l->show();
        // At most 640 wide, 16 from each edge of a narrower window, and in the middle.
        const int width = std::min(640, size.width() - 32);
        // The column's frame takes the canvas's new size at later passes of the event loop (later still on a
        // loaded machine): wait for the layout to settle, then hold it to its numbers.
        auto* scroll = l->findChild<QScrollArea*>();
        (void)QTest::qWaitFor(
            [&] { return l->canvas()->width() == width && scroll->verticalScrollBar()->maximum() == 0; }, 2000);
        QTest::qWait(20);
        EXPECT_EQ(l->canvas()->width(), width);
        EXPECT_EQ(l->canvas()->mapTo(l, QPoint(0, 0)).x(), (size.width() - width) / 2);
        // A 16 px margin and the caption over the first card; the next card 24 below the note.
        EXPECT_EQ(l->rowRect({0, 0}).top(), 16 + 30);
        const QFontMetrics fm(Theme::font(FontRole::Caption));
        const int noteHeight = fm.boundingRect(QRect(0, 0, width - 32, 100000), Qt::TextWordWrap, note).height() + 16;
        EXPECT_EQ(l->rowRect({1, 0}).top(), 16 + 30 + 2 * 45 + noteHeight + 24);
        // What fits the window does not scroll, whatever width the note was first wrapped at.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_NEAR(l->contentHeight(), 16 + 30 + 3 * 45 + noteHeight + 24 + 16, 1.0);
        delete l;
    }
}

TEST_F(ListViewTest, ClicksAndKeysChooseRowsButNotDisabledOnes) {
    auto rows = rowsTitled({"a", "b", "c", "d"});
    rows[2].enabled = false;
    auto* l = show({ListSection{.rows = rows}});
    QSignalSpy chosen(l, &ListView::selected);
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 1}));
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 2}));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<ListIndex>(), (ListIndex{0, 1}));

    // The keyboard: End, Up, Enter; Home, Down, Space. The disabled row is passed over by a tap, not by the keys.
    l->canvas()->setFocus();
    QTest::keyClick(l->canvas(), Qt::Key_End);
    QTest::keyClick(l->canvas(), Qt::Key_Up);
    EXPECT_EQ(l->currentRow(), (ListIndex{0, 2}));
    QTest::keyClick(l->canvas(), Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 1);
    QTest::keyClick(l->canvas(), Qt::Key_Home);
    QTest::keyClick(l->canvas(), Qt::Key_Down);
    QTest::keyClick(l->canvas(), Qt::Key_Space);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.last().first().value<ListIndex>(), (ListIndex{0, 1}));

    // Single selection keeps the chosen row; a second choice replaces it.
    l->setSelectionMode(ListView::Selection::Single);
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 0}));
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 3}));
    EXPECT_EQ(l->selectedRows(), (QList<ListIndex>{{0, 3}}));
}

// The rows are painted: a reader meets the list as one stop named after its current row, and its press chooses
// that row as Return does.
TEST_F(ListViewTest, AScreenReaderHearsTheCurrentRowAndPressesIt) {
    auto rows = rowsTitled({"Concert A", "Baroque"});
    rows[1].detail = "415 Hz";
    auto* l = show({ListSection{.rows = rows}});
    QSignalSpy chosen(l, &ListView::selected);
    l->canvas()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(l->currentRow(), (ListIndex{0, 0}));  // arriving by Tab, the focus lands on a row
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(l->canvas());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::List);
    EXPECT_EQ(reader->text(QAccessible::Name), QString("Concert A"));
    QTest::keyClick(l->canvas(), Qt::Key_Down);
    EXPECT_EQ(reader->text(QAccessible::Name), QString("Baroque, 415 Hz"));
    ASSERT_NE(reader->actionInterface(), nullptr);
    ASSERT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<ListIndex>(), (ListIndex{0, 1}));
}

TEST_F(ListViewTest, AChooserInAPopoverClosesOnlyWhenAsked) {
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(500, 10, 40, 40);
    anchor->show();
    for (bool dismiss : {false, true}) {
        auto* menu = new ListView;
        menu->setRows(rowsTitled({"x", "y"}));
        menu->setDismissOnSelect(dismiss);
        QSignalSpy chosen(menu, &ListView::selected);
        PopoverOptions o;
        o.anchor = anchor;
        Presentation* p = Presentation::popover(menu, o);
        menu->tapRow({0, 1});
        EXPECT_EQ(chosen.count(), 1);
        EXPECT_EQ(p->isDismissing(), dismiss);
        if (!dismiss) p->dismiss(false);
        advance(0.5);
    }
}

TEST_F(ListViewTest, MultipleSelectionTogglesByClickCtrlClickAndSpace) {
    auto* l = editable();
    l->setSelectionMode(ListView::Selection::Multiple);
    QSignalSpy chosen(l, &ListView::selected);
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 1}));
    QTest::mouseClick(l->canvas(), Qt::LeftButton, Qt::ControlModifier, centre(*l, {0, 3}));
    EXPECT_EQ(l->selectedRows(), (QList<ListIndex>{{0, 1}, {0, 3}}));
    l->canvas()->setFocus();
    QTest::keyClick(l->canvas(), Qt::Key_Space);  // the last clicked row, again
    EXPECT_EQ(l->selectedRows(), (QList<ListIndex>{{0, 1}}));
    EXPECT_EQ(chosen.count(), 0);  // toggles are not choices

    // The Delete key asks for the selected rows; the owner decides.
    QSignalSpy asked(l, &ListView::deleteRequested);
    QTest::keyClick(l->canvas(), Qt::Key_Space);
    QTest::keyClick(l->canvas(), Qt::Key_Delete);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().value<QList<ListIndex>>(), (QList<ListIndex>{{0, 1}, {0, 3}}));
    EXPECT_EQ(titles(*l), (QStringList{"A", "B", "C", "D"}));  // nothing went before the owner said so
    l->removeRows({{0, 1}, {0, 3}});
    EXPECT_EQ(titles(*l), (QStringList{"A", "C"}));
    EXPECT_TRUE(l->selectedRows().isEmpty());
}

TEST_F(ListViewTest, EditModeReordersByDragAndByKeysWithinTheSection) {
    auto* l = show({ListSection{.rows = rowsTitled({"A", "B", "C", "D"}), .canMove = true},
                    ListSection{.rows = rowsTitled({"fixed"})}});
    QSignalSpy moved(l, &ListView::rowMoved);
    const int handle = l->canvas()->width() - 30;
    auto dragRow = [&](ListIndex from, int toY) {
        QTest::mousePress(l->canvas(), Qt::LeftButton, {}, QPoint(handle, centre(*l, from).y()));
        QTest::mouseMove(l->canvas(), QPoint(handle, toY));
        QTest::mouseRelease(l->canvas(), Qt::LeftButton, {}, QPoint(handle, toY));
    };
    dragRow({0, 0}, l->rowRect({0, 2}).bottom() - 5);  // not editing: the handle is not there
    EXPECT_EQ(titles(*l), (QStringList{"A", "B", "C", "D"}));

    l->setEditing(true);
    dragRow({0, 0}, l->rowRect({0, 2}).bottom() - 5);
    EXPECT_EQ(titles(*l), (QStringList{"B", "C", "A", "D"}));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first(), (QVariantList{0, 0, 2}));
    dragRow({0, 1}, l->rowRect({1, 0}).bottom());  // past the section's end: its last place
    EXPECT_EQ(titles(*l), (QStringList{"B", "A", "D", "C"}));
    dragRow({1, 0}, 0);  // a fixed section has no handle
    EXPECT_EQ(titles(*l, 1), (QStringList{"fixed"}));

    // Alt+Up and Alt+Down move the current row and keep it current; at the ends they stop.
    l->canvas()->setFocus();
    QTest::keyClick(l->canvas(), Qt::Key_Home);
    QTest::keyClick(l->canvas(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(l->canvas(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(titles(*l), (QStringList{"A", "D", "B", "C"}));
    EXPECT_EQ(l->currentRow(), (ListIndex{0, 2}));
    QTest::keyClick(l->canvas(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(l->canvas(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(titles(*l), (QStringList{"A", "D", "C", "B"}));
    EXPECT_EQ(l->currentRow(), (ListIndex{0, 3}));
}

TEST_F(ListViewTest, ADraggedRowDropsOntoTheRowsThatAcceptItAndMovesNothing) {
    auto* l = show({ListSection{.rows = rowsTitled({"Folder 1", "Folder 2"})},
                    ListSection{.rows = rowsTitled({"a", "b"}), .canMove = true}});
    l->setDropTargets([](ListIndex, ListIndex onto) { return onto.section == 0 && onto.row == 1; });
    l->setEditing(true);
    QSignalSpy dropped(l, &ListView::rowDropped);
    QSignalSpy moved(l, &ListView::rowMoved);
    const int handle = l->canvas()->width() - 30;
    auto dragRow = [&](ListIndex from, ListIndex onto) {
        QTest::mousePress(l->canvas(), Qt::LeftButton, {}, QPoint(handle, centre(*l, from).y()));
        QTest::mouseMove(l->canvas(), QPoint(handle, centre(*l, onto).y()));
        QTest::mouseRelease(l->canvas(), Qt::LeftButton, {}, QPoint(handle, centre(*l, onto).y()));
    };
    dragRow({1, 1}, {0, 1});
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().at(0).value<ListIndex>(), (ListIndex{1, 1}));
    EXPECT_EQ(dropped.first().at(1).value<ListIndex>(), (ListIndex{0, 1}));
    EXPECT_EQ(titles(*l, 1), (QStringList{"a", "b"}));
    EXPECT_EQ(moved.count(), 0);
    // A row that refuses it is no target: the row goes to the nearest place of its own section.
    dragRow({1, 1}, {0, 0});
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(titles(*l, 1), (QStringList{"b", "a"}));
}

TEST_F(ListViewTest, DeleteByButtonKeyContextMenuAndSwipe) {
    auto* l = editable();
    obeyDeletes(l);
    QSignalSpy chosen(l, &ListView::selected);

    // The Delete key takes the current row; a row of a section without delete stays.
    l->canvas()->setFocus();
    QTest::keyClick(l->canvas(), Qt::Key_Home);
    QTest::keyClick(l->canvas(), Qt::Key_Delete);
    EXPECT_EQ(titles(*l), (QStringList{"B", "C", "D"}));

    // A right click opens the context menu with Delete and the owner's actions.
    QString renamed;
    l->setRowActions([&](ListIndex i) { return QList<RowAction>{{"Rename", [&, i] { renamed = l->row(i).title; }}}; });
    QTest::mouseClick(l->canvas(), Qt::RightButton, {}, centre(*l, {0, 1}));
    auto* sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_NE(sheet, nullptr);
    sheet->trigger("Rename");
    EXPECT_EQ(renamed, "C");
    advance(0.5);
    QTest::mouseClick(l->canvas(), Qt::RightButton, {}, centre(*l, {0, 1}));
    sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
    ASSERT_NE(sheet, nullptr);
    sheet->trigger("Delete");
    EXPECT_EQ(titles(*l), (QStringList{"B", "D"}));
    advance(0.5);
    // The keyboard opens it for the current row: the Menu key, or Shift+F10.
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        renamed.clear();
        l->canvas()->setFocus();
        QTest::keyClick(l->canvas(), Qt::Key_End);
        QTest::keyClick(l->canvas(), key, mods);
        sheet = qobject_cast<ActionSheet*>(Presentation::top(&window)->content());
        ASSERT_NE(sheet, nullptr);
        sheet->trigger("Rename");
        EXPECT_EQ(renamed, "D");
        advance(0.5);
    }

    // A swipe to the left uncovers a Delete button at the row's end; a press elsewhere covers it again.
    const QPoint start = centre(*l, {0, 1}) + QPoint(60, 0);
    auto swipe = [&] {
        QTest::mousePress(l->canvas(), Qt::LeftButton, {}, start);
        QTest::mouseMove(l->canvas(), start - QPoint(80, 0));
        QTest::mouseRelease(l->canvas(), Qt::LeftButton, {}, start - QPoint(80, 0));
        return l->canvas()->findChild<QAbstractButton*>();
    };
    QAbstractButton* button = swipe();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Delete");
    EXPECT_TRUE(l->rowRect({0, 1}).contains(button->geometry()));
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, centre(*l, {0, 0}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(l->canvas()->findChild<QAbstractButton*>(), nullptr);
    EXPECT_EQ(chosen.count(), 1);  // the press elsewhere was a tap; the swipe was not
    button = swipe();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(titles(*l), (QStringList{"B"}));

    // Edit mode's delete button, at the row's start.
    l->setEditing(true);
    QTest::mouseClick(l->canvas(), Qt::LeftButton, {}, QPoint(24, centre(*l, {0, 0}).y()));
    EXPECT_TRUE(titles(*l).isEmpty());
}

TEST_F(ListViewTest, AFailedDeletionLeavesTheRow) {
    auto* l = editable();
    QSignalSpy asked(l, &ListView::deleteRequested);  // an owner whose file would not go
    l->canvas()->setFocus();
    QTest::keyClick(l->canvas(), Qt::Key_End);
    QTest::keyClick(l->canvas(), Qt::Key_Delete);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(titles(*l), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(ListViewTest, SwitchRowsKeepTheirWidgetsAcrossAOneRowReload) {
    QList<ListRow> rows;
    for (const char* t : {"Show Cents", "Metronome Clicks", "Keep Screen On"})
        rows.append(ListRow{.title = t, .accessory = Accessory::Switch});
    rows[1].on = true;
    auto* l = show({ListSection{.header = "Display", .rows = rows, .canMove = true}});
    QPointer<Switch> first = l->switchAt({0, 0}), second = l->switchAt({0, 1}), third = l->switchAt({0, 2});
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(second->isChecked());
    EXPECT_TRUE(l->rowRect({0, 2}).contains(third->geometry().center()));

    QSignalSpy toggled(l, &ListView::toggled);
    QTest::mouseClick(third, Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.first(), (QVariantList{QVariant::fromValue(ListIndex{0, 2}), true}));
    EXPECT_TRUE(l->row({0, 2}).on);

    third->setFocus();
    ListRow changed = l->row({0, 0});
    changed.title = "Show Cents Offset";
    changed.on = true;
    l->reloadRow({0, 0}, changed);
    EXPECT_EQ(l->switchAt({0, 0}), first.data());
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(first->accessibleName(), "Show Cents Offset");
    EXPECT_EQ(l->switchAt({0, 1}), second.data());
    EXPECT_EQ(l->switchAt({0, 2}), third.data());
    EXPECT_EQ(window.focusWidget(), third.data());
    EXPECT_EQ(toggled.count(), 1);  // a reload is not the user's toggle

    // A row that becomes plain loses its switch; a moved row takes its own along.
    changed.accessory = Accessory::None;
    l->reloadRow({0, 0}, changed);
    EXPECT_TRUE(first.isNull());
    l->moveRow(0, 2, 0);
    EXPECT_EQ(l->switchAt({0, 0}), third.data());
    EXPECT_TRUE(l->rowRect({0, 0}).contains(third->geometry().center()));
}

TEST_F(ListViewTest, ScrollsToTheFirstChosenRow) {
    auto rows = rowsTitled({"a", "b", "c", "d", "e", "f", "g"});
    rows[5].highlighted = true;
    auto* l = show({ListSection{.rows = rows}}, {300, 200});
    l->scrollToFirstChosen(false);
    EXPECT_GT(l->scrollOffset(), 0);
    const int visibleTop = l->scrollOffset(), visibleBottom = visibleTop + 200;
    EXPECT_GE(l->rowRect({0, 5}).top(), visibleTop);
    EXPECT_LE(l->rowRect({0, 5}).bottom(), visibleBottom);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

class SampleOptions : public FormScreen {
public:
    bool shown = true;  // a value kept elsewhere that decides a row
    int volume = 3;
    int builds = 0, changes = 0;
    using FormScreen::setRebuildOnAppear;

protected:
    void build(Form& form) override {
        ++builds;
        auto& s = form.section("Sound").stepper("Volume", volume, {0, 10, 1, {}});
        if (shown) s.toggle("Extra", shown);
    }
    void formChanged() override { ++changes; }
};

/// A row of two long choices, as the settings' temperament tap row has.
class ChoiceOptions : public FormScreen {
public:
    int choice = 0;

protected:
    void build(Form& form) override {
        form.section("Temperament").segments("Tap on Temperament", {"Shows Choices", "Switches"}, choice);
    }
};

}  // namespace

// A row's choices stand beside its title where the row is wide enough, and under it on a phone's width, whole
// either way: no choice's text is cut.
TEST_F(UiTest, ARowsChoicesMoveUnderItsTitleWhereTheyWouldBeCut) {
    auto* screen = new ChoiceOptions;
    screen->setParent(&window);
    screen->show();
    for (const int width : {640, 390}) {
        screen->resize(width, 400);
        QApplication::processEvents();
        QWidget* row = screen->form()->rowNamed("Tap on Temperament");
        ASSERT_NE(row, nullptr);
        auto* choices = row->findChild<SegmentedControl*>();
        auto* title = row->findChild<QLabel*>();
        ASSERT_TRUE(choices && title);
        const QRect c(choices->mapTo(row, QPoint()), choices->size());
        EXPECT_GE(c.width(), choices->sizeHint().width()) << width;
        EXPECT_TRUE(row->rect().contains(c)) << width;
        if (width == 640)
            EXPECT_LT(title->geometry().top(), c.center().y()) << "beside the title";
        else
            EXPECT_GE(c.top(), title->geometry().bottom()) << "under the title";
    }
}

TEST_F(UiTest, FormScreenBuildsOnLoadAndReadsAgainOnAppearing) {
    auto* screen = new SampleOptions;
    screen->setParent(&window);
    ASSERT_NE(screen->form(), nullptr);  // asking for the form builds it
    EXPECT_EQ(screen->builds, 1);
    EXPECT_NE(screen->form()->rowNamed("Extra"), nullptr);

    screen->show();
    screen->volume = 7;
    screen->hide();
    screen->show();
    auto* stepper = screen->form()->rowNamed("Volume")->findChild<Stepper*>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 7);
    EXPECT_EQ(screen->builds, 1);  // read again, not built again

    // With rebuilds on appearing, a row that depends on outside state comes and goes, and the screen's change
    // handler survives the rebuild.
    screen->setRebuildOnAppear(true);
    screen->shown = false;
    screen->hide();
    screen->show();
    QApplication::processEvents();
    EXPECT_EQ(screen->builds, 2);
    EXPECT_EQ(screen->form()->rowNamed("Extra"), nullptr);
    screen->shown = true;
    screen->hide();
    screen->show();
    QApplication::processEvents();
    auto* extra = screen->form()->rowNamed("Extra");
    ASSERT_NE(extra, nullptr);
    QTest::mouseClick(extra->findChild<Switch*>(), Qt::LeftButton);
    EXPECT_FALSE(screen->shown);
    EXPECT_EQ(screen->changes, 1);
}
