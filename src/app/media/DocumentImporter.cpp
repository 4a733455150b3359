#include "app/media/DocumentImporter.h"

#include "base/FileIO.h"
#include "base/FileNames.h"
#include "base/UnzipArchive.h"
#include "base/XmlDocument.h"
#include "model/DroneSequencePreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/theory/QuilUtility.h"

#include <QTemporaryDir>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <variant>
#include <vector>

namespace ov {
namespace fs = std::filesystem;

namespace {

std::string lowerExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return ext;
}

bool oneOf(const std::string& ext, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// Imported media keep their name; a taken name becomes "Name-1.ext", "Name-2.ext", ...
constexpr FreeNameStyle kImportedNameStyle{"-", 1, true};

/// Whether two regular files hold the same bytes.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::array<char, 1 << 16> p{}, q{};
    while (x && y) {
        x.read(p.data(), p.size());
        y.read(q.data(), q.size());
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    }
    return x.eof() && y.eof();
}

/// A take in `folder` that `file` was already imported as: the same bytes under `name` or a number the free name
/// gave it. An import whose answer was lost (the program was ended after the copy) is then not kept twice.
fs::path importedBefore(const fs::path& folder, const std::string& name, const fs::path& file) {
    const fs::path named(name);
    const std::string stem = named.stem().string(), ext = named.extension().string();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const bool numbered =
            entry.size() > stem.size() + 1 + ext.size() && entry.starts_with(stem + "-") && entry.ends_with(ext) &&
            std::all_of(entry.begin() + std::ptrdiff_t(stem.size() + 1), entry.end() - std::ptrdiff_t(ext.size()),
                        [](char c) { return c >= '0' && c <= '9'; });
        std::error_code fileError;
        if ((entry == name || numbered) && it->is_regular_file(fileError) && sameBytes(it->path(), file))
            return it->path();
    }
    return {};
}
constexpr std::size_t kImportedNameBytes = 200;

/// Whether the whole sound of `file` decodes: a file whose sound stops well short of the length it states (a
/// damaged or cut file, garbage after a valid header) is refused, with `reason` in words for people.
bool decodesWhole(const fs::path& file, std::string& reason) {
    const auto reader = QuilAudio::AudioFileReader::open(file, &reason);
    if (!reader) return false;
    const std::int64_t stated = reader->lengthFrames();
    std::vector<float> block(std::size_t(4096) * std::size_t(reader->channels()));
    std::int64_t decoded = 0;
    for (std::int64_t n = reader->read(block.data(), 4096); n > 0; n = reader->read(block.data(), 4096))
        decoded += n;
    // Compressed files may end a little before the length they state.
    if (decoded > 0 && decoded >= stated * 9 / 10) return true;
    const auto seconds = [&](std::int64_t frames) {
        return QString::number(double(frames) / reader->sampleRate(), 'f', 2).toStdString();
    };
    reason = decoded == 0 ? "none of its sound could be decoded"
                          : "only " + seconds(decoded) + " s of the " + seconds(stated) +
                                " s it states could be decoded: the file is damaged";
    return false;
}
// A folder for an unpacked archive: "Songs", then "Songs-1", ...
constexpr FreeNameStyle kUnpackFolderStyle{"-", 1, false};

fs::path normalised(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) out = fs::absolute(p).lexically_normal();
    return out;
}

/// Moves `from` to `to` without ever replacing a file at `to`.
bool moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        std::error_code ec;
        fs::remove(from, ec);
        return true;
    }
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) return false;
    if (!copyFileNoReplace(from, to)) return false;
    std::error_code ec;
    fs::remove(from, ec);
    return true;
}

/// The alert's text for a failed import: what failed, then the file and the reason.
QString failureText(const QString& headline, const fs::path& file, const std::string& reason) {
    return headline + QStringLiteral("\n\n") + QString::fromStdString(file.filename().string()) + QStringLiteral(": ") +
           QString::fromStdString(reason);
}

/// The reason text of an error that already names the file by its path: without the path.
std::string withoutPath(std::string error, const fs::path& file) {
    for (const std::string& p : {file.string() + ": ", file.string() + " "}) {
        if (error.rfind(p, 0) == 0) return error.substr(p.size());
    }
    return error;
}

