#pragma once

// Key presses, clicks and wheel turns on an X display, as a keyboard and a mouse would give them, through the
// display's test extension. The libraries are opened at run time, so the tests build without their headers; a
// machine without them skips what needs them.

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

namespace ov::test {

class FakeInput {
public:
    explicit FakeInput(const std::string& display) {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_x11 || !m_xtst) return;
        bool all = load(m_x11, "XOpenDisplay", m_open) && load(m_x11, "XCloseDisplay", m_close) &&
                   load(m_x11, "XFlush", m_flush) && load(m_x11, "XStringToKeysym", m_keysym) &&
                   load(m_x11, "XKeysymToKeycode", m_keycode) && load(m_xtst, "XTestFakeKeyEvent", m_key) &&
                   load(m_xtst, "XTestFakeButtonEvent", m_button) && load(m_xtst, "XTestFakeMotionEvent", m_motion);
        if (all) m_display = m_open(display.c_str());
    }
    ~FakeInput() {
        if (m_display) m_close(m_display);
        if (m_xtst) dlclose(m_xtst);
        if (m_x11) dlclose(m_x11);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool ok() const { return m_display != nullptr; }

    /// Presses and releases the key of an X key name ("F9", "5"), with Control held when `control` is set.
    void key(const char* name, bool control = false) {
        const unsigned ctrl = m_keycode(m_display, m_keysym("Control_L"));
        const unsigned code = m_keycode(m_display, m_keysym(name));
        if (control) m_key(m_display, ctrl, 1, 0);
        m_key(m_display, code, 1, 0);
        m_key(m_display, code, 0, 0);
        if (control) m_key(m_display, ctrl, 0, 0);
        settle();
    }
    /// A click of `button` (1 left, 2 middle, 3 right) at x, y.
    void click(int x, int y, unsigned button = 1) {
        m_motion(m_display, -1, x, y, 0);
        m_button(m_display, button, 1, 0);
        m_button(m_display, button, 0, 0);
        settle();
    }
    /// The same click, returning as soon as it is sent rather than after the program has drawn its answer: for a
    /// test that times what the click does.
    void clickNow(int x, int y, unsigned button = 1) {
        m_motion(m_display, -1, x, y, 0);
        m_button(m_display, button, 1, 0);
        m_button(m_display, button, 0, 0);
        m_flush(m_display);
    }
    /// Turns the wheel `notches` towards the user (down the page) with the pointer at x, y.
    void wheel(int x, int y, int notches) {
        m_motion(m_display, -1, x, y, 0);
        for (int i = 0; i < notches; ++i) {
            m_button(m_display, 5, 1, 0);
            m_button(m_display, 5, 0, 0);
            m_flush(m_display);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        settle();
    }

private:
    template <typename F>
    static bool load(void* library, const char* name, F& out) {
        out = reinterpret_cast<F>(dlsym(library, name));
        return out != nullptr;
    }
    /// What is sent reaches the program, and the program has drawn its answer, before the next step.
    void settle() {
        m_flush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    void* (*m_open)(const char*) = nullptr;
    int (*m_close)(void*) = nullptr;
    int (*m_flush)(void*) = nullptr;
    unsigned long (*m_keysym)(const char*) = nullptr;
    unsigned char (*m_keycode)(void*, unsigned long) = nullptr;
    int (*m_key)(void*, unsigned, int, unsigned long) = nullptr;
    int (*m_button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*m_motion)(void*, int, int, int, unsigned long) = nullptr;
};

}  // namespace ov::test
