// notelatency --rect X,Y,W,H [--sink NAME] [--silence S] [--tone S] [--rounds N] [--notes N,N,...]
//             [--show-pictures yes]
//
// Measures, on a running program, how long a new note takes to be named: it plays tones into a sound server sink
// (whose monitor the program listens to), each after a spell of silence and each a different note from the one
// before, and watches a rectangle of the X screen (the tuner's note name) some 500 times a second on the same
// monotonic clock. A tone is dated by when it is heard: the moment its first block is written plus the playback
// stream's latency then, the server's own account. What is drawn in the rectangle is compared by its shape (the
// pixels that stand out from the rectangle's corner), so that a name turning from grey to green is no change but
// another name is. For each tone it prints the time from its start to the first changed picture, and whether any
// picture on the way differs from the one the tone settles on (a wrong name shown first); then the median, the
// 95th percentile and the slowest, for all notes and for the notes from C3 up. Each tone's line gives the latency
// it was dated by; with --show-pictures yes, the pictures a tone showed on the way are drawn in characters.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = 240;          // 5 ms writes
constexpr double kSampleInterval = 0.002;  // screen samples
constexpr int kStandOut = 40;              // a pixel belongs to the drawing when a channel differs this much
constexpr double kChangedShare = 0.01;     // pictures differ when this share of the rectangle does

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Options {
    std::string sink = "null";
    int x = 0, y = 0, w = 0, h = 0;
    double silence = 4.0, tone = 1.2;
    int rounds = 2;
    bool showPictures = false;
    std::vector<int> notes{28, 33, 40, 45, 48, 52, 55, 60, 64, 69, 74, 79, 84};
};

bool parse(int argc, char** argv, Options& o) {
    bool haveRect = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rect") {
            haveRect = std::sscanf(value.c_str(), "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) == 4 && o.w > 0 && o.h > 0;
        } else if (key == "--sink") {
            o.sink = value;
        } else if (key == "--silence") {
            o.silence = std::atof(value.c_str());
        } else if (key == "--tone") {
            o.tone = std::atof(value.c_str());
        } else if (key == "--rounds") {
            o.rounds = std::atoi(value.c_str());
        } else if (key == "--show-pictures") {
            o.showPictures = value == "yes";
        } else if (key == "--notes") {
            o.notes.clear();
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                o.notes.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    return haveRect && o.silence > 0 && o.tone > 0.2 && o.rounds > 0 && !o.notes.empty();
}

/// The pictures seen, each kept once, and when each sample showed which.
struct Pictures {
    std::vector<std::vector<bool>> shapes;
    struct Sample {
        double time;
        std::size_t shape;
    };
    std::vector<Sample> samples;
};

std::size_t difference(const std::vector<bool>& a, const std::vector<bool>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

void watchScreen(const Options& o, const std::atomic<bool>& stop, Pictures& screen) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "notelatency: cannot open the X display\n");
        return;
    }
    const Window root = DefaultRootWindow(display);
    std::unordered_map<std::size_t, std::vector<std::size_t>> byHash;
    std::vector<bool> shape(std::size_t(o.w) * std::size_t(o.h));
    double next = now();
    while (!stop.load()) {
        const double before = now();
        XImage* image = XGetImage(display, root, o.x, o.y, unsigned(o.w), unsigned(o.h), AllPlanes, ZPixmap);
        const double after = now();
        if (image) {
            const unsigned long corner = XGetPixel(image, 0, 0);
            std::size_t hash = 1469598103934665603ull;
            for (int yy = 0; yy < o.h; ++yy)
                for (int xx = 0; xx < o.w; ++xx) {
                    const unsigned long p = XGetPixel(image, xx, yy);
                    bool on = false;
                    for (int shift : {0, 8, 16})
                        on = on || std::abs(int((p >> shift) & 0xff) - int((corner >> shift) & 0xff)) > kStandOut;
                    const std::size_t i = std::size_t(yy) * std::size_t(o.w) + std::size_t(xx);
                    shape[i] = on;
                    hash = (hash ^ (on ? i + 1 : 0)) * 1099511628211ull;
                }
            XDestroyImage(image);
            std::size_t index = screen.shapes.size();
            for (std::size_t candidate : byHash[hash])
                if (screen.shapes[candidate] == shape) index = candidate;
            if (index == screen.shapes.size()) {
                screen.shapes.push_back(shape);
                byHash[hash].push_back(index);
            }
            screen.samples.push_back({(before + after) / 2, index});
        }
        next += kSampleInterval;
        const double wait = next - now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    XCloseDisplay(display);
}

