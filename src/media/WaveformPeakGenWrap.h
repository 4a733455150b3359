#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QuilAudio {
class AudioTuner;
class WaveformPeakGen;
}  // namespace QuilAudio

namespace ov {

/// Detector settings used when a pitch cache is built. The defaults are the detector's own.
struct PitchCacheSettings {
    float levelThresholdDb = 10.0f;     ///< level that starts a pitch
    float levelHoldThresholdDb = 5.0f;  ///< level that keeps one going
    double fastDecay = 0.99;            ///< voice family's damping
    double mediumDecay = 0.9;           ///< strings family's damping
    double slowDecay = 0.9;             ///< wind family's damping
};

/// The level envelope and pitch trace of a recording, kept in two cache files: a peak file
/// (RIFF "WAVE" with one "levl" chunk: one 8- or 16-bit point per channel and block of samples) and a pitch file
/// (the same layout under "pita": per channel one pitch and one timbre float per 2048-sample detector step). A
/// pitch is a fractional note number with 69 = A at 440 Hz, 0 where the detector found none.
///
/// The wrapper builds both files from audio files, maps them read-only and answers reads by point index or time.
/// While it builds, it maps the growing files, so readers see every frame written so far; its live peak
/// generators follow the audio being read.
///
/// Threads: reads, loads and closes on one reading thread (the main thread); generation on one building thread
/// at a time. A mapping is shared: a reader keeps the one it started with even when generation or a load puts
/// another in its place. Set-up calls happen on the reading thread while nothing is being generated.
class WaveformPeakGenWrap {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kPitchBlockSize = 2048;
    static constexpr std::uint32_t kDefaultSampleRate = 44100;
    /// Mapping length of a file that is still being written.
    static constexpr std::size_t kGrowingWindow = 0x3200000;

    /// `channels` live peak generators (1..8).
    explicit WaveformPeakGenWrap(int channels = 2);
    ~WaveformPeakGenWrap();
    WaveformPeakGenWrap(const WaveformPeakGenWrap&) = delete;
    WaveformPeakGenWrap& operator=(const WaveformPeakGenWrap&) = delete;

    // ---- set-up and the live generators (reading thread) ----
    void setSampleRate(std::uint32_t rate);
    std::uint32_t sampleRate() const { return m_sampleRate.load(); }
    /// Reported for a loaded file whose sample-rate word is 0.
    void setFallbackSampleRate(std::uint32_t rate) { m_fallbackSampleRate.store(rate); }
    /// Samples per peak point of new peak files and of the live generators (clamped to 1..8192).
    void setTimeDecimation(int samples);
    int timeDecimation() const;
    /// Capacity of each live ring.
    void setPeakCount(int peaks);
    int peakCount() const;
    /// Reads of level points in decibels (−120..0 from files) instead of linear 0..1.
    void setLogScale(bool on);
    bool logScale() const { return m_logScale.load(); }
    /// The live points are single samples (blocks shorter than 0.5 ms).
    bool isMagActual() const;
    /// Empties every live ring, keeping its samples per point.
    void reset();
    /// Live point `index` (oldest held first) of `channel`. False without writing when `out` is null or the channel
    /// is not in use; out of range writes −200 (log scale) or 0 and returns false.
    bool getWaveformMagAtBin(int index, int channel, float* out) const;
    /// 16-bit instead of 8-bit points in new peak files.
    void setWriteShortPeaks(bool on) { m_writeShortPeaks.store(on); }
    bool writeShortPeaks() const { return m_writeShortPeaks.load(); }
    void setPitchSettings(const PitchCacheSettings& settings);

