#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ov {

/// What became of a conversion.
enum class TranscodeStatus { Done, Failed, Cancelled };

/// Told the share done (0..1) as a conversion goes; returning false cancels it.
using TranscodeProgress = std::function<bool(double)>;

/// The two conversions that recordings go through on their way out and in. Both decode the sound of any file the
/// media libraries read, write to a hidden temporary name beside `output` and put the result at `output` only when
/// every step succeeded, never replacing a file that stands there; a failed or cancelled conversion leaves nothing
/// behind. The source is only read. Any thread; each call is independent.

/// AAC audio in an MPEG-4 audio file (.m4a), at the source's rate where AAC has it (else 48 kHz), mono or stereo
/// as the source is (more channels are mixed down to stereo).
TranscodeStatus encodeCompressed(const std::filesystem::path& source, const std::filesystem::path& output,
                                 const TranscodeProgress& progress = {}, std::string* error = nullptr);

/// MPEG audio layer III (.mp3) at the source's rate where the encoder has it (else 48 kHz), mono or stereo as
/// the source is.
TranscodeStatus encodeMp3(const std::filesystem::path& source, const std::filesystem::path& output,
                          const TranscodeProgress& progress = {}, std::string* error = nullptr);

/// 16-bit linear PCM WAVE at 44100 Hz, mono for a mono source and stereo for any other, the channel layout
/// matching the count.
TranscodeStatus decodeToWav(const std::filesystem::path& source, const std::filesystem::path& output,
                            const TranscodeProgress& progress = {}, std::string* error = nullptr);

/// The title the file's tags give, or "" when it has none or can't be read.
std::string soundTitle(const std::filesystem::path& file);

}  // namespace ov
