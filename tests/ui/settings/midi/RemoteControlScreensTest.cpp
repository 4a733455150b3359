/*
 * Tests the remote control of the metronome from the key press or MIDI message to the command it
 * runs. The first fixture sends key presses to the focused widget: a key is learned in the editor,
 * stored in the manager as a binding of command 1, and then has to switch the metronome from other
 * pages. The second fixture starts a JACK server and gives the application and a pretend
 * controller separate ports, so that a control change travels between two clients before it is
 * learned. In both, the ports or key listener must be set up and let go in a fixed order around
 * the application they serve.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "../../tunerscreens/ScreenFixture.h"
#include "app/MidiParts.h"
#include "app/RemoteCommands.h"
#include "midi/OSCManager.h"
#include "midi/RemoteControl.h"
#include "platform/MidiPorts.h"
#include "support/ServerProcess.h"
#include "ui/common/RemoteKeys.h"
#include "ui/kit/Button.h"
#include "ui/settings/midi/MidiSettingsScreen.h"
#include "ui/settings/midi/RemoteControlScreens.h"

namespace ov::test {
namespace {

using ui::ListIndex;
using ui::RemoteControlBindingsScreen;
using ui::RemoteControlEditBindingScreen;

constexpr int kOnOffRow = 0;  // "Metronome On/Off", the first command listed

struct RemoteControlScreens : ScreenFixture {
    std::unique_ptr<ui::RemoteKeys> keys;
    RemoteControlManager& manager() { return h.app->remoteCommands().manager(); }
    void SetUp() override {
        ScreenFixture::SetUp();
        // Built after the base SetUp because manager() reaches through h.app.
        keys = std::make_unique<ui::RemoteKeys>(manager());
        // Qt reports a focus widget only in the active window; without this, press() would fall
        // back to the window and the focus set by a test would count for nothing.
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override {
        // The listener was built on the application's manager, so it goes before the base fixture
        // starts taking things down.
        keys.reset();
        ScreenFixture::TearDown();
    }
    /// A key pressed on the widget that has the focus, as the keyboard does.
    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
        settle(0.1);
    }
    // Gives null when the tap did not bring an editor to the top, so callers assert on the result
    // before using it. The canvas takes the focus so that a following press() lands in the editor.
    RemoteControlEditBindingScreen* openEditor(RemoteControlBindingsScreen* list, int row) {
        list->tapRow({0, row});
        settle();
        auto* editor = dynamic_cast<RemoteControlEditBindingScreen*>(nav->topController());
        if (editor) editor->canvas()->setFocus();
        return editor;
    }
};

TEST_F(RemoteControlScreens, AKeyLearnedInTheEditorStartsAndStopsTheMetronomeButNotWhileTyping) {
    auto* list = open(new RemoteControlBindingsScreen(manager()));
    EXPECT_EQ(list->row({0, kOnOffRow}).detail, QStringLiteral("<Not Assigned>"));
    RemoteControlEditBindingScreen* editor = openEditor(list, kOnOffRow);
    ASSERT_NE(editor, nullptr);
    // Rows count from 0 and commands from 1: row 0 of the list edits command 1, the number the
    // later tests pass to the manager directly.
    EXPECT_EQ(editor->bindingCommand(), 1u);
    // The learn row by the keyboard: Enter presses it, the next key is the trigger.
    editor->canvas()->setFocus();
    QTest::keyClick(editor->canvas(), Qt::Key_Down);
    QTest::keyClick(editor->canvas(), Qt::Key_Return);
    settle(0.1);
    ASSERT_TRUE(manager().isLearning());
    EXPECT_EQ(editor->row({RemoteControlEditBindingScreen::kLearnSection, 0}).title,
              QStringLiteral("Waiting for Input..."));
    press(Qt::Key_M);
    EXPECT_FALSE(manager().isLearning());
    ASSERT_EQ(editor->rowCount(RemoteControlEditBindingScreen::kBindingsSection), 1);
    EXPECT_EQ(editor->row({0, 0}).title, QStringLiteral("M"));
    EXPECT_FALSE(h.app->isMetronomeEnabled()) << "the learned key ran nothing";

    // Learning the same key again adds nothing.
    editor->toggleLearn();
    press(Qt::Key_M);
    EXPECT_EQ(editor->rowCount(RemoteControlEditBindingScreen::kBindingsSection), 1);

    nav->pop();
    settle();
    EXPECT_EQ(list->row({0, kOnOffRow}).detail, QStringLiteral("M"));
    list->canvas()->setFocus();
    press(Qt::Key_M);
    EXPECT_TRUE(h.app->isMetronomeEnabled());
    press(Qt::Key_M);
    EXPECT_FALSE(h.app->isMetronomeEnabled());

    // The binding only listens: the page still gets the key.
    struct KeyCounter : QWidget {
        int presses = 0;
        // Adds 1 for M and 0 for any other key, so the count shows that the page got the bound key
        // exactly once.
        void keyPressEvent(QKeyEvent* e) override { presses += e->key() == Qt::Key_M; }
    };
    auto* page = new KeyCounter;
    page->setParent(&window);
    page->setFocusPolicy(Qt::StrongFocus);
    page->show();
    page->setFocus();
    press(Qt::Key_M);
    EXPECT_TRUE(h.app->isMetronomeEnabled());
    EXPECT_EQ(page->presses, 1);
    press(Qt::Key_M);
    EXPECT_FALSE(h.app->isMetronomeEnabled());
    delete page;

    // Typing into a text field types; the bound key does nothing else.
    auto* field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    press(Qt::Key_M);
    // The key is sent without Shift, so the field receives a small letter although the binding's
    // title is a capital M.
    EXPECT_EQ(field->text(), QStringLiteral("m"));
    EXPECT_FALSE(h.app->isMetronomeEnabled());
    delete field;
}

TEST_F(RemoteControlScreens, LeavingTheEditorEndsLearningAndDeletingEmptiesTheCommand) {
    RemoteControlBinding pedal;
    pedal.type = TriggerType::Pedal;
    pedal.airturnKey = 3;
    pedal.airturnDevice = QStringLiteral("0123456789abcdef");
    manager().addBinding(pedal, 1);
    RemoteControlBinding cc;
    cc.type = TriggerType::ControlChange;
    cc.midiCC = 20;
    manager().addBinding(cc, 1);
    auto* list = open(new RemoteControlBindingsScreen(manager()));
    // One row sums up both bindings of the command, joined by a comma in the order they were
    // added.
    EXPECT_EQ(list->row({0, kOnOffRow}).detail, QStringLiteral("AirTurn Button 3, CC #20"));
    RemoteControlEditBindingScreen* editor = openEditor(list, kOnOffRow);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->row({0, 0}).detail, QStringLiteral("Using Any"));
    // A tap on a pedal's binding changes it from any device to the one it was learned from. The
    // row shows the first 8 of the ID's 16 characters, then dots.
    editor->tapRow({0, 0});
    settle(0.1);
    EXPECT_EQ(editor->row({0, 0}).detail, QStringLiteral("Using ID: 01234567..."));

    // Delete, by the key, on the keyboard's row.
    editor->canvas()->setFocus();
    QTest::keyClick(editor->canvas(), Qt::Key_Down);
    // One press for each of the two bindings: after the first has gone, the keyboard's row must
    // still stand on a binding, or the count below would stay at 1.
    QTest::keyClick(editor->canvas(), Qt::Key_Delete);
    QTest::keyClick(editor->canvas(), Qt::Key_Delete);
    settle(0.1);
    EXPECT_EQ(manager().getBindingCountForCommand(1), 0u);

    editor->toggleLearn();
    ASSERT_TRUE(manager().isLearning());
    nav->pop();
    settle();
    EXPECT_FALSE(manager().isLearning());
    list->canvas()->setFocus();
    // Had learning outlived the editor, this key would become a new binding and the count would be
    // 1.
    press(Qt::Key_Q);
    EXPECT_EQ(manager().getBindingCountForCommand(1), 0u);
    EXPECT_EQ(list->row({0, kOnOffRow}).detail, QStringLiteral("<Not Assigned>"));
}

// The real application on a real JACK server, with a controller that another program sends.
struct MidiOnJack : ScreenFixture {
    // Members are destroyed in reverse order, so the server, declared first, outlasts the
    // controller and both sets of ports that connect to it.
    JackServer server;
    std::unique_ptr<MidiPorts> ports, controllerPorts;
    std::unique_ptr<MidiOutput> controller;

    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "JACK clients do not run under ThreadSanitizer";
#endif
        OV_REQUIRE_SERVER(server);
        MidiPorts::Options options;
        options.useAlsa = false;
        ports = std::make_unique<MidiPorts>(h.scheduler, options);
        // Set once the application's ports exist, so that only the controller's side is given this
        // client name.
        options.clientName = "Pedalboard";
        controllerPorts = std::make_unique<MidiPorts>(h.scheduler, options);
        std::string error;
        controller = controllerPorts->createVirtualSource("pedalboard", error);
        ASSERT_TRUE(controller) << error;
        // Must come before the base SetUp, after which h.app is already in use.
        h.midiPorts = ports.get();
        ScreenFixture::SetUp();
        // The ports of the machine alone: the network session would be one more source.
        midi().setNetworkSessionEnabled(false);
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped or failed early; with no nav the base fixture was
        // never set up and there is nothing to take down.
        if (!nav) return;
        ScreenFixture::TearDown();
        // h belongs to the base class and would outlive the ports declared here, so the
        // application that uses them is let go first.
        h.app.reset();
    }
    QuilAudio::OSCManager& midi() { return h.app->midi().manager(); }
    /// The name of the controller's port once the application lists it, or empty.
    std::string waitForController() {
        std::string found;
        // The wait's own result is dropped, since running out of time leaves the name empty and
        // callers assert on that.
        waitUntil(10.0, [&] {
            QApplication::processEvents();
            midi().rescanMidiDevices();
            for (const auto& n : midi().sourceNames())
                if (n.find("pedalboard") != std::string::npos) found = n;
            return !found.empty();
        });
        return found;
    }
    void sendController(int cc) {
        // A control change on MIDI channel 1 with the highest value: sendController(21) sends B0
        // 15 7F. The number must stay within 0 to 127 to be a valid data byte.
        const std::uint8_t bytes[] = {0xB0, std::uint8_t(cc), 127};
        controller->send(bytes);
    }
};

TEST_F(MidiOnJack, AControllerLearnedFromAnotherProgramStartsAndStopsTheMetronome) {
    auto* screen = new ui::MidiSettingsScreen(midi(), h.globals.config);
    nav->setControllers({screen});
    QApplication::processEvents();
    const std::string name = waitForController();
    ASSERT_FALSE(name.empty()) << server.log();
    screen->rescan();
    QApplication::processEvents();
    ui::Button* notes = screen->connectionButton(true, name, false);
    ASSERT_NE(notes, nullptr);
    // Allows notes from this source; the learning below depends on the application listening to
    // the port.
    QTest::mouseClick(notes, Qt::LeftButton);
    bool voice = false, clock = false;
    ASSERT_TRUE(midi().getSourceAllow(name, voice, clock));
    EXPECT_TRUE(voice);

    RemoteControlManager& rc = h.app->remoteCommands().manager();
    auto* editor = new RemoteControlEditBindingScreen(rc, 1);
    nav->setControllers({editor});
    QApplication::processEvents();
    editor->toggleLearn();
    sendController(21);
    // The message comes from another JACK client at a time of its own, so the test polls and runs
    // the event loop until the binding appears.
    ASSERT_TRUE(waitUntil(10.0, [&] {
        QApplication::processEvents();
        return rc.getBindingCountForCommand(1) == 1;
    }));
    h.scheduler.advance(0.3);
    EXPECT_FALSE(rc.isLearning());
    EXPECT_EQ(editor->row({0, 0}).title, QStringLiteral("CC #21"));
    EXPECT_FALSE(h.app->isMetronomeEnabled());

    // The same message is sent twice and toggles: the first must turn the metronome on, the second
    // off. The application's clock moves a second before each, which keeps the presses apart.
    for (const bool expected : {true, false}) {
        h.clock.advance(1.0);
        sendController(21);
        EXPECT_TRUE(waitUntil(10.0, [&] {
            QApplication::processEvents();
            return h.app->isMetronomeEnabled() == expected;
        })) << expected;
    }
}

TEST_F(MidiOnJack, APortSwitchNamesItsPortWhenAnotherPortGoesFirst) {
    // Two ports; the first goes away while the screen still shows it. Its buttons must not turn the one that is
    // now first in the manager's list.
    std::string error;
    // Held by the test itself, so this port stays while the fixture's controller is dropped.
    auto second = controllerPorts->createVirtualSource("second", error);
    ASSERT_TRUE(second) << error;
    auto* screen = new ui::MidiSettingsScreen(midi(), h.globals.config);
    nav->setControllers({screen});
    const std::string first = waitForController();
    ASSERT_FALSE(first.empty());
    std::string secondName;
    waitUntil(10.0, [&] {
        midi().rescanMidiDevices();
        for (const auto& n : midi().sourceNames())
            if (n.find("second") != std::string::npos) secondName = n;
        return !secondName.empty();
    });
    ASSERT_FALSE(secondName.empty());
    screen->rescan();
    QApplication::processEvents();
    // Fetched while the first port is still there, and kept for the click after it has gone.
    ui::Button* firstNotes = screen->connectionButton(true, first, false);
    ASSERT_NE(firstNotes, nullptr);

    controller.reset();
    // Only the manager is rescanned here, not the screen, so the button still stands for the port
    // that left. The count can fall to 1 because SetUp turned the network session off.
    ASSERT_TRUE(waitUntil(10.0, [&] {
        midi().rescanMidiDevices();
        return midi().sourceNames().size() == 1;
    }));
    QTest::mouseClick(firstNotes, Qt::LeftButton);
    bool voice = false, clock = false;
    // A false result means that no permission was recorded for the second port; a click applied by
    // position instead of by name would have left one.
    EXPECT_FALSE(midi().getSourceAllow(secondName, voice, clock)) << "the port that is left stays unheard";
    EXPECT_FALSE(voice);
    EXPECT_FALSE(midi().listensToASource());
}

}  // namespace
}  // namespace ov::test
