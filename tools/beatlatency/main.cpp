// beatlatency --rect X,Y,W,H [--source NAME | --fifo PATH] [--seconds S] [--threshold A]
//
// Measures, on a running program, how far the beat shown lags the beat heard. On one monotonic clock it takes the
// sound the program plays and samples the brightness of a rectangle of the X screen (a beat pad, the flash) some
// 250 times a second. The sound comes from one of two places:
//
// - a sound server source (the monitor of the sink the program plays into), each block dated by the moment of
//   reading less the stream's latency. A monitor is fed when its sink renders, ahead of the moment the sink would
//   play, and the server reports no negative latency, so this dating leans early by up to one of the sink's blocks.
// - `--fifo PATH`: the file of a pipe sink (`pactl load-module module-pipe-sink file=PATH sink_name=ovpipe
//   format=float32le rate=48000 channels=1`, made the default sink before the program starts). The tool drains it
//   at a steady 48 kHz on its own clock, as a converter would: frame k is heard when it is read, t0 + k / 48000.
//   The pipe's fill is the sink's latency, so what is tested is the server's and the program's latency
//   accounting, as with a sound card. Nothing in this reference depends on what the server reports.
// Clicks are the onsets of sound after a quiet spell;
// beats shown are the moments the rectangle turns bright. Each click is paired with the nearest beat shown, and
// the offsets (shown minus heard) are printed per beat and summed up. A positive offset: the picture is late.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
    std::string fifo;
    int x = 0, y = 0, w = 8, h = 8;
    double seconds = 20.0;
    float threshold = 0.05f;
};

bool parse(int argc, char** argv, Options& o) {
    bool haveRect = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rect") {
            haveRect = std::sscanf(value.c_str(), "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) == 4 && o.w > 0 && o.h > 0;
        } else if (key == "--source") {
            o.source = value;
        } else if (key == "--fifo") {
            o.fifo = value;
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

/// Onsets of sound in a pipe sink's file, read at a steady rate on this process's clock.
std::vector<double> drainFifo(const Options& o, const std::atomic<bool>& stop) {
    OnsetFinder finder(o.threshold);
    const int fd = ::open(o.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "beatlatency: cannot open %s: %s\n", o.fifo.c_str(), std::strerror(errno));
        return {};
    }
    // Whatever the sink wrote before now is old: drop it, then keep the pipe as full as the sink makes it.
    std::vector<float> block(kBlockFrames);
    while (::read(fd, block.data(), block.size() * sizeof(float)) > 0) {
    }
    const double period = double(kBlockFrames) / kRate;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const auto advance = [&next](double seconds) {
        next.tv_nsec += long(seconds * 1e9);
        while (next.tv_nsec >= 1000000000L)
            next.tv_nsec -= 1000000000L, ++next.tv_sec;
    };
    // Let the sink fill the pipe again before the converter starts.
    advance(0.5);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    std::uint64_t read = 0, short_reads = 0;
    std::vector<char> bytes(block.size() * sizeof(float));
    while (!stop.load()) {
        const double at = double(next.tv_sec) + double(next.tv_nsec) * 1e-9;
        std::size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n <= 0) break;
            have += std::size_t(n);
        }
        if (have < bytes.size()) {
            // An underrun: the missing frames count as silence, as a converter plays them.
            ++short_reads;
            std::memset(bytes.data() + have, 0, bytes.size() - have);
        }
        std::memcpy(block.data(), bytes.data(), bytes.size());
        finder.add(block.data(), kBlockFrames, at);
        read += kBlockFrames;
        advance(period);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    ::close(fd);
    if (short_reads > 0) {
        std::fprintf(stderr, "beatlatency: the pipe ran empty %llu times in %llu blocks\n",
                     static_cast<unsigned long long>(short_reads),
                     static_cast<unsigned long long>(read / kBlockFrames));
    }
    return std::move(finder.onsets);
}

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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: beatlatency --rect X,Y,W,H [--source NAME | --fifo PATH] [--seconds S] [--threshold A]\n");
        return 2;
    }
    std::atomic<bool> stop{false};
    std::vector<double> clicks;
    std::thread audio([&] { clicks = o.fifo.empty() ? recordClicks(o, stop) : drainFifo(o, stop); });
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
