/*
 * Runs a PresetEditor inside a NavigationController with simulated keys and mouse clicks, and
 * checks that the two entries of the Edit menu and the undo keys agree with the undo history. The
 * fixture launches the harness, makes sure group 0 has a preset at 120 and empties the history.
 * The test then types a tempo, takes it back and takes it again, and reads the menu after each
 * step.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/UndoHistory.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/common/EditMenu.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/NavigationController.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace ov;
using namespace ov::ui;

namespace {

class EditMenuTest : public UiTest {
protected:
    EditMenuTest() {
        harness.launch();
        MetroPreset first;
        first.name = "Intro";
        first.usetempo = true;
        first.tempoMap.front().tempo = 120;
        // Inserts only when the launch left the group empty; the next line sets 120 in either
        // case, so the test knows its starting tempo.
        if (config().getMetroGroup(0).count() == 0) groups().insertPreset(0, 0, first);
        config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo = 120;
        // Emptied after the setup, so that the first menu reading finds nothing to undo.
        groups().clearUndo();
        editor = new PresetEditor(metronomeContext(*harness.app), nullptr, 0, 0);
        nav = new NavigationController(editor, &window);
        nav->setGeometry(0, 0, 1024, 768);
        nav->show();
        QApplication::processEvents();
    }
    // The body runs before the members are destroyed, so the editor is gone before the harness
    // whose app it edits.
    ~EditMenuTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    double tempo() { return config().getMetroGroup(0).getPreset(0).tempoMap.front().tempo; }

    void typeTempo(const QString& text) {
        QWidget* row = editor->form()->rowNamed(QStringLiteral("Tempo"));
        ASSERT_NE(row, nullptr);
        auto* field = row->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    /// Opens the editor's Edit menu from its bar button and reads its two entries.
    QStringList menuTexts() {
        QAbstractButton* edit = nullptr;
        for (auto* b : nav->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("Edit") && b->isVisible()) edit = b;
        EXPECT_NE(edit, nullptr);
        if (!edit) return {};
        QTest::mouseClick(edit, Qt::LeftButton);
        QApplication::processEvents();
        // Menus opened earlier may still be children of the window, so the last one found is read,
        // and its texts are copied before Escape closes it.
        const QList<DropdownMenu*> menus = window.findChildren<DropdownMenu*>();
        EXPECT_FALSE(menus.isEmpty());
        if (menus.isEmpty()) return {};
        const DropdownMenu* menu = menus.back();
        QStringList texts{menu->itemText(0), menu->itemText(1)};
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        QApplication::processEvents();
        return texts;
    }
    bool undoKey(Qt::KeyboardModifiers modifiers) {
        // The event goes straight to the handler, so the result does not depend on which widget
        // has the focus.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, modifiers);
        return handleUndoKeys(&window, key);
    }

    test::AppHarness harness;
    PresetEditor* editor = nullptr;
    NavigationController* nav = nullptr;
};

TEST_F(EditMenuTest, TheMenuNamesTheStepsAndTheKeysTakeThem) {
    EXPECT_EQ(menuTexts(), (QStringList{"Undo", "Redo"}));  // nothing to take yet
    typeTempo(QStringLiteral("96"));
    ASSERT_DOUBLE_EQ(tempo(), 96.0);
    EXPECT_EQ(menuTexts(), (QStringList{"Undo Tempo Change", "Redo"}));

    // 96 goes back to 120 and the step's name moves from the Undo entry to the Redo entry; the
    // shifted key below reverses both.
    ASSERT_TRUE(undoKey(Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(tempo(), 120.0);
    EXPECT_EQ(menuTexts(), (QStringList{"Undo", "Redo Tempo Change"}));

    ASSERT_TRUE(undoKey(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(tempo(), 96.0);
    EXPECT_EQ(menuTexts(), (QStringList{"Undo Tempo Change", "Redo"}));
}

}  // namespace
