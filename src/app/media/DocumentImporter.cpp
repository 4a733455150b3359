#include "app/media/DocumentImporter.h"

#include "base/FileNames.h"
#include "base/UnzipArchive.h"
#include "model/DroneSequencePreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

#include <QTemporaryDir>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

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
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
        if (ec != std::errc::file_exists) fs::remove(to, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

bool copyNoReplace(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::copy_file(from, to, fs::copy_options::none, ec)) return true;
    if (ec != std::errc::file_exists) {
        std::error_code ignored;
        fs::remove(to, ignored);
    }
    return false;
}

}  // namespace

DocumentKind documentKind(const fs::path& file) {
    const std::string ext = lowerExtension(file.filename().string());
    if (ext == "zip") return DocumentKind::Archive;
    if (oneOf(ext, {"mov", "m4v"})) return DocumentKind::Video;
    if (oneOf(ext, {"wav", "aif", "aiff", "caf", "m4a", "mp3"})) return DocumentKind::Audio;
    if (oneOf(ext, {"ovtmetgroup", "ovtexgroup", "ovtex", "ovtemp", "txt", "xml"})) return DocumentKind::Settings;
    return DocumentKind::Unhandled;
}

ArchiveEntryKind archiveEntryKind(std::string_view entryName) {
    const std::string ext = lowerExtension(entryName);
    if (ext == "ovtmetgroup") return ArchiveEntryKind::MetronomeGroup;
    if (oneOf(ext, {"ovtexgroup", "ovtex"})) return ArchiveEntryKind::Exercise;
    if (oneOf(ext, {"wav", "aif", "aiff", "caf", "m4a", "mp3", "mov", "m4v", "flac"})) return ArchiveEntryKind::Media;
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

ImportResult DocumentImporter::importFile(const fs::path& file) {
    switch (documentKind(file)) {
        case DocumentKind::Unhandled:
            return {};
        case DocumentKind::Audio:
            return importMedia(file, false);
        case DocumentKind::Video:
            return importMedia(file, true);
        case DocumentKind::Settings:
            return importSettingsFile(file);
        case DocumentKind::Archive:
            return importArchive(file);
    }
    return {};
}

ImportResult DocumentImporter::importMedia(const fs::path& file, bool video) {
    ImportResult result;
    result.handled = true;
    result.mediaIsVideo = video;

    const bool received = isReceivedCopy(file);
    if (pathIsInside(m_folders.documents, file) && !received) {
        // A file we already keep: open it where it lies.
        std::error_code ec;
        result.ok = fs::is_regular_file(file, ec);
        if (result.ok) result.mediaToOpen = file;
        return result;
    }

    result.label = tr("Audio file");
    fs::path target;
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        fs::create_directories(m_folders.recordings, ec);
        // Another writer may take the free name first; ask again then.
        for (int attempt = 0; attempt < 8 && target.empty(); ++attempt) {
            const fs::path candidate = freePathIn(m_folders.recordings, file.filename().string(), kImportedNameStyle);
            if (candidate.empty()) break;
            if (received ? moveNoReplace(file, candidate) : copyNoReplace(file, candidate))
                target = candidate;
            else if (fs::exists(fs::symlink_status(candidate, ec)) == false)
                break;  // failed for another reason than a taken name
        }
    }
    if (target.empty()) {
        result.alert = ImportAlert{tr("Import Error"), tr("Error importing from audio file!"), tr("OK")};
        return result;
    }
    result.ok = true;
    result.mediaToOpen = target;
    result.alert = ImportAlert{tr("Import Success"), tr("Imported audio file!"), tr("OK")};
    return result;
}

bool DocumentImporter::addMetronomeGroup(const fs::path& file) {
    MetronomePresetGroup read;
    if (!m_addGroup || !read.loadFromFile(file)) return false;
    read.name = m_config.uniqueMetroGroupName(read.name);
    m_addGroup(read);
    return true;
}

bool DocumentImporter::addExerciseGroup(const fs::path& file) {
    DroneSequencePresetGroup read;
    if (!read.loadFromFile(file)) return false;
    const std::string name = m_config.uniqueDroneGroupName(read.name);
    DroneSequencePresetGroup& group = m_config.insertDroneGroup(m_config.droneGroupCount());
    group = read;
    group.name = name;
    group.current_index = -1;
    return true;
}

bool DocumentImporter::addExercise(const fs::path& file) {
    DroneSequencePreset read;
    if (!read.loadFromFile(file)) return false;
    m_config.getImportedExercisesGroup(tr("Imported Exercises").toStdString()).addPreset(read);
    return true;
}