    // ---- cached peak file (reading thread) ----
    /// Maps a peak file; `growing` maps a window of kGrowingWindow bytes for a file still being written. Refuses a
    /// file that is not a peak file or whose header claims more points than it holds.
    bool loadCachedPeakFile(const std::filesystem::path& path, bool growing);
    void closeCachedPeakFile();
    bool isLoaded() const;
    std::filesystem::path loadedPeakFileName() const;
    /// Block size, channels and sample rate of the mapped file (of the last one mapped when none is).
    int cachedTimeDecimation() const;
    int cachedChannelCount() const;
    int cachedSampleRate() const;
    /// Points per channel readable: of a growing file, those written and flushed so far.
    int cachedPeakCount() const;
    /// Level points `first` .. `first + count − 1` of `channel` into `out`; returns how many were written.
    int getCachedMags(int first, int count, int channel, float* out) const;

    // ---- cached pitch file (reading thread) ----
    bool loadCachedPitchFile(const std::filesystem::path& path, bool growing);
    void closeCachedPitchFile();
    bool isPitchLoaded() const;
    std::filesystem::path loadedPitchFileName() const;
    int cachedPitchTimeDecimation() const;
    int cachedPitchChannelCount() const;
    int cachedPitchSampleRate() const;
    int cachedPitchCount() const;
    /// Pitch (and, when `timbre` is given, timbre) of steps `first` .. of `channel`; returns how many.
    int getCachedPitches(int first, int count, int channel, float* pitch, float* timbre = nullptr) const;
    /// The step holding `seconds`, at the pitch file's own sample rate; returns 1, or 0 when there is none.
    int getCachedPitchAtTime(double seconds, int channel, float* pitch, float* timbre = nullptr) const;

    // ---- building (building thread) ----
    /// Builds the peak file and/or the pitch file (an empty path skips that kind) of up to 8 audio files, their
    /// channels numbered in order and the shorter ones padded with zero points. Each file is written under a
    /// temporary name, mapped as it grows and renamed into place when complete; on any failure nothing is left
    /// behind and the result is false. Blocks until done.
    bool generateCachedFiles(const std::filesystem::path& peakPath, const std::filesystem::path& pitchPath,
                             const std::vector<std::filesystem::path>& audioFiles);
    /// Any thread: a build is running.
    bool isRecordingPeaks() const { return m_recording.load(); }

    // Used by the file reader and writer inside the implementation only.
    struct Mapping;
    enum class Kind { Peak, Pitch };

private:
    std::shared_ptr<const Mapping> current(Kind kind) const;
    void install(Kind kind, std::shared_ptr<const Mapping> mapping);
    bool load(Kind kind, const std::filesystem::path& path, bool growing);
    void close(Kind kind);
    std::uint32_t sampleRateOf(const Mapping& m) const;
    // What both kinds answer alike.
    std::filesystem::path loadedName(Kind kind) const;
    int mappedFrames(Kind kind) const;
    int lastBlockSize(Kind kind) const;
    int lastChannels(Kind kind) const;
    int lastSampleRate(Kind kind) const;
    /// The first of `count` frames from `first` of a channel's values in a mapping, and how many there are; null
    /// (and 0) outside the published frames or channels.
    static const unsigned char* frameSpan(const Mapping& m, int first, int count, int channel, std::size_t channelBytes,
                                          int& n);

    std::array<std::unique_ptr<QuilAudio::WaveformPeakGen>, kMaxChannels> m_peakgens;
    std::atomic<int> m_channels{0};
    std::atomic<std::uint32_t> m_sampleRate{kDefaultSampleRate};
    std::atomic<std::uint32_t> m_fallbackSampleRate{kDefaultSampleRate};
    std::atomic<bool> m_logScale{false};
    std::atomic<bool> m_writeShortPeaks{false};
    std::atomic<bool> m_recording{false};
    std::mutex m_settingsLock;
    PitchCacheSettings m_pitchSettings;  // under m_settingsLock

    mutable std::mutex m_mapLock;
    std::shared_ptr<const Mapping> m_peakMap, m_pitchMap;  // under m_mapLock
    // Geometry of the last file mapped of each kind, kept after it is closed.
    struct Geometry {
        int blockSize = 256, channels = 0;
        std::uint32_t sampleRate = 0;
    };
    Geometry m_lastPeak, m_lastPitch{kPitchBlockSize, 0, 0};  // under m_mapLock
};

}  // namespace ov
