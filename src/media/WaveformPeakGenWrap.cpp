/*
 * Writes the peak and pitch caches of a set of audio files as RIFF files, maps such files into
 * memory, and copies levels and pitches out of the maps for any reader. A build opens the sources,
 * then repeats one pass: read up to 4096 frames per file, fold them into rows, append the rows and
 * publish the new frame count. Readers and the build share a reference-counted mapping and its
 * atomic count, raised only after the data is flushed, so a cache can be read while it grows. A
 * lock guards which mapping is installed, not the reading of it. The same passes feed the live
 * peak generators, which the set-up calls configure alike.
 */
#include "media/WaveformPeakGenWrap.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/FileIO.h"
#include "quilaudio/engine/WaveformPeakGen.h"
#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/pitch/AudioTuner.h"

static_assert(std::endian::native == std::endian::little, "cache files are read in place as little-endian words");

namespace ov {

namespace {

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 128;
constexpr std::uint32_t kPointsOffset = 132;  // from the chunk ID: the header and one zero word
// Length of a file with no frames: 12 + 132 = 144 bytes, which is also where the points start in
// the files written here. Reading goes by the points offset in the header instead, so a file with
// another chunk in front or a longer header loads too.
constexpr std::size_t kCreatedLength = kRiffHeaderSize + kPointsOffset;
// Bounds the walk over the chunks: a chunk that claims size 0 moves it on by only 8 bytes, so a
// long run of them would otherwise be followed to the end of the file.
constexpr int kMaxChunksExamined = 22;
constexpr int kReadFrames = 4096;
constexpr int kPitchFrameSize = 8192;
constexpr int kPitchOverlap = 4;
constexpr float kPitchMaxFrequency = 10000.0f;
constexpr double kPitchReference = 440.0;
// Floor applied before taking the logarithm, so that a stored zero reads as −120 dB and not as
// minus infinity.
constexpr float kMinLinearLevel = 0.000001f;
constexpr double kSingleSampleSeconds = 0.0005;
constexpr std::uint32_t kNoPeakPosition = 0xFFFFFFFFu;

// Header fields, offsets from the chunk ID.
enum HeaderField : std::size_t {
    // As in any RIFF chunk, the size leaves out the 8 bytes of ID and size, while the other
    // offsets here, the points offset included, count from the ID. That is why a new chunk holds
    // 132 − 8 = 124.
    kFieldSize = 4,
    kFieldVersion = 8,
    kFieldFormat = 12,
    kFieldPointsPerValue = 16,
    kFieldBlockSize = 20,
    kFieldChannels = 24,
    kFieldFrames = 28,
    kFieldPeakPosition = 32,
    kFieldPointsOffset = 36,
    kFieldTimeStamp = 40,
    kFieldSampleRate = 68,
};

enum PeakFormat : std::uint32_t { kPeak8 = 1, kPeak16 = 2, kPitchFloat = 4 };
constexpr int kPitchPointsPerValue = 2;  // pitch and timbre
constexpr int kMaxPointsPerValue = 64;

// Copies the bytes instead of casting the pointer, because chunks may start at any byte and a word
// read through a cast needs alignment.
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// These four bytes are both written by create() and sought by mapCacheFile(), so changing them
// makes every existing cache file unreadable.
const char* chunkId(WaveformPeakGenWrap::Kind kind) {
    return kind == WaveformPeakGenWrap::Kind::Peak ? "levl" : "pita";
}

// Appends to the whole name and so stays in the same directory, which lets finish() put the file
// in place by a plain rename on one file system: "a.peak" is built as "a.peak.building".
std::filesystem::path buildingPath(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    p += ".building";
    return p;
}

}  // namespace

// A read-only view of one cache file, with the geometry needed to find a point in it. Apart from
// `frames` nothing changes once it is installed, so readers need no lock; they hold a shared
// pointer to it while they use its addresses, and the last holder unmaps it.
struct WaveformPeakGenWrap::Mapping {
    Kind kind = Kind::Peak;
    void* base = MAP_FAILED;
    // Length of the mapping. For a growing file it is the fixed window, which may reach far past
    // the end of the file; touching a page beyond that end raises SIGBUS, so readers must stay
    // below `frames`.
    std::size_t length = 0;
    std::size_t pointsStart = 0;  // file offset of the first point
    int channels = 0;
    int blockSize = 0;
    int bytesPerPoint = 1;   // peak files: 1 or 2
    int pointsPerValue = 2;  // pitch files
    std::uint32_t sampleRate = 0;
    std::size_t bytesPerFrame = 0;
    std::filesystem::path path;
    /// Frames readers may read. The building thread raises it after the frames are written and flushed.
    mutable std::atomic<std::uint32_t> frames{0};

    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        // A file rejected before or by mmap destroys its Mapping with `base` still MAP_FAILED, and
        // there is nothing to unmap.
        if (base != MAP_FAILED) ::munmap(base, length);
    }
    const unsigned char* points() const { return static_cast<const unsigned char*>(base) + pointsStart; }
    /// Whether `count` frames end below the window less its guard, the limit of what growth may publish.
    bool fits(std::uint64_t count) const { return pointsStart + count * bytesPerFrame + kChunkHeaderSize < length; }
};

