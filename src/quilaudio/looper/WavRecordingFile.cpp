/*
 * Keeps a float WAV take on disk through writes at absolute offsets, so the place of the next
 * audio follows from m_frames and the header can be rewritten between appends without moving it.
 * create() comes first, write() advances m_frames, and refreshHeader() rebuilds the header from
 * that count. A failure sets m_failed, which stops further writes until the next create().
 * mendCutOff() uses none of this state and works on a path alone.
 */
#include "quilaudio/looper/WavRecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace QuilAudio {
namespace {

constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr int kBytesPerSample = 4;
// The RIFF sizes are 32-bit; a take stops growing its header past this many bytes of audio.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 64;

// Stores the low byte first whatever the host's byte order, as RIFF asks: 0x01020304 becomes 04 03
// 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

/// The header of a float take as the RIFF rules ask of a format other than integer PCM: a `fmt ` chunk with its
/// (empty) extension size, and a `fact` chunk with the frame count. Earlier takes had neither; they still open.
std::array<std::uint8_t, WavRecordingFile::kHeaderBytes> header(int channels, int rate, std::uint64_t dataBytes) {
    std::array<std::uint8_t, WavRecordingFile::kHeaderBytes> h{};
    // Clamped before the narrowing: a bare cast would wrap, and 4 GiB plus 8 bytes of audio would
    // be given as 8.
    const auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxDataBytes));
    const auto frameBytes = static_cast<std::uint32_t>(channels * kBytesPerSample);
    std::uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, WavRecordingFile::kHeaderBytes - 8 + data);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 18);
    put16(p + 20, kFormatIeeeFloat);
    put16(p + 22, static_cast<std::uint16_t>(channels));
    put32(p + 24, static_cast<std::uint32_t>(rate));
    put32(p + 28, static_cast<std::uint32_t>(rate) * frameBytes);
    put16(p + 32, static_cast<std::uint16_t>(frameBytes));
    put16(p + 34, 8 * kBytesPerSample);
    put16(p + 36, 0);  // no format extension
    std::memcpy(p + 38, "fact", 4);
    put32(p + 42, 4);
    put32(p + 46, frameBytes > 0 ? data / frameBytes : 0);
    std::memcpy(p + 50, "data", 4);
    put32(p + 54, data);
    return h;
}

}  // namespace

