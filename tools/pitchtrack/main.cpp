// pitchtrack FILE: runs the pitch detector, set up as the application sets up its main detector, over an
// audio file (mixed to mono) and prints one CSV line per analysis step.

#include <sndfile.h>

#include <cstdio>
#include <vector>

#include "quilaudio/pitch/AudioTuner.h"

namespace {

constexpr int kFftSize = 8192;
constexpr int kOverlap = 4;
constexpr float kMaxFrequency = 10000.0f;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pitchtrack FILE\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "pitchtrack: cannot read %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    if (info.channels < 1 || info.samplerate <= 0) {
        std::fprintf(stderr, "pitchtrack: %s has no audio\n", argv[1]);
        sf_close(file);
        return 1;
    }

    QuilAudio::AudioTuner tuner(kFftSize, false, info.samplerate);
    tuner.m_overlap = kOverlap;
    tuner.setMaxFrequency(kMaxFrequency);
    tuner.m_instrumentFamily = static_cast<int>(QuilAudio::InstrumentFamily::Wind);
    tuner.m_inTuneStatistic = static_cast<int>(QuilAudio::TuneStatistic::Slow);
    tuner.m_referenceFrequency = 440.0;
    tuner.resetPitchTrack(0.0, true);

    std::printf("seconds,note,mean,steady\n");
    const int hop = kFftSize / kOverlap;
    std::vector<float> interleaved(static_cast<std::size_t>(hop) * info.channels);
    std::vector<float> mono(hop);
    long long frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, interleaved.data(), hop);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c)
                sum += interleaved[static_cast<std::size_t>(i * info.channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / info.channels;
        }
        tuner.pushSamples(static_cast<int>(got), mono.data());
        frames += got;
        float pitch[1];
        while (tuner.readPitchTrack(pitch, 1, 1, 1, 0) == 1) {
            const QuilAudio::TunerState s = tuner.state();
            const bool steady = tuner.isNoteSteady(false);
            const double mean = s.statisticFor(QuilAudio::InstrumentFamily::Wind).mean;
            const long long stepEnd = frames - frames % hop;
            std::printf("%.5f,%.5f,%.5f,%d\n", static_cast<double>(stepEnd) / info.samplerate,
                        static_cast<double>(pitch[0]), mean, steady ? 1 : 0);
        }
    }
    sf_close(file);
    return 0;
}