namespace {

/// Opens and checks a cache file and maps it. Null when it is not a sound cache of that kind: a wrong RIFF form,
/// no such chunk among the first chunks, a short header, impossible geometry, or more frames claimed than the
/// file holds.
std::shared_ptr<WaveformPeakGenWrap::Mapping> mapCacheFile(WaveformPeakGenWrap::Kind kind,
                                                           const std::filesystem::path& path, bool growing) {
    using Mapping = WaveformPeakGenWrap::Mapping;
    std::uint64_t fileLength = 0;
    const int fd = ov::openRegularFile(path, nullptr, &fileLength);
    if (fd < 0) return nullptr;
    // Closes the descriptor on each way out, success included: a mapping stays valid after its
    // descriptor is closed.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    // Reads exactly `size` bytes or reports failure. The check against the length taken at opening
    // also ends the chunk walk when a chunk's size points past the end of the file.
    auto readAt = [fd, fileLength](std::uint64_t offset, void* out, std::size_t size) {
        if (offset + size > fileLength) return false;
        return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    };
    unsigned char riff[kRiffHeaderSize];
    if (!readAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return nullptr;
    const char* sought = chunkId(kind);
    std::uint64_t chunk = kRiffHeaderSize;
    bool found = false;
    for (int i = 0; i < kMaxChunksExamined; ++i) {
        unsigned char head[8];
        if (!readAt(chunk, head, sizeof head)) return nullptr;
        if (std::memcmp(head, sought, 4) == 0) {
            found = true;
            break;
        }
        const std::uint32_t size = get32(head + 4);
        // RIFF pads a chunk of odd size with one byte that its size does not count. From a chunk
        // at 12 with size 17 the next one is at 12 + 8 + 17 + 1 = 38. The 64-bit sum keeps sizes
        // near 4 GB from wrapping round.
        chunk += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    if (!found) return nullptr;
    unsigned char h[kChunkHeaderSize];
    if (!readAt(chunk, h, sizeof h)) return nullptr;

    auto m = std::make_shared<Mapping>();
    m->kind = kind;
    m->path = path;
    const std::uint32_t format = get32(h + kFieldFormat);
    const std::uint32_t pointsPerValue = get32(h + kFieldPointsPerValue);
    const std::uint32_t blockSize = get32(h + kFieldBlockSize);
    const std::uint32_t channels = get32(h + kFieldChannels);
    const std::uint32_t frames = get32(h + kFieldFrames);
    const std::uint32_t offset = get32(h + kFieldPointsOffset);
    if (channels < 1 || channels > static_cast<std::uint32_t>(WaveformPeakGenWrap::kMaxChannels)) return nullptr;
    if (blockSize < 1 || blockSize > (1u << 24)) return nullptr;
    // The points must start behind the fixed header, or header bytes would be served as levels.
    if (offset < kChunkHeaderSize) return nullptr;
    if (kind == WaveformPeakGenWrap::Kind::Pitch) {
        // At least two floats per value are required because getCachedPitches() takes the pitch
        // from the first and the timbre from the second without a further check. Additional ones
        // are accepted and stepped over.
        if (pointsPerValue < static_cast<std::uint32_t>(kPitchPointsPerValue) ||
            pointsPerValue > static_cast<std::uint32_t>(kMaxPointsPerValue))
            return nullptr;
        m->pointsPerValue = static_cast<int>(pointsPerValue);
        m->bytesPerFrame = channels * pointsPerValue * sizeof(float);
    } else {
        m->bytesPerPoint = format == kPeak8 ? 1 : 2;
        m->bytesPerFrame = channels * static_cast<std::size_t>(m->bytesPerPoint);
    }
    m->channels = static_cast<int>(channels);
    m->blockSize = static_cast<int>(blockSize);
    m->sampleRate = get32(h + kFieldSampleRate);
    m->pointsStart = static_cast<std::size_t>(chunk + offset);

    // A growing file is mapped once with the full window, so that addresses already handed to
    // readers stay valid while the file lengthens beneath them. A finished file is mapped at its
    // own length.
    m->length = growing ? WaveformPeakGenWrap::kGrowingWindow : static_cast<std::size_t>(fileLength);
    // The part that is both in the file and in the window; the frame count in the header has to
    // fit into it. A file just created passes with its points starting exactly at its end, 144 of
    // 144 bytes, and no frames.
    const std::uint64_t readable = std::min<std::uint64_t>(fileLength, m->length);
    if (m->pointsStart > readable) return nullptr;
    // The subtraction cannot wrap, as the line before has made sure that the points start within
    // the readable part.
    if (static_cast<std::uint64_t>(frames) * m->bytesPerFrame > readable - m->pointsStart) return nullptr;
    if (m->length == 0) return nullptr;
    m->base = ::mmap(nullptr, m->length, PROT_READ, MAP_SHARED, fd, 0);
    if (m->base == MAP_FAILED) return nullptr;
    m->frames.store(frames, std::memory_order_release);
    return m;
}

/// One cache file being written under its building name, with its header kept in memory.
struct CacheWriter {
    // `kind`, `path`, `channels` and `bytesPerFrame` are set by the owner before create(). After
    // that come any number of append() calls and one finish(); a writer destroyed without finish()
    // deletes its building file.
    WaveformPeakGenWrap::Kind kind = WaveformPeakGenWrap::Kind::Peak;
    std::filesystem::path path, building;
    std::FILE* file = nullptr;
    int channels = 0;
    std::size_t bytesPerFrame = 0;
    // Frames in the file so far, which is also the count in the header. It can run ahead of the
    // mapping's `frames` once the file outgrows the window.
    std::uint32_t written = 0;
    unsigned char riff[kRiffHeaderSize] = {};
    unsigned char header[kChunkHeaderSize] = {};
    // The growing view of the building file, shared with the object that installs it. append()
    // raises its count, so readers of the installed mapping see new frames without loading
    // anything again.
    std::shared_ptr<WaveformPeakGenWrap::Mapping> mapping;
    bool failed = false;

    ~CacheWriter() { abandon(); }

    // Writes an empty but complete cache, then maps it through the same checks as any other file.
    // On a failure after the file is opened the writer is left as it is, and its destructor closes
    // and deletes the file.
    bool create(std::uint32_t format, int pointsPerValue, int blockSize, std::uint32_t sampleRate) {
        building = buildingPath(path);
        // A building file left by an ended process is replaced by unlinking it, never by truncating it: a reader
        // may still map it.
        std::error_code ec;
        std::filesystem::remove(building, ec);
        // O_EXCL makes the call fail when something has created the name again since the removal,
        // so two builds do not write into one file.
        const int fd = ::open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        file = ::fdopen(fd, "w+b");
        if (!file) {
            ::close(fd);
            std::filesystem::remove(building, ec);
            return false;
        }
        std::memcpy(riff, "RIFF", 4);
        put32(riff + 4, static_cast<std::uint32_t>(kCreatedLength - 8));
        std::memcpy(riff + 8, "WAVE", 4);
        std::memcpy(header, chunkId(kind), 4);
        put32(header + kFieldSize, kPointsOffset - 8);
        put32(header + kFieldVersion, 0);
        put32(header + kFieldFormat, format);
        put32(header + kFieldPointsPerValue, static_cast<std::uint32_t>(pointsPerValue));
        put32(header + kFieldBlockSize, static_cast<std::uint32_t>(blockSize));
        put32(header + kFieldChannels, static_cast<std::uint32_t>(channels));
        put32(header + kFieldFrames, 0);
        put32(header + kFieldPeakPosition, kNoPeakPosition);
        put32(header + kFieldPointsOffset, kPointsOffset);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The field runs from 40 up to the sample rate at 68, hence 28 bytes. The text takes 23 of
        // them for a four-digit year, and the zeros behind it are written too.
        char stamp[28] = {};
        std::strftime(stamp, sizeof stamp, "%Y:%m:%d:%H:%M:%S:000", &local);
        std::memcpy(header + kFieldTimeStamp, stamp, sizeof stamp);
        put32(header + kFieldSampleRate, sampleRate);
        const unsigned char zero[4] = {};
        // The flush has to come before the mapping: mapCacheFile() opens the file anew and sees
        // only what has left the stdio buffer.
        if (std::fwrite(riff, 1, sizeof riff, file) != sizeof riff ||
            std::fwrite(header, 1, sizeof header, file) != sizeof header ||
            std::fwrite(zero, 1, sizeof zero, file) != sizeof zero || std::fflush(file) != 0) {
            failed = true;
            return false;
        }
        mapping = mapCacheFile(kind, building, true);
        if (!mapping) failed = true;
        return !failed;
    }

    /// Appends `frames` frames and brings the header up to date; readers see them once flushed.
    bool append(const void* data, std::uint32_t frames) {
        // A failed write leaves the position and contents of the file unknown, so nothing more is
        // appended after one and finish() will delete the file.
        if (failed) return false;
        const std::size_t bytes = frames * bytesPerFrame;
        if (bytes > 0 && std::fwrite(data, 1, bytes, file) != bytes) return fail();
        const std::uint64_t total = static_cast<std::uint64_t>(written) + frames;
        const std::uint64_t length = kCreatedLength + total * bytesPerFrame;
        // RIFF sizes and the frame count are 32-bit words, so a cache that outgrows them fails the
        // build instead of wrapping. With 4 bytes per frame, 1000 frames make a file of 144 + 4000
        // = 4144 bytes, a RIFF size of 4136 and a chunk size of 132 + 4000 − 8 = 4124.
        if (total > 0xFFFFFFFFull || length - 8 > 0xFFFFFFFFull) return fail();
        written = static_cast<std::uint32_t>(total);
        put32(riff + 4, static_cast<std::uint32_t>(length - 8));
        put32(header + kFieldSize, static_cast<std::uint32_t>(kPointsOffset + total * bytesPerFrame - 8));
        put32(header + kFieldFrames, written);
        // Rewrites the two headers in place behind the new data, then goes back to the end, where
        // the next append continues. The flush covers data and headers together, and must succeed
        // before the count is raised.
        if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(riff + 4, 1, 4, file) != 4 ||
            std::fseek(file, static_cast<long>(kRiffHeaderSize), SEEK_SET) != 0 ||
            std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fseek(file, 0, SEEK_END) != 0 ||
            std::fflush(file) != 0)
            return fail();
        // The release store pairs with the acquire in frameSpan(): a reader that sees the new
        // count can also read the frames. When the frames no longer fit the window the count stays
        // where it is, while the file goes on growing to its full length.
        if (mapping && mapping->fits(written)) mapping->frames.store(written, std::memory_order_release);
        return true;
    }

    bool fail() {
        failed = true;
        return false;
    }

    /// Closes the file and puts it in place; false (and nothing left behind) when any write failed.
    bool finish() {
        if (!file) return false;
        // Syncs the contents to disk before the rename, so that the final name is not given to a
        // file whose data is still waiting to be written.
        const bool synced = !failed && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        std::error_code ec;
        if (!synced || !closed) {
            std::filesystem::remove(building, ec);
            return false;
        }
        // The rename replaces any earlier cache of that name in one step. Readers that have the
        // earlier one mapped keep their data, since the replaced file lives on until it is
        // unmapped.
        std::filesystem::rename(building, path, ec);
        if (ec) {
            std::filesystem::remove(building, ec);
            return false;
        }
        return true;
    }

    void abandon() {
        // finish() clears `file`, so this does nothing for a finished writer and the destructor
        // cannot delete a cache that is in place.
        if (!file) return;
        std::fclose(file);
        file = nullptr;
        std::error_code ec;
        std::filesystem::remove(building, ec);
    }
};

/// Folds one channel into block peaks: the largest magnitude of each block, or the block's first sample when a
/// block spans less than half a millisecond.
struct PeakFold {
    // Samples taken into the current block. It is kept between calls, so blocks run on across
    // passes: with blocks of 1000, a pass of 4096 samples makes 4 peaks and leaves 96 for the
    // next. A block still unfilled when the audio ends makes no peak.
    int count = 0;
    float peak = 0.0f;

    // Writes the finished peaks to `out`, `stride` floats apart, and returns how many it made.
    // `out` needs room for n / blockSize + 1 of them, because samples left from the last call can
    // complete one more block.
    int add(const float* samples, int n, int blockSize, bool single, float* out, int stride) {
        int made = 0;
        for (int i = 0; i < n; ++i) {
            // A NaN or infinity counts as silence; one infinite sample would otherwise be the peak
            // of its whole block.
            const float v = std::isfinite(samples[i]) ? samples[i] : 0.0f;
            if (count == 0) peak = single ? v : 0.0f;
            if (!single) peak = std::max(peak, std::fabs(v));
            if (++count < blockSize) continue;
            count = 0;
            out[static_cast<std::ptrdiff_t>(made++) * stride] = peak;
        }
        return made;
    }
};

// One opened audio file, read through either `file` or `reader`; with neither set it has been
// closed and readFrom() passes over it.
struct AudioSource {
    SNDFILE* file = nullptr;
    // What the sound-file library can't read (the sound of a movie, compressed audio), through the media libraries.
    std::unique_ptr<QuilAudio::AudioFileReader> reader;
    int channels = 0;
    std::int64_t frames = 0;
    int firstChannel = 0;  // number of its first channel in the cache files
    // Room for kReadFrames frames of all the file's channels, including those beyond the cache's
    // limit, because a read delivers whole frames.
    std::vector<float> interleaved;

    AudioSource() = default;
    // Needed for growing the vector of sources. The handle is taken out of the source moved from,
    // whose destructor would otherwise close a file still in use.
    AudioSource(AudioSource&& o) noexcept
        : file(std::exchange(o.file, nullptr)),
          reader(std::move(o.reader)),
          channels(o.channels),
          frames(o.frames),
          firstChannel(o.firstChannel),
          interleaved(std::move(o.interleaved)) {}
    AudioSource& operator=(AudioSource&&) = delete;
    ~AudioSource() { close(); }
    void close() {
        if (file) sf_close(file);
        file = nullptr;
        reader.reset();
    }
};

// The audio files that feed a build, opened, their channels numbered in order up to the files' limit.
struct CacheSources {
    std::vector<AudioSource> files;
    int channels = 0;
    std::int64_t longest = 0;
    // Rate of the last file that passed the checks, whether or not its channels found room.
    std::uint32_t rate = 0;
};

CacheSources openCacheSources(const std::vector<std::filesystem::path>& audioFiles) {
    CacheSources in;
    for (std::size_t i = 0; i < audioFiles.size() && i < static_cast<std::size_t>(WaveformPeakGenWrap::kMaxChannels);
         ++i) {
        SF_INFO info{};
        // Opened here, so that the sound-file library is only ever given a regular file.
        const int fd = ov::openRegularFile(audioFiles[i]);
        if (fd < 0) continue;
        // SF_TRUE hands the descriptor over to the library, so sf_close() closes it and nothing
        // here may do so as well.
        SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        std::unique_ptr<QuilAudio::AudioFileReader> reader;
        if (!f) {
            reader = QuilAudio::AudioFileReader::open(audioFiles[i]);
            if (!reader) continue;
            info.channels = reader->channels();
            info.samplerate = static_cast<int>(std::lround(reader->sampleRate()));
            info.frames = reader->lengthFrames();
        }
        if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
            if (f) sf_close(f);
            continue;
        }
        in.rate = static_cast<std::uint32_t>(info.samplerate);
        // Channels beyond the files' limit are not cached; their file still counts for its others.
        if (in.channels >= WaveformPeakGenWrap::kMaxChannels) {
            if (f) sf_close(f);
            continue;
        }
        AudioSource s;
        s.file = f;
        s.reader = std::move(reader);
        s.channels = info.channels;
        s.frames = info.frames;
        // Channels are numbered through in file order: after a stereo file with channels 0 and 1
        // the next file starts at 2. Files that could not be opened take no numbers, so the
        // numbering depends on which ones were readable.
        s.firstChannel = in.channels;
        s.interleaved.resize(static_cast<std::size_t>(kReadFrames) * static_cast<std::size_t>(info.channels));
        in.channels = std::min(WaveformPeakGenWrap::kMaxChannels, in.channels + info.channels);
        in.longest = std::max(in.longest, info.frames);
        in.files.push_back(std::move(s));
    }
    return in;
}

// A detector of one channel's pitch for the pitch cache, set up alike for every file.
std::unique_ptr<QuilAudio::AudioTuner> makeCacheTuner(std::uint32_t rate, const PitchCacheSettings& settings) {
    auto t = std::make_unique<QuilAudio::AudioTuner>(kPitchFrameSize, false, static_cast<double>(rate));
    t->m_overlap.store(kPitchOverlap);
    t->setMaxFrequency(kPitchMaxFrequency);
    t->m_referenceFrequency.store(kPitchReference);
    t->m_levelThresholdDb.store(settings.levelThresholdDb);
    t->m_levelHoldThresholdDb.store(settings.levelHoldThresholdDb);
    t->m_instrumentFamily.store(static_cast<std::int32_t>(QuilAudio::InstrumentFamily::Wind));
    t->m_fastDecay.store(settings.fastDecay);
    t->m_mediumDecay.store(settings.mediumDecay);
    t->m_slowDecay.store(settings.slowDecay);
    t->setNoteHistoryEnabled(false);
    t->resetPitchTrack(0.0, true);
    return t;
}

// What a build writes, and the space a pass stages it in: a pass reads at most kReadFrames per file, which makes
// at most `peakRows` peaks and `pitchRows` pitch steps per channel.
struct CachePass {
    CachePass(int channels, int blockSize, std::uint32_t rate, bool shortPeaks, bool writePeaks, bool writePitch)
        : channels(channels),
          blockSize(blockSize),
          rate(rate),
          shortPeaks(shortPeaks),
          writePeaks(writePeaks),
          writePitch(writePitch),
          single(static_cast<double>(blockSize) / rate < kSingleSampleSeconds),
          peakRows(kReadFrames / blockSize + 1),
          pitchRows(kReadFrames / WaveformPeakGenWrap::kPitchBlockSize + 2),
          peaks(static_cast<std::size_t>(peakRows) * static_cast<std::size_t>(channels)),
          peakBytes(peaks.size() * (shortPeaks ? 2u : 1u)),
          pitches(static_cast<std::size_t>(pitchRows) * static_cast<std::size_t>(channels) * kPitchPointsPerValue),
          channelBuf(kReadFrames),
          folds(static_cast<std::size_t>(channels)) {}

