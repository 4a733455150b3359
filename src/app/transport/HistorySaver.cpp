/*
 * Turns a stretch of the tuner's sample history into a WAV file. A save picks a free name, claims
 * it with an empty file, copies the looped samples on the calling thread, and hands encoding and
 * writing to the queue. Errors up to the claim are returned through lastError(); later ones go to
 * onSaveFailed, since the save has already reported success by then.
 */
#include "app/transport/HistorySaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/media/TakeNames.h"
#include "app/transport/PlotTransport.h"
#include "base/FileIO.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace fs = std::filesystem;

namespace ov {

namespace {
constexpr int kFreeNameAttempts = 64;
constexpr int kBitsPerSample = 16;
constexpr int kHeaderBytes = 44;

// Appends the low `bytes` bytes of `v`, least significant first, as WAV needs on any host: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// A canonical mono 16-bit WAV file of `samples`.
std::string wavBytes(const std::vector<std::int16_t>& samples, int rate) {
    const auto data = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::string out;
    out.reserve(kHeaderBytes + data);
    out += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes, so it is the 44-byte header less 8, plus
    // the data. One second at 48000 Hz has 96000 data bytes and gives 96036.
    put(out, 36 + data, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 1, 2);  // one channel
    put(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: one channel of two bytes each.
    put(out, static_cast<std::uint32_t>(rate) * 2, 4);
    put(out, 2, 2);
    put(out, kBitsPerSample, 2);
    out += "data";
    put(out, data, 4);
    for (const std::int16_t v : samples)
        put(out, static_cast<std::uint16_t>(v), 2);
    return out;
}
}  // namespace

fs::path freeSessionPath(const fs::path& folder, const std::string& name) {
    fs::path path = folder / name;
    std::error_code ec;
    for (int i = 0; i < kFreeNameAttempts; ++i) {
        // symlink_status doesn't follow links, so a dangling link also counts as a name in use.
        if (!fs::exists(fs::symlink_status(path, ec))) return path;
        // Marks add up, as each round starts from the last path: "a.wav", "a#.wav", "a##.wav".
        // After 64 taken names the result is an empty path, which saveTo turns into an error.
        path = folder / (path.stem().string() + "#" + path.extension().string());
    }
    return {};
}

HistorySaver::HistorySaver(const QuilAudio::AudioTuner& detector, const PlotTransport& history,
                           std::function<fs::path()> folder, TaskQueue queue)
    : m_detector(detector), m_history(history), m_folder(std::move(folder)), m_queue(std::move(queue)) {}

std::string HistorySaver::sessionName(const std::string& prefix, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H.%M.%S", &local);
    return prefix + "_" + std::string(stamp, n);
}

QString HistorySaver::suggestedName() const {
    return QString::fromStdString(sessionName("Session", std::time(nullptr)));
}

HistorySaver::Range HistorySaver::rangeFor(std::int64_t held, double rate, double loopStart, double loopEnd) {
    Range r;
    if (held <= 0) return r;
    // Without a range (nothing looped yet) the whole history is saved.
    if (!(loopEnd > loopStart)) loopStart = 0.0, loopEnd = static_cast<double>(held) / rate;
    // Seconds to a sample index, rounded down and never negative. Huge values are capped first,
    // because converting a double beyond the range of int64 is undefined.
    const auto index = [rate](double seconds) {
        const double v = std::floor(std::max(0.0, seconds) * rate);
        return v >= 9.0e18 ? std::int64_t{INT64_MAX} : static_cast<std::int64_t>(v);
    };
    // Keeps at least one sample whenever any are held. With 96000 held at 48000 Hz, a loop from
    // 0.5 to 0.75 s gives 24000 to 36000; a loop from 3 to 4 s, past the end, gives 95999 to
    // 96000.
    r.first = std::clamp<std::int64_t>(index(loopStart), 0, held - 1);
    r.end = std::clamp<std::int64_t>(index(loopEnd), r.first + 1, held);
    return r;
}

fs::path HistorySaver::saveRecordedHistory() {
    m_error.clear();
    const fs::path folder = m_folder();
    if (folder.empty()) {
        m_error = "no folder for recordings";
        return {};
    }
    const fs::path path = freeSessionPath(folder, suggestedName().toStdString() + ".wav");
    return saveTo(path) ? path : fs::path{};
}

fs::path HistorySaver::saveRecordedHistoryAs(const QString& text) {
    m_error.clear();
    const fs::path folder = m_folder();
    const std::optional<std::string> name = typedTakeName(text);
    if (folder.empty() || !name) {
        m_error = folder.empty() ? "no folder for recordings" : "not a usable file name";
        return {};
    }
    const fs::path path = freeSessionPath(folder, *name);
    return saveTo(path) ? path : fs::path{};
}

bool HistorySaver::saveTo(const fs::path& path) {
    m_error.clear();
    if (path.empty()) {
        m_error = "no free name for the session";
        return false;
    }
    const double rate = m_detector.sampleRate();
    const int fileRate = static_cast<int>(rate);
    if (!(fileRate > 0)) {
        m_error = "the detector has no sample rate";
        return false;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The name is claimed at once, so that a second save can't pick it before this one is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes the open fail if the name was taken after freeSessionPath looked, so an
    // existing file is left alone.
    if (fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    ::close(fd);

    // The history is frozen while it is saved from, so the samples are taken here at once; only the file is
    // written in the background.
    const std::int64_t held = m_detector.sampleHistoryHeld();
    // Ranges count from the oldest held sample, while the tuner is read by position in all it has
    // written. With 100000 written and 60000 held, index 24000 is position 64000.
    const std::int64_t oldest = m_detector.sampleHistoryWritten() - held;
    const Range range = rangeFor(held, static_cast<float>(rate), m_history.loopStart(), m_history.loopEnd());
    std::vector<std::int16_t> samples(static_cast<std::size_t>(range.end - range.first));
    std::size_t copied = 0;
    for (std::int64_t at = range.first; at < range.end;) {
        const int want = static_cast<int>(std::min<std::int64_t>(kCopyBlock, range.end - at));
        const int got = m_detector.copySampleHistory(oldest + at, samples.data() + copied, want);
        copied += static_cast<std::size_t>(std::max(got, 0));
        // A short read ends the copy; the resize below then drops the unfilled tail, so the file
        // is shorter instead of padded with zeros.
        if (got < want) break;
        at += got;
    }
    samples.resize(copied);

    // Captures copies and not `this`, so the task doesn't depend on the saver still existing. It
    // uses the onSaveFailed set at this moment.
    auto write = [path, fileRate, samples = std::move(samples), failed = onSaveFailed]() {
        std::string error;
        if (!writeFileAtomically(path, wavBytes(samples, fileRate), &error)) {
            std::error_code ignored;
            // Takes away the empty file that claimed the name, which would otherwise stay behind
            // as a broken recording.
            fs::remove(path, ignored);
            if (failed) failed(error);
        }
    };
    // Without a queue the file is written before returning, yet a write error still goes to
    // onSaveFailed and the result stays true.
    if (m_queue)
        m_queue(std::move(write));
    else
        write();
    return true;
}

}  // namespace ov
