/*
 * Switches the process's C and C++ locales together; when either refuses the name, the C locale is
 * put back and the destructor has nothing to undo.
 */
#include "support/ScopedLocale.h"

#include <clocale>
#include <locale>
#include <stdexcept>

namespace ov::test {

ScopedLocale::ScopedLocale(const char* name) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because later setlocale calls may overwrite the returned string.
    m_previous = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, name)) return;
    try {
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
        std::setlocale(LC_ALL, m_previous.c_str());
        return;
    }
    m_available = true;
}

ScopedLocale::~ScopedLocale() {
    if (!m_available) return;
    std::locale::global(std::locale::classic());
    // Must come last: making the classic locale global also sets the C locale to "C".
    std::setlocale(LC_ALL, m_previous.c_str());
}

}  // namespace ov::test