/// What a settings file holds, by its root element, else by its extension.
enum class SettingsKind { MetronomeGroup, ExerciseGroup, Exercise, Temperaments, Unknown };

SettingsKind settingsKindOf(const fs::path& file, std::string_view bytes) {
    XmlDocument document;
    if (document.parseMemory(bytes) && document.root()) {
        const std::string& root = document.root()->name();
        if (root == "MetroPresetGroup") return SettingsKind::MetronomeGroup;
        if (root == "DroneSequencePresetGroup") return SettingsKind::ExerciseGroup;
        if (root == "DroneSequencePreset") return SettingsKind::Exercise;
    }
    const std::string ext = lowerExtension(file.filename().string());
    if (ext == "ovtmetgroup") return SettingsKind::MetronomeGroup;
    if (ext == "ovtexgroup") return SettingsKind::ExerciseGroup;
    if (ext == "ovtex") return SettingsKind::Exercise;
    if (ext == "ovtemp") return SettingsKind::Temperaments;
    return SettingsKind::Unknown;
}

}  // namespace

/// One settings document read and parsed: what it holds, or why it could not be read.
struct ParsedSettings {
    SettingsKind kind = SettingsKind::Unknown;
    fs::path file;
    std::variant<std::monostate, MetronomePresetGroup, DroneSequencePresetGroup, DroneSequencePreset,
                 std::vector<QuilAudio::PitchTemperament>>
        value;
    std::string reason;  ///< why nothing was read, when `value` holds nothing

    /// Reads `file` (a settings file or an unpacked archive entry) as `kind`, or by its content when none is given.
    static ParsedSettings read(const fs::path& file, std::optional<SettingsKind> kind);
};

struct PreparedImport::Parts {
    fs::path file;
    DocumentKind kind = DocumentKind::Unhandled;
    /// A media file, or an archive that failed before anything could be added: the outcome as it stands.
    std::optional<ImportResult> finished;
    /// A settings file.
    ParsedSettings settings;
    /// An archive: its set lists and exercises in the order of their entries, whether it held each kind, how its
    /// recordings were unpacked, and what failed so far.
    std::vector<ParsedSettings> entries;
    bool hasGroups = false, hasExercises = false, hasMedia = false;
    bool entriesUnpacked = false, mediaUnpacked = false;
    std::vector<std::string> reasons;
};

PreparedImport::PreparedImport() : m_parts(std::make_unique<Parts>()) {}
PreparedImport::~PreparedImport() = default;
PreparedImport::PreparedImport(PreparedImport&&) noexcept = default;
PreparedImport& PreparedImport::operator=(PreparedImport&&) noexcept = default;
const fs::path& PreparedImport::file() const { return m_parts->file; }

ParsedSettings ParsedSettings::read(const fs::path& file, std::optional<SettingsKind> given) {
    ParsedSettings parsed;
    parsed.file = file;
    std::string bytes;
    const bool ok = readFile(file, bytes, &parsed.reason, XmlDocument::kDefaultMaxInputBytes);
    parsed.kind = given ? *given : settingsKindOf(file, ok ? std::string_view(bytes) : std::string_view());
    if (!ok) return parsed;
    const auto parse = [&parsed, &bytes](auto value, const QString& what) {
        if (value.loadFromText(bytes))
            parsed.value = std::move(value);
        else
            parsed.reason = DocumentImporter::tr("it is not a readable %1 file").arg(what).toStdString();
    };
    switch (parsed.kind) {
        case SettingsKind::MetronomeGroup:
            parse(MetronomePresetGroup{}, DocumentImporter::tr("set list"));
            break;
        case SettingsKind::ExerciseGroup:
            parse(DroneSequencePresetGroup{}, DocumentImporter::tr("exercise group"));
            break;
        case SettingsKind::Exercise:
            parse(DroneSequencePreset{}, DocumentImporter::tr("exercise"));
            break;
        case SettingsKind::Temperaments:
        case SettingsKind::Unknown: {
            // A file whose content says nothing of its kind may still be a list of temperaments.
            std::vector<QuilAudio::PitchTemperament> read;
            if (QuilAudio::QuilUtility::parseUserTemperaments(bytes, read, &parsed.reason))
                parsed.value = std::move(read);
            break;
        }
    }
    return parsed;
}

