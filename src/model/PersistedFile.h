#pragma once

#include <filesystem>
#include <functional>

// The safety steps around the two most valuable files (the configuration and the metronome presets): a last-good
// backup that is read when the main file fails, and a ".bak" copy of the previous file while a new one is written.
// Main thread.

namespace ov {

/// Names of the model's files in the documents folder.
namespace modelfiles {
inline constexpr const char* kConfig = ".config.xml";
inline constexpr const char* kConfigBackup = ".config_backup.xml";
inline constexpr const char* kMetPresets = ".met_presets.xml";
inline constexpr const char* kMetPresetsBackup = ".met_presets_backup.xml";
inline constexpr const char* kDronePresets = ".drone_presets.xml";
inline constexpr const char* kAutomatePresets = ".automate_presets.xml";
}  // namespace modelfiles

using FileReader = std::function<bool(const std::filesystem::path&)>;
using FileWriter = std::function<bool(const std::filesystem::path&)>;

/// Reads `main`; when that works, `main` becomes the new backup and the result is true. Otherwise the backup is
/// read instead (and nothing is copied), and its result returned. The backup is replaced atomically; errors of
/// the copy are ignored.
bool loadWithBackup(const std::filesystem::path& main, const std::filesystem::path& backup, const FileReader& read);

/// Copies a `main` file that was just read correctly over its last-good `backup`, in one step; errors are ignored.
void refreshBackup(const std::filesystem::path& main, const std::filesystem::path& backup);

/// The path with ".bak" appended.
std::filesystem::path temporaryCopyPath(const std::filesystem::path& file);

/// Copies the current file to its ".bak" name, writes the file, and removes the copy on success; on failure the
/// copy is moved back, so the file has exactly its old content. Returns the writer's result.
bool saveWithTemporaryCopy(const std::filesystem::path& file, const FileWriter& write);

}  // namespace ov
