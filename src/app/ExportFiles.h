#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// One document of an export: the name it is offered under and how it is written to a path (false when it could
/// not be).
struct ExportItem {
    std::string name;
    std::function<bool(const std::filesystem::path&)> write;
};

/// What an export offers the user.
struct ExportOutcome {
    /// The one file written, or the archive of several; empty when nothing could be offered.
    std::filesystem::path offered;
    /// The names of the items that could not be written (or, when the archive failed, of all of them).
    std::vector<std::string> missing;
    bool ok() const { return !offered.empty(); }
};

/// Writes each item into `folder` (made when missing) as "<name>.<extension>", the name made safe for a file and
/// never empty or hidden (`fallback` stands in for a name with nothing left); two items whose names come out alike
/// get " 2", " 3", ... rather than overwriting each other. A file of that name from an earlier export is replaced.
/// One written file is offered itself; two or more are packed into `archive`, which is replaced, and never left
/// half written. Touches the file system; any thread.
ExportOutcome exportDocuments(const std::vector<ExportItem>& items, const std::filesystem::path& folder,
                              std::string_view extension, std::string_view fallback,
                              const std::filesystem::path& archive);

}  // namespace ov