const std::vector<std::string>& soundFileExtensions() {
    static const std::vector<std::string> kSounds = {"wav", "aif", "aiff", "caf", "flac", "mp3",
                                                     "m4a", "aac", "ogg",  "oga", "opus", "wma"};
    return kSounds;
}

namespace {
bool isSoundExtension(const std::string& ext) {
    const auto& sounds = soundFileExtensions();
    return std::find(sounds.begin(), sounds.end(), ext) != sounds.end();
}
}  // namespace

DocumentKind documentKind(const fs::path& file) {
    const std::string ext = lowerExtension(file.filename().string());
    if (ext == "zip") return DocumentKind::Archive;
    if (oneOf(ext, {"mov", "m4v"})) return DocumentKind::Video;
    if (isSoundExtension(ext)) return DocumentKind::Audio;
    if (oneOf(ext, {"ovtmetgroup", "ovtexgroup", "ovtex", "ovtemp", "txt", "xml"})) return DocumentKind::Settings;
    return DocumentKind::Unhandled;
}

ArchiveEntryKind archiveEntryKind(std::string_view entryName) {
    const std::string ext = lowerExtension(entryName);
    if (ext == "ovtmetgroup") return ArchiveEntryKind::MetronomeGroup;
    if (oneOf(ext, {"ovtexgroup", "ovtex"})) return ArchiveEntryKind::Exercise;
    if (isSoundExtension(ext) || oneOf(ext, {"mov", "m4v"})) return ArchiveEntryKind::Media;
    return ArchiveEntryKind::Other;
}

bool pathIsInside(const fs::path& folder, const fs::path& path) {
    if (folder.empty()) return false;
    const fs::path f = normalised(folder);
    const fs::path p = normalised(path);
    auto fi = f.begin();
    auto pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *fi != *pi) return false;
    }
    return true;
}

DocumentImporter::DocumentImporter(OVConfig& config, QuilAudio::QuilUtility& temperaments, Folders folders,
                                   Savers savers, QObject* parent)
    : QObject(parent),
      m_config(config),
      m_temperaments(temperaments),
      m_folders(std::move(folders)),
      m_savers(std::move(savers)) {}

bool DocumentImporter::isReceivedCopy(const fs::path& file) const {
    return pathIsInside(inboxFolder(), file) && normalised(file) != normalised(inboxFolder());
}

void DocumentImporter::removeReceivedCopy(const fs::path& file) const {
    if (!isReceivedCopy(file)) return;
    std::error_code ec;
    fs::remove(file, ec);
}

ImportResult DocumentImporter::importFile(const fs::path& file, const fs::path& mediaFolder) {
    return apply(prepare(file, mediaFolder));
}

PreparedImport DocumentImporter::prepare(const fs::path& file, const fs::path& mediaFolder) const {
    PreparedImport prepared;
    PreparedImport::Parts& parts = *prepared.m_parts;
    parts.file = file;
    parts.kind = documentKind(file);
    switch (parts.kind) {
        case DocumentKind::Unhandled:
            parts.finished = ImportResult{};
            break;
        case DocumentKind::Audio:
        case DocumentKind::Video:
            parts.finished = prepareMedia(file, parts.kind == DocumentKind::Video, mediaFolder);
            break;
        case DocumentKind::Settings:
            parts.settings = ParsedSettings::read(file, std::nullopt);
            break;
        case DocumentKind::Archive:
            prepareArchive(parts);
            break;
    }
    return prepared;
}

ImportResult DocumentImporter::apply(PreparedImport prepared) {
    PreparedImport::Parts& parts = *prepared.m_parts;
    if (parts.finished) return std::move(*parts.finished);
    if (parts.kind == DocumentKind::Settings) return applySettingsFile(parts);
    if (parts.kind == DocumentKind::Archive) return applyArchive(parts);
    return {};
}

