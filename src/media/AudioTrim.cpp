/*
 * Cuts a range out of a sound file into a new file, with short fades when the range is long
 * enough, and handles the file names and the swap around that. trimSound() has writeRange() write
 * the faded range to a hidden file; PCM outputs are then finished, while .m4a and .mp3 outputs are
 * encoded from that file first. The result gets its real name last, by a link that never replaces
 * a file. replaceAtomically() is the separate step that does replace one, and
 * removeUnfinishedSounds() clears hidden files left by interrupted work.
 */
#include "media/AudioTrim.h"

#include "quilaudio/looper/AudioFileReader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace ov {
namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool existsAtAll(const fs::path& p) {
    std::error_code ec;
    // Links aren't followed, so a link that points nowhere counts as existing. So does a path that
    // can't be examined, because its type is then not `not_found`.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

/// The sound-file library's container for a PCM extension; nothing for the others.
std::optional<int> pcmContainer(const std::string& ext) {
    if (ext == ".wav") return SF_FORMAT_WAV;
    if (ext == ".aif" || ext == ".aiff") return SF_FORMAT_AIFF;
    if (ext == ".caf") return SF_FORMAT_CAF;
    return std::nullopt;
}

/// The source's sample coding when the sound-file library reads it and the container holds it; 16-bit else.
int sampleCoding(const fs::path& source, int container, int channels, int rate) {
    SF_INFO info{};
    int coding = SF_FORMAT_PCM_16;
    if (SNDFILE* in = sf_open(source.c_str(), SFM_READ, &info)) {
        coding = info.format & SF_FORMAT_SUBMASK;
        sf_close(in);
    }
    // The coding may not fit the target container: 24-bit PCM from a WAVE file can go into AIFF,
    // but Vorbis from an Ogg file can't go into WAVE and becomes 16-bit PCM.
    SF_INFO check{};
    check.channels = channels;
    check.samplerate = rate;
    check.format = container | coding;
    return sf_format_check(&check) ? coding : SF_FORMAT_PCM_16;
}

/// Gain of the fades at frame `i` of `n`, with fades `fade` frames long (0: none).
float fadeGain(std::int64_t i, std::int64_t n, std::int64_t fade) {
    if (fade <= 0) return 1.0f;
    // The lower of two ramps wins. With n = 1000 and fade = 100, frame 0 gets 0, frame 50 gets
    // 0.5, frame 500 gets 1 and frame 999 gets 0.01. If the fades overlap, the ramps simply meet
    // below 1.
    const double in = static_cast<double>(i) / static_cast<double>(fade);
    const double out = static_cast<double>(n - i) / static_cast<double>(fade);
    return static_cast<float>(std::clamp(std::min(in, out), 0.0, 1.0));
}

/// Reads the range and writes it, faded, into `temp` in the given container and coding.
TranscodeStatus writeRange(QuilAudio::AudioFileReader& reader, std::int64_t first, std::int64_t frames, int format,
                           const fs::path& temp, const TranscodeProgress& progress, std::string& error) {
    SF_INFO info{};
    info.channels = reader.channels();
    info.samplerate = static_cast<int>(std::lround(reader.sampleRate()));
    info.format = format;
    SNDFILE* out = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!out) {
        error = std::string("the output can't be written: ") + sf_strerror(nullptr);
        return TranscodeStatus::Failed;
    }
    // Without this, float samples beyond full scale could wrap round to the opposite sign when
    // stored as integers, which is heard as loud clicks.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const double seconds = static_cast<double>(frames) / reader.sampleRate();
    const std::int64_t fade =
        seconds > kTrimFadeMinimumSeconds ? std::llround(kTrimFadeSeconds * reader.sampleRate()) : 0;
    const int channels = reader.channels();
    constexpr std::int64_t kBlock = 16384;
    std::vector<float> block(static_cast<std::size_t>(kBlock * channels));
    TranscodeStatus status = TranscodeStatus::Done;
    // From here on, errors only set `status` and don't return, so that `out` is closed below on
    // every path.
    if (!reader.seek(first)) {
        error = "the source can't be read from the loop's start";
        status = TranscodeStatus::Failed;
    }
    for (std::int64_t done = 0; status == TranscodeStatus::Done && done < frames;) {
        const std::int64_t want = std::min(kBlock, frames - done);
        // May give fewer frames than asked; the loop goes on with what came, and only zero or less
        // counts as a premature end.
        const std::int64_t got = reader.read(block.data(), want);
        if (got <= 0) {
            error = "the source ended before the loop's end";
            status = TranscodeStatus::Failed;
            break;
        }
        for (std::int64_t f = 0; f < got; ++f) {
            // The position is counted from the start of the range, not of the block, so fades run
            // on unbroken across blocks.
            const float gain = fadeGain(done + f, frames, fade);
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(f * channels + c)] *= gain;
        }
        if (sf_writef_float(out, block.data(), got) != got) {
            error = std::string("the output can't be written: ") + sf_strerror(out);
            status = TranscodeStatus::Failed;
            break;
        }
        done += got;
        // This stage covers the first nine tenths, so half the range reports 0.45; trimSound()
        // fills the rest.
        if (progress && !progress(0.9 * static_cast<double>(done) / static_cast<double>(frames)))
            status = TranscodeStatus::Cancelled;
    }
    // Closing completes the header, so its failure spoils the file. An earlier error or a
    // cancellation keeps its own status.
    if (sf_close(out) != 0 && status == TranscodeStatus::Done) {
        error = "the output can't be completed";
        status = TranscodeStatus::Failed;
    }
    return status;
}