    // Members are initialised in the order they are declared here, whatever the order of the
    // constructor's list. The row counts must therefore stand before the buffers sized by them,
    // and `peaks` before `peakBytes`.
    const int channels, blockSize;
    const std::uint32_t rate;
    // `single` is decided once for the whole build: at 44100 Hz a block of 22 samples lasts 0.499
    // ms and takes its first sample, a block of 23 lasts 0.522 ms and takes the largest magnitude.
    const bool shortPeaks, writePeaks, writePitch, single;
    const int peakRows, pitchRows;
    // Rows of one peak per channel, so channel k of row i is at i × channels + k. That is the
    // order of the file, and packing needs no rearranging.
    std::vector<float> peaks;
    std::vector<std::uint8_t> peakBytes;
    std::vector<float> pitches;
    std::vector<float> channelBuf;
    // One per channel, kept for the whole build because each carries an unfinished block from pass
    // to pass.
    std::vector<PeakFold> folds;

    // What the last pass read: the most frames of any file, and the most peaks and pitch steps of any channel.
    std::int64_t read = 0;
    int peakCount = 0, stepCount = 0;

    // Reads the next frames from `at` of every file into the stage, feeding the live peak generators and the
    // cache's detectors. A file that stops giving frames takes no further part; its channels pad with zeros.
    void readFrom(
        std::int64_t at, std::vector<AudioSource>& files,
        const std::array<std::unique_ptr<QuilAudio::WaveformPeakGen>, WaveformPeakGenWrap::kMaxChannels>& peakgens,
        const std::vector<std::unique_ptr<QuilAudio::AudioTuner>>& tuners) {
        // The zeros stand for channels that give nothing, or fewer rows than others, in this pass.
        // When channel 0 makes 9 peaks and channel 1 belongs to a file that has ended, 9 rows are
        // written with zeros in channel 1.
        std::fill(peaks.begin(), peaks.end(), 0.0f);
        std::fill(pitches.begin(), pitches.end(), 0.0f);
        read = 0;
        peakCount = stepCount = 0;
        for (AudioSource& s : files) {
            if ((!s.file && !s.reader) || s.frames <= at) continue;
            // Never more than the buffers hold, nor more than the file still claims to have from
            // `at`.
            const std::int64_t want = std::min<std::int64_t>(s.frames - at, kReadFrames);
            const std::int64_t got = s.file ? sf_readf_float(s.file, s.interleaved.data(), want)
                                            : s.reader->read(s.interleaved.data(), want);
            if (got <= 0) {
                s.close();
                continue;
            }
            const int frames = static_cast<int>(got);
            read = std::max<std::int64_t>(read, frames);
            // The second condition drops the channels past the cache's limit, for which there is
            // no fold, generator or detector.
            for (int ch = 0; ch < s.channels && s.firstChannel + ch < channels; ++ch) {
                const int k = s.firstChannel + ch;
                for (int i = 0; i < frames; ++i)
                    channelBuf[static_cast<std::size_t>(i)] =
                        s.interleaved[static_cast<std::size_t>(i) * static_cast<std::size_t>(s.channels) +
                                      static_cast<std::size_t>(ch)];
                if (writePeaks) {
                    // Starting at column k with a stride of `channels` puts each channel's peaks
                    // into its own column of the rows.
                    const int made = folds[static_cast<std::size_t>(k)].add(channelBuf.data(), frames, blockSize,
                                                                            single, peaks.data() + k, channels);
                    peakCount = std::max(peakCount, made);
                    peakgens[static_cast<std::size_t>(k)]->addSamples(frames, channelBuf.data(),
                                                                      static_cast<double>(at) / rate);
                }
                if (writePitch) {
                    auto& t = *tuners[static_cast<std::size_t>(k)];
                    // The detector takes the samples first and then hands over the steps it has
                    // ready, which may be none for a pass. Each step is a pair of floats, so with
                    // two channels channel 1 starts at float 2 and its steps lie 4 floats apart.
                    t.pushSamples(frames, channelBuf.data());
                    const int steps =
                        t.readPitchTrack(pitches.data() + 2 * k, pitchRows, kPitchPointsPerValue, 2 * channels, 0);
                    stepCount = std::max(stepCount, steps);
                }
            }
        }
    }