bool WavRecordingFile::mendCutOff(const std::filesystem::path& path) {
    // Our own takes' two layouts: the float header with its extension size and `fact` chunk, and the plain one of
    // earlier takes, whose data chunk follows the format at once.
    struct Layout {
        std::uint32_t formatBytes;
        int dataAt;
        int headerBytes;
    };
    static constexpr Layout kLayouts[] = {{18, 50, kHeaderBytes}, {16, 36, 44}};
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a special file, which the S_ISREG test below then turns away.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool mended = false;
    struct stat info {};
    std::array<std::uint8_t, kHeaderBytes> h{};
    // A failed fstat or anything but a regular file gives -1, which is below either layout's size,
    // so the loop skips both and the file is only closed.
    const ssize_t got = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::pread(fd, h.data(), h.size(), 0) : -1;
    const auto get16 = [&](int at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
    // The upper half is widened to unsigned before the shift; as a promoted int, a value of 0x8000
    // or more would be shifted into the sign bit.
    const auto get32 = [&](int at) { return std::uint32_t(get16(at) | std::uint32_t(get16(at + 2)) << 16); };
    for (const Layout& layout : kLayouts) {
        if (got < layout.headerBytes || info.st_size <= layout.headerBytes) continue;
        const int channels = get16(22);
        const bool ours = std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WAVEfmt ", 8) == 0 &&
                          get32(16) == layout.formatBytes && get16(20) == kFormatIeeeFloat && channels > 0 &&
                          get16(34) == 8 * kBytesPerSample &&
                          (layout.formatBytes == 16 || std::memcmp(h.data() + 38, "fact", 4) == 0) &&
                          std::memcmp(h.data() + layout.dataAt, "data", 4) == 0;
        if (!ours) continue;
        const std::uint64_t frameBytes = std::uint64_t(channels) * kBytesPerSample;
        // Rounds down to whole frames: 1003 bytes of stereo audio, at 8 bytes a frame, count as
        // 1000.
        const std::uint64_t held = (std::uint64_t(info.st_size) - layout.headerBytes) / frameBytes * frameBytes;
        // Compared with the clamped size, so a file beyond the 32-bit limit whose header already
        // gives the maximum isn't rewritten at each call.
        if (get32(layout.dataAt + 4) < std::min(held, kMaxDataBytes)) {
            std::array<std::uint8_t, kHeaderBytes> fixed = header(channels, static_cast<int>(get32(24)), held);
            std::size_t bytes = fixed.size();
            if (layout.formatBytes == 16) {
                // The earlier layout keeps its place: only its two sizes change.
                fixed = h;
                const auto data = static_cast<std::uint32_t>(std::min(held, kMaxDataBytes));
                put32(fixed.data() + 4, static_cast<std::uint32_t>(layout.headerBytes - 8) + data);
                put32(fixed.data() + layout.dataAt + 4, data);
                bytes = static_cast<std::size_t>(layout.headerBytes);
            }
            mended = ::pwrite(fd, fixed.data(), bytes, 0) == static_cast<ssize_t>(bytes) && ::fsync(fd) == 0;
        }
        // One layout matched, so the other isn't tried, whether or not the header needed mending.
        break;
    }
    ::close(fd);
    return mended;
}

// The result of close() is lost here; an owner that must know whether the take was finished calls
// close() itself.
WavRecordingFile::~WavRecordingFile() {
    if (m_fd >= 0) close();
}

// Takes the error number as an argument because calls made between the failure and here may change
// errno. Returns false so that callers can return it directly.
bool WavRecordingFile::fail(const char* what, int err) {
    m_failed = true;
    m_error = std::string(what) + ": " + std::strerror(err);
    return false;
}

// The object can be used again: a take still open is finished first, then the count and the
// failure state start afresh.
bool WavRecordingFile::create(const std::filesystem::path& path, int channels, int sampleRate) {
    if (m_fd >= 0) close();
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_frames = 0;
    m_failed = false;
    m_error.clear();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) return fail("can't create the take", errno);
    const auto h = header(channels, sampleRate, 0);
    if (::pwrite(m_fd, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) {
        // Saved before ::close, which may overwrite errno. A short write needn't set errno, so
        // zero is reported as a full disk.
        const int err = errno;
        ::close(m_fd);
        m_fd = -1;
        return fail("can't write the take's header", err ? err : ENOSPC);
    }
    return true;
}

bool WavRecordingFile::write(const float* interleaved, std::int64_t frames) {
    if (m_fd < 0 || m_failed) return false;
    const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * kBytesPerSample;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(interleaved);
    const std::size_t total = static_cast<std::size_t>(frames) * frameBytes;
    std::size_t done = 0;
    while (done < total) {
        // m_frames stays put until the loop is over, so `done` carries the progress: with 100
        // stereo frames held and 12 bytes done, the next byte goes 812 past kHeaderBytes.
        const off_t at =
            kHeaderBytes + static_cast<off_t>(m_frames) * static_cast<off_t>(frameBytes) + static_cast<off_t>(done);
        const ssize_t n = ::pwrite(m_fd, bytes + done, total - done, at);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a full disk; trying again could loop forever.
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // Only whole frames count; a partial frame at the end is cut away again.
            m_frames += static_cast<std::int64_t>(done / frameBytes);
            if (::ftruncate(m_fd, kHeaderBytes + static_cast<off_t>(m_frames) * static_cast<off_t>(frameBytes)) != 0) {
            }
            // Rebuilt from the lowered count: 20 bytes done in stereo add 2 frames, and the odd 4
            // bytes aren't counted even if the truncation failed.
            refreshHeader();
            return fail("the take can't be written", err);
        }
        done += static_cast<std::size_t>(n);
    }
    m_frames += frames;
    return true;
}

bool WavRecordingFile::refreshHeader() {
    if (m_fd < 0) return false;
    const auto h =
        header(m_channels, m_sampleRate,
               static_cast<std::uint64_t>(m_frames) * static_cast<std::uint64_t>(m_channels) * kBytesPerSample);
    return ::pwrite(m_fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size());
}

bool WavRecordingFile::close() {
    if (m_fd < 0) return false;
    // refreshHeader() stands first so that it runs for a failed take too; the result is still
    // false then.
    bool ok = refreshHeader() && !m_failed;
    if (::close(m_fd) != 0) ok = false;
    m_fd = -1;
    return ok;
}

}  // namespace QuilAudio
