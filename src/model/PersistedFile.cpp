#include "model/PersistedFile.h"

#include <system_error>

namespace ov {

namespace fs = std::filesystem;

bool loadWithBackup(const fs::path& main, const fs::path& backup, const FileReader& read) {
    if (read(main)) {
        std::error_code ec;
        fs::remove(backup, ec);
        fs::copy_file(main, backup, fs::copy_options::overwrite_existing, ec);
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
        fs::remove(file, ec);
        fs::rename(copy, file, ec);
    }
    return false;
}

}  // namespace ov
