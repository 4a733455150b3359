#include "model/PersistedFile.h"

#include <string>
#include <system_error>

#include "base/FileIO.h"

namespace ov {

namespace fs = std::filesystem;

void refreshBackup(const fs::path& main, const fs::path& backup) {
    // The backup is replaced in one step: a program stopped during the copy leaves the old backup whole.
    std::string bytes;
    if (readFile(main, bytes)) writeFileAtomically(backup, bytes);
}

bool loadWithBackup(const fs::path& main, const fs::path& backup, const FileReader& read) {
    if (read(main)) {
        refreshBackup(main, backup);
        return true;
    }
    return read(backup);
}

fs::path temporaryCopyPath(const fs::path& file) {
    fs::path copy = file;
    copy += ".bak";
    return copy;
}

bool saveWithTemporaryCopy(const fs::path& file, const FileWriter& write) {
    const fs::path copy = temporaryCopyPath(file);
    std::error_code ec;
    fs::remove(copy, ec);
    const bool haveCopy = fs::exists(file, ec) && fs::copy_file(file, copy, ec);
    if (write(file)) {
        fs::remove(copy, ec);
        return true;
    }
    if (haveCopy) {
        // One step: a program stopped here still finds a whole file under the real name.
        fs::rename(copy, file, ec);
    } else {
        // A copy cut short by a full disk only takes the room the next attempt needs.
        fs::remove(copy, ec);
    }
    return false;
}

}  // namespace ov
