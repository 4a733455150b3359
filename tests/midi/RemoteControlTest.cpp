/*
 * Checks how keys, controllers, program changes and pedal buttons are bound to command numbers and
 * run them. A trigger passed to RemoteControlManager either runs the commands bound to it, which
 * the fixture's executor records in a list, or is reported to the learn callback while learning is
 * on. Time is moved by hand: the scheduler drives the end of learning, and the clock drives the
 * limit on repeated controllers. Events given to the MIDI listener reach the bindings only after
 * the Qt event queue has been processed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "midi/HidKeys.h"
#include "midi/RemoteControl.h"

namespace ov {
namespace {

// The four builders set only the fields their type uses; the other codes keep their default of -1.
RemoteControlBinding key(std::int64_t usage) {
    RemoteControlBinding b;
    b.type = TriggerType::Key;
    b.keycode = usage;
    return b;
}
RemoteControlBinding controller(std::int64_t cc) {
    RemoteControlBinding b;
    b.type = TriggerType::ControlChange;
    b.midiCC = cc;
    return b;
}
RemoteControlBinding program(std::int64_t pc) {
    RemoteControlBinding b;
    b.type = TriggerType::ProgramChange;
    b.midiPC = pc;
    return b;
}
// The flag decides whether the device name counts. When it is false, the name is stored but a
// button from another pedal still matches.
RemoteControlBinding pedal(std::int64_t button, const char* device, bool onlyThatOne) {
    RemoteControlBinding b;
    b.type = TriggerType::Pedal;
    b.airturnKey = button;
    b.airturnDevice = QString::fromLatin1(device);
    b.useAirturnDevice = onlyThatOne;
    return b;
}

// The first value carries the controller number and the second its position, where 0 means
// released.
QuilAudio::RTevent controlChange(int cc, float value) {
    QuilAudio::RTevent e;
    e.type = QuilAudio::RTeventType::ControlChange;
    e.data1 = float(cc);
    e.data2 = value;
    return e;
}

// Scheduler and clock are declared before the manager because it is built with them, and so they
// also outlive it.
struct RemoteControlFixture : ::testing::Test {
    ManualScheduler scheduler;
    ManualClock clock;
    RemoteControlManager manager{scheduler, clock};
    std::vector<std::uint32_t> ran;
    void SetUp() override {
        // Commands are only recorded, in the order they run, and nothing else happens.
        manager.setExecutor([this](std::uint32_t c) { ran.push_back(c); });
    }
    /// What the MIDI thread posted to the main thread runs.
    void deliver() { QCoreApplication::processEvents(); }
};

TEST_F(RemoteControlFixture, EachTriggerRunsOnlyTheBindingsOfItsOwnType) {
    // Every field a binding's type does not use is -1, and so is the key of a key no table knows: an unknown key
    // must not run the MIDI and pedal bindings.
    manager.addBinding(controller(20), 1);
    // The program number 5 is also sent as a controller below, where it must run nothing.
    manager.addBinding(program(5), 2);
    manager.addBinding(pedal(3, "pedal-a", false), 3);
    manager.addBinding(key(hidUsageFromQtKey(Qt::Key_Space)), 28);
    struct Case {
        const char* trigger;
        std::function<void()> send;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"an unknown key", [&] { manager.processKeyCode(kNoHidUsage); }, {}},
        {"Space", [&] { manager.processKeyCode(44); }, {28}},
        {"key A", [&] { manager.processKeyCode(4); }, {}},
        {"CC 20", [&] { manager.processMidiCC(20); }, {1}},
        {"CC 5", [&] { manager.processMidiCC(5); }, {}},
        {"PC 5", [&] { manager.processMidiPC(5); }, {2}},
        {"PC -1", [&] { manager.processMidiPC(-1); }, {}},
        {"pedal 3",
         [&] {
             // The press comes from another pedal than the one named in the binding, which was
             // added without the device restriction, so command 3 still runs.
             const QString d = QStringLiteral("pedal-b");
             manager.processAirturnButton(3, &d);
         },
         {3}},
        {"pedal -1", [&] { manager.processAirturnButton(-1, nullptr); }, {}},
    };
    for (const auto& c : cases) {
        // The list is emptied per case, so each expectation covers one trigger only.
        ran.clear();
        c.send();
        EXPECT_EQ(ran, c.expected) << c.trigger;
    }
}

TEST_F(RemoteControlFixture, AnEqualBindingIsRefusedButOneTriggerMayRunSeveralCommands) {
    // The result is the position of the binding in the list of its own command. The key added next
    // to command 1 therefore gets 1, while the same controller under command 3 starts again at 0.
    EXPECT_EQ(manager.addBinding(controller(20), 1), 0u);
    // Equality is judged within one command: this pair is refused, yet the same controller is
    // accepted for command 3.
    EXPECT_EQ(manager.addBinding(controller(20), 1), RemoteControlManager::kNotAdded);
    EXPECT_EQ(manager.addBinding(key(4), 1), 1u);
    EXPECT_EQ(manager.addBinding(controller(20), 3), 0u);
    EXPECT_EQ(manager.getBindingCountForCommand(1), 2u);
    manager.processMidiCC(20);
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{1, 3}));

    // The arguments are the position in the list and then the command number.
    ASSERT_TRUE(manager.removeBinding(0, 3));
    EXPECT_EQ(manager.getBindingsForCommand(3), nullptr) << "an emptied list goes";
    // Command 1 holds two bindings, so position 5 does not exist and nothing is removed.
    EXPECT_FALSE(manager.removeBinding(5, 1));
    ran.clear();
    manager.executeCommand(99);
    EXPECT_TRUE(ran.empty()) << "a number outside the catalogue runs nothing";
    EXPECT_EQ(manager.getNameForCommand(99), QStringLiteral("<No Command>"));
    EXPECT_EQ(manager.getAllCommandNames().size(), 35);
}

TEST_F(RemoteControlFixture, APedalBoundToItsDeviceIgnoresOtherPedalsAndPressesWithoutOne) {
    manager.addBinding(pedal(2, "pedal-a", true), 1);
    const QString a = QStringLiteral("pedal-a"), b = QStringLiteral("pedal-b");
    manager.processAirturnButton(2, &b);
    // A press without a device name cannot match a binding that demands one.
    manager.processAirturnButton(2, nullptr);
    EXPECT_TRUE(ran.empty());
    manager.processAirturnButton(2, &a);
    EXPECT_EQ(ran, std::vector<std::uint32_t>{1});
    // The toggle flips the stored flag, so the press from the other pedal now counts and the list
    // grows to two.
    ASSERT_TRUE(manager.toggleUseAirturnDevice(0, 1));
    manager.processAirturnButton(2, &b);
    EXPECT_EQ(ran.size(), 2u) << "turned to any pedal";
}

TEST_F(RemoteControlFixture, AKeyIsLearnedAloneAndEndsLearningAtOnce) {
    std::vector<std::pair<TriggerType, std::int64_t>> learned;
    int finished = 0;
    // The first callback gets each learned trigger, and the second is called once when learning
    // ends.
    manager.startLearn([&](TriggerType t, std::int64_t code, const QString&) { learned.emplace_back(t, code); },
                       [&] { ++finished; });
    EXPECT_TRUE(manager.processKeyCode(4)) << "a learned key goes no further";
    EXPECT_FALSE(manager.isLearning());
    EXPECT_EQ(finished, 1);
    // Learning is already over, so this key must not be added to the learned list.
    manager.processKeyCode(5);
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0], std::make_pair(TriggerType::Key, std::int64_t(4)));
    EXPECT_TRUE(ran.empty());
}

TEST_F(RemoteControlFixture, ControllersArrivingTogetherAreAllLearnedOnceEachAndLearningEndsAfterAMoment) {
    std::vector<std::pair<TriggerType, std::int64_t>> learned;
    manager.startLearn([&](TriggerType t, std::int64_t code, const QString&) { learned.emplace_back(t, code); }, {});
    manager.processMidiCC(20);
    manager.processMidiCC(21);
    // This controller was learned a moment ago and is not reported a second time.
    manager.processMidiCC(20);
    scheduler.advance(0.1);
    manager.processMidiPC(7);
    // Now 0.29 seconds have passed since the first controller and learning is still on. The next
    // step brings it to 0.31, and by then it must have ended without a further trigger.
    scheduler.advance(0.19);
    EXPECT_TRUE(manager.isLearning());
    scheduler.advance(0.02);
    EXPECT_FALSE(manager.isLearning());
    EXPECT_EQ(learned, (std::vector<std::pair<TriggerType, std::int64_t>>{{TriggerType::ControlChange, 20},
                                                                          {TriggerType::ControlChange, 21},
                                                                          {TriggerType::ProgramChange, 7}}));

    // A learning ended by hand leaves no end behind that would cut the next one short.
    manager.startLearn([](TriggerType, std::int64_t, const QString&) {}, {});
    // A learned controller sets the delayed end going, and cancelling must take that back. The
    // second learning has received nothing yet, so it is still waiting after half a second.
    manager.processMidiCC(30);
    manager.cancelLearn();
    manager.startLearn([](TriggerType, std::int64_t, const QString&) {}, {});
    scheduler.advance(0.5);
    EXPECT_TRUE(manager.isLearning());
}

TEST_F(RemoteControlFixture, AControllerHeldOrRepeatedWithinAQuarterSecondCountsOnce) {
    manager.addBinding(controller(20), 1);
    manager.addBinding(controller(21), 2);
    auto& listener = manager.midiListener();
    EXPECT_FALSE(listener.handleEvent(controlChange(20, 0.0f), true)) << "never consumes";
    // Without this delivery the list would be empty in any case, and the check would prove
    // nothing.
    deliver();
    EXPECT_TRUE(ran.empty()) << "a release (value 0) is no press";

    listener.handleEvent(controlChange(20, 1.0f), true);
    // Only 0.2 seconds lie between the two presses, less than the quarter second, so the second
    // one is dropped. The limit is kept per controller, which is why 21 gets through at the same
    // moment.
    clock.advance(0.2);
    listener.handleEvent(controlChange(20, 1.0f), true);
    listener.handleEvent(controlChange(21, 0.5f), true);
    deliver();
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{1, 2})) << "another controller is not held back";
    // The clock now stands at 0.5, which is 0.3 seconds after the dropped repeat and 0.5 after the
    // press that counted, so controller 20 runs again.
    clock.advance(0.3);
    listener.handleEvent(controlChange(20, 1.0f), true);
    deliver();
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{1, 2, 1}));
}

TEST_F(RemoteControlFixture, BindingsSurviveTheirStoredFormAndUnreadableDataChangesNothing) {
    manager.addBinding(key(44), 2);
    // A device name made of digits must come back as text, with its leading zero.
    manager.addBinding(pedal(3, "0123456789", true), 2);
    manager.addBinding(controller(64), 3);
    // This manager starts without bindings, so whatever it holds after loading came from the
    // stored bytes.
    RemoteControlManager other(scheduler, clock);
    ASSERT_TRUE(other.loadBindings(manager.storeBindings()));
    // The order within a command is kept as well: the key comes back at position 0 and the pedal
    // at 1.
    ASSERT_EQ(other.getBindingCountForCommand(2), 2u);
    EXPECT_TRUE(other.getBinding(0, 2)->equals(key(44)));
    const RemoteControlBinding* p = other.getBinding(1, 2);
    EXPECT_EQ(p->airturnDevice, QStringLiteral("0123456789"));
    EXPECT_TRUE(p->useAirturnDevice);
    EXPECT_TRUE(other.getBinding(0, 3)->equals(controller(64)));
    EXPECT_EQ(other.getBinding(0, 3)->keycode, -1);

    // The top level has to be a JSON object. Empty data, an array, plain words and a lone string
    // are all refused, and the two bindings loaded before stay in place.
    for (const char* bad : {"", "[1, 2]", "not json", "\"text\""}) {
        EXPECT_FALSE(other.loadBindings(QByteArray(bad))) << bad;
        EXPECT_EQ(other.getBindingCountForCommand(2), 2u) << bad;
    }
    // Single entries that hold nothing readable are skipped; a type no trigger has reads as none.
    ASSERT_TRUE(other.loadBindings(R"({"1": [{"type": 1, "keycode": 4}, 7, {"x": 1}, {"type": 9, "midicc": 3}]})"));
    // Of the four entries the number 7 and the object without a known field are dropped. They take
    // up no position, so the entry with type 9 moves up to 1.
    ASSERT_EQ(other.getBindingCountForCommand(1), 2u);
    EXPECT_EQ(other.getBinding(1, 1)->type, TriggerType::None);
    ran.clear();
    // An executor is installed before the trigger is sent, since otherwise a command that ran by
    // mistake would leave no trace in the list.
    other.setExecutor([this](std::uint32_t c) { ran.push_back(c); });
    other.processMidiCC(3);
    EXPECT_TRUE(ran.empty());
}

// Keyboard usages count letters from 4 and the digit row from 30, where 1 comes first and 0 last,
// at 39. The keypad flag separates keys that share a Qt code: 5 is 93 on the pad but 34 in the
// digit row.
TEST(HidKeys, QtKeysAndUsagesMapBothWays) {
    struct Case {
        int qtKey;
        bool keypad;
        std::int64_t usage;
        const char* name;
    } cases[] = {
        {Qt::Key_A, false, 4, "A"},
        {Qt::Key_Z, false, 29, "Z"},
        {Qt::Key_1, false, 30, "1"},
        {Qt::Key_0, false, 39, "0"},
        {Qt::Key_Return, false, 40, "Return"},
        {Qt::Key_Space, false, 44, "Space"},
        {Qt::Key_PageDown, false, 78, "Page Down"},
        {Qt::Key_Right, false, 79, "Right Arrow"},
        {Qt::Key_Up, false, 82, "Up Arrow"},
        {Qt::Key_F1, false, 58, "F1"},
        {Qt::Key_5, true, 93, "Keypad 5"},
        {Qt::Key_Enter, true, 88, "Enter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hidUsageFromQtKey(c.qtKey, c.keypad), c.usage) << c.name;
        EXPECT_EQ(qtKeyFromHidUsage(c.usage), c.qtKey) << c.name;
        EXPECT_EQ(hidUsageName(c.usage), QString::fromLatin1(c.name));
    }
    // These mappings go one way only. The exclamation mark gives 30, but 30 leads back to the
    // digit 1.
    EXPECT_EQ(hidUsageFromQtKey(Qt::Key_Exclam), 30) << "a shifted symbol is its key";
    // Home on the pad falls back to the usage of the ordinary Home key.
    EXPECT_EQ(hidUsageFromQtKey(Qt::Key_Home, true), 74) << "a pad key without a usage of its own";
    // Qt names the pad's key Enter and the main one Return, so Enter gives 88 even without the
    // keypad flag.
    EXPECT_EQ(hidUsageFromQtKey(Qt::Key_Enter, false), 88);
    EXPECT_EQ(hidUsageFromQtKey(Qt::Key_MediaPlay), kNoHidUsage);
    // The code for no key still has a printable name, and it converts back to 0 rather than to
    // some real key.
    EXPECT_EQ(hidUsageName(-1), QStringLiteral("Unknown"));
    EXPECT_EQ(qtKeyFromHidUsage(-1), 0);
}

}  // namespace
}  // namespace ov