bool syncFile(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

fs::path trimOutputPath(const fs::path& source) {
    const fs::path folder = source.parent_path();
    const std::string stem = source.stem().string(), ext = source.extension().string();
    // For take.wav this tries take_trim.wav, then take_trim_1.wav, take_trim_2.wav and so on. The
    // name is only free at this moment; trimSound() still refuses it if a file appears there
    // meanwhile.
    fs::path candidate = folder / (stem + "_trim" + ext);
    for (int n = 1; existsAtAll(candidate); ++n)
        candidate = folder / (stem + "_trim_" + std::to_string(n) + ext);
    return candidate;
}

fs::path replacementPath(const fs::path& source) {
    // take.wav gives .take.wav.trimmed.wav. The extension is repeated at the end because
    // trimSound() picks the format by the output's extension.
    return source.parent_path() / ("." + source.filename().string() + ".trimmed" + source.extension().string());
}

// Goes by names alone and can't tell a leftover from a file still being written, so it must not
// run while a trim or conversion works in this folder.
int removeUnfinishedSounds(const fs::path& folder) {
    // The names trimSound(), replacementPath() and the conversions give their unfinished files, all hidden.
    const auto unfinished = [](const std::string& name) {
        if (name.size() < 2 || name.front() != '.') return false;
        if (name.ends_with(".part") || name.ends_with(".pcm.wav")) return true;
        const std::string take = name.substr(1);
        const auto mark = take.rfind(".trimmed");
        // The 8 is the length of ".trimmed". In .take.wav.trimmed.wav the part before the mark is
        // take.wav, whose extension equals the tail .wav, so it matches. In .notes.trimmed.txt the
        // part before has no extension, so that file stays.
        return mark != std::string::npos && mark > 0 &&
               take.substr(mark + 8) == fs::path(take.substr(0, mark)).extension().string();
    };
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so that one file that can't be removed doesn't end the loop.
        std::error_code fileError;
        if (unfinished(it->path().filename().string()) && it->is_regular_file(fileError) &&
            fs::remove(it->path(), fileError))
            ++removed;
    }
    return removed;
}

