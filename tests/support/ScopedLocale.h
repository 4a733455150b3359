#pragma once

#include <string>

namespace ov::test {

/// Switches the C and C++ locales of the process (LC_ALL) for the object's lifetime, so that tests can show that
/// numbers in files don't follow the user's locale. available() is false when the locale isn't installed.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name = "de_DE.UTF-8");
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool available() const { return m_available; }

private:
    std::string m_previous;
    bool m_available = false;
};

}  // namespace ov::test
