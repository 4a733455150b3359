#pragma once

#include "media/AudioTranscode.h"

#include <filesystem>
#include <string>

namespace ov {

/// Fades at both ends of a trimmed range, so that the cut never clicks: linear, this long...
inline constexpr double kTrimFadeSeconds = 0.2;
/// ...on ranges longer than this; shorter ones are cut as they are.
inline constexpr double kTrimFadeMinimumSeconds = 0.5;

/// Where a trim of `source` goes when it becomes a take of its own: "<name>_trim.<ext>" beside it, else
/// "<name>_trim_1.<ext>", "<name>_trim_2.<ext>", ... whichever is free now.
std::filesystem::path trimOutputPath(const std::filesystem::path& source);

/// Writes the range from `start` to `stop` seconds of `source` to `output`, faded in and out, in the container and
/// coding that the output's extension names: WAVE, AIFF ("aif", "aiff") and CAF by the sound-file library in the
/// source's own sample format where the container has it (else 16-bit), "m4a" as AAC and "mp3" as MPEG layer III.
/// Other kinds (video among them) are refused. Like the conversions, it writes to a hidden name beside `output`
/// and puts the result there only when every step succeeded, never over a file; a failed or cancelled trim leaves
/// nothing behind, and the source is only read. Any thread.
TranscodeStatus trimSound(const std::filesystem::path& source, const std::filesystem::path& output, double start,
                          double stop, const TranscodeProgress& progress = {}, std::string* error = nullptr);

/// The hidden name beside `source` where a trim that will replace it is written.
std::filesystem::path replacementPath(const std::filesystem::path& source);

/// Removes from `folder` what trims and conversions stopped before they finished left there: the hidden files they
/// were writing, and finished trims that had not yet taken the place of their takes (which are whole as they
/// were). Returns how many; only while nothing else writes there (at launch).
int removeUnfinishedSounds(const std::filesystem::path& folder);

/// Puts a finished `replacement` in the place of `source` in one atomic step, after making it durable: whatever
/// happens, `source` names either the old take or the new one, whole. False with `error` when it could not be
/// done; `source` is then untouched.
bool replaceAtomically(const std::filesystem::path& replacement, const std::filesystem::path& source,
                       std::string* error = nullptr);

}  // namespace ov