    // The staged peaks as the file stores them: clipped to [0, 1], in 8 or 16 bits.
    const std::uint8_t* packedPeaks() {
        const std::size_t n = static_cast<std::size_t>(peakCount) * static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < n; ++i) {
            // Clipping comes before the conversion, as turning a float outside the integer's range
            // into that integer is undefined. The conversion cuts off the fraction: 0.5 is stored
            // as 32767 in 16 bits and as 127 in 8. getCachedMags() divides by the same 65535 or
            // 255.
            const float v = std::clamp(peaks[i], 0.0f, 1.0f);
            if (shortPeaks) {
                const auto q = static_cast<std::uint16_t>(v * 65535.0f);
                std::memcpy(&peakBytes[2 * i], &q, 2);
            } else {
                peakBytes[i] = static_cast<std::uint8_t>(v * 255.0f);
            }
        }
        return peakBytes.data();
    }
};

}  // namespace

WaveformPeakGenWrap::WaveformPeakGenWrap(int channels) {
    // Every slot is filled from the start and never replaced, so a build that takes more channels into use
    // cannot race a reader of a generator; the set-up calls keep them all alike.
    for (auto& g : m_peakgens)
        g = std::make_unique<QuilAudio::WaveformPeakGen>(static_cast<double>(kDefaultSampleRate));
    m_channels.store(std::clamp(channels, 1, kMaxChannels));
}

