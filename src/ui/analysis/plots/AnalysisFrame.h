#pragma once

#include "quilaudio/pitch/PitchTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace QuilAudio {
class AudioTuner;
}

namespace ov::ui {

/// What the frequency plots draw in one frame, copied from the detector's published snapshots once a tick:
/// the power spectrum (unnormalised squared magnitudes), the partials of the latest frame and the note's
/// statistics of them. Plots read this, never the detector.
struct AnalysisFrame {
    /// The detector's samples analysed when the frame was published: a new analysis step changes it, unless it
    /// changed nothing the frame holds (digital silence), so that the plots have nothing to paint again.
    std::int64_t analysed = -1;
    std::uint64_t contentHash = 0;  ///< of everything below, to tell such a step
    std::vector<float> bins;        ///< bin i at i × binHz
    int validBins = 0;
    double binHz = 0.0;
    int numPartials = 0;  ///< 0: no pitch
    std::array<QuilAudio::Partial, QuilAudio::kMaxPartials> partials{};
    double note = 0.0;     ///< the family's mean note number (69 = A4 at the reference)
    float timbre = -1.0f;  ///< centroid of the partial numbers; negative when none is known
    std::array<double, QuilAudio::kMaxPartials> onsetPower{};
    std::array<float, QuilAudio::kMaxPartials> minPower{}, maxPower{};
};

/// Copies the newest spectrum and state of `tuner` into `frame` (reusing its storage). `family` picks the note
/// statistic (0 wind, 1 strings, 2 voice). Main thread.
void readAnalysisFrame(const QuilAudio::AudioTuner& tuner, int family, AnalysisFrame& frame);

}  // namespace ov::ui
