// beatlatency --rect X,Y,W,H [--source NAME] [--seconds S] [--threshold A]
// beatlatency --check-dating [--sink NAME] [--source NAME]
//
// Measures, on a running program, how far the beat shown lags the beat heard. On one monotonic clock it records a
// sound server source (the monitor of the sink the program plays into), dating every block by the moment of
// reading less the stream's latency, and samples the brightness of a rectangle of the X screen (a beat pad, the
// flash) some 250 times a second. Clicks are the onsets of sound after a quiet spell; beats shown are the moments
// the rectangle turns bright. Each click is paired with the nearest beat shown, and the offsets (shown minus heard)
// are printed per beat and summed up. A positive offset: the picture is late.
//
// A monitor is fed when its sink renders, ahead of the moment the sink plays, and the server reports no negative
// latency, so the dating leans early. `--check-dating` measures by how much: with nothing else playing it writes
// clicks into the sink through a playback stream of its own, each dated by that stream's latency at the moment it
// is written (the server's account of when it is heard), records the monitor as above, and prints the monitor's
// dating less the playback stream's, per click and on average.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = 240;          // 5 ms reads
constexpr double kRefractory = 0.1;        // a new onset needs this long since the last
constexpr double kSampleInterval = 0.004;  // screen samples
constexpr double kPairWindow = 0.15;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Options {
    std::string source = "ovnull.monitor";
    std::string sink = "ovnull";
    bool checkDating = false;
    int x = 0, y = 0, w = 8, h = 8;
    double seconds = 20.0;
    float threshold = 0.05f;
};

bool parse(int argc, char** argv, Options& o) {
    bool haveRect = false;
    if (argc >= 2 && std::string(argv[1]) == "--check-dating") {
        o.checkDating = true;
        ++argv, --argc;
        haveRect = true;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rect") {
            haveRect = std::sscanf(value.c_str(), "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) == 4 && o.w > 0 && o.h > 0;
        } else if (key == "--source") {
            o.source = value;
        } else if (key == "--sink") {
            o.sink = value;
        } else if (key == "--seconds") {
            o.seconds = std::atof(value.c_str());
        } else if (key == "--threshold") {
            o.threshold = float(std::atof(value.c_str()));
        } else {
            return false;
        }
    }
    return haveRect && o.seconds > 0;
}

/// Finds the onsets of sound after a quiet spell in blocks of frames dated one by one.
class OnsetFinder {
public:
    explicit OnsetFinder(float threshold) : m_threshold(threshold) {}
    /// `first` is the time the block's first frame was heard.
    void add(const float* frames, int count, double first) {
        for (int i = 0; i < count; ++i) {
            const double t = first + double(i) / kRate;
            if (std::fabs(frames[i]) > m_threshold) {
                if (t - m_quietSince > 0.0 && t - m_lastOnset > kRefractory) {
                    onsets.push_back(t);
                    m_lastOnset = t;
                }
                m_quietSince = 1e9;  // not quiet
            } else if (m_quietSince > t) {
                m_quietSince = t;
            }
        }
    }
    std::vector<double> onsets;

private:
    float m_threshold;
    double m_quietSince = -1e9, m_lastOnset = -1e9;
};

/// Onsets of sound, dated by when they were heard.
std::vector<double> recordClicks(const Options& o, const std::atomic<bool>& stop) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = kBlockFrames * sizeof(float);
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "beatlatency", PA_STREAM_RECORD, o.source.c_str(), "clicks", &spec, nullptr,
                                 &attr, &error);
    if (!s) {
        std::fprintf(stderr, "beatlatency: cannot record %s: %s\n", o.source.c_str(), pa_strerror(error));
        return {};
    }
    std::vector<float> block(kBlockFrames);
    OnsetFinder finder(o.threshold);
    while (!stop.load()) {
        if (pa_simple_read(s, block.data(), block.size() * sizeof(float), &error) < 0) break;
        const double readAt = now();
        const pa_usec_t latency = pa_simple_get_latency(s, &error);
        // The block's last frame was heard `latency` before it could be read.
        const double lastFrame = readAt - double(latency) * 1e-6;
        finder.add(block.data(), kBlockFrames, lastFrame - double(kBlockFrames - 1) / kRate);
    }
    pa_simple_free(s);
    return std::move(finder.onsets);
}

struct Sample {
    double time, level;
};

/// The rectangle's mean brightness over time.
std::vector<Sample> watchScreen(const Options& o) {
    std::vector<Sample> out;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "beatlatency: cannot open the X display\n");
        return out;
    }
    const Window root = DefaultRootWindow(display);
    const double end = now() + o.seconds;
    double next = now();
    while (now() < end) {
        const double before = now();
        XImage* image = XGetImage(display, root, o.x, o.y, unsigned(o.w), unsigned(o.h), AllPlanes, ZPixmap);
        const double after = now();
        if (image) {
            double sum = 0;
            for (int yy = 0; yy < o.h; ++yy)
                for (int xx = 0; xx < o.w; ++xx) {
                    const unsigned long p = XGetPixel(image, xx, yy);
                    sum += double((p >> 16) & 0xff) + double((p >> 8) & 0xff) + double(p & 0xff);
                }
            XDestroyImage(image);
            out.push_back({(before + after) / 2, sum / (3.0 * o.w * o.h)});
        }
        next += kSampleInterval;
        const double wait = next - now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    XCloseDisplay(display);
    return out;
}

