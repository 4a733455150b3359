/*
 * Turns named documents into the one file an export can offer. Each item gets a safe, unused name
 * and writes itself into the folder; a failure is noted and the rest go on. How many files were
 * written then decides between offering a file and packing an archive.
 */
#include "app/ExportFiles.h"

#include <set>
#include <system_error>

#include "base/FileNames.h"
#include "base/ZipArchive.h"

namespace ov {

ExportOutcome exportDocuments(const std::vector<ExportItem>& items, const std::filesystem::path& folder,
                              std::string_view extension, std::string_view fallback,
                              const std::filesystem::path& archive) {
    ExportOutcome outcome;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string suffix = "." + std::string(extension);
    std::set<std::string> used;
    std::vector<std::filesystem::path> written;
    for (const ExportItem& item : items) {
        SafeFileNameOptions options;
        options.fallback = fallback;
        // A second "Scale" can so become "Scale 2" before the extension and still fit the limit.
        options.maxBytes = kMaxFileNameBytes - suffix.size() - 8;  // room for the number of a name met again
        const std::string base = safeFileName(item.name, options);
        const std::string name =
            freeName(base + suffix, [&used](const std::string& candidate) { return used.count(candidate) > 0; });
        const std::filesystem::path path = folder / name;
        if (name.empty() || !item.write || !item.write(path)) {
            outcome.missing.push_back(item.name);
            continue;
        }
        // Only a written file reserves its name; after a failure the next item alike may take it.
        used.insert(name);
        written.push_back(path);
    }
    if (written.size() == 1) {
        outcome.offered = written.front();
    } else if (written.size() > 1) {
        if (writeZipArchive(archive, written) == ZipStatus::Done) {
            outcome.offered = archive;
        } else {
            // Without the archive nothing is offered, so items already written to the folder count
            // as missing too.
            outcome.missing.clear();
            for (const ExportItem& item : items)
                outcome.missing.push_back(item.name);
        }
    }
    return outcome;
}

}  // namespace ov
