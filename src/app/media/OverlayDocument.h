#pragma once

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

class OVConfig;

/// The one document that the sheet-music overlay shows: a copy of a picked PDF or picture in the caches folder,
/// named "OverlayDocument" with the picked file's extension, its name kept in `doc_overlay_fname`. The picked file
/// is the user's own and is only read. Page turns asked for from outside the screens (the remote-control commands)
/// pass through here. Main thread only.
class OverlayDocument : public QObject {
    Q_OBJECT
public:
    /// The stem of every file this class writes; nothing else in the caches folder is ever deleted.
    static constexpr const char* kStem = "OverlayDocument";

    OverlayDocument(OVConfig& config, std::filesystem::path caches, QObject* parent = nullptr);

    /// Copies `picked` to a hidden temporary name in the caches folder, then renames it over the stored copy of the
    /// same extension, and names it in `doc_overlay_fname` (the page starts at the first). The stored copy, if
    /// any, is untouched until the rename. The new copy's path, or nothing with `error` set (nothing changed).
    std::optional<std::filesystem::path> store(const std::filesystem::path& picked, std::string* error = nullptr);
    /// The stored copy that `doc_overlay_fname` names, when it is one of this class's names; else empty. The file
    /// may be gone.
    std::filesystem::path storedFile() const;
    /// Deletes every file of this class in the caches folder (errors ignored); `doc_overlay_fname` keeps its
    /// value, so the overlay shows nothing until another document is picked. Tells documentReset.
    void reset();
    /// At launch: the overlay always starts hidden.
    void clearAtLaunch();
    /// Asks the overlay to turn `step` pages (+1 next, −1 previous); nothing happens while there is no overlay.
    void turnPage(int step) { emit pageTurnRequested(step); }

    /// Whether a file is shown as a PDF: its extension is "pdf" in any case.
    static bool isPdf(const std::filesystem::path& file);

signals:
    void pageTurnRequested(int step);
    void documentReset();

private:
    OVConfig& m_config;
    std::filesystem::path m_caches;
};

}  // namespace ov
