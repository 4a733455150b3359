// Pitch detector benchmark: detection quality on synthetic and rendered instrument notes (from every installed
// sound font of a few, clean and with rumble, mains hum and a room's noise; two more fonts in a reverberant room,
// through a microphone's low cut, with hum close under the note), the first note the read-out names, response time,
// rejection of unpitched sound, robustness and cost, at 44.1 and 48 kHz. Every figure is printed beside its target.
// Usage: bench_pitch [--rate HZ] [--only CASE] [--quick] [--soundfont FILE]
// Environment: PITCHBENCH_TRACE (every step), PITCHBENCH_TRACE_NOTE (only that note's cases),
// PITCHBENCH_ALL_MISSES (every missed note of a rendered preset), PITCHBENCH_VOICE (only that voice of the sound
// fonts), PITCHBENCH_SKIP_HELD_OUT (leaves the held-out font out while the detector is worked on),
// PITCHBENCH_SLOW (lists the onsets named later than this many seconds), PITCHBENCH_KEY (only that key of the
// first notes' voices), PITCHBENCH_FIRST_TIMES (lists each first note, what was named and when),
// PITCHBENCH_FONT (the first notes' cases render from that sound font alone).

#include <fluidsynth.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Signals.h"
#include "quilaudio/pitch/AudioTuner.h"

using namespace pitchbench;
using QuilAudio::AudioTuner;
using QuilAudio::InstrumentFamily;
using QuilAudio::TunerState;

namespace {

constexpr int kFftSize = 8192;
constexpr int kOverlap = 4;
constexpr int kHop = kFftSize / kOverlap;
// A rendered key whose note holds less power than this (-60 dB of full scale, some 30 dB below the notes) has no
// sound of its own.
constexpr double kSilentPower = 1e-6;

struct Options {
    std::vector<double> rates{44100.0, 48000.0};
    std::string only;
    bool quick = false;
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
};
Options g_options;
int g_failures = 0;
bool g_trace = std::getenv("PITCHBENCH_TRACE") != nullptr;
// Lists every missed note of a rendered preset, not only the first few, when set.
bool g_allMisses = std::getenv("PITCHBENCH_ALL_MISSES") != nullptr;
// Traces only the cases of this note when set.
int g_traceNote = std::getenv("PITCHBENCH_TRACE_NOTE") ? std::atoi(std::getenv("PITCHBENCH_TRACE_NOTE")) : -1;

double noteFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

void report(const char* what, double value, const char* unit, const char* target, bool ok) {
    std::printf("  %-66s %10.3f %-3s  target %-14s %s\n", what, value, unit, target, ok ? "met" : "missed");
    if (!ok) ++g_failures;
}

/// One analysis step as the application would see it.
struct Step {
    double end;   ///< seconds at the end of the step's frame
    float pitch;  ///< the frame's own note, 0 = none
    TunerState state;
    bool steady;
    double shown;  ///< the mean the tuner shows
};

std::unique_ptr<AudioTuner> makeTuner(double rate) {
    auto t = std::make_unique<AudioTuner>(kFftSize, false, rate);
    t->m_overlap = kOverlap;
    t->setMaxFrequency(10000.0f);
    t->m_instrumentFamily = 0;
    t->m_inTuneStatistic = 1;
    t->m_fastDecay = 0.99;
    t->m_mediumDecay = 0.9;
    t->m_slowDecay = 0.9;
    t->resetPitchTrack(0.0, true);
    return t;
}

/// Feeds `signal` hop by hop and reports every step.
void run(AudioTuner& tuner, const std::vector<float>& signal, double rate,
         const std::function<void(const Step&)>& onStep, std::size_t offset = 0) {
    for (std::size_t pos = 0; pos < signal.size(); pos += kHop) {
        const int n = static_cast<int>(std::min<std::size_t>(kHop, signal.size() - pos));
        tuner.pushSamples(n, signal.data() + pos);
        float pitch = 0.0f;
        while (tuner.readPitchTrack(&pitch, 1, 1, 1, 0) == 1) {
            Step s;
            s.end = static_cast<double>(offset + pos + n) / rate;
            s.pitch = pitch;
            s.state = tuner.state();
            s.steady = s.state.isNoteSteady(InstrumentFamily::Wind, false);
            s.shown = s.state.slowNoteStats.mean;
            if (g_trace)
                std::printf("      t %.3f pitch %.3f level %.1f partials %d steady %d mean %.3f W %.2f var %.4f\n",
                            s.end, s.pitch, s.state.level, s.state.numPartials, s.steady, s.shown,
                            s.state.slowNoteStats.weight, s.state.slowNoteStats.variance);
            onStep(s);
        }
    }
}

bool wanted(const char* name) { return g_options.only.empty() || g_options.only == name; }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// ---- steady tones ----

/// 1.3 s of a steady tone at `note`, in white noise 20 dB under it when `noisy`.
std::vector<float> steadyTone(Wave w, double note, double rate, bool noisy, std::mt19937& rng) {
    const std::size_t len = static_cast<std::size_t>(1.3 * rate);
    std::vector<float> x(len, 0.0f);
    ToneSpec spec;
    spec.wave = w;
    spec.f0 = noteFrequency(note);
    addTone(x, 0, len, rate, spec, rng);
    if (noisy) addWhiteNoise(x, 0, len, power(x, 0, len) / 100.0, rng);
    return x;
}

void steadyTones(double rate, bool noisy) {
    const Wave waves[] = {Wave::Sine, Wave::Saw, Wave::Odd, Wave::WeakFundamental, Wave::SecondLoudest};
    std::mt19937 rng(noisy ? 7 : 3);
    std::uniform_real_distribution<double> detune(-0.4, 0.4);
    long total = 0, right = 0;
    std::vector<double> errors, meanErrors;
    std::map<std::string, std::pair<long, long>> byWave;
    std::vector<std::string> misses;
    const int stepNote = g_options.quick ? 5 : 1;
    for (Wave w : waves) {
        for (int note = 24; note <= 107; note += stepNote) {
            const double trueNote = note + detune(rng);
            const std::vector<float> x = steadyTone(w, trueNote, rate, noisy, rng);
            auto tuner = makeTuner(rate);
            long noteRight = 0, noteTotal = 0;
            run(*tuner, x, rate, [&](const Step& s) {
                if (s.end < 0.5) return;
                ++total;
                ++noteTotal;
                const bool ok = s.pitch > 0 && std::lround(s.pitch) == std::lround(trueNote);
                right += ok;
                noteRight += ok;
                errors.push_back(s.pitch > 0 ? std::abs(s.pitch - trueNote) * 100.0 : 1e9);
                if (s.steady)
                    meanErrors.push_back(std::abs(s.shown - trueNote) * 100.0);
                else
                    meanErrors.push_back(1e9);
            });
            byWave[waveName(w)].first += noteRight;
            byWave[waveName(w)].second += noteTotal;
            if (noteRight < noteTotal && misses.size() < 12)
                misses.push_back(std::string(waveName(w)) + " " + std::to_string(note) + " (" +
                                 std::to_string(noteRight) + "/" + std::to_string(noteTotal) + ")");
        }
    }
    const double share = 100.0 * right / std::max(1L, total);
    const double p95 = percentile(errors, 0.95);
    const double p95mean = percentile(meanErrors, 0.95);
    std::printf(" %s steady tones C1-B7, 5 waveforms, %ld frames\n", noisy ? "noisy (20 dB SNR)" : "clean", total);
    report("right note (frames)", share, "%", ">= 99.5", share >= 99.5);
    report("95th percentile error of the frame's own note", p95, "ct", noisy ? "<= 0.1" : "<= 0.005",
           p95 <= (noisy ? 0.1 : 0.005));
    report("95th percentile error of the shown mean", p95mean, "ct", noisy ? "<= 0.25" : "<= 0.02",
           p95mean <= (noisy ? 0.25 : 0.02));
    for (auto& [name, c] : byWave)
        std::printf("    %-22s right %.2f %%\n", name.c_str(), 100.0 * c.first / std::max(1L, c.second));
    for (auto& m : misses)
        std::printf("    miss: %s\n", m.c_str());
}

// ---- rendered instruments ----

struct Program {
    int program;
    const char* name;
    int low, high;
    /// Semitones from the key to the pitch the preset sounds. The sound font's drawbar organ plays its ranks an
    /// octave below the key: its partials stand at 1/4, 1/2, 1, 3/2, 2 and 4 times the key's frequency, which is
    /// the registration 16', 8', 4', 2 2/3', 2', 1' on a unison an octave down (a drawbar organ has no 32' rank).
    int sounding = 0;
};
const Program kPrograms[] = {
    {0, "Acoustic Grand Piano", 21, 108},
    {1, "Bright Piano", 28, 100},
    {16, "Drawbar Organ", 36, 96, -12},
    {19, "Church Organ", 24, 96},
    {21, "Accordion", 41, 89},
    {24, "Nylon Guitar", 40, 84},
    {25, "Steel Guitar", 40, 84},
    {26, "Jazz Guitar", 40, 84},
    {27, "Clean Guitar", 40, 86},
    {32, "Acoustic Bass", 28, 60},
    {33, "Finger Bass", 28, 62},
    {34, "Pick Bass", 28, 62},
    {35, "Fretless Bass", 28, 62},
    {40, "Violin", 55, 100},
    {41, "Viola", 48, 88},
    {42, "Cello", 36, 76},
    {43, "Contrabass", 28, 60},
    {45, "Pizzicato Strings", 28, 96},
    {46, "Harp", 24, 103},
    {48, "String Ensemble", 28, 96},
    {52, "Choir Aahs", 40, 81},
    {53, "Voice Oohs", 40, 81},
    {54, "Synth Voice", 40, 81},
    {56, "Trumpet", 54, 84},
    {57, "Trombone", 40, 72},
    {58, "Tuba", 28, 58},
    {60, "French Horn", 34, 77},
    {61, "Brass Section", 36, 84},
    {64, "Soprano Sax", 56, 87},
    {65, "Alto Sax", 49, 81},
    {66, "Tenor Sax", 44, 76},
    {67, "Baritone Sax", 36, 69},
    {68, "Oboe", 58, 91},
    {69, "English Horn", 52, 81},
    {70, "Bassoon", 34, 75},
    {71, "Clarinet", 50, 94},
    {72, "Piccolo", 74, 108},
    {73, "Flute", 60, 96},
    {74, "Recorder", 60, 96},
    {75, "Pan Flute", 60, 96},
};

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    /// `room`: the synthesiser's reverb as a large room's, each channel sending much of its sound to it.
    explicit Synth(double rate, bool room = false) {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        // Loud enough for notes to sit about 30 dB below full scale, as a player close to a microphone would.
        fluid_settings_setnum(settings, "synth.gain", 2.0);
        if (room) {
            fluid_settings_setint(settings, "synth.reverb.active", 1);
            fluid_settings_setnum(settings, "synth.reverb.room-size", 0.7);
            fluid_settings_setnum(settings, "synth.reverb.damp", 0.3);
            fluid_settings_setnum(settings, "synth.reverb.level", 0.7);
        }
        synth = new_fluid_synth(settings);
        if (room) fluid_synth_cc(synth, 0, 91, 90);
    }
    ~Synth() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    bool load(const std::string& path) { return fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED; }
    void render(std::vector<float>& out, std::size_t frames) {
        std::vector<float> l(frames), r(frames);
        fluid_synth_write_float(synth, static_cast<int>(frames), l.data(), 0, 1, r.data(), 0, 1);
        for (std::size_t i = 0; i < frames; ++i)
            out.push_back(0.5f * (l[i] + r[i]));
    }
};