ImportResult DocumentImporter::importSettingsFile(const fs::path& file) {
    ImportResult result;
    result.handled = true;
    QString message;
    bool saved = false;
    if (addMetronomeGroup(file)) {
        result.label = tr("Metronome presets");
        message = tr("Imported metronome presets!");
        saved = save(m_savers.saveMetronomePresets);
    } else if (addExerciseGroup(file)) {
        result.label = tr("Exercise group");
        message = tr("Imported exercise group!");
        saved = save(m_savers.saveExercises);
    } else if (addExercise(file)) {
        result.label = tr("Exercise");
        message = tr("Imported exercise!");
        saved = save(m_savers.saveExercises);
    } else if (m_temperaments.loadUserTemperaments(file, true)) {
        result.label = tr("Temperaments");
        message = tr("Imported temperaments!");
        saved = save(m_savers.saveTemperaments);
    } else {
        result.alert = ImportAlert{tr("Import Error"), tr("Error importing metronome presets!"), tr("Done")};
        return result;
    }
    result.ok = true;
    result.alert = ImportAlert{tr("Import Success"), message, tr("Done")};
    // The received copy goes only once what it brought is safely on disk.
    if (saved) removeReceivedCopy(file);
    emit metronomeGroupsChanged();
    return result;
}

bool DocumentImporter::unpackMediaArchive(const fs::path& archive) {
    std::error_code ec;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = freePathIn(m_folders.documents, archive.stem().string(), kUnpackFolderStyle);
        if (folder.empty()) return false;
        fs::create_directories(folder.parent_path(), ec);
        if (!fs::create_directory(folder, ec)) {
            if (ec) return false;
            continue;  // taken meanwhile
        }
        UnzipArchive zip(archive);
        zip.setDestination(folder);
        if (zip.isOpen() && zip.extractAll()) return true;
        fs::remove_all(folder, ec);
        return false;
    }
    return false;
}

ImportResult DocumentImporter::importArchive(const fs::path& file) {
    ImportResult result;
    result.handled = true;
    const auto failed = [&result] {
        result.ok = false;
        result.alert = ImportAlert{tr("Import Error"), tr("Error importing from ZIP Archive!"), tr("OK")};
        return result;
    };

    std::vector<std::string> names;
    {
        UnzipArchive zip(file);
        if (!zip.isOpen() || !zip.listEntries(names) || names.empty()) return failed();
    }
    bool hasGroups = false, hasExercises = false, hasMedia = false;
    for (const std::string& name : names) {
        switch (archiveEntryKind(name)) {
            case ArchiveEntryKind::MetronomeGroup:
                hasGroups = true;
                break;
            case ArchiveEntryKind::Exercise:
                hasExercises = true;
                break;
            case ArchiveEntryKind::Media:
                hasMedia = true;
                break;
            case ArchiveEntryKind::Other:
                break;
        }
    }

    QStringList labels;
    bool anyFailed = false;
    bool allSaved = true;
    if (hasGroups || hasExercises) {
        QTemporaryDir scratch;
        std::vector<fs::path> written;
        UnzipArchive zip(file);
        zip.setDestination(fs::path(scratch.path().toStdString()));
        if (!scratch.isValid() || !zip.isOpen() || !zip.extractAll(&written)) {
            anyFailed = true;
        } else {
            int groups = 0, exercises = 0;
            for (const fs::path& path : written) {
                std::error_code ec;
                if (!fs::is_regular_file(path, ec)) continue;
                switch (archiveEntryKind(path.filename().string())) {
                    case ArchiveEntryKind::MetronomeGroup:
                        groups += addMetronomeGroup(path) ? 1 : 0;
                        break;
                    case ArchiveEntryKind::Exercise:
                        exercises += (lowerExtension(path.filename().string()) == "ovtexgroup" ? addExerciseGroup(path)
                                                                                               : addExercise(path))
                                         ? 1
                                         : 0;
                        break;
                    default:
                        break;
                }
            }
            if (hasGroups) {
                if (groups > 0) {
                    labels << tr("Metronome Presets");
                    allSaved = save(m_savers.saveMetronomePresets) && allSaved;
                } else {
                    anyFailed = true;
                }
            }
            if (hasExercises) {
                if (exercises > 0) {
                    labels << tr("Exercises");
                    allSaved = save(m_savers.saveExercises) && allSaved;
                } else {
                    anyFailed = true;
                }
            }
            if (groups + exercises > 0) emit metronomeGroupsChanged();
        }
    }
    if (hasMedia) {
        if (unpackMediaArchive(file))
            labels << tr("Audio");
        else
            anyFailed = true;
    }

    result.label = labels.join(QStringLiteral(", "));
    if (labels.isEmpty()) return failed();
    result.ok = true;
    result.alert = ImportAlert{tr("Import Success"), tr("Imported %1 from ZIP Archive!").arg(result.label), tr("OK")};
    // A received archive goes once, after every kind it held is in and saved; one that failed in part stays.
    if (!anyFailed && allSaved) removeReceivedCopy(file);
    return result;
}

}  // namespace ov