/// A tone of a few partials, as a reed or a bowed string might give, starting within a millisecond.
void toneBlock(std::vector<float>& block, double f, long& frame) {
    for (float& v : block) {
        const double t = double(frame++) / kRate;
        double s = 0.0;
        for (int h = 1; h <= 6 && h * f < 0.45 * kRate; ++h)
            s += std::sin(2.0 * std::numbers::pi * h * f * t) / h;
        v = float(0.2 * s * std::min(1.0, t / 0.001));
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

/// Prints each picture that a span of time showed, when it began, and its drawing in characters (one a 2 x 4
/// block of pixels).
void printPictures(const Pictures& screen, double from, double to, int width) {
    std::size_t last = SIZE_MAX;
    for (const Pictures::Sample& sample : screen.samples) {
        if (sample.time < from || sample.time > to || sample.shape == last) continue;
        last = sample.shape;
        std::printf("  at %.1f ms, picture %zu:\n", (sample.time - from) * 1e3, sample.shape);
        const std::vector<bool>& shape = screen.shapes[sample.shape];
        const int height = int(shape.size()) / width;
        for (int y = 0; y + 4 <= height; y += 4) {
            std::string row = "  |";
            for (int x = 0; x + 2 <= width; x += 2) {
                int on = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        on += shape[std::size_t(y + dy) * std::size_t(width) + std::size_t(x + dx)];
                row += on >= 4 ? '#' : on > 0 ? '.' : ' ';
            }
            std::printf("%s|\n", row.c_str());
        }
    }
}

const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: notelatency --rect X,Y,W,H [--sink NAME] [--silence S] [--tone S] [--rounds N] "
                     "[--notes N,N,...] [--show-pictures yes]\n");
        return 2;
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "notelatency", PA_STREAM_PLAYBACK, o.sink.c_str(), "tones", &spec, nullptr,
                                 nullptr, &error);
    if (!s) {
        std::fprintf(stderr, "notelatency: cannot play into %s: %s\n", o.sink.c_str(), pa_strerror(error));
        return 1;
    }
    std::atomic<bool> stop{false};
    Pictures screen;
    std::thread watcher([&] { watchScreen(o, stop, screen); });
    struct Tone {
        int note;
        double heard;
        double latency;  // of the playback stream when the tone's first block was written
    };
    std::vector<Tone> tones;
    std::vector<float> block(kBlockFrames);
    const auto play = [&](double seconds, double f) {
        long frame = 0;
        for (long n = 0; n < long(seconds * kRate / kBlockFrames); ++n) {
            if (f > 0.0) {
                if (n == 0) {
                    tones.back().latency = double(pa_simple_get_latency(s, &error)) * 1e-6;
                    tones.back().heard = now() + tones.back().latency;
                }
                toneBlock(block, f, frame);
            } else {
                std::fill(block.begin(), block.end(), 0.0f);
            }
            if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) < 0) return false;
        }
        return true;
    };
    bool ok = true;
    for (int round = 0; round < o.rounds && ok; ++round)
        for (int note : o.notes) {
            ok = ok && play(o.silence, 0.0);
            tones.push_back({note, 0.0, 0.0});
            ok = ok && play(o.tone, 440.0 * std::pow(2.0, (note - 69) / 12.0));
        }
    play(0.5, 0.0);
    pa_simple_drain(s, &error);
    pa_simple_free(s);
    stop.store(true);
    watcher.join();
    if (screen.samples.empty()) return 1;

    const std::size_t changed = std::size_t(kChangedShare * o.w * o.h);
    const auto shapeAt = [&](double t) {
        std::size_t last = screen.samples.front().shape;
        for (const Pictures::Sample& sample : screen.samples) {
            if (sample.time >= t) break;
            last = sample.shape;
        }
        return last;
    };
    std::vector<double> all, high;
    int wrongs = 0, missing = 0;
    for (const Tone& t : tones) {
        const std::size_t before = shapeAt(t.heard);
        const std::size_t settled = shapeAt(t.heard + o.tone - 0.05);
        double first = -1.0;
        bool wrong = false;
        for (const Pictures::Sample& sample : screen.samples) {
            if (sample.time < t.heard || sample.time > t.heard + o.tone - 0.05) continue;
            if (first < 0.0 && difference(screen.shapes[sample.shape], screen.shapes[before]) > changed)
                first = sample.time;
            if (first >= 0.0 && difference(screen.shapes[sample.shape], screen.shapes[settled]) > changed) wrong = true;
        }
        if (wrong && o.showPictures) printPictures(screen, t.heard, t.heard + o.tone - 0.05, o.w);
        std::printf("%-3s%d (%d, heard %.1f ms after the write): ", kNames[t.note % 12], t.note / 12 - 1, t.note,
                    t.latency * 1e3);
        if (first < 0.0) {
            std::printf("no new name shown\n");
            ++missing;
            continue;
        }
        const double ms = (first - t.heard) * 1e3;
        std::printf("%.1f ms%s\n", ms, wrong ? ", another picture before the one it settles on" : "");
        all.push_back(ms);
        if (t.note >= 48) high.push_back(ms);
        wrongs += wrong;
    }
    std::printf("screen samples %zu (%.0f a second), %zu pictures\n", screen.samples.size(),
                double(screen.samples.size()) / (screen.samples.back().time - screen.samples.front().time),
                screen.shapes.size());
    for (const auto& [what, v] : {std::pair{"all notes", &all}, std::pair{"from C3 up", &high}})
        std::printf("%s: %zu tones, median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms\n", what, v->size(),
                    percentile(*v, 0.5), percentile(*v, 0.95), percentile(*v, 1.0));
    std::printf("tones with another picture on the way: %d; tones without a new name: %d\n", wrongs, missing);
    return 0;
}