void silenceLog(int, const char*, void*) {}

void instruments(double rate) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silenceLog, nullptr);
    Synth synth(rate);
    if (!synth.load(g_options.soundfont)) {
        std::printf(" instruments: cannot load %s\n", g_options.soundfont.c_str());
        ++g_failures;
        return;
    }
    long total = 0, right = 0, octave = 0, keyed = 0;
    const double noteOn = 1.0, release = 0.4, gap = 0.4;
    for (const Program& p : kPrograms) {
        fluid_synth_program_change(synth.synth, 0, p.program);
        std::vector<float> x;
        std::vector<std::pair<double, int>> onsets;
        // Keys the sound font leaves without sound (the preset has no sample there) are no test of the detector.
        std::vector<bool> sounds;
        std::string silent;
        const int stepNote = g_options.quick ? 4 : 1;
        for (int note = p.low; note <= p.high; note += stepNote) {
            synth.render(x, static_cast<std::size_t>(gap * rate));
            onsets.emplace_back(static_cast<double>(x.size()) / rate, note);
            fluid_synth_noteon(synth.synth, 0, note, 100);
            const std::size_t start = x.size();
            synth.render(x, static_cast<std::size_t>(noteOn * rate));
            sounds.push_back(power(x, start, x.size() - start) > kSilentPower);
            if (!sounds.back()) silent += " " + std::to_string(note);
            fluid_synth_noteoff(synth.synth, 0, note);
            synth.render(x, static_cast<std::size_t>(release * rate));
            fluid_synth_all_sounds_off(synth.synth, 0);
        }
        auto tuner = makeTuner(rate);
        long pTotal = 0, pRight = 0;
        std::size_t next = 0;
        std::map<int, std::pair<int, int>> perNote;
        std::map<int, std::vector<double>> detected;
        run(*tuner, x, rate, [&](const Step& s) {
            while (next + 1 < onsets.size() && s.end >= onsets[next + 1].first)
                ++next;
            const double into = s.end - onsets[next].first;
            if (into < 0.25 || into > 0.9 || !sounds[next]) return;
            const int note = onsets[next].second + p.sounding;
            ++total;
            ++pTotal;
            const bool ok = s.pitch > 0 && std::lround(s.pitch) == note;
            keyed += s.pitch > 0 && std::lround(s.pitch) == onsets[next].second;
            right += ok;
            pRight += ok;
            if (s.pitch > 0 && std::abs(std::lround(s.pitch) - note) % 12 == 0 && !ok) ++octave;
            perNote[note].first += ok;
            perNote[note].second += 1;
            if (!ok) detected[note].push_back(s.pitch);
        });
        const double share = 100.0 * pRight / std::max(1L, pTotal);
        std::string bad;
        for (auto& [n, c] : perNote)
            if (c.first < c.second) {
                char text[48];
                std::snprintf(text, sizeof text, " %d:%d/%d(%.1f)", n, c.first, c.second, percentile(detected[n], 0.5));
                bad += text;
            }
        std::printf("    %-22s %3d-%3d  right %6.2f %%%s%s%s%s\n", p.name, p.low, p.high, share,
                    silent.empty() ? "" : "  no sound at", silent.c_str(), bad.empty() ? "" : "  misses",
                    (g_allMisses ? bad : bad.substr(0, 160)).c_str());
    }
    const double share = 100.0 * right / std::max(1L, total);
    std::printf(" rendered instruments, %zu programs, %ld frames 0.25-0.9 s into the note\n", std::size(kPrograms),
                total);
    report("right note and octave (frames)", share, "%", ">= 98", share >= 98.0);
    report("octave errors (frames)", 100.0 * octave / std::max(1L, total), "%", "(reported)", true);
    report("right note and octave of the key, every preset (frames)", 100.0 * keyed / std::max(1L, total), "%",
           "(reported)", true);
}

// ---- recorded instruments from several sound fonts, clean and with rumble and hum ----

/// Sound fonts the recorded-instrument case renders from, when installed. The last one found is held out: nothing
/// in the detector was tried on it before its figures were taken, so it stands for recordings never heard.
struct Font {
    const char* name;
    const char* path;
};
const Font kFonts[] = {
    {"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
    {"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
    {"MuseScore General (held out)", "/usr/share/sounds/sf2/MuseScore_General_Full.sf2"},
};

struct Voice {
    const char* name;
    int program;       ///< General MIDI program, bank 0
    const char* find;  ///< or the first preset of any bank whose name holds this, when set
    int low, high;
};
// Plucked strings, organs and reeds with weak fundamentals, low brass and bass, and the top of the range.
const Voice kVoices[] = {
    {"nylon guitar", 24, nullptr, 40, 84}, {"steel guitar", 25, nullptr, 40, 84},
    {"mandolin", -1, "Mandolin", 55, 88},  {"banjo", 105, nullptr, 48, 84},
    {"church organ", 19, nullptr, 24, 96}, {"reed organ", 20, nullptr, 36, 96},
    {"accordion", 21, nullptr, 41, 89},    {"harmonica", 22, nullptr, 60, 84},
    {"bassoon", 70, nullptr, 34, 75},      {"trombone", 57, nullptr, 40, 72},
    {"tuba", 58, nullptr, 28, 58},         {"acoustic bass", 32, nullptr, 28, 60},
    {"finger bass", 33, nullptr, 28, 62},  {"contrabass", 43, nullptr, 28, 60},
    {"piano", 0, nullptr, 24, 108},        {"xylophone", 13, nullptr, 65, 108},
};
// What a font's preset sounds differs from its key here, as a spectrum of the rendered note shows (the lowest line
// of its series, read off sox's `stat -freq`): the pitch it sounds, and the keys counted.
struct Quirk {
    const char* font;
    const char* voice;
    int sounding;   ///< semitones from the key
    int low, high;  ///< keys counted
};
const Quirk kQuirks[] = {
    // A 16' registration: its C3 key's series starts at 65 Hz. Its keys under C2 would sound under C1.
    {"TimGM6mb", "church organ", -12, 36, 127},
    // From D5 up its samples sound 40 to 60 cents flat (its G#5 at 807 Hz): no note to name.
    {"TimGM6mb", "accordion", 0, 0, 73},
    // Another 16' registration: from C#3 up its series starts an octave under the key.
    {"csound GM bank", "church organ", -12, 37, 127},
};

// Keys every run plays where a preset reaches them: the low E, the organ's and the tuba's low notes, the
// harmonium's, the top of the piano and the xylophone.
const int kNamedKeys[] = {24, 27, 28, 37, 38, 39, 40, 48, 57, 84, 107, 108};

/// Rumble (20-22 Hz) as loud as the note, mains hum (50 or 60 Hz and its harmonics) 20 dB under it and a room's
/// noise 40 dB under it, over `length` samples from `start`, for a note of mean power `notePower`.
void addRoom(std::vector<float>& x, std::size_t start, std::size_t length, double rate, double notePower, bool rumble,
             double mains, std::mt19937& rng) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double twoPi = 2.0 * std::numbers::pi;
    const double r1 = 20.0 + 2.0 * uniform(rng), r2 = 20.0 + 2.0 * uniform(rng), p1 = twoPi * uniform(rng),
                 p2 = twoPi * uniform(rng);
    // A rectified, saturated supply: strong odd harmonics, weaker even ones.
    const double humShape[] = {1.0, 0.3, 0.6, 0.15, 0.35, 0.1, 0.2, 0.08};
    double humSquares = 0.0;
    for (double a : humShape)
        humSquares += a * a / 2.0;
    const double humScale = mains > 0.0 ? std::sqrt(notePower / 100.0 / humSquares) : 0.0;
    double humPhase[std::size(humShape)];
    for (double& ph : humPhase)
        ph = twoPi * uniform(rng);
    const double rumbleAmplitude = rumble ? std::sqrt(notePower) : 0.0;  // two sines of power P / 2 each
    std::normal_distribution<double> noise(0.0, std::sqrt(notePower / 1e4 * 8.0));
    const double pole = std::exp(-twoPi * 500.0 / rate);  // the room's noise is mostly low
    double room = 0.0;
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i) {
        const double t = i / rate;
        double v = rumbleAmplitude * (std::sin(twoPi * r1 * t + p1) + std::sin(twoPi * r2 * t + p2));
        for (std::size_t h = 0; h < std::size(humShape); ++h)
            v += humScale * humShape[h] * std::sin(twoPi * mains * (h + 1) * t + humPhase[h]);
        room = pole * room + (1.0 - pole) * noise(rng);
        v += room;
        x[start + i] += static_cast<float>(v);
    }
}