/// Moments the rectangle turns bright: rising crossings of the middle between its darkest and brightest.
std::vector<double> brightenings(const std::vector<Sample>& samples) {
    std::vector<double> out;
    if (samples.size() < 2) return out;
    double lo = 1e9, hi = -1e9;
    for (const Sample& s : samples)
        lo = std::min(lo, s.level), hi = std::max(hi, s.level);
    if (hi - lo < 8) return out;  // nothing flashed
    const double mid = (lo + hi) / 2;
    double last = -1e9;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1].level < mid && samples[i].level >= mid && samples[i].time - last > kRefractory) {
            // Between the last dark and the first bright sample.
            out.push_back((samples[i - 1].time + samples[i].time) / 2);
            last = samples[i].time;
        }
    }
    return out;
}

/// Plays clicks dated by the playback stream's latency and compares the monitor's dating of them.
int checkDating(const Options& o) {
    constexpr int kClicks = 16;
    constexpr int kClickEvery = 100;  // blocks: half a second
    std::atomic<bool> stop{false};
    std::vector<double> heard;
    std::thread audio([&] { heard = recordClicks(o, stop); });
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "beatlatency", PA_STREAM_PLAYBACK, o.sink.c_str(), "clicks", &spec, nullptr,
                                 nullptr, &error);
    if (!s) {
        std::fprintf(stderr, "beatlatency: cannot play into %s: %s\n", o.sink.c_str(), pa_strerror(error));
        stop.store(true);
        audio.join();
        return 1;
    }
    std::vector<double> written;
    std::vector<float> block(kBlockFrames);
    for (int n = 0; n < (kClicks + 2) * kClickEvery; ++n) {
        const bool click = n >= 2 * kClickEvery && n % kClickEvery == 0;
        for (int i = 0; i < kBlockFrames; ++i)
            block[std::size_t(i)] = click && i < 48 ? 0.5f : 0.0f;
        if (click) {
            // What is written now is heard once everything written before it has played.
            const double at = now();
            written.push_back(at + double(pa_simple_get_latency(s, &error)) * 1e-6);
        }
        if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) < 0) break;
    }
    pa_simple_drain(s, &error);
    pa_simple_free(s);
    stop.store(true);
    audio.join();
    std::vector<double> offsets;
    for (const double w : written) {
        double best = 1e9;
        for (const double h : heard)
            if (std::fabs(h - w) < std::fabs(best)) best = h - w;
        if (std::fabs(best) <= kPairWindow) offsets.push_back(best);
        std::printf("%+.1f ", best * 1e3);
    }
    if (offsets.empty()) {
        std::printf("\nno click came back on %s\n", o.source.c_str());
        return 1;
    }
    double sum = 0;
    for (const double v : offsets)
        sum += v;
    std::printf("ms\nthe monitor dates a click %+.1f ms from the playback stream's account (mean of %zu)\n",
                sum / double(offsets.size()) * 1e3, offsets.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: beatlatency --rect X,Y,W,H [--source NAME] [--seconds S] [--threshold A]\n"
                     "       beatlatency --check-dating [--sink NAME] [--source NAME]\n");
        return 2;
    }
    if (o.checkDating) return checkDating(o);
    std::atomic<bool> stop{false};
    std::vector<double> clicks;
    std::thread audio([&] { clicks = recordClicks(o, stop); });
    const std::vector<Sample> screen = watchScreen(o);
    stop.store(true);
    audio.join();
    const std::vector<double> shown = brightenings(screen);
    std::printf("clicks heard %zu, beats shown %zu, screen samples %zu (%.0f a second)\n", clicks.size(), shown.size(),
                screen.size(), screen.size() / o.seconds);
    std::vector<double> offsets;
    for (const double c : clicks) {
        double best = 1e9;
        for (const double s : shown)
            if (std::fabs(s - c) < std::fabs(best)) best = s - c;
        if (std::fabs(best) > kPairWindow) continue;
        offsets.push_back(best);
        std::printf("beat heard at %.4f s (monotonic clock %.4f s): shown %+.1f ms\n", c - clicks.front(), c,
                    best * 1e3);
    }
    if (offsets.empty()) {
        std::printf("no beat shown near a click\n");
        return 1;
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (const double v : offsets)
        sum += v;
    std::vector<double> magnitudes;
    for (const double v : offsets)
        magnitudes.push_back(std::fabs(v));
    std::sort(magnitudes.begin(), magnitudes.end());
    std::printf("paired %zu: mean %+.1f ms, median %+.1f ms, min %+.1f ms, max %+.1f ms, 95%% of |offset| <= %.1f ms\n",
                offsets.size(), sum / double(offsets.size()) * 1e3, sorted[sorted.size() / 2] * 1e3,
                sorted.front() * 1e3, sorted.back() * 1e3, magnitudes[magnitudes.size() * 95 / 100] * 1e3);
    return 0;
}