ImportResult DocumentImporter::prepareMedia(const fs::path& file, bool video, const fs::path& mediaFolder) const {
    ImportResult result;
    result.handled = true;
    result.mediaIsVideo = video;

    const bool chosenFolder = !mediaFolder.empty() && pathIsInside(m_folders.recordings, mediaFolder);
    const fs::path folder = chosenFolder ? mediaFolder : m_folders.recordings;
    const bool received = isReceivedCopy(file);
    if (!chosenFolder && pathIsInside(m_folders.documents, file) && !received) {
        // A file we already keep: open it where it lies.
        std::error_code ec;
        result.ok = fs::is_regular_file(file, ec);
        if (result.ok) result.mediaToOpen = file;
        return result;
    }

    result.label = tr("Audio file");
    const auto failed = [&](const std::string& reason) {
        result.label.clear();
        result.alert = ImportAlert{tr("Import Error"),
                                   failureText(tr("Error importing from audio file!"), file, reason), tr("OK")};
        return result;
    };
    std::string reason;
    if (!isReadableRegularFile(file, &reason)) return failed(withoutPath(reason, file));
    // Only what the player can play is taken into the recordings: an empty, a text or a damaged file is not, nor
    // one that plays only a part of what it says it holds.
    if (!video && !decodesWhole(file, reason)) return failed(reason);
    // The name it is kept under is one the recordings list shows and the file system takes, with room for the
    // number a taken name gets and the temporary name of the copy.
    const std::string fallback =
        "Imported File" + safeFileName(file.extension().string(), {.allowLeadingDot = true, .maxBytes = 16});
    const std::string name =
        safeFileName(file.filename().string(), {.maxBytes = kImportedNameBytes, .fallback = fallback});

    fs::path target;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Only a user's file from outside: one of our own takes picked for a folder is copied there as asked.
    if (!received && !pathIsInside(m_folders.documents, file)) {
        if (const fs::path before = importedBefore(folder, name, file); !before.empty()) {
            result.ok = true;
            result.mediaToOpen = before;
            result.alert = ImportAlert{tr("Import Success"), tr("This file is in the recordings already."), tr("OK")};
            return result;
        }
    }
    // Another writer may take the free name first; ask again then.
    for (int attempt = 0; attempt < 8 && target.empty(); ++attempt) {
        const fs::path candidate = freePathIn(folder, name, kImportedNameStyle);
        if (candidate.empty()) break;
        // A copy cut short never shows up as a take: it gets its name only once whole.
        if (received ? moveNoReplace(file, candidate) : copyFileNoReplace(file, candidate))
            target = candidate;
        else if (fs::exists(fs::symlink_status(candidate, ec)) == false)
            break;  // failed for another reason than a taken name
    }
    if (target.empty()) return failed(tr("it could not be copied into the recordings").toStdString());
    result.ok = true;
    result.mediaToOpen = target;
    result.alert = ImportAlert{tr("Import Success"), tr("Imported audio file!"), tr("OK")};
    return result;
}

bool DocumentImporter::addMetronomeGroup(const MetronomePresetGroup& read, std::string& reason) {
    if (!m_addGroup) {
        reason = tr("set lists can't be added yet").toStdString();
        return false;
    }
    MetronomePresetGroup group = read;
    group.name = m_config.uniqueMetroGroupName(read.name);
    // What is imported must load again: the set lists' file stays within what its reader takes. The group is tried
    // at the end of the list and taken out again before the set lists' document adds it.
    const int index = m_config.metroGroupCount();
    m_config.insertMetroGroup(index) = group;
    const bool fits = OVConfig().loadMetPresetsText(m_config.metPresetsText());
    m_config.removeMetroGroup(index);
    if (!fits) {
        reason = tooLarge(tr("the set lists"));
        return false;
    }
    m_addGroup(group);
    return true;
}