struct Tally {
    long right = 0, total = 0;
    void add(bool ok) {
        right += ok;
        ++total;
    }
    double share() const { return 100.0 * right / std::max(1L, total); }
};

void recordings(double rate) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silenceLog, nullptr);
    std::mt19937 rng(23);
    Tally clean, noisy, heldClean, heldNoisy;
    const Font* held = nullptr;
    for (const Font& font : kFonts)
        if (std::FILE* f = std::fopen(font.path, "rb")) {
            std::fclose(f);
            held = &font;
        }
    int fonts = 0;
    // While the detector is being worked on, its figures on the held-out font are not looked at.
    const bool skipHeld = std::getenv("PITCHBENCH_SKIP_HELD_OUT") != nullptr;
    for (const Font& font : kFonts) {
        if (skipHeld && &font == held) continue;
        Synth synth(rate);
        if (!synth.load(font.path)) continue;
        ++fonts;
        const int sfont = fluid_sfont_get_id(fluid_synth_get_sfont(synth.synth, 0));
        std::printf("    %s\n", font.name);
        for (const Voice& v : kVoices) {
            if (const char* only = std::getenv("PITCHBENCH_VOICE"); only && std::strcmp(only, v.name) != 0) continue;
            int bank = 0, program = v.program;
            if (v.find) {
                program = -1;
                fluid_sfont_t* sf = fluid_synth_get_sfont_by_id(synth.synth, sfont);
                fluid_sfont_iteration_start(sf);
                while (fluid_preset_t* preset = fluid_sfont_iteration_next(sf)) {
                    if (std::strstr(fluid_preset_get_name(preset), v.find)) {
                        bank = fluid_preset_get_banknum(preset);
                        program = fluid_preset_get_num(preset);
                        break;
                    }
                }
                if (program < 0) continue;
            }
            if (fluid_synth_program_select(synth.synth, 0, sfont, bank, program) != FLUID_OK) continue;
            std::vector<int> keys;
            for (int note = v.low; note <= v.high; ++note)
                if (!g_options.quick || (note - v.low) % 3 == 0 || std::ranges::count(kNamedKeys, note))
                    keys.push_back(note);
            Tally vc, vn;
            std::string misses;
            Quirk quirk{font.name, v.name, 0, 0, 127};
            for (const Quirk& q : kQuirks)
                if (!std::strcmp(q.font, font.name) && !std::strcmp(q.voice, v.name)) quirk = q;
            std::string uncounted;
            for (int key : keys) {
                const int note = key + quirk.sounding;
                if (key < quirk.low || key > quirk.high) {
                    uncounted += " " + std::to_string(key);
                    continue;
                }
                // Each key on its own: a slot of silence, a second of note and its release.
                std::vector<float> x;
                synth.render(x, static_cast<std::size_t>(0.4 * rate));
                const std::size_t onset = x.size();
                fluid_synth_noteon(synth.synth, 0, key, 100);
                synth.render(x, static_cast<std::size_t>(1.0 * rate));
                fluid_synth_noteoff(synth.synth, 0, key);
                synth.render(x, static_cast<std::size_t>(0.3 * rate));
                fluid_synth_all_sounds_off(synth.synth, 0);
                const double notePower = power(x, onset, static_cast<std::size_t>(0.9 * rate));
                if (notePower < kSilentPower) continue;
                // A struck note that has died away (a xylophone's, half a second in) is no test either: frames count
                // while the note's latest hop holds at least a ten-thousandth (40 dB) of its loudest hop's power and
                // stands 20 dB over the room's noise.
                std::vector<double> hopPower;
                for (std::size_t at = onset; at + kHop <= x.size(); at += kHop / 4)
                    hopPower.push_back(power(x, at, kHop));
                const double loudest = *std::max_element(hopPower.begin(), hopPower.end());
                // With the hum, while the note stands at least 10 dB over it: a plucked note that has died into the
                // hum is no longer the loudest sound there.
                const auto sounding = [&](double end, bool hum) {
                    const double at = end * rate - kHop - static_cast<double>(onset);
                    const auto i = static_cast<std::size_t>(std::clamp(at / (kHop / 4), 0.0, hopPower.size() - 1.0));
                    return hopPower[i] >= std::max(1e-4 * loudest, 1e-2 * notePower) &&
                           (!hum || hopPower[i] >= 0.1 * notePower);
                };
                int wrongClean = 0, wrongNoisy = 0;
                double wrongPitch = 0.0;
                for (int variant = 0; variant < 2; ++variant) {
                    std::vector<float> y = x;
                    addRoom(y, 0, y.size(), rate, notePower, variant == 1,
                            variant == 1 ? (note % 2 ? 50.0 : 60.0) : 0.0, rng);
                    auto tuner = makeTuner(rate);
                    g_trace = note == g_traceNote;
                    run(*tuner, y, rate, [&](const Step& s) {
                        const double into = s.end - static_cast<double>(onset) / rate;
                        if (into < 0.25 || into > 0.9 || !sounding(s.end, variant == 1)) return;
                        const bool ok = s.pitch > 0 && std::lround(s.pitch) == note;
                        (variant ? vn : vc).add(ok);
                        (variant ? noisy : clean).add(ok);
                        if (&font == held) (variant ? heldNoisy : heldClean).add(ok);
                        if (!ok) {
                            ++(variant ? wrongNoisy : wrongClean);
                            wrongPitch = s.pitch;
                        }
                    });
                }
                if (wrongClean + wrongNoisy > 0) {
                    char text[48];
                    std::snprintf(text, sizeof text, " %d:%d/%d(%.1f)", key, wrongClean, wrongNoisy, wrongPitch);
                    misses += text;
                }
            }
            std::printf("      %-14s clean %6.2f %%  rumble and hum %6.2f %%%s%s%s%s\n", v.name, vc.share(), vn.share(),
                        uncounted.empty() ? "" : "  keys not counted:", uncounted.c_str(),
                        misses.empty() ? "" : "  missed (clean/noisy frames):",
                        (g_allMisses ? misses : misses.substr(0, 150)).c_str());
        }
    }
    g_trace = std::getenv("PITCHBENCH_TRACE") != nullptr;
    std::printf(" recorded instruments, %d sound fonts, %ld frames 0.25-0.9 s into the note\n", fonts, clean.total);
    if (fonts == 0) {
        std::printf("  no sound font found\n");
        ++g_failures;
        return;
    }
    report("right note and octave, clean (frames)", clean.share(), "%", ">= 99", clean.share() >= 99.0);
    report("right note and octave, rumble and hum (frames)", noisy.share(), "%", ">= 98", noisy.share() >= 98.0);
    if (held && fonts > 1) {
        report("the held-out font alone, clean", heldClean.share(), "%", ">= 99", heldClean.share() >= 99.0);
        report("the held-out font alone, rumble and hum", heldNoisy.share(), "%", ">= 98", heldNoisy.share() >= 98.0);
    }
}

// ---- mains hum close under the note ----

