#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quilaudio/metronome/BeatMarks.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace QuilAudio {
class AudioMixEngine;
class WaveformPeakGen;
}  // namespace QuilAudio

namespace ov {

class Clock;
class WaveformPeakGenWrap;

/// One ring of waveform peaks as it stood when a snapshot was taken; peak 0 is the oldest held. Times are host
/// seconds of each peak's first sample, on the clock of the pitch track and the beat marks.
struct PeakSeries {
    int capacity = 0;  ///< ring size
    int samplesPerPeak = 256;
    double sampleRate = 48000.0;
    bool logScale = false;  ///< values are levels in dB, else magnitudes
    bool filling = true;    ///< the ring has not dropped a peak since it was emptied
    std::vector<float> values;
    std::vector<double> times;

    int held() const { return static_cast<int>(values.size()); }
    double secondsPerPeak() const { return sampleRate > 0.0 ? samplesPerPeak / sampleRate : 0.0; }
    /// A peak spans less than half a millisecond: each is one signed sample.
    bool singleSample() const { return secondsPerPeak() < 0.0005; }
    float floor() const { return logScale ? -200.0f : 0.0f; }
    /// Time of the oldest peak; 0 when none is held.
    double startTime() const { return times.empty() ? 0.0 : times.front(); }
};

/// The detector's pitch track over a span, oldest first; each step is stamped with the end of its frame.
struct PitchSeries {
    std::vector<QuilAudio::PitchTrackEntry> steps;

    /// The step whose frame covers `time`: the first that ends after it. False before the first step's frame
    /// began or from the last step's end on.
    bool at(double time, QuilAudio::PitchTrackEntry& out) const;
};

/// A recording's cached peaks and pitches, shown in place of the live history while it is loaded.
struct FilePeaks {
    const WaveformPeakGenWrap* cache = nullptr;  ///< null: no recording's peaks are ready
    bool pitch = false;                          ///< its pitch cache is ready too
    int peakCount = 0;
    int samplesPerPeak = 256;
    double sampleRate = 44100.0;
    bool logScale = false;
    bool magnitude = true;
    double referenceHz = 440.0;  ///< the detector's reference, against which cached pitches are read

    double secondsPerPeak() const { return sampleRate > 0.0 ? samplesPerPeak / sampleRate : 0.0; }
    /// Up to `count` levels from peak `first` (0 = none readable); in dB with `logScale`.
    int levels(int first, int count, float* out) const;
    /// The pitch (a note number against `referenceHz`) and timbre at `seconds` into the recording.
    bool pitchAt(double seconds, float& pitch, float& timbre) const;
};

/// Everything a plot draws in one frame, copied at once so that every layer of every plot sees the same moment.
struct PlotSnapshot {
    double takenAt = 0.0;  ///< host seconds
    /// Changes whenever what a plot could draw changed (a new peak, pitch step, click or analysis frame, or
    /// another recording); snapshots taken while nothing came in keep it, and plots showing them need no paint.
    std::uint64_t revision = 0;
    PeakSeries live;                            ///< the short ring the live plots scroll
    PeakSeries history;                         ///< the long ring a frozen plot shows
    PitchSeries pitch;                          ///< track 0 of the main detector over the span of the peaks
    std::vector<QuilAudio::BeatMapInfo> beats;  ///< played clicks over the same span
    QuilAudio::TunerState tuner;                ///< the main detector's latest state
    FilePeaks file;
    bool hasMetronome = false;
};

/// Where plots get their data. A plot asks once a frame; every plot that asks within one frame gets the same
/// snapshot. Main thread only.
class PlotSource {
public:
    virtual ~PlotSource() = default;
    virtual std::shared_ptr<const PlotSnapshot> snapshot() = 0;
};

/// The engine's plot data: its two peak rings, the main detector's pitch track and state, the metronome's
/// clicks and the loaded recording's caches. It copies from them, never holding what the audio side writes.
/// Main thread only.
class EnginePlotFeed final : public PlotSource {
public:
    /// Snapshots younger than this are handed out again.
    static constexpr double kFrameSeconds = 0.008;

    /// `cache` may be null (no recording is shown). `cacheReady` tells whether its peaks and pitches belong to
    /// the loaded recording.
    EnginePlotFeed(QuilAudio::AudioMixEngine& engine, QuilAudio::AudioTuner& tuner, const Clock& clock,
                   const WaveformPeakGenWrap* cache = nullptr);
    ~EnginePlotFeed() override;

    /// Whether the recording's peak and pitch caches are ready to be shown.
    void setCacheReady(bool peaks, bool pitch);

    std::shared_ptr<const PlotSnapshot> snapshot() override;

private:
    void fill(PlotSnapshot& s);

    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::AudioTuner& m_tuner;
    const Clock& m_clock;
    const WaveformPeakGenWrap* m_cache;
    bool m_peaksReady = false, m_pitchReady = false;
    /// What the last snapshot held, to tell whether the next one brings anything new.
    struct Contents {
        int liveHeld = 0, historyHeld = 0, steps = 0, beats = 0, filePeaks = 0;
        double liveNewest = 0, historyNewest = 0, lastStep = 0, lastBeat = 0;
        std::int64_t analysed = 0;
        const void* file = nullptr;
        bool filePitch = false;
        bool operator==(const Contents&) const = default;
    };
    Contents m_contents;
    std::uint64_t m_revision = 0;
    std::shared_ptr<PlotSnapshot> m_latest;
    std::vector<std::shared_ptr<PlotSnapshot>> m_spare;  // snapshots no plot holds any more, reused
};

}  // namespace ov
