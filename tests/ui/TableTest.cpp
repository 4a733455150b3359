// The kit's table of typed cells (the form) as an editor uses it: each kind of cell edited by mouse and by keys
// writes its field once, under the row's title; what a field hears from elsewhere shows at once; a list of items
// inside a section selects, moves and deletes as a set list does.

#include "SupportUi.h"

#include "model/Setting.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/FormScreen.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Stepper.h"
#include "ui/kit/Switch.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace ov::ui;

namespace {

/// A document's field as an editor binds it: every write is one named step, and listeners hear every change.
template <class T>
struct Field {
    explicit Field(T v) : value(v) {}
    T value;
    QStringList steps;  ///< the name of each write, in order
    std::map<int, std::function<void()>> listeners;
    int nextId = 0;
    std::shared_ptr<int> life = std::make_shared<int>();  ///< a connection may outlive its field

    void set(T v, const QString& name) {
        steps << name;
        value = v;
        changedElsewhere();
    }
    /// A change made by something else (an undo, another screen).
    void changedElsewhere() {
        for (const auto& [id, l] : std::map(listeners))
            l();
    }
    Binding<T> bind() {
        struct Token {
            std::function<void()> end;
            ~Token() { end(); }
        };
        return Binding<T>([this] { return value; }, [this](T v, const QString& name) { set(v, name); },
                          [this](std::function<void()> l) -> Subscription {
                              const int id = nextId++;
                              listeners[id] = std::move(l);
                              auto token = std::make_shared<Token>();
                              token->end = [this, id, alive = std::weak_ptr<int>(life)] {
                                  if (!alive.expired()) listeners.erase(id);
                              };
                              return token;
                          });
    }
};

}  // namespace

class TableTest : public UiTest {
protected:
    TableTest() {
        form = new Form(&window);
        form->setGeometry(window.rect());
        form->show();
    }
    template <class W>
    W* cell(const QString& title) const {
        QWidget* row = form->rowNamed(title);
        return row ? row->findChild<W*>() : nullptr;
    }
    /// Opens a menu cell and returns its menu.
    DropdownMenu* openMenu(const QString& title) {
        QTest::mouseClick(cell<QAbstractButton>(title), Qt::LeftButton);
        QApplication::processEvents();
        for (DropdownMenu* menu : window.findChildren<DropdownMenu*>())
            if (menu->isVisible()) return menu;
        return nullptr;
    }
    Form* form;
};

