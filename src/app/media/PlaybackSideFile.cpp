/*
 * Saves and restores a recording's playback settings in a hidden property list beside it, and
 * keeps that list with the recording. Values are written as given and checked on reading, where a
 * bad one is dropped without spoiling the rest. All the functions derive the path through
 * sideFilePath, so callers pass only media paths.
 */
#include "app/media/PlaybackSideFile.h"

#include "base/PropertyList.h"

#include <cmath>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {
// A missing key, a value that is no number, NaN and infinity all come back as nothing, so callers
// compare finite numbers only.
std::optional<double> finiteReal(const PlistValue& dict, std::string_view key) {
    const PlistValue* v = dict.find(key);
    if (!v) return std::nullopt;
    const auto r = v->real();
    if (!r || !std::isfinite(*r)) return std::nullopt;
    return r;
}
}  // namespace

fs::path sideFilePath(const fs::path& mediaFile) {
    return mediaFile.parent_path() / ("." + mediaFile.stem().string() + ".plist");
}

std::optional<StoredPlayback> readSideFile(const fs::path& mediaFile) {
    PlistValue root;
    if (!loadPlist(sideFilePath(mediaFile), root) || !root.dictionary()) return std::nullopt;
    StoredPlayback stored;
    if (const PlistValue* v = root.find("looping")) stored.looping = v->boolean();
    const auto loopStart = finiteReal(root, "loop_start");
    const auto loopLength = finiteReal(root, "loop_length");
    // The pair stands or falls together: a start of 3 with a length of 0 stores neither.
    if (loopStart && loopLength && *loopStart >= 0.0 && *loopLength > 0.0) {
        stored.loopStart = loopStart;
        stored.loopLength = loopLength;
    }
    const auto trackStart = finiteReal(root, "track_start");
    const auto trackStop = finiteReal(root, "track_stop");
    // The two are not compared with each other: start 12 with stop 0 passes, since a movie's 0
    // means no stop.
    if (trackStart && trackStop && *trackStart >= 0.0 && *trackStop >= 0.0) {
        stored.trackStart = trackStart;
        stored.trackStop = trackStop;
    }
    if (const auto stretch = finiteReal(root, "stretch_ratio"); stretch && *stretch > 0.0)
        stored.stretchRatio = stretch;
    // An offset may be negative, so -3 is kept.
    stored.pitchOffset = finiteReal(root, "pitch_offset");
    return stored;
}

bool writeSideFile(const fs::path& mediaFile, const PlaybackSettings& s, std::string* error) {
    PlistValue root{PlistValue::Dictionary{}};
    root.set("looping", s.looping);
    root.set("loop_start", s.loopStart);
    root.set("loop_length", s.loopLength);
    root.set("track_start", s.trackStart);
    root.set("track_stop", s.trackStop);
    root.set("stretch_ratio", s.stretchRatio);
    root.set("pitch_offset", s.pitchOffset);
    return savePlist(sideFilePath(mediaFile), root, PlistFormat::Xml, error);
}

bool removeSideFile(const fs::path& mediaFile) {
    // Removing a file that isn't there returns false but leaves ec clear, so success is judged by
    // ec.
    std::error_code ec;
    fs::remove(sideFilePath(mediaFile), ec);
    return !ec;
}

bool moveSideFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(sideFilePath(from), ec)) return true;
    // A side file already at the target is replaced; a move to another file system fails here and
    // leaves the old one in place.
    fs::rename(sideFilePath(from), sideFilePath(to), ec);
    return !ec;
}

bool copySideFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(sideFilePath(from), ec)) return true;
    return fs::copy_file(sideFilePath(from), sideFilePath(to), fs::copy_options::overwrite_existing, ec);
}

}  // namespace ov