TranscodeStatus trimSound(const fs::path& source, const fs::path& output, double start, double stop,
                          const TranscodeProgress& progress, std::string* errorOut) {
    std::string error;
    const std::string ext = lowerExtension(output);
    const auto container = pcmContainer(ext);
    const bool compressed = ext == ".m4a" || ext == ".mp3";
    // The faded range is written here: the output itself for PCM, a float WAVE to encode from for the others.
    const fs::path temp = output.parent_path() / ("." + output.filename().string() + ".part");
    const fs::path pcm = compressed ? output.parent_path() / ("." + output.filename().string() + ".pcm.wav") : temp;
    std::error_code ec;
    // Removes both hidden names; for PCM outputs they are the same file, and the second removal
    // finds nothing.
    auto fail = [&](TranscodeStatus status) {
        fs::remove(temp, ec);
        fs::remove(pcm, ec);
        if (errorOut) *errorOut = status == TranscodeStatus::Cancelled ? std::string("cancelled") : error;
        return status;
    };
    if (!container && !compressed) {
        error = "this kind of file can't be trimmed";
        return fail(TranscodeStatus::Failed);
    }
    if (existsAtAll(output)) {
        error = "a file of that name exists already";
        return fail(TranscodeStatus::Failed);
    }
    auto reader = QuilAudio::AudioFileReader::open(source, &error);
    if (!reader || reader->sampleRate() <= 0.0 || reader->channels() <= 0) {
        if (error.empty()) error = "the source can't be read";
        return fail(TranscodeStatus::Failed);
    }
    const double rate = reader->sampleRate();
    const std::int64_t length = reader->lengthFrames();
    // Has to come before the rounding, as llround() has no defined result for infinity or NaN.
    if (!std::isfinite(start) || !std::isfinite(stop)) {
        error = "the range is not a number";
        return fail(TranscodeStatus::Failed);
    }
    // Times outside the file are pulled to its ends. At 44100 Hz, 0.5 to 2.0 seconds gives frames
    // 22050 up to but not including 88200, so 66150 frames.
    const std::int64_t first = std::clamp<std::int64_t>(std::llround(start * rate), 0, length);
    const std::int64_t last = std::clamp<std::int64_t>(std::llround(stop * rate), 0, length);
    if (last <= first) {
        error = "the range holds no sound";
        return fail(TranscodeStatus::Failed);
    }
    const int rateHz = static_cast<int>(std::lround(rate));
    const int format = container ? *container | sampleCoding(source, *container, reader->channels(), rateHz)
                                 : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (const auto s = writeRange(*reader, first, last - first, format, pcm, progress, error);
        s != TranscodeStatus::Done)
        return fail(s);
    if (compressed) {
        // The encoder writes its own hidden file and places it at `temp` only when it finished.
        const TranscodeProgress encoding = [&](double share) { return !progress || progress(0.9 + 0.1 * share); };
        const auto s =
            ext == ".m4a" ? encodeCompressed(pcm, temp, encoding, &error) : encodeMp3(pcm, temp, encoding, &error);
        fs::remove(pcm, ec);
        if (s != TranscodeStatus::Done) return fail(s);
    }
    if (::link(temp.c_str(), output.c_str()) != 0) {
        error = errno == EEXIST ? "a file of that name exists already" : std::strerror(errno);
        return fail(TranscodeStatus::Failed);
    }
    fs::remove(temp, ec);
    if (progress) progress(1.0);
    return TranscodeStatus::Done;
}

bool replaceAtomically(const fs::path& replacement, const fs::path& source, std::string* error) {
    // The data must be on disk before the rename; otherwise a crash could leave the source's name
    // on a file whose contents were never stored. On failure the source is untouched.
    if (!syncFile(replacement)) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (::rename(replacement.c_str(), source.c_str()) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Makes the rename itself last through a crash. A failure here isn't reported, because the
    // replacement has already taken place.
    syncFolder(source.parent_path());
    return true;
}

}  // namespace ov