TEST_F(TableTest, EachKindOfCellWritesItsFieldOnceUnderTheRowsTitleByMouseAndByKeys) {
    Field<bool> accent(false);
    Field<int> mode(0), bars(4), sound(0);
    Field<double> tempo(120), volume(0.5);
    Field<QString> name(QStringLiteral("Intro"));
    form->section(QStringLiteral("Preset"))
        .text(QStringLiteral("Name"), name.bind())
        .number(QStringLiteral("Tempo"), tempo.bind(), {20, 400, 1, QStringLiteral("bpm"), 1})
        .segments(QStringLiteral("Tempo Mode"), {QStringLiteral("Steady"), QStringLiteral("Ramp")}, mode.bind())
        .toggle(QStringLiteral("Accent"), accent.bind())
        .stepper(QStringLiteral("Bars"), bars.bind(), {1, 64})
        .slider(QStringLiteral("Volume"), volume.bind(), {0.0, 1.0, 0.1})
        .menu(QStringLiteral("Sound"), {QStringLiteral("Wood"), QStringLiteral("Bell"), QStringLiteral("Beep")},
              sound.bind());
    form->refresh();
    QApplication::processEvents();

    // Text: Return commits, and leaving the field afterwards commits nothing more.
    auto* text = cell<QLineEdit>(QStringLiteral("Name"));
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Coda"));
    QTest::keyClick(text, Qt::Key_Return);
    cell<NumberField>(QStringLiteral("Tempo"))->setFocus();
    EXPECT_EQ(name.value, QStringLiteral("Coda"));
    EXPECT_EQ(name.steps, QStringList{QStringLiteral("Name")});
    // Leaving the field commits too, once.
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("!"));
    cell<NumberField>(QStringLiteral("Tempo"))->setFocus();
    EXPECT_EQ(name.value, QStringLiteral("Coda!"));
    EXPECT_EQ(name.steps.size(), 2);

    // Number: typed and Return, then the − and + buttons, each one step on the step's grid.
    auto* field = cell<NumberField>(QStringLiteral("Tempo"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("97.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(tempo.value, 97.5);
    const QList<QAbstractButton*> steppers = form->rowNamed(QStringLiteral("Tempo"))->findChildren<QAbstractButton*>();
    ASSERT_EQ(steppers.size(), 2);
    QTest::mouseClick(steppers[1], Qt::LeftButton);  // More
    EXPECT_DOUBLE_EQ(tempo.value, 98);
    QTest::mouseClick(steppers[0], Qt::LeftButton);  // Less
    EXPECT_DOUBLE_EQ(tempo.value, 97);
    EXPECT_EQ(tempo.steps, (QStringList{"Tempo", "Tempo", "Tempo"}));
    text->setFocus();  // leaving the field after its commits writes nothing
    EXPECT_EQ(tempo.steps.size(), 3);

    // Segments: a click on the second, then Left from the keyboard.
    auto* seg = cell<SegmentedControl>(QStringLiteral("Tempo Mode"));
    QTest::mouseClick(seg, Qt::LeftButton, {}, QPoint(seg->width() * 3 / 4, seg->height() / 2));
    EXPECT_EQ(mode.value, 1);
    QTest::keyClick(seg, Qt::Key_Left);
    EXPECT_EQ(mode.value, 0);
    EXPECT_EQ(mode.steps, (QStringList{"Tempo Mode", "Tempo Mode"}));

    // Switch: a click, then Space.
    auto* sw = cell<Switch>(QStringLiteral("Accent"));
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_TRUE(accent.value);
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_FALSE(accent.value);
    EXPECT_EQ(accent.steps, (QStringList{"Accent", "Accent"}));

    // Stepper and slider from the keyboard; a click on the slider's far end.
    auto* st = cell<Stepper>(QStringLiteral("Bars"));
    QTest::keyClick(st, Qt::Key_Up);
    EXPECT_EQ(bars.value, 5);
    EXPECT_EQ(bars.steps, QStringList{QStringLiteral("Bars")});
    auto* slider = cell<Slider>(QStringLiteral("Volume"));
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(volume.value, 0.6, 1e-9);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    EXPECT_NEAR(volume.value, 1.0, 1e-9);
    EXPECT_EQ(volume.steps, (QStringList{"Volume", "Volume"}));

    // Menu: the button reads the choice; opened by a click, then by Space, a row chosen in it each time.
    auto* button = cell<QAbstractButton>(QStringLiteral("Sound"));
    EXPECT_EQ(button->text(), QStringLiteral("Wood"));
    DropdownMenu* menu = openMenu(QStringLiteral("Sound"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 3);
    menu->choose(2);
    QApplication::processEvents();
    EXPECT_EQ(sound.value, 2);
    EXPECT_EQ(button->text(), QStringLiteral("Beep"));
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));  // away from where it opens
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QApplication::processEvents();
    menu = nullptr;
    for (DropdownMenu* m : window.findChildren<DropdownMenu*>())
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->highlighted(), 2);  // opens at the check mark
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(sound.value, 1);
    EXPECT_EQ(sound.steps, (QStringList{"Sound", "Sound"}));
}