bool DocumentImporter::addExerciseGroup(const DroneSequencePresetGroup& read, std::string& reason) {
    const std::string name = m_config.uniqueDroneGroupName(read.name);
    const int index = m_config.droneGroupCount();
    DroneSequencePresetGroup& group = m_config.insertDroneGroup(index);
    group = read;
    group.name = name;
    group.current_index = -1;
    if (OVConfig().loadDronePresetsText(m_config.dronePresetsText())) return true;
    m_config.removeDroneGroup(index);
    reason = tooLarge(tr("the exercises"));
    return false;
}

bool DocumentImporter::addExercise(const DroneSequencePreset& read, std::string& reason) {
    const int groups = m_config.droneGroupCount();
    DroneSequencePresetGroup& group = m_config.getImportedExercisesGroup(tr("Imported Exercises").toStdString());
    group.addPreset(read);
    if (OVConfig().loadDronePresetsText(m_config.dronePresetsText())) return true;
    group.removePreset(group.count() - 1);
    if (m_config.droneGroupCount() > groups) m_config.removeDroneGroup(m_config.droneGroupCount() - 1);
    reason = tooLarge(tr("the exercises"));
    return false;
}

bool DocumentImporter::addTemperaments(ParsedSettings& parsed, std::string& reason) {
    auto& read = std::get<std::vector<QuilAudio::PitchTemperament>>(parsed.value);
    const int before = static_cast<int>(m_temperaments.userTemperaments().size());
    const int after = before + static_cast<int>(read.size());
    if (after <= kMaxUserTemperaments) {
        m_temperaments.addUserTemperaments(std::move(read), true);
        return true;
    }
    reason = tr("with its %1 temperaments there would be %2, more than the %3 that are kept")
                 .arg(after - before)
                 .arg(after)
                 .arg(kMaxUserTemperaments)
                 .toStdString();
    return false;
}

std::string DocumentImporter::tooLarge(const QString& what) {
    return tr("with it %1 would be more than their file may hold (%2 MB, %3 presets, %4 notes, marks and map entries); "
              "nothing "
              "was added")
        .arg(what)
        .arg(XmlDocument::kDefaultMaxInputBytes >> 20)
        .arg(OVConfig::kMaxPresetsPerFile)
        .arg(OVConfig::kMaxEventsPerFile)
        .toStdString();
}

bool DocumentImporter::addSettings(ParsedSettings& parsed, std::string& reason) {
    if (std::holds_alternative<std::monostate>(parsed.value)) {
        reason = parsed.reason;
        return false;
    }
    switch (parsed.kind) {
        case SettingsKind::MetronomeGroup:
            return addMetronomeGroup(std::get<MetronomePresetGroup>(parsed.value), reason);
        case SettingsKind::ExerciseGroup:
            return addExerciseGroup(std::get<DroneSequencePresetGroup>(parsed.value), reason);
        case SettingsKind::Exercise:
            return addExercise(std::get<DroneSequencePreset>(parsed.value), reason);
        case SettingsKind::Temperaments:
        case SettingsKind::Unknown:
            return addTemperaments(parsed, reason);
    }
    return false;
}

