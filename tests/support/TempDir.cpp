/*
 * Makes a uniquely named folder in the system's temporary folder when constructed, and removes it
 * with its contents when destroyed.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ov::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the pattern afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "ovtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("can't make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    // Errors are swallowed here because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace ov::test