WaveformPeakGenWrap::~WaveformPeakGenWrap() = default;

void WaveformPeakGenWrap::setSampleRate(std::uint32_t rate) {
    // Zero is ignored, so the rate set before stays in force.
    if (rate == 0) return;
    m_sampleRate.store(rate);
    for (auto& g : m_peakgens)
        g->setSampleRate(rate);
}

void WaveformPeakGenWrap::setTimeDecimation(int samples) {
    for (auto& g : m_peakgens)
        g->setSamplesPerPeak(samples, true);
}

// Generator 0 can answer for all of them because the set-up calls go to every slot, including
// those beyond the channels in use.
int WaveformPeakGenWrap::timeDecimation() const { return m_peakgens[0]->samplesPerPeak(); }

void WaveformPeakGenWrap::setPeakCount(int peaks) {
    for (auto& g : m_peakgens)
        g->setPeakCount(peaks);
}

int WaveformPeakGenWrap::peakCount() const { return m_peakgens[0]->peakCount(); }

void WaveformPeakGenWrap::setLogScale(bool on) {
    m_logScale.store(on);
    for (auto& g : m_peakgens)
        g->logScale.store(on);
}

bool WaveformPeakGenWrap::isMagActual() const { return m_peakgens[0]->singleSample(); }

// Sets each generator's present block size again with the restart flag, which clears what it has
// gathered and changes no setting.
void WaveformPeakGenWrap::reset() {
    for (auto& g : m_peakgens)
        g->setSamplesPerPeak(g->samplesPerPeak(), true);
}

