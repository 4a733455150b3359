// pitchtrack [--block N] [--no-quiet] [--listen] FILE: plays an audio file (mixed to mono) into the two pitch
// detectors as the running program does and prints, on the page's poll clock, what the tuner page's note read-out
// shows: the detectors are set up from the default configuration by the program's own tuning controller, fed in
// the sound server's blocks of the engine's size (the long blocks of its quiet mode while the input has been quiet,
// left at the next quiet check after a sound, as the audio session does), and read by the page's own reading
// function every poll interval. One CSV line per poll:
//
//   seconds   the poll's time in the file: every sample up to it has been heard
//   note      the note named (a MIDI note number), empty while none is shown
//   name      its name with accidental and octave
//   cents     the read-out's offset from the note
//   hz        the shown frequency
//   steady    1 once the page's target follows the note (the family's statistic strictly steady)
//   sounding  1 while the latest frame held the note (the read-out is live, not dimmed)
//   block     the block size the input came in at that time
//   second    with --listen only: the second detector's latest frame note (listen mode's reading), empty for none
//
// --block N sets the engine's normal block (512 frames; 256 while listen mode or input monitoring runs);
// --no-quiet keeps that block throughout, as while the metronome or a drone plays; --listen feeds the second
// detector too, as listen mode does, at the responsive block.

#include <sndfile.h>

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AudioSessionPolicy.h"
#include "app/SessionState.h"
#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/NoteReading.h"

namespace {

constexpr int kNormalBlock = 512;
constexpr int kResponsiveBlock = 256;
constexpr int kQuietBlock = QuilAudio::AudioMixEngine::kQuietBufferFrames;
constexpr float kQuietPeak = QuilAudio::AudioMixEngine::kQuietInputPeak;
constexpr double kQuietAfter = ov::AudioSessionPolicy::kQuietAfterSeconds;
constexpr double kQuietCheck = ov::AudioSessionPolicy::kQuietCheckSeconds;
constexpr double kPollInterval = 0.05;  // the tuner page's poll

struct Options {
    const char* file = nullptr;
    int block = 0;
    bool quiet = true;
    bool listen = false;
};

int usage() {
    std::fprintf(stderr, "usage: pitchtrack [--block N] [--no-quiet] [--listen] FILE\n");
    return 2;
}

/// The engine's quiet mode as the audio session keeps it: entered at a quiet check once the input has been quiet
/// for a while, left at the first check after a block that was not. Before the file the input was quiet.
class QuietMode {
public:
    explicit QuietMode(bool enabled) : m_enabled(enabled), m_on(enabled) {}
    bool on() const { return m_on; }
    /// A block ending at `seconds` whose input peaked at `peak`; runs the checks that fall within it.
    void heard(double seconds, float peak) {
        if (peak >= kQuietPeak) m_lastSound = seconds;
        while (m_enabled && m_nextCheck <= seconds) {
            if (m_on && m_lastSound >= m_since)
                m_on = false;
            else if (!m_on && m_nextCheck - m_lastSound >= kQuietAfter) {
                m_on = true;
                m_since = m_nextCheck;
            }
            m_nextCheck += kQuietCheck;
        }
    }

private:
    bool m_enabled;
    bool m_on;
    double m_since = -1e9;
    double m_lastSound = -1e9;
    double m_nextCheck = kQuietCheck;
};

std::string noteText(const ov::ui::NoteReading& r) {
    return (r.name + r.accidental).toStdString() + std::to_string(r.octave);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc)
            o.block = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-quiet") == 0)
            o.quiet = false;
        else if (std::strcmp(argv[i], "--listen") == 0)
            o.listen = true;
        else if (argv[i][0] == '-' || o.file)
            return usage();
        else
            o.file = argv[i];
    }
    if (!o.file) return usage();
    if (o.block == 0) o.block = o.listen ? kResponsiveBlock : kNormalBlock;
    if (o.block < 1 || o.block > kQuietBlock) {
        std::fprintf(stderr, "pitchtrack: the block must be 1 to %d frames\n", kQuietBlock);
        return 2;
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(o.file, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "pitchtrack: cannot read %s: %s\n", o.file, sf_strerror(nullptr));
        return 1;
    }
    if (info.channels < 1 || info.samplerate <= 0) {
        std::fprintf(stderr, "pitchtrack: %s has no audio\n", o.file);
        sf_close(file);
        return 1;
    }
    const double rate = info.samplerate;

    // The program's own set-up: the configuration's defaults, applied by the tuning controller, at the sizes the
    // audio session picks for this rate and block.
    ov::OVConfig config;
    ov::SessionState session;
    const ov::DetectorSizes sizes = ov::detectorSizesFor(rate, o.block, session.lowPitchToneTracking);
    QuilAudio::AudioTuner main(sizes.mainFft, false, rate);
    QuilAudio::AudioTuner second(sizes.secondFft, false, rate);
    main.m_overlap = sizes.mainOverlap;
    second.m_overlap = std::max(1, sizes.secondOverlap);
    ov::TuningController tuning(config, session, main, second);
    tuning.configureDetectors(rate);
    tuning.applyFamilySettings();
    main.resetPitchTrack(0.0, true);
    second.resetPitchTrack(0.0, true);
    const ov::ui::NoteReadingSettings settings = ov::ui::noteReadingSettings(config, session);

    std::printf("seconds,note,name,cents,hz,steady,sounding,block%s\n", o.listen ? ",second" : "");
    QuietMode quiet(o.quiet && !o.listen);
    std::vector<float> interleaved(static_cast<std::size_t>(kQuietBlock) * info.channels);
    std::vector<float> mono(kQuietBlock);
    long long heard = 0;
    long long polls = 1;
    int block = quiet.on() ? kQuietBlock : o.block;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, interleaved.data(), block);
        if (got <= 0) break;
        float peak = 0.0f;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c)
                sum += interleaved[static_cast<std::size_t>(i * info.channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / info.channels;
            peak = std::max(peak, std::abs(mono[static_cast<std::size_t>(i)]));
        }
        main.pushSamples(static_cast<int>(got), mono.data());
        if (o.listen) second.pushSamples(static_cast<int>(got), mono.data());
        heard += got;
        const double end = static_cast<double>(heard) / rate;
        // Every poll up to the block's end sees what the block brought.
        while (static_cast<double>(polls) * kPollInterval <= end + 1e-9) {
            const ov::ui::NoteReading r = ov::ui::readNote(main.state(), settings, nullptr);
            std::printf("%.3f,", static_cast<double>(polls) * kPollInterval);
            if (r.hasNote)
                std::printf("%d,%s,%.1f,%.3f,%d,%d,%d", r.note, noteText(r).c_str(), r.cents, r.hz, r.steady ? 1 : 0,
                            r.sounding ? 1 : 0, block);
            else
                std::printf(",,,,0,0,%d", block);
            if (o.listen) {
                const QuilAudio::TunerState s = second.state();
                if (s.numPartials > 0 && s.detectedNote > 0.0)
                    std::printf(",%.3f", s.detectedNote);
                else
                    std::printf(",");
            }
            std::printf("\n");
            ++polls;
        }
        quiet.heard(end, peak);
        block = quiet.on() ? kQuietBlock : o.block;
    }
    sf_close(file);
    return 0;
}