ImportResult DocumentImporter::applySettingsFile(PreparedImport::Parts& parts) {
    const fs::path& file = parts.file;
    ImportResult result;
    result.handled = true;
    // What is said of each kind, and which collection's file keeps it.
    struct Texts {
        const char* headline;
        const char* label;
        const char* message;
        std::function<bool()> Savers::*saver;
    };
    static constexpr Texts kTexts[] = {
        {QT_TR_NOOP("Error importing metronome presets!"), QT_TR_NOOP("Metronome presets"),
         QT_TR_NOOP("Imported metronome presets!"), &Savers::saveMetronomePresets},
        {QT_TR_NOOP("Error importing the exercise group!"), QT_TR_NOOP("Exercise group"),
         QT_TR_NOOP("Imported exercise group!"), &Savers::saveExercises},
        {QT_TR_NOOP("Error importing the exercise!"), QT_TR_NOOP("Exercise"), QT_TR_NOOP("Imported exercise!"),
         &Savers::saveExercises},
        {QT_TR_NOOP("Error importing temperaments!"), QT_TR_NOOP("Temperaments"), QT_TR_NOOP("Imported temperaments!"),
         &Savers::saveTemperaments},
        {QT_TR_NOOP("Nothing could be imported: the file is no set list, exercise or temperament file."),
         QT_TR_NOOP("Temperaments"), QT_TR_NOOP("Imported temperaments!"), &Savers::saveTemperaments},
    };
    const Texts& texts = kTexts[static_cast<int>(parts.settings.kind)];
    const QString headline = tr(texts.headline), label = tr(texts.label), message = tr(texts.message);
    const std::function<bool()>& saver = m_savers.*texts.saver;
    std::string reason;
    if (!addSettings(parts.settings, reason)) {
        result.alert =
            ImportAlert{tr("Import Error"), failureText(headline, file, withoutPath(reason, file)), tr("Done")};
        return result;
    }
    result.ok = true;
    result.label = label;
    emit metronomeGroupsChanged();
    if (!save(saver)) {
        // It is in the lists for now, and a later save may still keep it; the user must not count on it.
        result.alert = ImportAlert{tr("Import Not Saved"),
                                   tr("%1 from %2 were added, but they could not be saved, so they will be lost when "
                                      "Orvalta ends unless a later save works.")
                                       .arg(label, QString::fromStdString(file.filename().string())),
                                   tr("Done")};
        return result;
    }
    result.alert = ImportAlert{tr("Import Success"), message, tr("Done")};
    // The received copy goes only once what it brought is safely on disk.
    removeReceivedCopy(file);
    return result;
}

QString DocumentImporter::reasonsText(const fs::path& file, const std::vector<std::string>& reasons) {
    // An archive can hold many thousands of entries: the first few are named, the rest counted.
    constexpr std::size_t kNamed = 5;
    std::string why;
    for (std::size_t i = 0; i < reasons.size() && i < kNamed; ++i)
        why += (why.empty() ? "" : "; ") + withoutPath(reasons[i], file);
    QString text = QString::fromStdString(why);
    if (reasons.size() > kNamed)
        text += tr("; and %1 more (%2 in all)").arg(reasons.size() - kNamed).arg(reasons.size());
    return text;
}

ImportResult DocumentImporter::archiveFailure(const fs::path& file, const std::vector<std::string>& reasons) {
    const std::string why = reasonsText(file, reasons).toStdString();
    ImportResult result;
    result.handled = true;
    result.alert =
        ImportAlert{tr("Import Error"), failureText(tr("Error importing from ZIP Archive!"), file, why), tr("OK")};
    return result;
}

bool DocumentImporter::unpackMediaArchive(const fs::path& archive, std::string& reason) const {
    std::error_code ec;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = freePathIn(m_folders.documents, archive.stem().string(), kUnpackFolderStyle);
        if (folder.empty()) break;
        fs::create_directories(folder.parent_path(), ec);
        if (!fs::create_directory(folder, ec)) {
            if (ec) {
                reason = ec.message();
                return false;
            }
            continue;  // taken meanwhile
        }
        UnzipArchive zip(archive);
        zip.setDestination(folder);
        if (zip.isOpen() && zip.extractAll()) return true;
        reason = zip.error();
        fs::remove_all(folder, ec);
        return false;
    }
    reason = tr("no folder could be made for its files").toStdString();
    return false;
}