bool WaveformPeakGenWrap::getWaveformMagAtBin(int index, int channel, float* out) const {
    // The channel is checked against the channels in use, not the number of slots: a slot beyond
    // them has a generator, but no reading is given from it.
    if (!out || channel < 0 || channel >= m_channels.load()) return false;
    return m_peakgens[static_cast<std::size_t>(channel)]->getPeak(index, *out);
}

// A build copies the settings once when it sets up its detectors, so a change made while one runs
// takes effect with the next.
void WaveformPeakGenWrap::setPitchSettings(const PitchCacheSettings& settings) {
    std::lock_guard lock(m_settingsLock);
    m_pitchSettings = settings;
}

// ---- mappings ----

std::shared_ptr<const WaveformPeakGenWrap::Mapping> WaveformPeakGenWrap::current(Kind kind) const {
    // The lock covers only the copying of the pointer. The copy keeps the mapping alive for the
    // caller, even when another thread installs a different one or closes the file meanwhile.
    std::lock_guard lock(m_mapLock);
    return kind == Kind::Peak ? m_peakMap : m_pitchMap;
}

// Puts a mapping into the slot of its kind, or empties the slot for null. The geometry is recorded
// only for a real mapping, so the last block size, channel count and rate can still be asked for
// after a close.
void WaveformPeakGenWrap::install(Kind kind, std::shared_ptr<const Mapping> mapping) {
    std::shared_ptr<const Mapping> old;  // unmapped outside the lock, once no reader holds it
    // The guard is declared after `old` and therefore destroyed before it, which keeps the
    // unmapping from holding up other threads at the lock.
    std::lock_guard lock(m_mapLock);
    auto& slot = kind == Kind::Peak ? m_peakMap : m_pitchMap;
    old = std::move(slot);
    slot = std::move(mapping);
    if (slot) {
        Geometry& g = kind == Kind::Peak ? m_lastPeak : m_lastPitch;
        g = {slot->blockSize, slot->channels, slot->sampleRate};
    }
}

bool WaveformPeakGenWrap::load(Kind kind, const std::filesystem::path& path, bool growing) {
    // The slot is emptied first, so a load that fails leaves nothing loaded, not the file from
    // before.
    install(kind, nullptr);
    auto m = mapCacheFile(kind, path, growing);
    if (!m) return false;
    install(kind, std::move(m));
    return true;
}

// Closing either kind also restarts the live peak generators, which belong to neither file.
void WaveformPeakGenWrap::close(Kind kind) {
    install(kind, nullptr);
    reset();
}

std::uint32_t WaveformPeakGenWrap::sampleRateOf(const Mapping& m) const {
    // A header may hold a rate of 0, which mapCacheFile() lets through; the fallback rate then
    // stands in, here and in lastSampleRate().
    return m.sampleRate ? m.sampleRate : m_fallbackSampleRate.load();
}

bool WaveformPeakGenWrap::loadCachedPeakFile(const std::filesystem::path& path, bool growing) {
    return load(Kind::Peak, path, growing);
}

void WaveformPeakGenWrap::closeCachedPeakFile() { close(Kind::Peak); }

bool WaveformPeakGenWrap::isLoaded() const { return current(Kind::Peak) != nullptr; }

std::filesystem::path WaveformPeakGenWrap::loadedName(Kind kind) const {
    const auto m = current(kind);
    return m ? m->path : std::filesystem::path{};
}

