#include "ui/analysis/plots/AnalysisFrame.h"

#include "quilaudio/pitch/AudioTuner.h"

#include <algorithm>

namespace ov::ui {

namespace {
constexpr int kSpectrumCapacity = 4097;  ///< the largest frame's bins
}

void readAnalysisFrame(const QuilAudio::AudioTuner& tuner, int family, AnalysisFrame& frame) {
    frame.bins.resize(kSpectrumCapacity);
    frame.validBins = std::min(tuner.getSpectrum(frame.bins.data(), int(frame.bins.size())), int(frame.bins.size()));
    const int fft = tuner.fftSize();
    const QuilAudio::TunerState s = tuner.state();
    frame.analysed = s.analysedSamples;
    frame.binHz = fft > 0 ? s.analysisRate / fft : 0.0;
    frame.numPartials = std::clamp(s.numPartials, 0, QuilAudio::kMaxPartials);
    std::copy(std::begin(s.partials), std::end(s.partials), frame.partials.begin());
    frame.note = s.statisticFor(static_cast<QuilAudio::InstrumentFamily>(std::clamp(family, 0, 2))).mean;
    frame.timbre = s.timbre;
    std::copy(std::begin(s.partialOnsetPower), std::end(s.partialOnsetPower), frame.onsetPower.begin());
    std::copy(std::begin(s.partialMinPower), std::end(s.partialMinPower), frame.minPower.begin());
    std::copy(std::begin(s.partialMaxPower), std::end(s.partialMaxPower), frame.maxPower.begin());
}

}  // namespace ov::ui