void DocumentImporter::prepareArchive(PreparedImport::Parts& parts) const {
    const fs::path& file = parts.file;
    std::vector<std::string>& reasons = parts.reasons;
    const auto failed = [&parts] { parts.finished = archiveFailure(parts.file, parts.reasons); };

    std::vector<std::string> names;
    {
        UnzipArchive zip(file);
        if (!zip.isOpen() || !zip.listEntries(names)) {
            reasons.push_back(zip.error());
            return failed();
        }
        if (names.empty()) {
            reasons.push_back(tr("the archive is empty").toStdString());
            return failed();
        }
    }
    for (const std::string& name : names) {
        switch (archiveEntryKind(name)) {
            case ArchiveEntryKind::MetronomeGroup:
                parts.hasGroups = true;
                break;
            case ArchiveEntryKind::Exercise:
                parts.hasExercises = true;
                break;
            case ArchiveEntryKind::Media:
                parts.hasMedia = true;
                break;
            case ArchiveEntryKind::Other:
                break;
        }
    }
    if (!parts.hasGroups && !parts.hasExercises && !parts.hasMedia) {
        reasons.push_back(tr("it holds no set lists, exercises or recordings").toStdString());
        return failed();
    }

    if (parts.hasGroups || parts.hasExercises) {
        QTemporaryDir scratch;
        std::vector<fs::path> written;
        UnzipArchive zip(file);
        zip.setDestination(fs::path(scratch.path().toStdString()));
        if (!scratch.isValid() || !zip.isOpen() || !zip.extractAll(&written)) {
            reasons.push_back(scratch.isValid() ? zip.error() : tr("no room to unpack it").toStdString());
        } else {
            parts.entriesUnpacked = true;
            for (const fs::path& path : written) {
                const ArchiveEntryKind entry = archiveEntryKind(path.filename().string());
                if (entry != ArchiveEntryKind::MetronomeGroup && entry != ArchiveEntryKind::Exercise) continue;
                const SettingsKind kind = entry == ArchiveEntryKind::MetronomeGroup ? SettingsKind::MetronomeGroup
                                          : lowerExtension(path.filename().string()) == "ovtexgroup"
                                              ? SettingsKind::ExerciseGroup
                                              : SettingsKind::Exercise;
                parts.entries.push_back(ParsedSettings::read(path, kind));
            }
        }
    }
    if (parts.hasMedia) {
        std::string reason;
        parts.mediaUnpacked = unpackMediaArchive(file, reason);
        if (!parts.mediaUnpacked) reasons.push_back(reason);
    }
}

ImportResult DocumentImporter::applyArchive(PreparedImport::Parts& parts) {
    const fs::path& file = parts.file;
    std::vector<std::string>& reasons = parts.reasons;
    ImportResult result;
    result.handled = true;
    QStringList labels;
    bool anyFailed = !reasons.empty();
    bool allSaved = true;
    if (parts.entriesUnpacked) {
        int groups = 0, exercises = 0;
        for (ParsedSettings& entry : parts.entries) {
            std::string reason;
            if (addSettings(entry, reason))
                (entry.kind == SettingsKind::MetronomeGroup ? groups : exercises) += 1;
            else
                reasons.push_back(entry.file.filename().string() + ": " + withoutPath(reason, entry.file));
        }
        if (parts.hasGroups) {
            if (groups > 0) {
                labels << tr("Metronome Presets");
                allSaved = save(m_savers.saveMetronomePresets) && allSaved;
            } else {
                anyFailed = true;
            }
        }
        if (parts.hasExercises) {
            if (exercises > 0) {
                labels << tr("Exercises");
                allSaved = save(m_savers.saveExercises) && allSaved;
            } else {
                anyFailed = true;
            }
        }
        if (groups + exercises > 0) emit metronomeGroupsChanged();
    }
    if (parts.mediaUnpacked) labels << tr("Audio");

    result.label = labels.join(QStringLiteral(", "));
    if (labels.isEmpty()) return archiveFailure(file, reasons);
    // An entry refused as it was added is a failure too: the alert says so.
    anyFailed = anyFailed || !reasons.empty();
    result.ok = true;
    if (!allSaved) {
        result.alert = ImportAlert{tr("Import Not Saved"),
                                   tr("%1 from %2 were added, but they could not be saved, so they will be lost when "
                                      "Orvalta ends unless a later save works.")
                                       .arg(result.label, QString::fromStdString(file.filename().string())),
                                   tr("OK")};
        return result;
    }
    QString message = tr("Imported %1 from ZIP Archive!").arg(result.label);
    if (anyFailed) message += QStringLiteral("\n\n") + tr("Not imported: %1").arg(reasonsText(file, reasons));
    result.alert = ImportAlert{tr("Import Success"), message, tr("OK")};
    // A received archive goes once, after every kind it held is in and saved; one that failed in part stays.
    if (!anyFailed) removeReceivedCopy(file);
    return result;
}

}  // namespace ov