int WaveformPeakGenWrap::mappedFrames(Kind kind) const {
    const auto m = current(kind);
    // Capped at the largest int, since the file counts in unsigned 32-bit words. During a build
    // the number rises from call to call.
    return m ? static_cast<int>(std::min<std::uint32_t>(m->frames.load(std::memory_order_acquire), 0x7FFFFFFF)) : 0;
}

int WaveformPeakGenWrap::lastBlockSize(Kind kind) const {
    std::lock_guard lock(m_mapLock);
    return (kind == Kind::Peak ? m_lastPeak : m_lastPitch).blockSize;
}

int WaveformPeakGenWrap::lastChannels(Kind kind) const {
    std::lock_guard lock(m_mapLock);
    return (kind == Kind::Peak ? m_lastPeak : m_lastPitch).channels;
}

int WaveformPeakGenWrap::lastSampleRate(Kind kind) const {
    std::uint32_t rate;
    {
        std::lock_guard lock(m_mapLock);
        rate = (kind == Kind::Peak ? m_lastPeak : m_lastPitch).sampleRate;
    }
    return static_cast<int>(rate ? rate : m_fallbackSampleRate.load());
}

// Finds the first wanted point of a channel and sets `n` to the frames available from there; null,
// with `n` 0, for a range or channel outside the file. With 100 frames published, first 90 and
// count 20 give n = 10. Successive points lie `bytesPerFrame` apart, and the pointer is good only
// while the caller holds the mapping.
const unsigned char* WaveformPeakGenWrap::frameSpan(const Mapping& m, int first, int count, int channel,
                                                    std::size_t channelBytes, int& n) {
    n = 0;
    // Read once, so that the range check and the length given back rest on the same count even
    // when the build raises it in between.
    const std::int64_t published = m.frames.load(std::memory_order_acquire);
    if (count <= 0 || first < 0 || first >= published || channel < 0 || channel >= m.channels) return nullptr;
    // Every published frame is written and flushed, so the file serves all of them, also while it grows.
    n = static_cast<int>(std::min<std::int64_t>(count, published - first));
    return m.points() + static_cast<std::size_t>(first) * m.bytesPerFrame +
           static_cast<std::size_t>(channel) * channelBytes;
}

std::filesystem::path WaveformPeakGenWrap::loadedPeakFileName() const { return loadedName(Kind::Peak); }
int WaveformPeakGenWrap::cachedTimeDecimation() const { return lastBlockSize(Kind::Peak); }
int WaveformPeakGenWrap::cachedChannelCount() const { return lastChannels(Kind::Peak); }
int WaveformPeakGenWrap::cachedSampleRate() const { return lastSampleRate(Kind::Peak); }
int WaveformPeakGenWrap::cachedPeakCount() const { return mappedFrames(Kind::Peak); }

// Copies levels as 0..1, or as −120..0 dB with the log scale on, and returns how many were
// written. That can be fewer than asked for, and the rest of `out` is left untouched.
int WaveformPeakGenWrap::getCachedMags(int first, int count, int channel, float* out) const {
    const auto m = current(Kind::Peak);
    if (!m || !out) return 0;
    int n = 0;
    const unsigned char* p = frameSpan(*m, first, count, channel, static_cast<std::size_t>(m->bytesPerPoint), n);
    if (!p) return 0;
    const std::size_t step = m->bytesPerFrame;
    if (m->bytesPerPoint == 1) {
        constexpr float kScale = 1.0f / 255.0f;
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float>(p[static_cast<std::size_t>(i) * step]) * kScale;
    } else {
        constexpr float kScale = 1.0f / 65535.0f;
        for (int i = 0; i < n; ++i) {
            std::uint16_t v;
            // Copied by bytes because the points offset comes from the file and need not be even.
            std::memcpy(&v, p + static_cast<std::size_t>(i) * step, 2);
            out[i] = static_cast<float>(v) * kScale;
        }
    }
    if (m_logScale.load())
        for (int i = 0; i < n; ++i)
            out[i] = 20.0f * std::log10(std::clamp(out[i], kMinLinearLevel, 1.0f));
    return n;
}

bool WaveformPeakGenWrap::loadCachedPitchFile(const std::filesystem::path& path, bool growing) {
    return load(Kind::Pitch, path, growing);
}

void WaveformPeakGenWrap::closeCachedPitchFile() { close(Kind::Pitch); }

bool WaveformPeakGenWrap::isPitchLoaded() const { return current(Kind::Pitch) != nullptr; }

std::filesystem::path WaveformPeakGenWrap::loadedPitchFileName() const { return loadedName(Kind::Pitch); }
int WaveformPeakGenWrap::cachedPitchTimeDecimation() const { return lastBlockSize(Kind::Pitch); }
int WaveformPeakGenWrap::cachedPitchChannelCount() const { return lastChannels(Kind::Pitch); }
int WaveformPeakGenWrap::cachedPitchSampleRate() const { return lastSampleRate(Kind::Pitch); }
int WaveformPeakGenWrap::cachedPitchCount() const { return mappedFrames(Kind::Pitch); }

int WaveformPeakGenWrap::getCachedPitches(int first, int count, int channel, float* pitch, float* timbre) const {
    const auto m = current(Kind::Pitch);
    if (!m || !pitch) return 0;
    int n = 0;
    const unsigned char* p =
        frameSpan(*m, first, count, channel, static_cast<std::size_t>(m->pointsPerValue) * sizeof(float), n);
    if (!p) return 0;
    for (int i = 0; i < n; ++i) {
        // Consecutive steps of a channel are a whole frame apart, and within one the pitch comes
        // first and the timbre second. The timbre may be left out by passing null, the pitch may
        // not: without it the result is 0.
        const unsigned char* step = p + static_cast<std::size_t>(i) * m->bytesPerFrame;
        std::memcpy(&pitch[i], step, sizeof(float));
        if (timbre) std::memcpy(&timbre[i], step + sizeof(float), sizeof(float));
    }
    return n;
}