TEST_F(TableTest, ANumberCellKeepsOnlyFiniteValuesInItsRangeReadInTheLocale) {
    Field<double> tempo(120);
    form->section().number(QStringLiteral("Tempo"), tempo.bind(), {20, 400, 1});
    form->refresh();
    auto* field = cell<NumberField>(QStringLiteral("Tempo"));
    struct Case {
        QLocale::Language locale;
        QString typed;
        Qt::Key ending;
        double kept;  ///< the field's value afterwards; a write happened when it differs from 120
        QString shown;
    };
    const Case cases[] = {
        {QLocale::English, QStringLiteral("132.5"), Qt::Key_Return, 132.5, QStringLiteral("132.5")},
        {QLocale::German, QStringLiteral("132,5"), Qt::Key_Return, 132.5, QStringLiteral("132,5")},
        {QLocale::English, QStringLiteral("999"), Qt::Key_Return, 400, QStringLiteral("400")},
        {QLocale::English, QStringLiteral("-5"), Qt::Key_Return, 20, QStringLiteral("20")},
        {QLocale::English, QStringLiteral("132.46"), Qt::Key_Return, 132.5, QStringLiteral("132.5")},
        // What changes nothing: an empty field, a word, no finite number, Esc.
        {QLocale::English, QString(), Qt::Key_Return, 120, QStringLiteral("120")},
        {QLocale::English, QStringLiteral("fast"), Qt::Key_Return, 120, QStringLiteral("120")},
        {QLocale::English, QStringLiteral("inf"), Qt::Key_Return, 120, QStringLiteral("120")},
        {QLocale::English, QStringLiteral("nan"), Qt::Key_Return, 120, QStringLiteral("120")},
        {QLocale::English, QStringLiteral("1e999"), Qt::Key_Return, 120, QStringLiteral("120")},
        {QLocale::English, QStringLiteral("150"), Qt::Key_Escape, 120, QStringLiteral("120")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLocale::setDefault(QLocale(c.locale));
        tempo.value = 120;
        tempo.steps.clear();
        form->refresh();
        field->setFocus();
        field->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, c.ending);
        EXPECT_DOUBLE_EQ(tempo.value, c.kept);
        EXPECT_EQ(tempo.steps.size(), c.kept == 120 ? 0 : 1);
        EXPECT_EQ(field->text(), c.shown);
        form->setFocus();  // leaving the field writes nothing more
        EXPECT_EQ(tempo.steps.size(), c.kept == 120 ? 0 : 1);
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(TableTest, ACellShowsAChangeMadeElsewhereAtOnce) {
    Field<double> tempo(120);
    Field<int> sound(0);
    Field<QString> name(QStringLiteral("Intro"));
    ov::Setting<bool> accent("accent", false);
    form->section()
        .number(QStringLiteral("Tempo"), tempo.bind(), {20, 400, 1})
        .menu(QStringLiteral("Sound"), {QStringLiteral("Wood"), QStringLiteral("Bell")}, sound.bind())
        .text(QStringLiteral("Name"), name.bind())
        .toggle(QStringLiteral("Accent"), accent);
    form->refresh();

    tempo.value = 88;  // an undo, say: the field tells, nobody refreshes the form
    tempo.changedElsewhere();
    sound.value = 1;
    sound.changedElsewhere();
    name.value = QStringLiteral("Coda");
    name.changedElsewhere();
    accent.set(true);
    EXPECT_EQ(cell<NumberField>(QStringLiteral("Tempo"))->text(), QStringLiteral("88"));
    EXPECT_EQ(cell<QAbstractButton>(QStringLiteral("Sound"))->text(), QStringLiteral("Bell"));
    EXPECT_EQ(cell<QLineEdit>(QStringLiteral("Name"))->text(), QStringLiteral("Coda"));
    EXPECT_TRUE(cell<Switch>(QStringLiteral("Accent"))->isChecked());

    // A field being typed in keeps what is typed.
    auto* field = cell<NumberField>(QStringLiteral("Tempo"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("9"));
    tempo.value = 77;
    tempo.changedElsewhere();
    EXPECT_EQ(field->text(), QStringLiteral("9"));

    // Rows that are gone stop listening.
    form->setBuilder([](Form& f) { f.section().button(QStringLiteral("Other"), [] {}); });
    EXPECT_TRUE(tempo.listeners.empty());
    EXPECT_TRUE(sound.listeners.empty());
}

TEST_F(TableTest, AMenuCellReadsItsChoicesEachTimeAndNamesAnIndexOutsideThem) {
    Field<int> meter(-1);
    QStringList choices = {QStringLiteral("4/4"), QStringLiteral("3/4")};
    form->section().menu(QStringLiteral("Meter"),
                         [&choices] {
                             QList<MenuChoice> list;
                             for (const QString& c : choices)
                                 list.append({c, {}});
                             return list;
                         },
                         meter.bind(), {.unchosenText = QStringLiteral("Other")});
    form->refresh();
    EXPECT_EQ(cell<QAbstractButton>(QStringLiteral("Meter"))->text(), QStringLiteral("Other"));
    choices << QStringLiteral("6/8");
    DropdownMenu* menu = openMenu(QStringLiteral("Meter"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count(), 3);
    menu->choose(2);
    QApplication::processEvents();
    EXPECT_EQ(meter.value, 2);
    EXPECT_EQ(cell<QAbstractButton>(QStringLiteral("Meter"))->text(), QStringLiteral("6/8"));
}

namespace {

/// An option screen whose one row leads on to another screen.
class LeadsOn : public FormScreen {
public:
    explicit LeadsOn(QString title) : m_title(std::move(title)) {}
    ViewController* opened = nullptr;

protected:
    void build(Form& form) override {
        form.section().push(m_title, [this] { return opened = new LeadsOn(m_title + QStringLiteral(" 2")); });
    }

private:
    QString m_title;
};

}  // namespace

TEST_F(TableTest, ADisclosureRowPushesItsScreenInTheSameFrame) {
    auto* root = new LeadsOn(QStringLiteral("Drone"));
    auto* nav = new NavigationController(root, &window);
    nav->setGeometry(window.rect());
    nav->show();
    QApplication::processEvents();
    QWidget* row = root->form()->rowNamed(QStringLiteral("Drone"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    advance(1);
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topController(), root->opened);

    // Outside a frame the row makes nothing.
    auto* alone = new LeadsOn(QStringLiteral("Alone"));
    alone->setParent(&window);
    alone->show();
    QApplication::processEvents();
    QWidget* aloneRow = alone->form()->rowNamed(QStringLiteral("Alone"));
    QTest::mouseClick(aloneRow, Qt::LeftButton, {}, aloneRow->rect().center());
    EXPECT_EQ(alone->opened, nullptr);
}

class TableListTest : public TableTest {
protected:
    TableListTest() {
        list = new ListView;
        QList<ListRow> rows;
        for (const char* t : {"Intro", "Long Tones", "Scales", "Etude", "Coda"})
            rows.append(ListRow{.title = QString::fromLatin1(t)});
        rows[1].current = true;
        list->setSections({ListSection{.rows = rows, .canDelete = true, .canMove = true}});
        list->setSelectionMode(ListView::Selection::Extended);
        list->setMovesWithoutEditing(true);
        form->section(QStringLiteral("Presets")).list(list);
        form->section(QStringLiteral("After")).toggle(QStringLiteral("Loop"), loop);
        form->refresh();
        QApplication::processEvents();
    }
    QStringList titles() const {
        QStringList t;
        for (const ListRow& r : list->sections()[0].rows)
            t << r.title;
        return t;
    }
    QPoint centre(int row) const { return list->rowRect({0, row}).center(); }
    void click(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->canvas(), Qt::LeftButton, mods, centre(row));
    }
    QList<int> selected() const {
        QList<int> rows;
        for (const ListIndex& i : list->selectedRows())
            rows << i.row;
        return rows;
    }
    ListView* list;
    bool loop = false;
};

TEST_F(TableListTest, TheListIsAsTallAsItsRowsAtTheSettingsRowHeight) {
    EXPECT_EQ(list->rowHeight(), 48);
    EXPECT_GE(list->height(), 5 * 48);
    EXPECT_LE(list->height(), 5 * 49 + 1);
    // The rows below it follow it as it grows.
    QWidget* after = form->rowNamed(QStringLiteral("Loop"));
    const int before = after->mapTo(form->widget(), QPoint()).y();
    QList<ListSection> sections = list->sections();
    sections[0].rows.append(ListRow{.title = QStringLiteral("Encore")});
    list->setSections(sections);
    for (int i = 0; i < 4; ++i)  // each layout asks its parent's again
        QApplication::processEvents();
    EXPECT_GE(list->height(), 6 * 48);
    EXPECT_GE(after->mapTo(form->widget(), QPoint()).y(), before + 48);
}

TEST_F(TableListTest, ClicksAndKeysSelectOneARangeOrAllAndEditModeTogglesForTouch) {
    QSignalSpy chosen(list, &ListView::selected);
    click(1);
    EXPECT_EQ(selected(), QList<int>{1});
    EXPECT_EQ(chosen.count(), 1);  // a plain click opens the row
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 2, 3}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 3}));
    click(4, Qt::ControlModifier);
    click(0, Qt::ShiftModifier);  // from the last Ctrl+click
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2, 3, 4}));
    click(2);
    EXPECT_EQ(selected(), QList<int>{2});
    list->canvas()->setFocus();
    QTest::keyClick(list->canvas(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 5);
    EXPECT_EQ(chosen.count(), 2);

    list->clearSelection();
    list->setEditing(true);
    click(0);
    click(4);
    EXPECT_EQ(selected(), (QList<int>{0, 4}));
    EXPECT_EQ(chosen.count(), 2);  // in edit mode a tap only toggles

    // Delete takes the selection; the owner removes the rows.
    QSignalSpy deletes(list, &ListView::deleteRequested);
    QTest::keyClick(list->canvas(), Qt::Key_Delete);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.first().first().value<QList<ListIndex>>(), (QList<ListIndex>{{0, 0}, {0, 4}}));
}

