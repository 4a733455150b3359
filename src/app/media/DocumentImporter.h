#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuilAudio {
class QuilUtility;
}

namespace ov {

class OVConfig;
struct MetronomePresetGroup;
struct DroneSequencePresetGroup;
struct DroneSequencePreset;

/// The sound files that are taken in, however they come (handed over, named at launch, picked in the import
/// dialog or inside an archive) and listed among the recordings: what the player decodes. Lower case, no dot.
const std::vector<std::string>& soundFileExtensions();

/// What a handed-over file is, by its extension (case does not matter).
enum class DocumentKind { Unhandled, Archive, Audio, Video, Settings };
DocumentKind documentKind(const std::filesystem::path& file);

/// What an archive entry is, by its extension.
enum class ArchiveEntryKind { Other, MetronomeGroup, Exercise, Media };
ArchiveEntryKind archiveEntryKind(std::string_view entryName);

/// True when `path` is `folder` or lies below it, comparing whole path components of the normalised paths (so
/// "/docs-old/a" is not inside "/docs"). Touches the file system to resolve links.
bool pathIsInside(const std::filesystem::path& folder, const std::filesystem::path& path);

/// An alert that the caller shows when it asked for alerts.
struct ImportAlert {
    QString title;
    QString message;
    QString button;
};

/// The outcome of one import; the caller shows the alert and opens the media file as it wants.
struct ImportResult {
    bool handled = false;  ///< false for a kind that is not handled: no alert, no label
    bool ok = false;       ///< something was imported or can be opened
    QString label;         ///< a short label of what was imported, empty when nothing was
    std::optional<ImportAlert> alert;
    std::filesystem::path mediaToOpen;  ///< an audio or video file ready for the player, empty when none
    bool mediaIsVideo = false;
};

struct ParsedSettings;

/// What the first step of an import made of a file (read, parsed, unpacked or copied), for the second step, which
/// adds it to the collections. Move only; it may cross threads.
class PreparedImport {
public:
    PreparedImport();
    ~PreparedImport();
    PreparedImport(PreparedImport&&) noexcept;
    PreparedImport& operator=(PreparedImport&&) noexcept;

    const std::filesystem::path& file() const;

private:
    friend class DocumentImporter;
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

/// Imports files that other programs hand over: audio and video files into the recordings folder, exported set
/// lists, exercise groups, exercises and temperaments into the user's collections, and zip archives by the kinds
/// they hold.
///
/// The file the user opened is their own: it is read or copied and never moved, changed or removed. The one
/// exception is a copy that the system placed in the documents folder's "Inbox" for us: it is removed once, after
/// the import it carried has been saved. Archives are unpacked through UnzipArchive, which refuses an archive as a
/// whole when an entry would land outside its target folder.
///
/// An import has two steps: prepare() reads the file and does everything that leaves the application's state
/// alone, on any thread; apply() adds what it found to the collections, saves and says what happened, on the main
/// thread. importFile() does both at once.
class DocumentImporter : public QObject {
    Q_OBJECT
public:
    struct Folders {
        std::filesystem::path documents;   ///< the user's documents folder; received copies arrive in its "Inbox"
        std::filesystem::path recordings;  ///< where audio and video files are imported to
    };
    /// Writes each collection to its file; each returns false when the write failed.
    struct Savers {
        std::function<bool()> saveMetronomePresets;
        std::function<bool()> saveExercises;
        std::function<bool()> saveTemperaments;
    };

    DocumentImporter(OVConfig& config, QuilAudio::QuilUtility& temperaments, Folders folders, Savers savers,
                     QObject* parent = nullptr);

    /// Where an imported set list goes (the set lists' document); until one is given, set lists are not imported.
    void setMetronomeGroupAdder(std::function<void(const MetronomePresetGroup&)> add) { m_addGroup = std::move(add); }

    /// The most user temperaments kept: the catalogue refuses a stored file with more, so no import may pass it.
    static constexpr int kMaxUserTemperaments = 10000;

    /// Both steps of an import at once. Main thread.
    ImportResult importFile(const std::filesystem::path& file, const std::filesystem::path& mediaFolder = {});
    /// The first step: reads and parses a settings file, unpacks an archive into a scratch folder and parses its
    /// entries (its recordings into a new folder of their own), checks an audio file and copies it into the
    /// recordings. Touches no collection, so it may run on any thread, one import at a time.
    ///
    /// With `mediaFolder`, a folder of the recordings that the user chose, an audio or video file is copied there,
    /// even one that already lies in the documents; a folder outside the recordings counts as none.
    PreparedImport prepare(const std::filesystem::path& file, const std::filesystem::path& mediaFolder = {}) const;
    /// The second step: adds what was prepared to its collection unless the collection's file would grow past what
    /// its reader takes, saves it, and gives the alert. Main thread.
    ImportResult apply(PreparedImport prepared);

    /// The folder that received copies arrive in.
    std::filesystem::path inboxFolder() const { return m_folders.documents / "Inbox"; }

signals:
    /// The set lists or exercise groups changed.
    void metronomeGroupsChanged();

private:
    ImportResult prepareMedia(const std::filesystem::path& file, bool video,
                              const std::filesystem::path& mediaFolder) const;
    void prepareArchive(PreparedImport::Parts& parts) const;
    ImportResult applySettingsFile(PreparedImport::Parts& parts);
    ImportResult applyArchive(PreparedImport::Parts& parts);

    /// Adds what was parsed to its collection; false, with `reason`, when it could not be read or would make the
    /// collection's file larger than its reader takes, and then nothing is added.
    bool addSettings(ParsedSettings& parsed, std::string& reason);
    bool addMetronomeGroup(const MetronomePresetGroup& read, std::string& reason);
    bool addExerciseGroup(const DroneSequencePresetGroup& read, std::string& reason);
    bool addExercise(const DroneSequencePreset& read, std::string& reason);
    bool addTemperaments(ParsedSettings& parsed, std::string& reason);
    static std::string tooLarge(const QString& what);
    /// The outcome of an archive of which nothing could be imported, with every reason.
    /// The reasons an archive's entries failed, for an alert: the first few, and how many in all.
    static QString reasonsText(const std::filesystem::path& file, const std::vector<std::string>& reasons);
    static ImportResult archiveFailure(const std::filesystem::path& file, const std::vector<std::string>& reasons);
    /// Unpacks every entry into a new folder named after the archive in the documents folder.
    bool unpackMediaArchive(const std::filesystem::path& archive, std::string& reason) const;

    bool isReceivedCopy(const std::filesystem::path& file) const;
    /// Removes a received copy; the user's own files are never touched.
    void removeReceivedCopy(const std::filesystem::path& file) const;
    static bool save(const std::function<bool()>& saver) { return !saver || saver(); }

    OVConfig& m_config;
    std::function<void(const MetronomePresetGroup&)> m_addGroup;
    QuilAudio::QuilUtility& m_temperaments;
    Folders m_folders;
    Savers m_savers;
};

}  // namespace ov
