/*
 * Copies the tuner's spectrum and state into a reusable frame and hashes the copy to tell whether
 * there is anything new to draw. The hash is taken after all fields are filled, and when it equals
 * the one from the previous call the earlier stamp is put back. Callers must therefore pass the
 * same frame each time, as its old stamp and hash are what the comparison rests on.
 */
#include "ui/analysis/plots/AnalysisFrame.h"

#include "quilaudio/pitch/AudioTuner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace ov::ui {

namespace {
constexpr int kSpectrumCapacity = 4097;  ///< the largest frame's bins

/// A multiplicative hash over whole words of the values' bytes: any one changed word changes it.
class ContentHash {
public:
    template <class T>
    void add(const T* values, std::size_t count) {
        // Padding bytes have no defined value and could make equal contents hash differently, so
        // types that may contain them are refused.
        static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(values);
        const std::size_t n = count * sizeof(T);
        std::size_t i = 0;
        for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            mix(word);
        }
        for (; i < n; ++i)
            mix(bytes[i]);
    }
    template <class T>
    void add(const T& value) {
        add(&value, 1);
    }
    std::uint64_t value() const { return m_hash; }

private:
    // The factor is odd, so multiplying by it modulo 2^64 is reversible: two states that differ
    // after the xor stay different.
    void mix(std::uint64_t word) { m_hash = (m_hash ^ word) * 0x100000001b3ull; }
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
};

std::uint64_t contentHashOf(const AnalysisFrame& f) {
    ContentHash h;
    h.add(f.validBins);
    // Bins past validBins are left out, as the storage keeps its full capacity and may hold an
    // earlier frame's values there.
    h.add(f.bins.data(), std::size_t(std::max(f.validBins, 0)));
    h.add(f.binHz);
    h.add(f.numPartials);
    for (const QuilAudio::Partial& p : f.partials) {
        h.add(p.harmonic);
        h.add(p.frequency);
        h.add(p.power);
    }
    h.add(f.note);
    h.add(f.timbre);
    h.add(f.onsetPower.data(), f.onsetPower.size());
    h.add(f.minPower.data(), f.minPower.size());
    h.add(f.maxPower.data(), f.maxPower.size());
    return h.value();
}
}  // namespace

void readAnalysisFrame(const QuilAudio::AudioTuner& tuner, int family, AnalysisFrame& frame) {
    const std::int64_t shownStamp = frame.analysed;
    const std::uint64_t shownHash = frame.contentHash;
    frame.bins.resize(kSpectrumCapacity);
    frame.validBins = std::min(tuner.getSpectrum(frame.bins.data(), int(frame.bins.size())), int(frame.bins.size()));
    const int fft = tuner.fftSize();
    const QuilAudio::TunerState s = tuner.state();
    frame.analysed = s.analysedSamples;
    // An FFT size of 0 gives a bin width of 0 instead of a division by zero; peakPower() answers
    // such a width with 0.
    frame.binHz = fft > 0 ? s.analysisRate / fft : 0.0;
    frame.numPartials = std::clamp(s.numPartials, 0, QuilAudio::kMaxPartials);
    std::copy(std::begin(s.partials), std::end(s.partials), frame.partials.begin());
    frame.note = s.statisticFor(static_cast<QuilAudio::InstrumentFamily>(std::clamp(family, 0, 2))).mean;
    frame.timbre = s.timbre;
    std::copy(std::begin(s.partialOnsetPower), std::end(s.partialOnsetPower), frame.onsetPower.begin());
    std::copy(std::begin(s.partialMinPower), std::end(s.partialMinPower), frame.minPower.begin());
    std::copy(std::begin(s.partialMaxPower), std::end(s.partialMaxPower), frame.maxPower.begin());
    frame.contentHash = contentHashOf(frame);
    // A stamp of -1 marks a frame never filled, whose first reading always keeps its new stamp.
    if (shownStamp >= 0 && frame.contentHash == shownHash) frame.analysed = shownStamp;
}

}  // namespace ov::ui
