#pragma once

// What a test of the real window needs: a display of its own, a keyboard and a mouse on it, and the bus through
// which a screen reader sees the program; and the program started on them.

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "e2e/AccessibilityBus.h"
#include "e2e/FakeInput.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/RunningApp.h"
#include "support/ServerProcess.h"

namespace ov::test {

class Desktop {
public:
    /// Also skipped without the built program or one of `tools`.
    explicit Desktop(std::initializer_list<const char*> tools = {}) {
        if (!std::filesystem::exists(executable())) {
            m_skip = "no program at " + executable().string();
            return;
        }
        for (const char* tool : tools)
            if (findProgram(tool).empty()) {
                m_skip = std::string(tool) + " is not installed";
                return;
            }
        if (!display.skipReason().empty()) {
            m_skip = display.skipReason();
            return;
        }
        if (display.name().empty()) {
            m_failure = "the display did not start";
            return;
        }
        m_input = std::make_unique<FakeInput>(display.name());
        if (!m_input->ok()) {
            m_skip = "no test extension for the display";
            return;
        }
        m_a11y = std::make_unique<AccessibilityBus>();
        if (!m_a11y->skipReason().empty())
            m_skip = m_a11y->skipReason();
        else if (!m_a11y->connected())
            m_failure = "the accessibility bus did not start";
    }
    /// Why it can't run on this machine (the test is skipped); empty when it can.
    const std::string& skipReason() const { return m_skip; }
    /// What went wrong in setting it up (the test fails); empty when nothing did.
    const std::string& failure() const { return m_failure; }

    FakeInput& input() { return *m_input; }
    AccessibilityBus& a11y() { return *m_a11y; }
    /// The program at its next start draws on this display and shows itself to the screen reader.
    void showOn(App& app) const {
        app.setEnvironment("QT_QPA_PLATFORM", "xcb");
        app.setEnvironment("DISPLAY", display.name());
        app.setEnvironment("DBUS_SESSION_BUS_ADDRESS", m_a11y->sessionAddress());
        app.setEnvironment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    Display display;

private:
    std::unique_ptr<FakeInput> m_input;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::string m_skip, m_failure;
};

}  // namespace ov::test