int WaveformPeakGenWrap::getCachedPitchAtTime(double seconds, int channel, float* pitch, float* timbre) const {
    const auto m = current(Kind::Pitch);
    if (!m || m->blockSize <= 0 || !std::isfinite(seconds) || seconds < 0.0) return 0;
    // The step whose block contains the time: in a file of 48000 Hz with blocks of 2048 samples,
    // 1.0 s gives 48000 / 2048 = 23.4 and so step 23.
    const double step = std::floor(static_cast<double>(sampleRateOf(*m)) * seconds / m->blockSize);
    // Checked before the cast, as converting a double too large for an int is undefined. A step
    // past the published frames is turned away later, by frameSpan().
    if (step > 0x7FFFFFFF) return 0;
    return getCachedPitches(static_cast<int>(step), 1, channel, pitch, timbre);
}

// ---- building ----

bool WaveformPeakGenWrap::generateCachedFiles(const std::filesystem::path& peakPath,
                                              const std::filesystem::path& pitchPath,
                                              const std::vector<std::filesystem::path>& audioFiles) {
    // An empty path leaves out that cache. One of the two is enough, and the audio is read only
    // once for both.
    if (peakPath.empty() && pitchPath.empty()) return false;
    CacheSources in = openCacheSources(audioFiles);
    if (in.files.empty()) return false;
    const int channels = in.channels;
    const std::uint32_t rate = in.rate;

    // Applies to the live generators as well, which are fed from these files. Neither the rate nor
    // a raised channel count is put back when the build ends, and the channel count is never
    // lowered here.
    setSampleRate(rate);
    if (channels > m_channels.load()) m_channels.store(channels);

    const int blockSize = m_peakgens[0]->samplesPerPeak();
    const bool shortPeaks = m_writeShortPeaks.load();
    CacheWriter peaks, pitches;
    peaks.kind = Kind::Peak;
    pitches.kind = Kind::Pitch;
    if (!peakPath.empty()) {
        peaks.path = peakPath;
        peaks.channels = channels;
        peaks.bytesPerFrame = static_cast<std::size_t>(channels) * (shortPeaks ? 2u : 1u);
        if (!peaks.create(shortPeaks ? kPeak16 : kPeak8, 1, blockSize, rate)) return false;
        // Installed while still empty, so that views can draw the peaks as they arrive. This takes
        // the place of any peak file loaded before.
        install(Kind::Peak, peaks.mapping);
    }
    std::vector<std::unique_ptr<QuilAudio::AudioTuner>> tuners;
    if (!pitchPath.empty()) {
        pitches.path = pitchPath;
        pitches.channels = channels;
        pitches.bytesPerFrame = static_cast<std::size_t>(channels) * kPitchPointsPerValue * sizeof(float);
        if (!pitches.create(kPitchFloat, kPitchPointsPerValue, kPitchBlockSize, rate)) {
            std::lock_guard lock(m_mapLock);
            // Clears the slot only if it still holds this build's mapping, since another thread
            // may have loaded a file since. The writer's destructor then deletes the building
            // file.
            if (peaks.mapping && m_peakMap == peaks.mapping) m_peakMap.reset();
            return false;
        }
        install(Kind::Pitch, pitches.mapping);
        PitchCacheSettings settings;
        {
            std::lock_guard lock(m_settingsLock);
            settings = m_pitchSettings;
        }
        for (int c = 0; c < channels; ++c)
            tuners.push_back(makeCacheTuner(rate, settings));
    }
    const bool writePeaks = !peakPath.empty(), writePitch = !pitchPath.empty();

    // Restarts the generators that are about to be fed, so the new audio does not join on to what
    // they gathered before.
    for (int c = 0; c < channels; ++c)
        m_peakgens[static_cast<std::size_t>(c)]->setSamplesPerPeak(blockSize, true);
    m_recording.store(true);

    CachePass pass(channels, blockSize, rate, shortPeaks, writePeaks, writePitch);
    std::int64_t readPos = 0;
    bool ok = true;
    while (ok) {
        // Each pass stages at most 4096 frames per file. With a longest file of 10000 frames the
        // passes start at 0, 4096 and 8192, the last reads 1808, and the loop ends at 10000.
        pass.readFrom(readPos, in.files, m_peakgens, tuners);
        // No file gave a frame, so the audio has ended earlier than its stated length; what was
        // appended so far still counts as a complete build.
        if (pass.read == 0) break;
        if (writePeaks) ok = peaks.append(pass.packedPeaks(), static_cast<std::uint32_t>(pass.peakCount));
        if (ok && writePitch) ok = pitches.append(pass.pitches.data(), static_cast<std::uint32_t>(pass.stepCount));
        // Moves on by the most frames any file gave, so shorter files do not hold back the longest
        // one.
        readPos += pass.read;
        if (readPos >= in.longest) break;
    }
    in.files.clear();
    tuners.clear();

    if (writePeaks) ok = peaks.finish() && ok;
    if (writePitch) ok = pitches.finish() && ok;
    m_recording.store(false);
    if (!ok) {
        // The growing mappings belong to files that are gone; leave nothing that looks like a cache.
        std::lock_guard lock(m_mapLock);
        if (writePeaks && m_peakMap == peaks.mapping) m_peakMap.reset();
        if (writePitch && m_pitchMap == pitches.mapping) m_pitchMap.reset();
    }
    // After a success the growing mappings stay installed and go on serving the renamed files,
    // because a mapping follows the file and not its name. Frames that did not fit the window are
    // reached by loading the file again as a finished one.
    return ok;
}

}  // namespace ov