TEST_F(TableListTest, RowsMoveByMouseDragAndAltArrowsOutsideEditMode) {
    QSignalSpy moved(list, &ListView::rowMoved);
    // Drag "Intro" below "Scales".
    QTest::mousePress(list->canvas(), Qt::LeftButton, {}, centre(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(2).x(), list->rowRect({0, 2}).bottom() - 4),
                     list->canvas()->mapToGlobal(QPointF(centre(2))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(list->canvas(), &move);
    QTest::mouseRelease(list->canvas(), Qt::LeftButton, {}, QPoint(centre(2).x(), list->rowRect({0, 2}).bottom() - 4));
    EXPECT_EQ(titles(), (QStringList{"Long Tones", "Scales", "Intro", "Etude", "Coda"}));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first(), (QVariantList{0, 0, 2}));

    // Alt+Up and Alt+Down move the keyboard's row.
    list->canvas()->setFocus();
    QTest::keyClick(list->canvas(), Qt::Key_End);
    QTest::keyClick(list->canvas(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(list->canvas(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(titles(), (QStringList{"Long Tones", "Scales", "Coda", "Intro", "Etude"}));
    EXPECT_EQ(list->currentRow(), (ListIndex{0, 2}));
    EXPECT_EQ(moved.count(), 3);

    // The current mark goes with its row and is spoken.
    EXPECT_TRUE(list->row({0, 0}).current);
    QTest::keyClick(list->canvas(), Qt::Key_Home);
    EXPECT_TRUE(list->canvas()->accessibleName().contains(QStringLiteral("Current")));
}