// Fonts the other cases never render, so that this case tells how the detector does on sounds it was not worked on.
const Font kHumFonts[] = {
    {"csound GM bank", "/usr/share/sounds/sf2/sf_GMbank.sf2"},
    {"MuseScore General Lite", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"},
};

/// A microphone's low cut: a Butterworth high-pass of order 1 or 2 at `cornerHz`, applied in place.
void microphoneHighPass(std::vector<float>& x, double rate, double cornerHz, int order) {
    const double w = 2.0 * std::numbers::pi * cornerHz / rate;
    if (order == 1) {
        const double k = std::tan(w / 2.0), a1 = (k - 1.0) / (k + 1.0), b0 = 1.0 / (k + 1.0);
        double xPrev = 0.0, y = 0.0;
        for (float& v : x) {
            y = b0 * (v - xPrev) - a1 * y;
            xPrev = v;
            v = static_cast<float>(y);
        }
        return;
    }
    const double alpha = std::sin(w) / std::numbers::sqrt2, c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double z1 = 0.0, z2 = 0.0;
    for (float& v : x) {
        const double in = v, out = b0 * in + z1;
        z1 = b1 * in - a1 * out + z2;
        z2 = b0 * in - a2 * out;
        v = static_cast<float>(out);
    }
}

/// Mains hum `belowDb` under a note of mean power `notePower`: the supply's frequency and its second and third
/// harmonics at 1/2 and 1/3 of its amplitude, drifting by a few hundredths of a hertz, with a room's noise 40 dB
/// under the note.
void addHum(std::vector<float>& x, double rate, double notePower, double mains, double belowDb, std::mt19937& rng) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double twoPi = 2.0 * std::numbers::pi;
    const double humPower = notePower * std::pow(10.0, -belowDb / 10.0);
    const double squares = (1.0 + 1.0 / 4.0 + 1.0 / 9.0) / 2.0;
    const double amplitude = std::sqrt(humPower / squares);
    const double supply = mains * (1.0 + 0.0004 * (uniform(rng) - 0.5));
    double phase[3];
    for (double& ph : phase)
        ph = twoPi * uniform(rng);
    std::normal_distribution<double> noise(0.0, std::sqrt(notePower / 1e4 * 8.0));
    const double pole = std::exp(-twoPi * 500.0 / rate);
    double room = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        double v = 0.0;
        for (int k = 1; k <= 3 && mains > 0.0; ++k)
            v += amplitude / k * std::sin(twoPi * supply * k * t + phase[k - 1]);
        room = pole * room + (1.0 - pole) * noise(rng);
        x[i] += static_cast<float>(v + room);
    }
}

void mainsHum(double rate) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silenceLog, nullptr);
    std::mt19937 rng(41);
    struct Microphone {
        double cornerHz;
        int order;
    };
    // A condenser's gentle cut, a dynamic's low-cut switch, a small capsule's steep fall under its range.
    const Microphone kMicrophones[] = {{40.0, 2}, {80.0, 2}, {150.0, 1}};
    // dB under the note; the first run has no hum, to tell what the room and the font do from what the hum does.
    const double kLevels[] = {0.0, 10.0, 15.0, 20.0};
    Tally byLevel[std::size(kLevels)];
    int fonts = 0;
    for (const Font& font : kHumFonts) {
        Synth synth(rate, true);
        if (!synth.load(font.path)) continue;
        ++fonts;
        const int sfont = fluid_sfont_get_id(fluid_synth_get_sfont(synth.synth, 0));
        std::printf("    %s\n", font.name);
        for (const Voice& v : kVoices) {
            if (const char* only = std::getenv("PITCHBENCH_VOICE"); only && std::strcmp(only, v.name) != 0) continue;
            int bank = 0, program = v.program;
            if (v.find) {
                program = -1;
                fluid_sfont_t* sf = fluid_synth_get_sfont_by_id(synth.synth, sfont);
                fluid_sfont_iteration_start(sf);
                while (fluid_preset_t* preset = fluid_sfont_iteration_next(sf))
                    if (std::strstr(fluid_preset_get_name(preset), v.find)) {
                        bank = fluid_preset_get_banknum(preset);
                        program = fluid_preset_get_num(preset);
                        break;
                    }
                if (program < 0) continue;
            }
            if (fluid_synth_program_select(synth.synth, 0, sfont, bank, program) != FLUID_OK) continue;
            Tally voiceAt[std::size(kLevels)];
            std::string misses;
            Quirk quirk{font.name, v.name, 0, 0, 127};
            for (const Quirk& q : kQuirks)
                if (!std::strcmp(q.font, font.name) && !std::strcmp(q.voice, v.name)) quirk = q;
            for (int key = std::max(v.low, quirk.low); key <= std::min(v.high, quirk.high); ++key) {
                if (g_options.quick && (key - v.low) % 3 != 1 && !std::ranges::count(kNamedKeys, key)) continue;
                const int note = key + quirk.sounding;
                std::vector<float> x;
                synth.render(x, static_cast<std::size_t>(0.4 * rate));
                const std::size_t onset = x.size();
                fluid_synth_noteon(synth.synth, 0, key, 100);
                synth.render(x, static_cast<std::size_t>(1.0 * rate));
                fluid_synth_noteoff(synth.synth, 0, key);
                synth.render(x, static_cast<std::size_t>(0.6 * rate));
                fluid_synth_all_sounds_off(synth.synth, 0);
                synth.render(x, static_cast<std::size_t>(0.3 * rate));  // the room falls quiet before the next key
                const Microphone& mic = kMicrophones[static_cast<std::size_t>(key) % std::size(kMicrophones)];
                microphoneHighPass(x, rate, mic.cornerHz, mic.order);
                const double notePower = power(x, onset, static_cast<std::size_t>(0.9 * rate));
                if (notePower < kSilentPower) continue;
                std::vector<double> hopPower;
                for (std::size_t at = onset; at + kHop <= x.size(); at += kHop / 4)
                    hopPower.push_back(power(x, at, kHop));
                const double loudest = *std::max_element(hopPower.begin(), hopPower.end());
                std::string keyMisses;
                for (std::size_t l = 0; l < std::size(kLevels); ++l) {
                    // The supply alternates with the key and the level, so that each level meets both.
                    const double mains = (key + static_cast<int>(l)) % 2 ? 50.0 : 60.0;
                    const bool hum = kLevels[l] > 0.0;
                    const double humPower = hum ? notePower * std::pow(10.0, -kLevels[l] / 10.0) : 0.0;
                    std::vector<float> y = x;
                    addHum(y, rate, notePower, hum ? mains : 0.0, kLevels[l], rng);
                    auto tuner = makeTuner(rate);
                    int wrong = 0;
                    double wrongPitch = 0.0;
                    run(*tuner, y, rate, [&](const Step& s) {
                        const double into = s.end - static_cast<double>(onset) / rate;
                        if (into < 0.25 || into > 0.9) return;
                        // The note, not the hum, is what sounds: the frame's newest hop stands 5 dB over the hum.
                        const double at = s.end * rate - kHop - static_cast<double>(onset);
                        const auto i =
                            static_cast<std::size_t>(std::clamp(at / (kHop / 4), 0.0, hopPower.size() - 1.0));
                        if (hopPower[i] < std::max(1e-4 * loudest, 3.0 * humPower)) return;
                        const bool ok = s.pitch > 0 && std::lround(s.pitch) == note;
                        byLevel[l].add(ok);
                        voiceAt[l].add(ok);
                        if (!ok) {
                            ++wrong;
                            wrongPitch = s.pitch;
                        }
                    });
                    if (wrong > 0) {
                        char text[48];
                        if (hum)
                            std::snprintf(text, sizeof text, " %d@%.0f/%.0f:%d(%.1f)", key, kLevels[l], mains, wrong,
                                          wrongPitch);
                        else
                            std::snprintf(text, sizeof text, " %d@clean:%d(%.1f)", key, wrong, wrongPitch);
                        keyMisses += text;
                    }
                }
                misses += keyMisses;
            }
            std::printf("      %-14s no hum %6.2f %%  hum -10 dB %6.2f %%  -15 dB %6.2f %%  -20 dB %6.2f %%%s%s\n",
                        v.name, voiceAt[0].share(), voiceAt[1].share(), voiceAt[2].share(), voiceAt[3].share(),
                        misses.empty() ? "" : "  missed:", (g_allMisses ? misses : misses.substr(0, 160)).c_str());
        }
    }
    std::printf(
        " mains hum under rendered instruments in a room, through a microphone's low cut, %d sound fonts, "
        "%ld frames 0.25-0.9 s into the note\n",
        fonts, byLevel[1].total + byLevel[2].total + byLevel[3].total);
    if (fonts == 0) {
        std::printf("  neither sound font found (packages csound-soundfont, musescore-general-soundfont-small)\n");
        ++g_failures;
        return;
    }
    report("right note and octave, no hum (frames)", byLevel[0].share(), "%", ">= 99", byLevel[0].share() >= 99.0);
    report("right note and octave, hum 10 dB under the note (frames)", byLevel[1].share(), "%", ">= 97",
           byLevel[1].share() >= 97.0);
    report("right note and octave, hum 15 dB under the note (frames)", byLevel[2].share(), "%", ">= 97",
           byLevel[2].share() >= 97.0);
    report("right note and octave, hum 20 dB under the note (frames)", byLevel[3].share(), "%", ">= 98",
           byLevel[3].share() >= 98.0);
}

// ---- the first note shown ----

// Voices whose first reading goes wrong most easily: reeds and pipes (their octave speaks before the fundamental),
// bowed strings and brass (their attack rises into the note), struck and plucked notes that die fast at the top.
const Voice kFirstVoices[] = {
    {"church organ", 19, nullptr, 24, 96}, {"reed organ", 20, nullptr, 36, 96},    {"accordion", 21, nullptr, 41, 89},
    {"bassoon", 70, nullptr, 34, 75},      {"clarinet", 71, nullptr, 50, 94},      {"oboe", 68, nullptr, 58, 91},
    {"alto sax", 65, nullptr, 49, 81},     {"flute", 73, nullptr, 60, 96},         {"trumpet", 56, nullptr, 54, 84},
    {"trombone", 57, nullptr, 40, 72},     {"french horn", 60, nullptr, 34, 77},   {"tuba", 58, nullptr, 28, 58},
    {"violin", 40, nullptr, 55, 100},      {"cello", 42, nullptr, 36, 76},         {"contrabass", 43, nullptr, 28, 60},
    {"nylon guitar", 24, nullptr, 40, 84}, {"acoustic bass", 32, nullptr, 28, 60}, {"piano", 0, nullptr, 24, 108},
    {"harp", 46, nullptr, 24, 103},        {"xylophone", 13, nullptr, 65, 108},
};

