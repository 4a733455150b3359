// Builds the factory sounds: sampled instruments from the General MIDI sound font or by exact additive
// synthesis, metronome click sets, and the counting voices with their cue words. Every instrument sample is a
// tuning reference: its pitch is measured here and written into its set description, sustained samples get a
// loop of a whole number of periods with a cross-fade, and all samples are brought to one loudness.
//
// Usage: makesounds <output folder> <sound font>

#include <fftw3.h>
#include <fluidsynth.h>
#include <sndfile.h>
#include <soxr.h>

extern "C" {
#include <flite/flite.h>
// Both declarations sit inside the extern "C" block so that the calls in main link to the voices'
// unmangled C symbols.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Frames per second for every buffer, FFT bin and output file here: the synthesiser is set to it,
// and speech is resampled to it in speak.
constexpr int kRate = 48000;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Content above this is removed from every instrument sample so that it can be played a few semitones sharp
// at 44.1 kHz without folding back.
constexpr double kBandLimitHz = 18000.0;
// As a linear RMS this is 10^(-18/20), about 0.126. buildInstrument divides it by the measured
// level to get each sample's gain.
constexpr double kTargetRmsDb = -18.0;
// Linear full-scale value, about 1 dB below clipping. It bounds the loop when the gain is chosen
// and the attack in limitAttack.
constexpr double kMaxPeak = 0.89;
// An odd spacing puts the root in the middle of its notes: with 3, root 51 serves 50 to 52.
constexpr int kSampleSpacing = 3;  // semitones between the roots of an instrument's samples
constexpr double kHeldSeconds = 2.6;
constexpr double kRenderSeconds = 3.0;

// Held around making and destroying plans, because the worker threads share the planner's global
// state. fftw_execute may run concurrently, so the transforms stay outside the lock.
std::mutex planLock;  // FFTW's planner is not thread-safe

// Equal temperament around note 69 = 440 Hz, so note 57 gives 220 Hz. Fractional notes are
// allowed; hzToNote is the exact inverse and needs a frequency above zero.
double noteToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
double hzToNote(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

// Covers what a double-quoted attribute value needs; an apostrophe passes through unchanged, so
// the result must not go into a single-quoted attribute.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Seventeen significant digits let a double survive the trip through text unchanged, and the
// classic locale keeps the decimal separator a point whatever the system's language.
std::string num(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << v;
    return s.str();
}

// Writes to a ".part" file and renames it only once the frame count is right, so the final name
// does not show a half-written sample. Returns false when the file cannot be opened or the write
// falls short.
bool writeWav(const fs::path& path, const std::vector<float>& data, bool pcm16) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    const fs::path tmp = path.string() + ".part";
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const auto written = sf_write_float(f, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(f);
    if (written != static_cast<sf_count_t>(data.size())) return false;
    fs::rename(tmp, path);
    return true;
}

void writeText(const fs::path& path, const std::string& text) {
    const fs::path tmp = path.string() + ".part";
    {
        // The inner block closes, and thereby flushes, the stream before the file is renamed.
        // Binary mode keeps each "\n" a single byte on every platform.
        std::ofstream o(tmp, std::ios::binary);
        o << text;
    }
    fs::rename(tmp, path);
}

// --- analysis -------------------------------------------------------------------------------------------------

/// Magnitude spectrum of a Hann-windowed stretch, zero-padded by `pad`.
struct Spectrum {
    // One value per bin from 0 Hz to half the rate, not normalised for window or length. The
    // callers compare magnitudes only within one spectrum, so the scale does not matter.
    std::vector<double> mag;
    double binHz = 0.0;
};

Spectrum spectrum(const float* x, std::size_t n, int pad) {
    // Padding samples the same spectrum more finely, without separating close partials any better.
    // For n = 24000 and pad = 8 the size is 192000 and the bins lie 0.25 Hz apart.
    const std::size_t size = n * static_cast<std::size_t>(pad);
    std::vector<double> in(size, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // The half-frame offset makes the window symmetric: frame i and frame n-1-i get the same
        // weight.
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        in[i] = x[i] * w;
    }
    std::vector<fftw_complex> out(size / 2 + 1);
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> g(planLock);
        // FFTW_ESTIMATE plans without touching the arrays, so the windowed data already in the
        // input survives. A measuring plan would overwrite it and would have to be made before the
        // input is filled.
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), in.data(), out.data(), FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    {
        std::lock_guard<std::mutex> g(planLock);
        fftw_destroy_plan(plan);
    }
    Spectrum s;
    s.binHz = static_cast<double>(kRate) / static_cast<double>(size);
    s.mag.resize(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        s.mag[i] = std::hypot(out[i][0], out[i][1]);
    return s;
}

/// The peak of the spectrum within [lo, hi] Hz, refined by a parabola through the log magnitudes.
std::pair<double, double> peakIn(const Spectrum& s, double lo, double hi) {
    // The range is kept off the first and last bin because the parabola below reads the neighbours
    // best - 1 and best + 1.
    const auto b0 = static_cast<std::size_t>(std::max(1.0, std::floor(lo / s.binHz)));
    const auto b1 = std::min(s.mag.size() - 2, static_cast<std::size_t>(std::ceil(hi / s.binHz)));
    std::size_t best = b0;
    for (std::size_t b = b0; b <= b1; ++b)
        if (s.mag[b] > s.mag[best]) best = b;
    // The tiny offset keeps the logarithm finite for a bin that is exactly zero.
    const double a = std::log(s.mag[best - 1] + 1e-30), b = std::log(s.mag[best] + 1e-30),
                 c = std::log(s.mag[best + 1] + 1e-30);
    // Negative only when the three points curve downwards; otherwise the bin centre is used. With
    // logs -1, 0 and -0.5 the denominator is -1.5 and delta is 0.17, so the peak moves a sixth of
    // a bin towards the larger neighbour.
    const double denom = a - 2.0 * b + c;
    const double delta = denom < 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return {(static_cast<double>(best) + delta) * s.binHz, s.mag[best]};
}

/// The fundamental near `expectedHz`: the fundamental itself when it is within 30 dB of the strongest of the
/// first four partials, otherwise that partial divided by its number.
double measurePitch(const float* x, std::size_t n, double expectedHz) {
    const Spectrum s = spectrum(x, n, 8);
    // Search margin of 0.6 semitone either way, a factor of about 1.035. For an expected 440 Hz
    // the first partial is looked for between about 425 and 455.5 Hz.
    const double window = std::pow(2.0, 0.6 / 12.0);
    // The expected pitch is the starting answer, so a silent stretch, where no magnitude exceeds
    // zero, returns it unchanged.
    double bestMag = 0.0, bestHz = expectedHz;
    double fundamental = 0.0, fundamentalMag = 0.0;
    for (int h = 1; h <= 4; ++h) {
        const double f = expectedHz * h;
        // Partials whose search range reaches past the band limit are left out, since bandLimit
        // has already emptied the bins there.
        if (f * window > kBandLimitHz) break;
        const auto [hz, mag] = peakIn(s, f / window, f * window);
        if (h == 1) fundamental = hz, fundamentalMag = mag;
        // Dividing by the partial's number turns its frequency into an estimate of the
        // fundamental: a strongest third partial at 660.3 Hz gives 220.1 Hz.
        if (mag > bestMag) bestMag = mag, bestHz = hz / h;
    }
    // 0.0316 is -30 dB as a ratio. The fundamental's own peak is preferred while it is strong
    // enough to be measured; a weak one could be pulled aside by noise.
    if (fundamentalMag > bestMag * 0.0316) return fundamental;
    return bestHz;
}

// Sums in double so that long stretches of small float squares keep their precision. An empty
// stretch gives 0 instead of dividing by zero.
double rms(const float* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Largest absolute value, 0 for an empty or silent buffer. Callers test for that zero before
// dividing by it.
float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

/// Removes everything above kBandLimitHz with a brick-wall filter (zero-padded so nothing wraps round).
void bandLimit(std::vector<float>& x) {
    // Only the first half of the buffer is filled; the zeros after it take up the filter's
    // ringing, which would otherwise wrap round to the start of the note.
    const std::size_t size = x.size() * 2;
    std::vector<double> buf(size, 0.0);
    std::copy(x.begin(), x.end(), buf.begin());
    std::vector<fftw_complex> bins(size / 2 + 1);
    fftw_plan fwd, inv;
    {
        std::lock_guard<std::mutex> g(planLock);
        // Both plans are made up front on the same two buffers, forward into the bins and inverse
        // back into buf. Estimating leaves the samples copied in above intact.
        fwd = fftw_plan_dft_r2c_1d(static_cast<int>(size), buf.data(), bins.data(), FFTW_ESTIMATE);
        inv = fftw_plan_dft_c2r_1d(static_cast<int>(size), bins.data(), buf.data(), FFTW_ESTIMATE);
    }
    fftw_execute(fwd);
    const double binHz = static_cast<double>(kRate) / static_cast<double>(size);
    // For a 3 s note the transform has 288000 points and bins 1/6 Hz apart, so the bins after
    // number 108000 are cleared.
    for (std::size_t b = 0; b < bins.size(); ++b) {
        if (static_cast<double>(b) * binHz > kBandLimitHz) bins[b][0] = bins[b][1] = 0.0;
    }
    fftw_execute(inv);
    {
        std::lock_guard<std::mutex> g(planLock);
        fftw_destroy_plan(fwd);
        fftw_destroy_plan(inv);
    }
    // FFTW's forward and inverse pair multiplies the signal by the transform size, so the division
    // restores the level. The padded half is dropped.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(buf[i] / static_cast<double>(size));
}

// --- instruments ----------------------------------------------------------------------------------------------

/// Where an instrument's sound comes from over a range of notes.
struct Source {
    int program = -1;  // General MIDI program (0-based); -1 = synthesised
    // Highest note this source covers, inclusive. buildInstrument takes the first source that
    // reaches the note, so a list must run in ascending order: with limits 48 and 60, note 49
    // falls to the second.
    int upToNote = 127;
};

// None marks an instrument rendered from the sound font; the other values select the additive
// recipe in synthesise.
enum class Wave { None, Sine, Square, Saw };

// The table in instruments() fills this struct by position, so reordering the members or inserting
// one changes the meaning of each row. Members a row leaves out keep the defaults given here.
struct Instrument {
    std::string name;
    std::string category;
    // Both ends are inclusive and bound the samples built as well as the pitch range written to
    // the patch.
    int low = 0, high = 0;   // sounding MIDI notes
    // Goes only into the patch description; the samples themselves are rendered and labelled at
    // sounding pitch.
    double transpose = 0.0;  // semitones from written to sounding pitch
    bool sustained = true;
    std::vector<Source> sources;
    Wave wave = Wave::None;
    int order = 0;
    double defaultOctave = 4.0;
};

std::vector<Instrument> instruments() {
    // One program for the whole keyboard, since no MIDI note lies above 127.
    const auto gm = [](int program) { return std::vector<Source>{{program, 127}}; };
    std::vector<Instrument> list = {
        {"Bb Clarinet", "Woodwind", 50, 94, -2, true, gm(71)},
        {"Eb Clarinet", "Woodwind", 55, 98, 3, true, gm(71)},
        {"Trumpet", "Brass", 54, 84, -2, true, gm(56)},
        {"Trombone", "Brass", 40, 77, 0, true, gm(57)},
        {"Tenor Trombone", "Brass", 40, 77, 0, true, gm(57)},
        {"Bass Trombone", "Brass", 34, 72, 0, true, gm(57)},
        {"Tuba", "Brass", 26, 65, 0, true, gm(58)},
        {"Euphonium", "Brass", 34, 74, 0, true, gm(60)},
        {"Bassoon", "Woodwind", 34, 75, 0, true, gm(70)},
        {"Oboe", "Woodwind", 58, 91, 0, true, gm(68)},
        {"Flute", "Woodwind", 60, 96, 0, true, gm(73)},
        {"Piccolo", "Woodwind", 74, 108, 12, true, gm(72)},
        {"Plucked String", "String", 40, 88, 0, false, gm(24)},
        {"Organ", "Keyboard", 24, 96, 0, true, gm(19)},
        {"Sine Wave", "Synth", 24, 108, 0, true, {}, Wave::Sine},
        {"Square Wave", "Synth", 24, 108, 0, true, {}, Wave::Square},
        {"Saw Wave", "Synth", 24, 108, 0, true, {}, Wave::Saw},
        {"Tambura", "World", 36, 72, 0, true, gm(104)},
        {"Clarinet Full Range", "Full Range", 38, 98, 0, true, gm(71)},
        {"Saxophone Full Range", "Full Range", 33, 87, 0, true, {{67, 48}, {66, 60}, {65, 72}, {64, 127}}},
        {"Brass Full Range", "Full Range", 28, 84, 0, true, {{58, 45}, {57, 60}, {56, 127}}},
        {"Trombone Full Range", "Full Range", 34, 79, 0, true, gm(57)},
        {"Strings Full Range", "Full Range", 28, 103, 0, true, {{43, 40}, {42, 55}, {41, 67}, {40, 127}}},
        {"Double Reed Full Range", "Full Range", 34, 91, 0, true, {{70, 57}, {69, 66}, {68, 127}}},
        {"Flute Full Range", "Full Range", 55, 108, 0, true, {{73, 96}, {72, 127}}},
    };
    // The row's position becomes the order attribute of the patch, so moving a row changes the
    // order written out.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].order = static_cast<int>(i);
    return list;
}

struct SampleOut {
    std::string file;
    // MIDI note of the measured pitch, usually fractional, as opposed to the whole note in the
    // file name.
    double root = 0.0;
    int low = 0, high = 0;
    // Frame positions, with the end exclusive: a fully looped one-second wave has 0 and 48000. A
    // negative start means no loop, and the attributes are then left out of the description.
    long loopStart = -1, loopEnd = -1;
};

/// Renders one note from the sound font: held for kHeldSeconds, then released.
std::vector<float> renderNote(fluid_synth_t* synth, int sfont, int program, int note) {
    const int bank = 0;
    // The synthesiser is reused from note to note, so the reset clears voices and controllers left
    // by the previous one before the program is chosen again.
    fluid_synth_system_reset(synth);
    fluid_synth_program_select(synth, 0, sfont, bank, program);
    fluid_synth_noteon(synth, 0, note, 100);
    const int total = static_cast<int>(kRenderSeconds * kRate);
    const int held = static_cast<int>(kHeldSeconds * kRate);
    std::vector<float> left(static_cast<std::size_t>(total)), right(static_cast<std::size_t>(total));
    constexpr int kBlock = 64;
    for (int pos = 0; pos < total; pos += kBlock) {
        // The release is tested only at block starts, so the held time must be a whole number of
        // blocks: 2.6 s is 124800 frames, or 1950 blocks of 64. With a held time that is not, this
        // comparison would not match and the note would sound to the end.
        if (pos == held) fluid_synth_noteoff(synth, 0, note);
        const int n = std::min(kBlock, total - pos);
        fluid_synth_write_float(synth, n, left.data() + pos, 0, 1, right.data() + pos, 0, 1);
    }
    fluid_synth_all_sounds_off(synth, -1);
    std::vector<float> mono(left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (left[i] + right[i]);
    return mono;
}

/// Exact band-limited wave with an integer frequency in Hz: one second is a whole number of periods, so the whole
/// file is its loop.
std::vector<float> synthesise(Wave wave, double targetHz, double& exactHz) {
    // One second of frames makes bin k exactly k Hz, which is why a whole number of cycles can be
    // placed without leakage.
    const int n = kRate;
    // Rounding moves the pitch a little, most audibly in the bass: note 25 is 34.65 Hz and becomes
    // 35 Hz. The caller gets that value through exactHz, so the root is written as about 25.18 and
    // tuning stays right.
    const int cycles = std::max(1, static_cast<int>(std::lround(targetHz)));
    exactHz = cycles;
    std::vector<fftw_complex> bins(static_cast<std::size_t>(n / 2 + 1));
    for (auto& c : bins)
        c[0] = c[1] = 0.0;
    // Stopping below the band limit keeps the highest bin index under 18000, well inside the 24001
    // bins, and means no partial can alias.
    for (int h = 1; static_cast<double>(h) * cycles < kBandLimitHz; ++h) {
        double amp = 0.0;
        if (wave == Wave::Sine) amp = h == 1 ? 1.0 : 0.0;
        // Odd partials falling as 1/h make a square wave; the saw below uses every partial with
        // alternating sign.
        if (wave == Wave::Square) amp = (h % 2) ? 1.0 / h : 0.0;
        if (wave == Wave::Saw) amp = ((h % 2) ? 1.0 : -1.0) / h;
        // sin(2 pi k t) is -i/2 at bin k of a real inverse transform.
        bins[static_cast<std::size_t>(h * cycles)][1] = -amp * n / 2.0;
    }
    std::vector<double> out(static_cast<std::size_t>(n));
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> g(planLock);
        plan = fftw_plan_dft_c2r_1d(n, bins.data(), out.data(), FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    {
        std::lock_guard<std::mutex> g(planLock);
        fftw_destroy_plan(plan);
    }
    // The real inverse transform counts each bin twice, so a bin of amp * n / 2 comes out as amp *
    // n. Dividing by n leaves a sine of peak amp.
    std::vector<float> x(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        x[i] = static_cast<float>(out[i] / n);
    return x;
}

/// Where the settled sound of a sustained note is analysed: from 0.5 s on, unless the note has died away there
/// (an instrument that only speaks briefly at this pitch), then its loudest stretch after the attack.
std::size_t sustainWindow(const std::vector<float>& x, std::size_t length) {
    // The buffer must hold at least 0.5 s plus the window length, because the preferred stretch is
    // measured without a bounds check. A rendered note of 3 s does.
    const auto preferred = static_cast<std::size_t>(0.5 * kRate);
    const auto step = static_cast<std::size_t>(0.05 * kRate);
    std::size_t loudestAt = preferred;
    double loudest = 0.0;
    // With a half-second window the starts run from 0.1 s to 1.0 s in steps of 0.05 s, so each
    // stretch ends by 1.5 s, well before the release at 2.6 s.
    for (std::size_t at = static_cast<std::size_t>(0.1 * kRate);
         at + length <= static_cast<std::size_t>(1.5 * kRate) && at + length <= x.size(); at += step) {
        const double level = rms(x.data() + at, length);
        if (level > loudest) loudest = level, loudestAt = at;
    }
    // The later, settled stretch wins unless it is more than about 10 dB below the loudest. At
    // 0.02 against a loudest of 0.1 it loses, as it needs 0.03. For silence both sides are zero
    // and the preferred start is returned.
    return rms(x.data() + preferred, length) >= 0.3 * loudest ? preferred : loudestAt;
}

/// Keeps every frame before `until` within kMaxPeak: a gain that falls at once before a peak and recovers over
/// 30 ms. The steady part from `until` on is left as it is.
void limitAttack(std::vector<float>& x, std::size_t until) {
    until = std::min(until, x.size());
    std::vector<float> gain(until, 1.0f);
    for (std::size_t i = 0; i < until; ++i) {
        const float a = std::fabs(x[i]);
        // The gain that brings this frame exactly to the ceiling: a peak of 1.78 gets 0.5. Frames
        // within the ceiling keep 1.
        if (a > kMaxPeak) gain[i] = static_cast<float>(kMaxPeak) / a;
    }
    // Hold each reduction 5 ms either side, then let it recover smoothly.
    const auto hold = static_cast<std::size_t>(0.005 * kRate);
    // Reductions spread into a copy while the tests read the untouched gains; spreading in place
    // would let each reduction widen step by step. Where two overlap, the stronger one is kept.
    std::vector<float> held(gain);
    for (std::size_t i = 0; i < until; ++i)
        if (gain[i] < 1.0f)
            for (std::size_t j = i > hold ? i - hold : 0; j < std::min(until, i + hold); ++j)
                held[j] = std::min(held[j], gain[i]);
    // Per-frame coefficient of a one-pole recovery with a time constant of 1440 frames, about
    // 0.0007.
    const float recover = static_cast<float>(1.0 - std::exp(-1.0 / (0.03 * kRate)));
    float g = 1.0f;
    for (std::size_t i = 0; i < until; ++i) {
        // Falls take effect in one frame, and because each reduction was spread 240 frames ahead,
        // the drop comes before the peak. Rises approach the held gain exponentially.
        g = held[i] < g ? held[i] : g + (held[i] - g) * recover;
        // Taking the smaller value means rounding in the recovery cannot lift the gain above what
        // the held curve allows.
        x[i] *= std::min(g, held[i]);
    }
}

/// Makes the sustained part of a note a seamless, steady loop. The spectrum of the settled sound (its partials'
/// amplitudes and phases, measured over half a second) is resynthesised as a wave of exactly K periods in L
/// frames; the recording cross-fades into it, and the loop is that wave. No vibrato or tremolo of the recording
/// is caught in the loop, its wrap is continuous, and its pitch is exactly K / L of the rate, which is returned.
double resynthesiseLoop(std::vector<float>& x, double hz, long from, long& loopStart, long& loopEnd) {
    // Must equal the window length that buildInstrument gives to sustainWindow, so that the
    // stretch chosen there is the one analysed here. The buffer has to contain from + length
    // frames.
    const long length = static_cast<long>(0.5 * kRate);
    const long centre = from + length / 2;
    const long fade = static_cast<long>(0.1 * kRate);
    // Loop length: whole periods in (nearly) whole frames, about 50 to 100 ms.
    const double period = kRate / hz;
    // Fewest and most periods tried. Even a very low note gets at least one, and kMax cannot fall
    // below kMin, so the search has at least one candidate.
    const int kMin = std::max(1, static_cast<int>(std::ceil(0.05 * hz)));
    const int kMax = std::max(kMin, static_cast<int>(std::ceil(0.1 * hz)));
    int bestK = kMin;
    double bestError = 1e9;
    // Looks for the count whose length is nearest a whole number of frames. At 441 Hz a period is
    // 108.84 frames and k runs from 23 to 45; 32 periods take 3482.993 frames, an error of 0.007,
    // so the loop is 3483 frames.
    for (int k = kMin; k <= kMax; ++k) {
        const double error = std::fabs(k * period - std::round(k * period));
        if (error < bestError) bestError = error, bestK = k;
    }
    const long frames = std::lround(bestK * period);
    // Pitch the rounded loop really has: 32 periods in 3483 frames is 440.9991 Hz instead of 441.
    // Using this for the resynthesis makes every partial complete whole turns within the loop.
    const double exactHz = bestK * static_cast<double>(kRate) / static_cast<double>(frames);

    std::vector<double> window(static_cast<std::size_t>(length));
    double windowSum = 0.0;
    for (long i = 0; i < length; ++i) {
        window[static_cast<std::size_t>(i)] =
            0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
        // The sum of the weights normalises the partial amplitudes below.
        windowSum += window[static_cast<std::size_t>(i)];
    }
    // The fade starts at the centre of the analysed stretch, where the phases are measured, and is
    // complete when the loop begins.
    loopStart = centre + fade;
    loopEnd = loopStart + frames;
    // Covers the fade and one pass of the loop; index 0 is the frame at centre.
    std::vector<double> wave(static_cast<std::size_t>(loopEnd - centre), 0.0);
    for (int h = 1; h * hz < kBandLimitHz; ++h) {
        // Partial h, measured at the centre of the window.
        const std::complex<double> step = std::polar(1.0, -kTwoPi * h * hz / kRate);
        // Starting the rotation this far ahead brings it to angle zero at the centre, so the phase
        // read from the sum is the partial's phase at that frame.
        std::complex<double> phasor = std::polar(1.0, kTwoPi * h * hz * static_cast<double>(centre - from) / kRate);
        std::complex<double> sum = 0.0;
        for (long i = 0; i < length; ++i) {
            // Correlates the recording with partial h, one rotating factor per frame. Multiplying
            // by step replaces a sine and cosine call for each frame and partial.
            sum += phasor * (window[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(from + i)]);
            phasor *= step;
        }
        // A real partial splits its energy between positive and negative frequency, so a cosine of
        // amplitude A sums to A / 2 times the window's weight. The factor 2 and the division
        // recover A.
        const double amplitude = 2.0 * std::abs(sum) / windowSum;
        const double phase = std::arg(sum);
        // ... and resynthesised at the loop's exact frequency from the centre on.
        const std::complex<double> turn = std::polar(1.0, kTwoPi * h * exactHz / kRate);
        std::complex<double> at = std::polar(amplitude, phase);
        for (std::size_t n = 0; n < wave.size(); ++n) {
            wave[n] += at.real();
            at *= turn;
            // Repeated multiplication lets the length of the rotating value drift through
            // rounding; every 1024 frames it is set back to the partial's amplitude, leaving the
            // phase alone.
            if ((n & 1023) == 1023) at *= amplitude / std::abs(at);
        }
    }
    // Cuts the file at the loop's end, which also drops the rest of the held note and its recorded
    // release.
    x.resize(static_cast<std::size_t>(loopEnd));
    for (long n = centre; n < loopEnd; ++n) {
        // Rises from 0 at the centre through 0.5 halfway to 1 at the loop start. The two weights
        // add up to 1, which suits signals that agree in phase at the start of the fade; from
        // loopStart on only the resynthesised wave is left.
        const double w =
            n >= loopStart
                ? 1.0
                : 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n - centre) / static_cast<double>(fade));
        x[static_cast<std::size_t>(n)] = static_cast<float>((1.0 - w) * x[static_cast<std::size_t>(n)] +
                                                            w * wave[static_cast<std::size_t>(n - centre)]);
    }
    return exactHz;
}

// Shared by the instrument threads, which take the lock to append. Once they are joined, main uses
// the list without it.
struct Progress {
    std::mutex lock;
    std::vector<std::string> errors;
};

/// Builds one instrument's folder and returns its set description.
std::string buildInstrument(const Instrument& inst, const fs::path& setDir, fluid_synth_t* synth, int sfont,
                            Progress& progress) {
    fs::create_directories(setDir);
    std::vector<SampleOut> samples;
    // Each sample serves its root and the notes next to it.
    for (int root = inst.low + 1; root - 1 <= inst.high; root += kSampleSpacing) {
        // The last root can pass the top of the range by one. For 54 to 84 the final step is root
        // 85, so note 84 is rendered and serves only itself.
        const int note = std::min(root, inst.high);
        SampleOut s;
        s.low = root - 1;
        s.high = std::min(root + kSampleSpacing / 2, inst.high);
        std::vector<float> x;
        double hz = noteToHz(note);
        if (inst.wave != Wave::None) {
            // The target is passed by value and the exact pitch comes back by reference, so hz can
            // be both.
            x = synthesise(inst.wave, hz, hz);
            // The whole file is one loop, so there is no attack portion for the later level and
            // limiter steps to treat.
            s.loopStart = 0;
            s.loopEnd = static_cast<long>(x.size());
        } else {
            // The last source is the fallback for a note above every listed limit.
            int program = inst.sources.back().program;
            for (const Source& src : inst.sources) {
                if (note <= src.upToNote) {
                    program = src.program;
                    break;
                }
            }
            x = renderNote(synth, sfont, program, note);
            // Filtering comes before analysis so that neither the pitch measurement nor the level
            // includes content the finished sample lacks.
            bandLimit(x);
            const std::size_t len = static_cast<std::size_t>(0.5 * kRate);
            // Decaying notes are measured at a fixed 80 ms, past the pluck but while the string is
            // still strong.
            const std::size_t from = inst.sustained ? sustainWindow(x, len) : static_cast<std::size_t>(0.08 * kRate);
            hz = measurePitch(x.data() + from, len, hz);
            if (inst.sustained) {
                // The loop's exact pitch replaces the measured one, because the sustained note
                // will sound at that frequency.
                hz = resynthesiseLoop(x, hz, static_cast<long>(from), s.loopStart, s.loopEnd);
            } else {
                // Keep the decay, then cut where it has died away.
                std::size_t last = x.size();
                // About 70 dB below the note's peak; trailing frames under it are cut as
                // inaudible.
                const float floor = peak(x) * 0.0003f;
                while (last > 0 && std::fabs(x[last - 1]) < floor)
                    --last;
                // At least 1000 frames remain, so the fade below has something to work on even for
                // a silent note.
                x.resize(std::max<std::size_t>(last, 1000));
                // Up to 2400 frames, 50 ms, and at most a quarter of the note; the last frame is
                // scaled to exactly zero so that the cut does not click.
                const std::size_t fade = std::min<std::size_t>(x.size() / 4, 2400);
                for (std::size_t i = 0; i < fade; ++i)
                    x[x.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
            }
        }
        // Loudness: the steady part (or the first half second of a decaying note) at one RMS level.
        const std::size_t from = inst.sustained ? (s.loopStart >= 0 ? static_cast<std::size_t>(s.loopStart) : 0) : 0;
        // A sustained sample ends where its loop ends, so this length is exactly the loop and the
        // attack does not influence the level.
        const std::size_t len = inst.sustained ? x.size() - from : std::min<std::size_t>(x.size(), kRate / 2);
        const double level = rms(x.data() + from, len);
        // A level of zero would make the gain below a division by zero, and a non-finite pitch has
        // no usable root. The note is reported and left out of the description while the others
        // continue.
        if (level <= 0.0 || !std::isfinite(hz)) {
            std::lock_guard<std::mutex> g(progress.lock);
            progress.errors.push_back(inst.name + ": silent note " + std::to_string(note));
            continue;
        }
        // The steady part sets the gain; only a loop of unusual crest factor is turned down to fit. Louder
        // attacks before it are limited instead, so that every note sustains at the same level.
        double gain = std::pow(10.0, kTargetRmsDb / 20.0) / level;
        if (inst.sustained) {
            float steadyPeak = 0.0f;
            for (std::size_t i = from; i < from + len; ++i)
                steadyPeak = std::max(steadyPeak, std::fabs(x[i]));
            // With a loop RMS of 0.1 and a peak of 0.8 the target asks for a gain of 1.26, which
            // would reach 1.007. The gain becomes 0.89 / 0.8 = 1.11, and the note stays slightly
            // under the common level.
            if (steadyPeak * gain > kMaxPeak) gain = kMaxPeak / steadyPeak;
        }
        for (float& v : x)
            v = static_cast<float>(v * gain);
        // Runs after the gain, since only then are the final peaks known. For sustained notes it
        // stops at the loop start, as a changing gain inside the loop would break its wrap.
        limitAttack(x, inst.sustained ? from : x.size());
        s.root = hzToNote(hz);
        char file[32];
        // The rendered notes of one instrument are distinct, so the names do not collide: note 51
        // is n051.wav.
        std::snprintf(file, sizeof file, "n%03d.wav", note);
        s.file = file;
        if (!writeWav(setDir / s.file, x, false)) {
            std::lock_guard<std::mutex> g(progress.lock);
            progress.errors.push_back(inst.name + ": cannot write " + s.file);
            continue;
        }
        // Reached only after the file is written, so the description lists no sample that failed.
        samples.push_back(s);
    }
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml << "<SampleSet name=\"" << xmlEscape(inst.name) << "\" category=\"Instrument\" looping=\""
        << (inst.sustained ? 1 : 0) << "\" discrete=\"0\">\n";
    for (const SampleOut& s : samples) {
        // The sample's name is its file name without the four characters of ".wav".
        xml << "  <Sample name=\"" << s.file.substr(0, s.file.size() - 4) << "\" file=\"" << s.file << "\" root=\""
            << num(s.root) << "\" low=\"" << s.low << "\" high=\"" << s.high << "\"";
        if (s.loopStart >= 0) xml << " loop_start=\"" << s.loopStart << "\" loop_end=\"" << s.loopEnd << "\"";
        xml << " gain=\"1\"/>\n";
    }
    xml << "</SampleSet>\n";
    writeText(setDir / "SampleSet.xml", xml.str());
    // The description itself has gone to SampleSet.xml above; what comes back is the instrument's
    // name.
    return inst.name;
}

// sampleset_name must equal the name buildInstrument writes in the set description, which holds
// because both come from inst.name. The default octave is that of the range's middle with note 60
// in octave 4: for 50 to 94 the middle is 72, giving 5.
std::string patchXml(const Instrument& inst) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml << "<PatchConfig name=\"" << xmlEscape(inst.name) << "\" sampleset_name=\"" << xmlEscape(inst.name)
        << "\" category=\"" << xmlEscape(inst.category) << "\" order=\"" << inst.order << "\" min_pitch=\"" << inst.low
        << "\" max_pitch=\"" << inst.high << "\" transpose=\"" << num(inst.transpose) << "\" default_octave=\""
        << num(std::floor(((inst.low + inst.high) / 2.0) / 12.0) - 1.0) << "\" attack_time=\""
        << (inst.sustained ? "0.02" : "0") << "\" release_time=\"" << (inst.sustained ? "0.12" : "0.3")
        << "\" polyphonic=\"1\" drag_pitch_mode=\"retrigger\" master_level=\"0\" master_min_level=\"-40\"/>\n";
    return xml.str();
}

// --- clicks ---------------------------------------------------------------------------------------------------

struct ClickRole {
    const char* name;
    // Multiplies the base frequency of a synthesised click, so an 880 Hz beep sounds its bar at
    // 1320 Hz. Percussion kits choose a key per role instead.
    double pitch;  // relative pitch factor of the role
    double level;  // linear
};
// The order is fixed by the kit tables in main, whose keys are listed as bar, beat, subdiv,
// accent. The names become both file and sample names.
constexpr ClickRole kRoles[] = {{"bar", 1.5, 1.0}, {"beat", 1.0, 0.8}, {"subdiv", 1.25, 0.45}, {"accent", 1.33, 1.0}};

// Sums sines at multiples of hz, the p-th listed at 1/(p+1) of the first, under one exponential
// decay. The multiples need not be whole numbers, which gives the bell its inharmonic ring.
std::vector<float> decayTone(double hz, double seconds, double decay, const std::vector<double>& partials,
                             std::mt19937& rng, double noise) {
    const int n = static_cast<int>(seconds * kRate);
    std::vector<float> x(static_cast<std::size_t>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (std::size_t p = 0; p < partials.size(); ++p)
            v += std::sin(kTwoPi * hz * partials[p] * t) / static_cast<double>(p + 1);
        // The noise dies away with a time constant of about 3 ms on top of the tone's own decay,
        // so it colours only the strike. A random number is drawn for each frame even when noise
        // is 0.
        v += noise * u(rng) * std::exp(-t * 300.0);
        // Linear rise over 0.5 ms, 24 frames, so that the sound starts from zero without a step.
        const double attack = std::min(1.0, t / 0.0005);
        x[static_cast<std::size_t>(i)] = static_cast<float>(v * attack * std::exp(-t * decay));
    }
    return x;
}

// Brings the peak to 0.9 times level, so a beat at 0.8 peaks at 0.72. Silent or empty input is
// returned untouched, which avoids dividing by zero.
void normalise(std::vector<float>& x, double level) {
    const float p = peak(x);
    if (p <= 0.0f) return;
    for (float& v : x)
        v = static_cast<float>(v / p * 0.9 * level);
}

struct ClickSet {
    std::string name;
    // Must be given an element of kRoles itself, not a copy: the kit versions work out the role's
    // index from its address.
    std::function<std::vector<float>(const ClickRole&, std::mt19937&)> make;
};

std::vector<float> percussion(fluid_synth_t* synth, int sfont, int key, double seconds) {
    fluid_synth_system_reset(synth);
    // Channel 9, counted from zero, is the General MIDI drum channel, and bank 128 holds the drum
    // kits in a sound font.
    fluid_synth_bank_select(synth, 9, 128);
    fluid_synth_program_select(synth, 9, sfont, 128, 0);
    fluid_synth_noteon(synth, 9, key, 110);
    const int total = static_cast<int>(seconds * kRate);
    std::vector<float> l(static_cast<std::size_t>(total)), r(static_cast<std::size_t>(total));
    fluid_synth_write_float(synth, total, l.data(), 0, 1, r.data(), 0, 1);
    fluid_synth_all_sounds_off(synth, -1);
    std::vector<float> x(l.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (l[i] + r[i]);
    // Start at the first audible frame.
    std::size_t first = 0;
    const float p = peak(x);
    // Skips frames below 1 % of the peak, because the set description promises an onset at frame
    // 0. For a silent render the threshold is zero, nothing is skipped and the buffer stays as it
    // is.
    while (first < x.size() && std::fabs(x[first]) < p * 0.01f)
        ++first;
    x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(std::min(first, x.size())));
    // At most 25 ms, to end without a click a hit that is still ringing when the render stops.
    const std::size_t fade = std::min<std::size_t>(x.size() / 3, 1200);
    for (std::size_t i = 0; i < fade; ++i)
        x[x.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return x;
}

// --- voices ---------------------------------------------------------------------------------------------------

const char* const kNumberWords[] = {"one",     "two",     "three",     "four",     "five",     "six",      "seven",
                                    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen",
                                    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
// A word's position becomes its file number and its bank, so inserting one in the middle renumbers
// those after it. The loop in main counts to 13 and has to change with the list.
const char* const kCueWords[] = {"breathe", "up",   "down",  "left", "right", "in",  "out",
                                 "set",     "rest", "ready", "go",   "start", "stop"};
// Comes to 192 frames; trimWord leaves this much before the attack and main writes the same figure
// as the onset.
constexpr double kLeadIn = 0.004;  // seconds kept before a word's attack

std::vector<float> speak(cst_voice* voice, const std::string& text, double f0Scale, double stretch) {
    // The features stay set on the voice, so the original mean is remembered and put back below.
    // Otherwise each accented word would raise the pitch by another 18 %. A voice without the
    // feature counts as 100.
    const float meanF0 = get_param_float(voice->features, "int_f0_target_mean", 100.0f);
    flite_feat_set_float(voice->features, "int_f0_target_mean", static_cast<float>(meanF0 * f0Scale));
    flite_feat_set_float(voice->features, "duration_stretch", static_cast<float>(stretch));
    cst_wave* w = flite_text_to_wave(text.c_str(), voice);
    // Restored before the result is checked, so that a failed word does not leave the voice
    // altered.
    flite_feat_set_float(voice->features, "int_f0_target_mean", meanF0);
    flite_feat_set_float(voice->features, "duration_stretch", 1.0f);
    // An empty result passes through trimWord and normalise unchanged, since both stop at a peak
    // of zero.
    if (!w) return {};
    const int inRate = cst_wave_sample_rate(w);
    const auto inCount = static_cast<std::size_t>(cst_wave_num_samples(w));
    std::vector<float> in(inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        in[i] = static_cast<float>(cst_wave_samples(w)[i]) / 32768.0f;
    delete_wave(w);
    // Room for the converted length plus 64 frames of slack for rounding: 8000 samples at 16 kHz
    // need 24000 frames. The buffer is cut to the count actually produced afterwards.
    std::vector<float> out(inCount * kRate / static_cast<std::size_t>(inRate) + 64);
    std::size_t done = 0;
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_oneshot(inRate, kRate, 1, in.data(), inCount, nullptr, out.data(), out.size(), &done, nullptr, &q, nullptr);
    out.resize(done);
    return out;
}

/// Cuts the silence before the word's attack (keeping kLeadIn) and after its end.
std::vector<float> trimWord(std::vector<float> x, double maxSeconds) {
    const float p = peak(x);
    if (p <= 0.0f) return x;
    // Attack: the first 2 ms window whose RMS reaches 10 % of the loudest window.
    const std::size_t win = kRate / 500;
    double loudest = 0.0;
    for (std::size_t i = 0; i + win < x.size(); i += win / 2)
        loudest = std::max(loudest, rms(x.data() + i, win));
    std::size_t attack = 0;
    while (attack + win < x.size() && rms(x.data() + attack, win) < 0.1 * loudest)
        attack += win / 4;
    // The end uses a threshold of 1 % rather than 10 %, so that a softly fading final consonant is
    // kept. The search stops one window after the attack, so the word cannot vanish.
    std::size_t end = x.size();
    while (end > attack + win && rms(x.data() + end - win, win) < 0.01 * loudest)
        end -= win / 4;
    const std::size_t lead = static_cast<std::size_t>(kLeadIn * kRate);
    // When the attack lies within the first 192 frames there is less to keep, and the cut starts
    // at frame 0.
    const std::size_t start = attack > lead ? attack - lead : 0;
    std::vector<float> out(x.begin() + static_cast<std::ptrdiff_t>(start),
                           x.begin() + static_cast<std::ptrdiff_t>(end));
    // A limit of 0 means the word keeps its full length.
    if (maxSeconds > 0.0 && out.size() > static_cast<std::size_t>(maxSeconds * kRate))
        out.resize(static_cast<std::size_t>(maxSeconds * kRate));
    // The fade-in spans only the lead, so it reaches full level about where the attack begins and
    // does not soften it.
    const std::size_t fadeIn = std::min<std::size_t>(lead, out.size());
    for (std::size_t i = 0; i < fadeIn; ++i)
        out[i] *= static_cast<float>(i) / static_cast<float>(fadeIn);
    const std::size_t fadeOut = std::min<std::size_t>(out.size() / 4, kRate / 100);
    for (std::size_t i = 0; i < fadeOut; ++i)
        out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fadeOut);
    return out;
}

struct IndexEntry {
    std::string name, category;
};

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong arguments, 1 when the sound font is missing or any error was
    // recorded, 0 otherwise.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <sound font>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path sets = out / "SampleSets";
    const fs::path patches = out / "DefaultPresets";
    fs::create_directories(sets);
    fs::create_directories(patches);
    std::vector<IndexEntry> index;
    Progress progress;

    // Hands back settings and synthesiser together, because the synthesiser depends on its
    // settings: the caller deletes the synthesiser first. A sfont below zero reports that the font
    // did not load.
    const auto makeSynth = [&](int& sfont) {
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        // Reverb and chorus are off so that samples are dry; their tails and modulation would
        // disturb the pitch measurement and the resynthesised loop.
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setnum(settings, "synth.gain", 0.5);
        fluid_settings_setint(settings, "synth.polyphony", 64);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        fluid_synth_t* synth = new_fluid_synth(settings);
        sfont = fluid_synth_sfload(synth, argv[2], 1);
        return std::pair{settings, synth};
    };

    // Instruments, a few threads at a time; each thread has its own synthesiser.
    const std::vector<Instrument> list = instruments();
    std::atomic<std::size_t> next{0};
    // A quarter of the hardware threads, between 1 and 4: 8 give 2, and an unknown count, reported
    // as 0, gives 1.
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency() / 4));
    std::vector<std::thread> workers;
    bool fontMissing = false;
    std::mutex fontLock;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            int sfont = -1;
            const auto made = makeSynth(sfont);
            fluid_settings_t* settings = made.first;
            fluid_synth_t* synth = made.second;
            if (sfont < 0) {
                std::lock_guard<std::mutex> g(fontLock);
                fontMissing = true;
            }
            // The atomic counter hands each list index to exactly one thread, so no two threads
            // write the same folder.
            for (std::size_t i = next++; i < list.size(); i = next++) {
                // Without a font the synthesised waves can still be built; instruments that need
                // it are passed over.
                if (sfont < 0 && list[i].wave == Wave::None) continue;
                buildInstrument(list[i], sets / (list[i].name + ".vrel"), synth, sfont, progress);
                writeText(patches / (list[i].name + ".vrelpatch"), patchXml(list[i]));
            }
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
        });
    }
    // Joining comes before fontMissing and the error list are read, which is why main needs no
    // lock from here on.
    for (auto& w : workers)
        w.join();
    if (fontMissing) {
        std::fprintf(stderr, "makesounds: cannot load the sound font %s\n", argv[2]);
        return 1;
    }
    // Filled from the table rather than by the threads, so the index order does not depend on
    // which one finished first.
    for (const Instrument& inst : list)
        index.push_back({inst.name, "Instrument"});

    // Click sets.
    int sfont = -1;
    const auto made = makeSynth(sfont);
    fluid_settings_t* settings = made.first;
    fluid_synth_t* synth = made.second;
    std::vector<ClickSet> clicks;
    // Returns a generator that outlives this call inside the click list, so it captures its
    // parameters by value.
    const auto tone = [](double hz, double seconds, double decay, std::vector<double> partials, double noise) {
        return [=](const ClickRole& role, std::mt19937& rng) {
            auto x = decayTone(hz * role.pitch, seconds, decay, partials, rng, noise);
            normalise(x, role.level);
            return x;
        };
    };
    clicks.push_back({"Click", tone(1800, 0.03, 220, {1.0, 2.7}, 0.6)});
    clicks.push_back({"Beep", tone(880, 0.08, 40, {1.0}, 0.0)});
    clicks.push_back({"Digital", tone(1320, 0.05, 60, {1.0, 3.0, 5.0}, 0.0)});
    clicks.push_back({"Bell", tone(1100, 0.5, 9, {1.0, 2.76, 5.40, 8.93}, 0.1)});
    clicks.push_back({"Soft Tick", tone(2400, 0.02, 400, {1.0}, 0.3)});
    // Drum keys per kit, in the order of kRoles. Where a key repeats, as in Claves, the roles
    // differ only in level.
    const std::pair<const char*, std::array<int, 4>> kits[] = {
        {"Wood Block", {76, 77, 77, 76}}, {"Claves", {75, 75, 75, 75}}, {"Cowbell", {56, 56, 56, 56}},
        {"Side Stick", {37, 37, 37, 37}}, {"Hi-Hat", {46, 42, 44, 46}}, {"Drum Kit", {36, 38, 42, 49}},
        {"Metronome", {34, 33, 33, 34}},
    };
    if (sfont >= 0) {
        for (const auto& kit : kits) {
            const std::array<int, 4> keys = kit.second;
            clicks.push_back({kit.first, [synth, sfont, keys](const ClickRole& role, std::mt19937&) {
                                  // Recovers the role's index from its position in kRoles, which
                                  // works because the loop below passes the array's own elements
                                  // by reference.
                                  const auto r = static_cast<std::size_t>(&role - kRoles);
                                  auto x = percussion(synth, sfont, keys[r], 0.4);
                                  normalise(x, role.level);
                                  return x;
                              }});
        }
    }
    // The fixed seed makes the noise the same on every run. All sets draw from this one generator,
    // so adding or moving a tone set changes the noise of those after it.
    std::mt19937 rng(7);
    for (const ClickSet& set : clicks) {
        const fs::path dir = sets / (set.name + ".vrel");
        fs::create_directories(dir);
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SampleSet name=\"" << xmlEscape(set.name)
            << "\" category=\"Metronome\" looping=\"0\" discrete=\"1\">\n";
        for (const ClickRole& role : kRoles) {
            writeWav(dir / (std::string(role.name) + ".wav"), set.make(role, rng), true);
            xml << "  <Sample name=\"" << role.name << "\" file=\"" << role.name
                << ".wav\" root=\"60\" low=\"0\" high=\"127\" gain=\"1\" onset=\"0\"/>\n";
        }
        xml << "</SampleSet>\n";
        writeText(dir / "SampleSet.xml", xml.str());
        index.push_back({set.name, "Metronome"});
    }
    // Deleted only after the last click is made, because the kit generators hold this pointer.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    // Voices.
    flite_init();
    const std::pair<const char*, cst_voice*> voices[] = {{"Female", register_cmu_us_slt(nullptr)},
                                                         {"Male", register_cmu_us_rms(nullptr)}};
    for (const auto& [voiceName, voice] : voices) {
        // A voice that could not be registered is reported and skipped; the run carries on but
        // ends with exit code 1.
        if (!voice) {
            progress.errors.push_back(std::string("no voice ") + voiceName);
            continue;
        }
        const fs::path dir = sets / (std::string(voiceName) + ".vrel");
        fs::create_directories(dir);
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SampleSet name=\"" << voiceName
            << "\" category=\"MetronomeCount\" looping=\"0\" discrete=\"1\">\n";
        // Banks: 0 plain, 1 spoken accented, 2 louder (an accented click), 3 louder and spoken accented.
        for (int bank = 0; bank < 4; ++bank) {
            const bool accented = bank % 2 == 1, louder = bank >= 2;
            for (int n = 1; n <= 20; ++n) {
                // Accented words are spoken 18 % higher and 10 % longer; speak restores the voice
                // after each one.
                auto x = trimWord(speak(voice, kNumberWords[n - 1], accented ? 1.18 : 1.0, accented ? 1.1 : 1.0), 0.0);
                // Combined with the 0.9 in normalise, the peaks for banks 0 to 3 are about 0.45,
                // 0.57, 0.72 and 0.9.
                normalise(x, (louder ? 1.0 : 0.63) * (accented ? 1.0 : 0.8));
                char file[32];
                std::snprintf(file, sizeof file, "count%d_%02d.wav", bank, n);
                writeWav(dir / file, x, true);
                xml << "  <Sample name=\"" << n << "\" file=\"" << file << "\" root=\"60\" low=\"0\" high=\"127\""
                    << " gain=\"1\" bank=\"" << bank << "\" onset=\"" << std::lround(kLeadIn * kRate) << "\"/>\n";
            }
        }
        xml << "</SampleSet>\n";
        writeText(dir / "SampleSet.xml", xml.str());
        index.push_back({voiceName, "MetronomeCount"});

        const std::string wordsName = std::string("Words") + voiceName;
        const fs::path wdir = sets / (wordsName + ".vrel");
        fs::create_directories(wdir);
        std::ostringstream wxml;
        wxml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SampleSet name=\"" << wordsName
             << "\" category=\"MetronomeWords\" looping=\"0\" discrete=\"1\">\n";
        for (int c = 0; c < 13; ++c) {
            auto x = trimWord(speak(voice, kCueWords[c], 1.0, 1.0), 0.0);
            normalise(x, 0.8);
            char file[32];
            std::snprintf(file, sizeof file, "cue_%02d.wav", c);
            writeWav(wdir / file, x, true);
            // Every cue shares the same root and key range, so the bank number is what tells the
            // words apart.
            wxml << "  <Sample name=\"" << kCueWords[c] << "\" file=\"" << file
                 << "\" root=\"60\" low=\"0\" high=\"127\" gain=\"1\" bank=\"" << c << "\" onset=\""
                 << std::lround(kLeadIn * kRate) << "\"/>\n";
        }
        wxml << "</SampleSet>\n";
        writeText(wdir / "SampleSet.xml", wxml.str());
        index.push_back({wordsName, "MetronomeWords"});
    }

    // The index is written last, once the sets it names have been processed. Its folder value must
    // follow the same name plus ".vrel" pattern as the directories created above.
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SampleSetInfos>\n";
    for (const IndexEntry& e : index)
        xml << "  <SampleSet name=\"" << xmlEscape(e.name) << "\" category=\"" << e.category << "\" folder=\""
            << xmlEscape(e.name) << ".vrel\"/>\n";
    xml << "</SampleSetInfos>\n";
    writeText(sets / "SampleSetInfos.xml", xml.str());

    for (const std::string& e : progress.errors)
        std::fprintf(stderr, "makesounds: %s\n", e.c_str());
    return progress.errors.empty() ? 0 : 1;
}
