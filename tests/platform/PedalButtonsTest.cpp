/*
 * Checks which input devices count as pedals and how their kernel events become button numbers.
 * pedalButtonsOf turns the set of codes a device can send into an ordered list, and pedalPress
 * looks an event up in such a list.
 */
#include <gtest/gtest.h>

#include <linux/input.h>

#include <initializer_list>

#include "platform/PedalButtons.h"

namespace ov {
namespace {

InputKeyBits bits(std::initializer_list<int> codes) {
    InputKeyBits b;
    for (int c : codes)
        b.set(std::size_t(c));
    return b;
}

// Key or pointer codes rule out the whole device, even beside a numbered button: arrows with BTN_0
// give an empty list. The set has no order of its own, so BTN_2, BTN_0, BTN_1 must come back
// sorted by code.
TEST(PedalButtons, OnlyDevicesWithButtonsOfTheirOwnAreHeardWithTheirButtonsCountedInCodeOrder) {
    const struct {
        const char* what;
        InputKeyBits keys;
        std::vector<int> buttons;
    } cases[] = {
        {"a foot switch with numbered buttons", bits({BTN_2, BTN_0, BTN_1}), {BTN_0, BTN_1, BTN_2}},
        {"a pedal seen as a joystick", bits({BTN_TRIGGER, BTN_THUMB}), {BTN_TRIGGER, BTN_THUMB}},
        {"a pedal seen as a gamepad, with extra buttons",
         bits({BTN_TRIGGER_HAPPY1, BTN_SOUTH}),
         {BTN_SOUTH, BTN_TRIGGER_HAPPY1}},
        // What the window system already gives as keys, or what points.
        {"a keyboard", bits({KEY_A, KEY_Q, KEY_SPACE, KEY_ENTER}), {}},
        {"a pedal that types page keys", bits({KEY_PAGEUP, KEY_PAGEDOWN}), {}},
        {"a pedal that types arrows and has a button", bits({KEY_LEFT, KEY_RIGHT, BTN_0}), {}},
        {"a mouse", bits({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}), {}},
        {"a mouse with side buttons", bits({BTN_LEFT, BTN_SIDE, BTN_EXTRA, BTN_0}), {}},
        {"a pen tablet", bits({BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS}), {}},
        {"the power button", bits({KEY_POWER}), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pedalButtonsOf(c.keys), c.buttons) << c.what;
}

TEST(PedalButtons, PressesAndRepeatsOfTheDevicesButtonsAreTheirNumbers) {
    const std::vector<int> buttons = {BTN_0, BTN_1, BTN_TRIGGER_HAPPY3};
    // The number is the place in the list counted from 1, not part of the button's name: BTN_0
    // stands first and gives 1.
    EXPECT_EQ(pedalPress(buttons, EV_KEY, BTN_0, 1), 1);
    EXPECT_EQ(pedalPress(buttons, EV_KEY, BTN_TRIGGER_HAPPY3, 1), 3);
    EXPECT_EQ(pedalPress(buttons, EV_KEY, BTN_1, 2), 2) << "held: each repeat is a press";
    EXPECT_EQ(pedalPress(buttons, EV_KEY, BTN_1, 0), std::nullopt) << "released";
    EXPECT_EQ(pedalPress(buttons, EV_KEY, BTN_2, 1), std::nullopt) << "not one of its buttons";
    // Code and value are those of a press, so the event type alone must turn it away.
    EXPECT_EQ(pedalPress(buttons, EV_MSC, BTN_0, 1), std::nullopt);
    EXPECT_EQ(pedalPress(buttons, EV_SYN, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace ov