/// What the read-out named first after a note began, and when.
struct FirstShown {
    double note = 0.0;  ///< 0: nothing named within the note
    double after = 0.0;
};

/// Feeds `x` in the engine's blocks (512 frames) and returns the first note the tuner page's read-out names from
/// `onset` on, until `until` (samples).
FirstShown firstShown(AudioTuner& tuner, const std::vector<float>& x, std::size_t onset, std::size_t until,
                      double rate) {
    constexpr std::size_t kBlock = 512;
    FirstShown first;
    for (std::size_t pos = 0; pos < x.size(); pos += kBlock) {
        const int n = static_cast<int>(std::min(kBlock, x.size() - pos));
        tuner.pushSamples(n, x.data() + pos);
        const std::size_t end = pos + static_cast<std::size_t>(n);
        if (end <= onset) continue;
        if (end > until) break;
        const TunerState st = tuner.state();
        if (g_trace)
            std::printf("      t %.4f detected %.3f partials %d medium %.3f W %.2f var %.3f%s\n",
                        static_cast<double>(end - onset) / rate, st.detectedNote, st.numPartials,
                        st.mediumNoteStats.mean, st.mediumNoteStats.weight, st.mediumNoteStats.variance,
                        st.hasNote() ? " named" : "");
        if (st.hasNote() && first.note == 0.0) {
            first.note = st.slowNoteStats.mean;
            first.after = static_cast<double>(end - onset) / rate;
            if (!g_trace) break;  // a trace follows the note on
        }
    }
    return first;
}

/// One set of first notes: its voices, how its keys are played and recorded, and which keys a quick run plays.
struct FirstSet {
    const char* what;
    const Voice* voices;
    std::size_t voiceCount;
    unsigned seed;
    std::vector<std::pair<double, int>> microphones;  ///< corner (Hz) and order, taken in turn key by key
    std::vector<double> humLevels;                    ///< dB under the note, taken in turn by three keys; 0 = none
    int velocity, velocitySteps;                      ///< key velocity: velocity + key % 4 x velocitySteps
    int quickEvery, quickPhase;                       ///< a quick run plays keys whose (key - low) % every is phase
};

void firstNotes(double rate, const FirstSet& set) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silenceLog, nullptr);
    std::mt19937 rng(set.seed);
    std::vector<Font> fonts(std::begin(kFonts), std::end(kFonts));
    fonts.insert(fonts.end(), std::begin(kHumFonts), std::end(kHumFonts));
    if (const char* only = std::getenv("PITCHBENCH_FONT")) fonts = {Font{only, only}};
    const int onlyKey = std::getenv("PITCHBENCH_KEY") ? std::atoi(std::getenv("PITCHBENCH_KEY")) : -1;
    long notes = 0, right = 0, none = 0, octaveUp = 0, octaveDown = 0, twelfthDown = 0, semitone = 0, other = 0;
    std::vector<double> times, highTimes;
    int fontsFound = 0;
    for (const Font& font : fonts) {
        // Every other key in a reverberant room, the rest close to the microphone.
        Synth dry(rate), room(rate, true);
        if (!dry.load(font.path) || !room.load(font.path)) continue;
        ++fontsFound;
        std::printf("    %s\n", font.name);
        for (const Voice& v : std::span(set.voices, set.voiceCount)) {
            if (const char* only = std::getenv("PITCHBENCH_VOICE"); only && std::strcmp(only, v.name) != 0) continue;
            Quirk quirk{font.name, v.name, 0, 0, 127};
            for (const Quirk& q : kQuirks)
                if (!std::strcmp(q.font, font.name) && !std::strcmp(q.voice, v.name)) quirk = q;
            bool selected = true;
            for (Synth* s : {&dry, &room}) {
                const int sfont = fluid_sfont_get_id(fluid_synth_get_sfont(s->synth, 0));
                selected = selected && fluid_synth_program_select(s->synth, 0, sfont, 0, v.program) == FLUID_OK;
            }
            if (!selected) continue;
            Tally voice;
            std::string misses;
            for (int key = std::max(v.low, quirk.low); key <= std::min(v.high, quirk.high); ++key) {
                if (g_options.quick && (key - v.low) % set.quickEvery != set.quickPhase &&
                    !std::ranges::count(kNamedKeys, key))
                    continue;
                if (onlyKey >= 0 && key != onlyKey) continue;
                const int note = key + quirk.sounding;
                Synth& synth = key % 2 ? room : dry;
                std::vector<float> x;
                synth.render(x, static_cast<std::size_t>(0.5 * rate));
                const std::size_t onset = x.size();
                fluid_synth_noteon(synth.synth, 0, key, set.velocity + key % 4 * set.velocitySteps);
                synth.render(x, static_cast<std::size_t>(1.0 * rate));
                fluid_synth_noteoff(synth.synth, 0, key);
                synth.render(x, static_cast<std::size_t>(0.2 * rate));
                fluid_synth_all_sounds_off(synth.synth, 0);
                synth.render(x, static_cast<std::size_t>(0.5 * rate));
                // The room falls quiet before its next key, unheard: a tail of this one is no start of that one.
                std::vector<float> tail;
                synth.render(tail, static_cast<std::size_t>(4.0 * rate));
                const auto& mic = set.microphones[static_cast<std::size_t>(key) % set.microphones.size()];
                microphoneHighPass(x, rate, mic.first, mic.second);
                const double notePower = power(x, onset, static_cast<std::size_t>(0.5 * rate));
                if (notePower < kSilentPower) continue;
                const double humDb = set.humLevels[static_cast<std::size_t>(key / 3) % set.humLevels.size()];
                addHum(x, rate, notePower, humDb > 0.0 ? (key % 2 ? 50.0 : 60.0) : 0.0, humDb, rng);
                auto tuner = makeTuner(rate);
                const FirstShown shown =
                    firstShown(*tuner, x, onset, onset + static_cast<std::size_t>(1.0 * rate), rate);
                ++notes;
                const long named = shown.note > 0.0 ? std::lround(shown.note) : 0;
                const bool ok = named == note;
                voice.add(ok);
                right += ok;
                if (named == 0) {
                    ++none;
                } else {
                    times.push_back(shown.after * 1000.0);
                    if (note >= 48) highTimes.push_back(shown.after * 1000.0);
                    const long d = named - note;
                    octaveUp += d == 12;
                    octaveDown += d == -12;
                    twelfthDown += d == -19;
                    semitone += d == 1 || d == -1;
                    other += d != 0 && d != 12 && d != -12 && d != -19 && d != 1 && d != -1;
                }
                if (std::getenv("PITCHBENCH_FIRST_TIMES"))
                    std::printf("        key %d %s named %ld after %.1f ms%s\n", key, v.name, named,
                                shown.after * 1000.0, ok ? "" : "  WRONG");
                if (!ok) {
                    char text[48];
                    std::snprintf(text, sizeof text, " %d:%s", key,
                                  named ? std::to_string(named - note).c_str() : "none");
                    misses += text;
                }
            }
            if (voice.total > 0)
                std::printf("      %-16s first note right %6.2f %% of %ld%s%s\n", v.name, voice.share(), voice.total,
                            misses.empty() ? "" : "  missed (key:semitones off):",
                            (g_allMisses ? misses : misses.substr(0, 160)).c_str());
        }
    }
    std::printf(
        " %s: the first note the read-out names, rendered notes from %d sound fonts in a room or close up, through a "
        "microphone's low cut, with and without hum, %ld notes\n",
        set.what, fontsFound, notes);
    if (fontsFound == 0) {
        std::printf("  no sound font found\n");
        ++g_failures;
        return;
    }
    const double share = 100.0 * right / std::max(1L, notes);
    report("first note named right (notes)", share, "%", ">= 99", share >= 99.0);
    const auto shareOf = [&](long n) { return 100.0 * n / std::max(1L, notes); };
    report("  none named within a second", shareOf(none), "%", "(reported)", true);
    report("  an octave up", shareOf(octaveUp), "%", "(reported)", true);
    report("  an octave down", shareOf(octaveDown), "%", "(reported)", true);
    report("  a twelfth down", shareOf(twelfthDown), "%", "(reported)", true);
    report("  a semitone off", shareOf(semitone), "%", "(reported)", true);
    report("  other", shareOf(other), "%", "(reported)", true);
    report("time to the first name, 95th percentile, C3 up", percentile(highTimes, 0.95), "ms", "(reported)", true);
    report("time to the first name, slowest", percentile(times, 1.0), "ms", "(reported)", true);
}

