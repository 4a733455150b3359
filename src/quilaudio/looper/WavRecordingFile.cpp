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

std::array<std::uint8_t, WavRecordingFile::kHeaderBytes> header(int channels, int rate, std::uint64_t dataBytes) {
    std::array<std::uint8_t, WavRecordingFile::kHeaderBytes> h{};
    const auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxDataBytes));
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, 36 + data);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, kFormatIeeeFloat);
    put16(h.data() + 22, static_cast<std::uint16_t>(channels));
    put32(h.data() + 24, static_cast<std::uint32_t>(rate));
    put32(h.data() + 28, static_cast<std::uint32_t>(rate * channels * kBytesPerSample));
    put16(h.data() + 32, static_cast<std::uint16_t>(channels * kBytesPerSample));
    put16(h.data() + 34, 8 * kBytesPerSample);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data);
    return h;
}

}  // namespace

bool WavRecordingFile::mendCutOff(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool mended = false;
    struct stat info {};
    std::array<std::uint8_t, kHeaderBytes> h{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > kHeaderBytes &&
        ::pread(fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size())) {
        const auto get16 = [&](int at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
        const auto get32 = [&](int at) { return std::uint32_t(get16(at) | std::uint32_t(get16(at + 2)) << 16); };
        const int channels = get16(22);
        // Only our own takes' header: a float WAVE whose data chunk follows the format at once.
        const bool ours = std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WAVEfmt ", 8) == 0 &&
                          get32(16) == 16 && get16(20) == kFormatIeeeFloat && channels > 0 &&
                          get16(34) == 8 * kBytesPerSample && std::memcmp(h.data() + 36, "data", 4) == 0;
        const std::uint64_t frameBytes = std::uint64_t(channels) * kBytesPerSample;
        const std::uint64_t held = ours ? (std::uint64_t(info.st_size) - kHeaderBytes) / frameBytes * frameBytes : 0;
        if (ours && get32(40) < std::min(held, kMaxDataBytes)) {
            const auto fixed = header(channels, static_cast<int>(get32(24)), held);
            mended =
                ::pwrite(fd, fixed.data(), fixed.size(), 0) == static_cast<ssize_t>(fixed.size()) && ::fsync(fd) == 0;
        }
    }
    ::close(fd);
    return mended;
}

WavRecordingFile::~WavRecordingFile() {
    if (m_fd >= 0) close();
}

bool WavRecordingFile::fail(const char* what, int err) {
    m_failed = true;
    m_error = std::string(what) + ": " + std::strerror(err);
    return false;
}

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
        const off_t at =
            kHeaderBytes + static_cast<off_t>(m_frames) * static_cast<off_t>(frameBytes) + static_cast<off_t>(done);
        const ssize_t n = ::pwrite(m_fd, bytes + done, total - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // Only whole frames count; a partial frame at the end is cut away again.
            m_frames += static_cast<std::int64_t>(done / frameBytes);
            if (::ftruncate(m_fd, kHeaderBytes + static_cast<off_t>(m_frames) * static_cast<off_t>(frameBytes)) != 0) {
            }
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
    bool ok = refreshHeader() && !m_failed;
    if (::close(m_fd) != 0) ok = false;
    m_fd = -1;
    return ok;
}

}  // namespace QuilAudio