// Voices no other case plays, the first notes' held-out set: other organs, reeds and winds, bowed, plucked and
// struck voices, each played and recorded otherwise than the set above (other velocities, microphones and hum
// levels), so that what is tuned on that set is measured on sounds it never met.
const Voice kHeldOutFirstVoices[] = {
    {"percussive organ", 17, nullptr, 36, 96},
    {"rock organ", 18, nullptr, 36, 96},
    {"harmonica", 22, nullptr, 60, 84},
    {"tango accordion", 23, nullptr, 41, 89},
    {"harpsichord", 6, nullptr, 29, 89},
    {"celesta", 8, nullptr, 60, 108},
    {"vibraphone", 11, nullptr, 53, 89},
    {"marimba", 12, nullptr, 45, 96},
    {"steel guitar", 25, nullptr, 40, 84},
    {"fretless bass", 35, nullptr, 28, 62},
    {"viola", 41, nullptr, 48, 88},
    {"strings", 48, nullptr, 36, 96},
    {"choir", 52, nullptr, 48, 79},
    {"muted trumpet", 59, nullptr, 54, 82},
    {"brass section", 61, nullptr, 40, 80},
    {"soprano sax", 64, nullptr, 56, 87},
    {"tenor sax", 66, nullptr, 44, 75},
    {"baritone sax", 67, nullptr, 36, 69},
    {"english horn", 69, nullptr, 52, 81},
    {"piccolo", 72, nullptr, 74, 108},
    {"recorder", 74, nullptr, 60, 96},
    {"pan flute", 75, nullptr, 60, 96},
};

void firstNotes(double rate) {
    firstNotes(rate, FirstSet{"twenty voices",
                              kFirstVoices,
                              std::size(kFirstVoices),
                              43,
                              {{40.0, 2}, {80.0, 2}, {150.0, 1}, {20.0, 1}},
                              {0.0, 10.0, 0.0, 20.0},
                              70,
                              15,
                              3,
                              2});
}

void heldOutFirstNotes(double rate) {
    firstNotes(rate, FirstSet{"held out",
                              kHeldOutFirstVoices,
                              std::size(kHeldOutFirstVoices),
                              47,
                              {{60.0, 2}, {100.0, 1}, {30.0, 2}},
                              {15.0, 0.0, 10.0, 0.0, 25.0},
                              60,
                              20,
                              4,
                              1});
}

// ---- synthetic notes at the top ----

void topNotes(double rate) {
    std::mt19937 rng(29);
    Tally tally;
    for (double note : {103.5, 103.3, 103.7, 104.0, 106.0, 107.0}) {
        for (bool noisy : {false, true}) {
            for (Wave w : {Wave::WeakFundamental, Wave::SecondLoudest, Wave::WeakFundamentalLevel}) {
                const std::vector<float> x = steadyTone(w, note, rate, noisy, rng);
                auto tuner = makeTuner(rate);
                long wrong = 0;
                double seen = 0.0;
                run(*tuner, x, rate, [&](const Step& s) {
                    if (s.end < 0.5) return;
                    // A note between two names is right within a half semitone of either.
                    const bool ok = s.pitch > 0 && std::abs(s.pitch - note) < 0.5;
                    tally.add(ok);
                    if (!ok) {
                        ++wrong;
                        seen = s.pitch;
                    }
                });
                if (wrong)
                    std::printf("    miss: %s %.1f%s: %ld frames (%.2f)\n", waveName(w), note, noisy ? " noisy" : "",
                                wrong, seen);
            }
        }
    }
    std::printf(" synthetic notes near the top (MIDI 103.3-107), clean and at 20 dB SNR\n");
    report("right note (frames)", tally.share(), "%", "100", tally.share() >= 100.0);
}

// ---- dying and bending notes ----

void dyingAndVibrato(double rate) {
    std::mt19937 rng(11);
    long jumps = 0, frames = 0;
    double worstMean = 0.0;
    std::vector<double> meanDev;
    // A plucked string: partials dying faster the higher they are, down to a faint noise floor.
    for (int note = 28; note <= 88; note += g_options.quick ? 12 : 3) {
        for (Wave w : {Wave::Saw, Wave::SecondLoudest}) {
            const std::size_t len = static_cast<std::size_t>(5.0 * rate);
            std::vector<float> x(len, 0.0f);
            ToneSpec spec;
            spec.wave = w;
            spec.f0 = noteFrequency(note);
            spec.peak = 0.5;
            spec.decayPerSecond = 1.4;
            spec.decayGrowthPerPartial = 0.5;
            addTone(x, 0, len, rate, spec, rng);
            addWhiteNoise(x, 0, len, std::pow(10.0, -75.0 / 10.0), rng);
            auto tuner = makeTuner(rate);
            run(*tuner, x, rate, [&](const Step& s) {
                if (s.pitch > 0) {
                    ++frames;
                    if (std::abs(s.pitch - note) > 6.0) {
                        ++jumps;
                        std::printf("    plucked %s %d at %.2f s: %.2f (level %.1f)\n", waveName(w), note, s.end,
                                    s.pitch, s.state.level);
                    }
                }
                if (s.steady && s.end > 0.6) {
                    const double d = std::abs(s.shown - note) * 100.0;
                    meanDev.push_back(d);
                    if (d > 3.0 && d > worstMean)
                        std::printf("    plucked %s %d at %.2f s: shown mean %.1f ct off (frame %.3f, level %.1f)\n",
                                    waveName(w), note, s.end, d, s.pitch, s.state.level);
                    worstMean = std::max(worstMean, d);
                }
            });
        }
    }
    std::printf(" plucked notes dying away (E1-E6, 5 s to the noise floor), %ld pitched frames\n", frames);
    report("frames an octave or more off", static_cast<double>(jumps), "", "0", jumps == 0);
    report("largest deviation of the shown mean", worstMean, "ct", "<= 3", worstMean <= 3.0);

    // Rendered plucked and struck notes ringing out.
    Synth synth(rate);
    long rJumps = 0, rFrames = 0;
    if (synth.load(g_options.soundfont)) {
        for (int program : {0, 24, 25, 33, 46}) {
            fluid_synth_program_change(synth.synth, 0, program);
            for (int note = program == 33 ? 28 : 40; note <= (program == 33 ? 55 : 84);
                 note += g_options.quick ? 9 : 3) {
                std::vector<float> x;
                synth.render(x, static_cast<std::size_t>(0.3 * rate));
                fluid_synth_noteon(synth.synth, 0, note, 110);
                synth.render(x, static_cast<std::size_t>(6.0 * rate));
                fluid_synth_noteoff(synth.synth, 0, note);
                synth.render(x, static_cast<std::size_t>(1.0 * rate));
                fluid_synth_all_sounds_off(synth.synth, 0);
                auto tuner = makeTuner(rate);
                g_trace = note == g_traceNote;
                long here = 0;
                run(*tuner, x, rate, [&](const Step& s) {
                    if (s.pitch > 0 && s.end > 0.6) {
                        ++rFrames;
                        if (std::abs(s.pitch - note) > 6.0) {
                            ++here;
                            if (here <= 3)
                                std::printf("    ringing program %d note %d at %.2f s: %.2f\n", program, note, s.end,
                                            s.pitch);
                        }
                    }
                });
                rJumps += here;
                if (here > 3)
                    std::printf("    ringing program %d note %d: %ld frames off in all\n", program, note, here);
            }
        }
    }
    std::printf(" rendered piano, guitars, bass and harp ringing out, %ld pitched frames\n", rFrames);
    report("frames an octave or more off", static_cast<double>(rJumps), "", "0", rJumps == 0);

    long vJumps = 0, vFrames = 0;
    double vWorst = 0.0, vSum = 0.0, vEarly = 0.0;
    long vCount = 0;
    for (int note = 36; note <= 96; note += g_options.quick ? 12 : 4) {
        for (Wave w : {Wave::Saw, Wave::Sine, Wave::Odd}) {
            const std::size_t len = static_cast<std::size_t>(4.0 * rate);
            std::vector<float> x(len, 0.0f);
            ToneSpec spec;
            spec.wave = w;
            spec.f0 = noteFrequency(note);
            spec.vibratoCents = 50.0;
            spec.vibratoHz = 5.5;
            addTone(x, 0, len, rate, spec, rng);
            auto tuner = makeTuner(rate);
            g_trace = note == g_traceNote;
            double worstHere = 0.0;
            long jumpsHere = 0;
            run(*tuner, x, rate, [&](const Step& s) {
                if (s.pitch > 0) {
                    ++vFrames;
                    if (std::abs(s.pitch - note) > 1.5) ++jumpsHere;
                }
                // The statistic remembers about a second; judge the settled display, and the first second apart.
                if (s.steady && s.end > 1.0) vEarly = std::max(vEarly, std::abs(s.shown - note) * 100.0);
                if (s.steady && s.end > 2.0) {
                    const double d = std::abs(s.shown - note) * 100.0;
                    worstHere = std::max(worstHere, d);
                    vSum += d;
                    ++vCount;
                }
            });
            vJumps += jumpsHere;
            vWorst = std::max(vWorst, worstHere);
            if (worstHere > 3.0 || jumpsHere > 0)
                std::printf("    vibrato %s %d: %ld jumps, shown mean up to %.1f ct off\n", waveName(w), note,
                            jumpsHere, worstHere);
        }
    }
    std::printf(" vibrato +-50 cents at 5.5 Hz (C2-C7), %ld pitched frames\n", vFrames);
    report("frames beyond the vibrato (octave jumps)", static_cast<double>(vJumps), "", "0", vJumps == 0);
    report("average deviation of the shown mean from the centre (2-4 s)", vSum / std::max(1L, vCount), "ct", "<= 3",
           vSum / std::max(1L, vCount) <= 3.0);
    report("largest deviation of the shown mean from the centre (2-4 s)", vWorst, "ct", "<= 3", vWorst <= 3.0);
    report("largest deviation of the shown mean from the centre (1-4 s)", vEarly, "ct", "(reported)", true);
}

// ---- unpitched sound ----

void noNote(double rate) {
    std::mt19937 rng(5);
    struct Case {
        const char* name;
        std::vector<float> x;
    };
    std::vector<Case> cases;
    const std::size_t len = static_cast<std::size_t>(8.0 * rate);
    cases.push_back({"silence", std::vector<float>(len, 0.0f)});
    for (double db : {-70.0, -40.0, -20.0, -6.0}) {
        std::vector<float> x(len, 0.0f);
        addWhiteNoise(x, 0, len, std::pow(10.0, db / 10.0), rng);
        static std::string names[4];
        cases.push_back({db == -70.0   ? "white noise -70 dB"
                         : db == -40.0 ? "white noise -40 dB"
                         : db == -20.0 ? "white noise -20 dB"
                                       : "white noise -6 dB",
                         std::move(x)});
    }
    for (double bpm : {60.0, 120.0, 240.0, 480.0}) {
        std::vector<float> x(len, 0.0f);
        addWhiteNoise(x, 0, len, 1e-8, rng);
        const std::size_t period = static_cast<std::size_t>(60.0 / bpm * rate);
        int beat = 0;
        for (std::size_t start = 0; start + 4000 < len; start += period, ++beat) {
            // A wood-block click: a short noise burst and a quickly dying resonance, accented on the first beat.
            const double f = beat % 4 == 0 ? 1800.0 : 1200.0;
            const double amp = beat % 4 == 0 ? 0.8 : 0.5;
            std::normal_distribution<double> n(0.0, 1.0);
            for (std::size_t i = 0; i < 3000; ++i) {
                const double t = i / rate;
                const double burst = i < 150 ? n(rng) * (1.0 - i / 150.0) : 0.0;
                x[start + i] += static_cast<float>(
                    amp * (0.5 * burst + std::exp(-t * 180.0) * std::sin(2 * std::numbers::pi * f * t)));
            }
        }
        cases.push_back({bpm == 60.0    ? "clicks 60 bpm"
                         : bpm == 120.0 ? "clicks 120 bpm"
                         : bpm == 240.0 ? "clicks 240 bpm"
                                        : "clicks 480 bpm",
                         std::move(x)});
    }
    std::printf(" unpitched input\n");
    for (const Case& c : cases) {
        auto tuner = makeTuner(rate);
        long shown = 0, pitched = 0, frames = 0;
        run(*tuner, c.x, rate, [&](const Step& s) {
            ++frames;
            shown += s.steady;
            pitched += s.pitch > 0;
        });
        char what[96];
        std::snprintf(what, sizeof what, "%s: frames with a note shown (pitched %ld of %ld)", c.name, pitched, frames);
        report(what, static_cast<double>(shown), "", "0", shown == 0);
    }
}

// ---- response time ----

/// When the tuner page shows a new note that starts at `from` seconds: its read-out names the note (the slow
/// statistic rounds to it while the medium one holds a note), counted from the step after which it names it without
/// a break to the end, so that a name that comes and goes or first names another note counts only once it stays;
/// and its target follows the note (the family's statistic strictly steady, as the tuner page asks).
struct Shown {
    double readout = 1e9;
    double target = 1e9;
    bool wrong = false;  ///< another note was named on the way
    double wrongAt = 0.0, wrongNote = 0.0;
    int note = 0;
};

Shown whenShown(AudioTuner& tuner, const std::vector<float>& x, double rate, int note, double from) {
    Shown shown;
    double since = -1.0;
    // Read as the page would, between any two blocks of an audio callback: the first reading may come between the
    // long frames' steps.
    constexpr std::size_t kBlock = 128;
    for (std::size_t pos = 0; pos < x.size(); pos += kBlock) {
        const int n = static_cast<int>(std::min(kBlock, x.size() - pos));
        tuner.pushSamples(n, x.data() + pos);
        const double end = static_cast<double>(pos + n) / rate;
        if (end <= from) continue;
        const TunerState st = tuner.state();
        const bool hasNote = st.hasNote();
        const bool named = hasNote && std::lround(st.slowNoteStats.mean) == note;
        if (hasNote && !named && end > from + 0.01 && !shown.wrong) {
            shown.wrong = true;
            shown.wrongAt = end - from;
            shown.wrongNote = st.slowNoteStats.mean;
        }
        if (!named)
            since = -1.0;
        else if (since < 0.0)
            since = end;
        if (shown.target > 1e8 && st.isNoteSteady(InstrumentFamily::Wind, true) &&
            std::lround(st.slowNoteStats.mean) == note)
            shown.target = end - from;
    }
    if (since >= 0.0) shown.readout = since - from;
    return shown;
}

void responseTime(double rate) {
    std::mt19937 rng(9);
    // Onsets from silence: abrupt, swelling linearly from silence over 0.15 s (a bowed or blown note that takes
    // its time to speak) and over 0.3 s (a sung note), and abrupt but quiet (-40 dBFS over a -80 dB noise floor).
    struct Onset {
        const char* name;
        double swell, peak, noiseDb;
        std::vector<Shown> shown;
    };
    std::vector<Onset> onsets = {{"abrupt", 0.0, 0.3, -200.0, {}},
                                 {"swelling over 0.15 s", 0.15, 0.3, -200.0, {}},
                                 {"swelling over 0.3 s", 0.3, 0.3, -200.0, {}},
                                 {"at -40 dBFS in a -80 dB noise floor", 0.0, 0.01, -80.0, {}}};
    std::vector<Shown> fromNote;
    std::vector<std::string> slow;
    const int intervals[] = {1, -1, 2, -2, 5, -7, 12, -12, 19};
    for (int note = 28; note <= 100; note += g_options.quick ? 12 : 3) {
        for (Wave w : {Wave::Saw, Wave::Sine, Wave::WeakFundamental}) {
            for (Onset& o : onsets) {
                const std::size_t pre = static_cast<std::size_t>(0.5 * rate) + rng() % kHop;
                const std::size_t attack = static_cast<std::size_t>(o.swell * rate);
                std::vector<float> x(pre + static_cast<std::size_t>(1.0 * rate), 0.0f);
                ToneSpec spec;
                spec.wave = w;
                spec.f0 = noteFrequency(note);
                spec.peak = o.peak;
                addTone(x, pre, x.size() - pre, rate, spec, rng);
                for (std::size_t i = 0; i < attack; ++i)
                    x[pre + i] *= static_cast<float>(static_cast<double>(i) / attack);
                if (o.noiseDb > -199.0) addWhiteNoise(x, 0, x.size(), std::pow(10.0, o.noiseDb / 10.0), rng);
                auto tuner = makeTuner(rate);
                o.shown.push_back(whenShown(*tuner, x, rate, note, pre / rate));
                o.shown.back().note = note;
                if (o.shown.back().wrong)
                    slow.push_back(std::string(waveName(w)) + " " + std::to_string(note) + " " + o.name + ": " +
                                   std::to_string(o.shown.back().wrongNote) + " named at " +
                                   std::to_string(static_cast<int>(o.shown.back().wrongAt * 1000)) + " ms");
                if (o.shown.back().readout >
                    (std::getenv("PITCHBENCH_SLOW") ? std::atof(std::getenv("PITCHBENCH_SLOW")) : 0.25))
                    slow.push_back(std::string(waveName(w)) + " " + std::to_string(note) + " " + o.name + " " +
                                   std::to_string(static_cast<int>(o.shown.back().readout * 1000)) + " ms");
            }
            for (int iv : intervals) {
                const int second = note + iv;
                if (second < 24 || second > 107) continue;
                const std::size_t first = static_cast<std::size_t>(1.0 * rate) + rng() % kHop;
                std::vector<float> x(first + static_cast<std::size_t>(1.0 * rate), 0.0f);
                ToneSpec a;
                a.wave = w;
                a.f0 = noteFrequency(note);
                addTone(x, 0, first, rate, a, rng);
                ToneSpec b = a;
                b.f0 = noteFrequency(second);
                addTone(x, first, x.size() - first, rate, b, rng);
                auto tuner = makeTuner(rate);
                fromNote.push_back(whenShown(*tuner, x, rate, second, first / rate));
                if (fromNote.back().readout > 0.25)
                    slow.push_back(std::string(waveName(w)) + " " + std::to_string(note) + "->" +
                                   std::to_string(second) + " " +
                                   std::to_string(static_cast<int>(fromNote.back().readout * 1000)) + " ms");
            }
        }
    }
    std::printf(
        " response time: a new note named by the read-out from then on / followed by the target (%zu onsets "
        "from silence of each kind, %zu note changes)\n",
        onsets[0].shown.size(), fromNote.size());
    const auto figures = [](const std::string& what, const std::vector<Shown>& shown, bool fromSilence) {
        std::vector<double> readout, target, high;
        long wrong = 0;
        for (const Shown& s : shown) {
            readout.push_back(s.readout * 1000);
            target.push_back(s.target * 1000);
            wrong += s.wrong;
        }
        if (fromSilence) {
            // The notes from C3 up apart: the detector's share of the whole program's 100 ms.
            for (const Shown& s : shown)
                if (s.note >= 48) high.push_back(s.readout * 1000);
            report((what + ", C3 up, read-out, 95th percentile").c_str(), percentile(high, 0.95), "ms", "(reported)",
                   true);
        }
        report((what + ", read-out, 95th percentile").c_str(), percentile(readout, 0.95), "ms", "(reported)", true);
        const double slowest = percentile(readout, 1.0);
        report((what + ", read-out, slowest").c_str(), slowest, "ms", "<= 250", slowest <= 250.0);
        if (fromSilence)
            report((what + ", another note named on the way").c_str(), static_cast<double>(wrong), "", "0", wrong == 0);
        report((what + ", target, slowest").c_str(), percentile(target, 1.0), "ms", "(reported)", true);
    };
    for (const Onset& o : onsets)
        figures(std::string("from silence, ") + o.name, o.shown, true);
    figures("from another note", fromNote, false);
    for (std::size_t i = 0; i < slow.size() && (i < 10 || std::getenv("PITCHBENCH_SLOW")); ++i)
        std::printf("    slow: %s\n", slow[i].c_str());
}

// ---- hostile input ----

void hostile(double rate) {
    std::mt19937 rng(13);
    const std::size_t sec = static_cast<std::size_t>(rate);
    std::vector<float> x;
    struct Segment {
        const char* name;
        double start, end;
        bool expectNote;
    };
    std::vector<Segment> segments;
    auto tone = [&](double seconds, float gain, float offset, float clip) {
        std::vector<float> t(static_cast<std::size_t>(seconds * rate), 0.0f);
        ToneSpec spec;
        spec.wave = Wave::Saw;
        spec.f0 = 440.0;
        spec.peak = gain;
        addTone(t, 0, t.size(), rate, spec, rng);
        for (float& v : t)
            v = std::clamp(v + offset, -clip, clip);
        x.insert(x.end(), t.begin(), t.end());
    };
    auto mark = [&](const char* name, bool expect, const std::function<void()>& add) {
        const double start = static_cast<double>(x.size()) / rate;
        add();
        segments.push_back({name, start, static_cast<double>(x.size()) / rate, expect});
    };
    mark("normal", true, [&] { tone(1.5, 0.3f, 0.0f, 10.0f); });
    mark("NaN", false, [&] { x.insert(x.end(), sec / 2, std::numeric_limits<float>::quiet_NaN()); });
    mark("after NaN", true, [&] { tone(1.5, 0.3f, 0.0f, 10.0f); });
    mark("infinities", false, [&] {
        for (std::size_t i = 0; i < sec / 4; ++i)
            x.push_back(i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    });
    mark("after infinities", true, [&] { tone(1.5, 0.3f, 0.0f, 10.0f); });
    mark("DC offset 0.5", true, [&] { tone(1.5, 0.3f, 0.5f, 10.0f); });
    mark("clipped 10x", true, [&] { tone(1.5, 3.0f, 0.0f, 1.0f); });
    mark("huge values", false, [&] { x.insert(x.end(), sec / 4, 1e30f); });
    mark("after huge values", true, [&] { tone(1.5, 0.3f, 0.0f, 10.0f); });
    auto tuner = makeTuner(rate);
    std::vector<long> right(segments.size()), frames(segments.size());
    bool finite = true;
    run(*tuner, x, rate, [&](const Step& s) {
        const TunerState& st = s.state;
        finite = finite && std::isfinite(st.slowNoteStats.mean) && std::isfinite(st.level) &&
                 std::isfinite(st.slowNoteStats.variance);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // Judge each segment's second half: the detector may take its time after the change.
            if (s.end > (segments[i].start + segments[i].end) / 2 && s.end <= segments[i].end) {
                ++frames[i];
                right[i] += s.steady && std::lround(s.shown) == 69;
            }
        }
    });
    std::printf(" hostile input\n");
    report("all published values finite", finite ? 1 : 0, "", "1", finite);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!segments[i].expectNote) continue;
        char what[96];
        std::snprintf(what, sizeof what, "A4 shown in the second half of '%s'", segments[i].name);
        const double share = 100.0 * right[i] / std::max(1L, frames[i]);
        report(what, share, "%", "100", share >= 100.0);
    }
}

// ---- cost ----

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/// Share of one core that an unthreaded detector takes to analyse `x`, counted from the sample `from` on; by default
/// the main detector's, or one of `fftSize` at `overlap`.
double costOf(const std::vector<float>& x, double rate, std::size_t from = 0, int fftSize = kFftSize,
              int overlap = kOverlap) {
    auto tuner = makeTuner(rate);
    if (fftSize != kFftSize) {
        tuner = std::make_unique<AudioTuner>(fftSize, false, rate);
        tuner->setMaxFrequency(10000.0f);
    }
    tuner->m_overlap = overlap;
    double t0 = threadCpuSeconds();
    for (std::size_t pos = 0; pos < x.size(); pos += 512) {
        if (pos == from) t0 = threadCpuSeconds();
        tuner->pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
    }
    const double used = threadCpuSeconds() - t0;
    return 100.0 * used / ((x.size() - from) / rate);
}

void cost(double rate) {
    std::mt19937 rng(17);
    const std::size_t len = static_cast<std::size_t>(30.0 * rate);
    const std::size_t second = static_cast<std::size_t>(rate);
    std::vector<float> x(len, 0.0f);
    for (std::size_t start = 0; start < len; start += second) {
        ToneSpec spec;
        spec.wave = Wave::Saw;
        spec.f0 = noteFrequency(40 + static_cast<int>(rng() % 40));
        addTone(x, start, std::min(second, len - start), rate, spec, rng);
    }
    addWhiteNoise(x, 0, len, 1e-5, rng);
    std::printf(" cost\n");
    const double share = costOf(x, rate);
    report("one core's time per detector (FFT 8192, overlap 4)", share, "%", "<= 1", share <= 1.0);
    // The second detector as listen mode runs it, at the engine's responsive block (FFT 2048, overlap 8): the two
    // together are what the program spends on pitch while it listens.
    const double secondShare = costOf(x, rate, 0, 2048, 8);
    report("the second detector (FFT 2048, overlap 8)", secondShare, "%", "(reported)", true);
    report("both detectors", share + secondShare, "%", "<= 1", share + secondShare <= 1.0);

    // Silence after notes: digital zeros, as a muted input gives, after three seconds of the tones above. The
    // filters' states decay through the subnormal range there unless the detector keeps them out of it; this runs
    // on the benchmark's own thread, which does not flush subnormals as the program's analysis thread does.
    const std::size_t tones = 3 * second;
    std::vector<float> after(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(tones));
    after.resize(len, 0.0f);
    const double silentShare = costOf(after, rate, tones - tones % 512);
    char target[32];
    std::snprintf(target, sizeof target, "<= %.2f", share);
    report("the same in silence after notes (no more than with the tones)", silentShare, "%", target,
           silentShare <= share);

    // The dearest case: a low pipe's C1, which the spectrum alone reads an octave up, so that the held note's check
    // of the period runs in every frame, over 50 Hz hum with its harmonics 20 dB under it, played again every second.
    const double pipe[] = {0.1, 1.0, 0.6, 0.45, 0.01, 0.3, 0.005, 0.2, 0.005, 0.1, 0.0, 0.08};
    std::vector<float> low(len, 0.0f);
    for (std::size_t start = 0; start < len; start += second) {
        const double f0 = noteFrequency(24);
        for (std::size_t i = start; i < std::min(len, start + second); ++i) {
            const double t = static_cast<double>(i - start) / rate;
            double v = 0.0;
            for (std::size_t h = 0; h < std::size(pipe); ++h)
                v += pipe[h] * std::sin(2.0 * std::numbers::pi * (h + 1) * f0 * t + 0.9 * h);
            low[i] = static_cast<float>(0.1 * v);
        }
    }
    const double note = power(low, 0, len);
    for (std::size_t i = 0; i < len; ++i) {
        double hum = 0.0;
        for (int k = 1; k <= 8; ++k)
            hum += std::sin(2.0 * std::numbers::pi * 50.0 * k * i / rate + k) / k;
        low[i] += static_cast<float>(0.1 * std::sqrt(note) * hum);
    }
    addWhiteNoise(low, 0, len, 1e-6, rng);
    const double lowShare = costOf(low, rate);
    report("the same, a low pipe's C1 over mains hum", lowShare, "%", "<= 1", lowShare <= 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (g_trace) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            g_options.rates = {std::atof(argv[++i])};
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            g_options.only = argv[++i];
        else if (!std::strcmp(argv[i], "--quick"))
            g_options.quick = true;
        else if (!std::strcmp(argv[i], "--soundfont") && i + 1 < argc)
            g_options.soundfont = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: bench_pitch [--rate HZ] [--only CASE] [--quick] [--soundfont FILE]\n"
                         "cases: steady noisy instruments recordings hum first firstheld top dying nonote response "
                         "hostile cost\n");
            return 2;
        }
    }
    for (double rate : g_options.rates) {
        std::printf("== %.0f Hz%s\n", rate, g_options.quick ? " (quick: a sample of the notes)" : "");
        if (wanted("steady")) steadyTones(rate, false);
        if (wanted("noisy")) steadyTones(rate, true);
        if (wanted("instruments")) instruments(rate);
        if (wanted("recordings")) recordings(rate);
        if (wanted("hum")) mainsHum(rate);
        if (wanted("first")) firstNotes(rate);
        if (wanted("firstheld")) heldOutFirstNotes(rate);
        if (wanted("top")) topNotes(rate);
        if (wanted("dying")) dyingAndVibrato(rate);
        if (wanted("nonote")) noNote(rate);
        if (wanted("response")) responseTime(rate);
        if (wanted("hostile")) hostile(rate);
        if (wanted("cost")) cost(rate);
    }
    std::printf("%d figure(s) missed their target\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
