/*
 * Lists the video capture devices under /dev and reads one of them, or a synthetic lavfi picture,
 * through the FFmpeg libraries. open() builds a Capture step by step on the caller's thread, then
 * starts a thread that reads packets, decodes them, scales each picture to planar YUV 4:2:0 and
 * gives it to the sink. From then on the two sides share only the atomic stop flag and fields that
 * no longer change. close() destroys the Capture, which joins the thread, so the sink gets no call
 * once close() has returned.
 */
#include "platform/V4l2Cameras.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr const char* kSyntheticPrefix = "lavfi:";
constexpr const char* kNoCamera = "none";

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg passes system errors as negated errno values, hence the AVERROR wrapping in each
// comparison. Codes not named here end as Failed.
CameraError errorKind(int code) {
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM)) return CameraError::PermissionDenied;
    if (code == AVERROR(EBUSY)) return CameraError::Busy;
    if (code == AVERROR(ENOENT) || code == AVERROR(ENODEV) || code == AVERROR(ENXIO)) return CameraError::NoCamera;
    if (code == AVERROR(EINVAL) || code == AVERROR_INVALIDDATA) return CameraError::Unsupported;
    return CameraError::Failed;
}

// The capture devices under /dev that give pictures (a camera's metadata node gives none).
std::vector<CameraInfo> machineCameras() {
    std::vector<CameraInfo> found;
    std::error_code ec;
    for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("video")) continue;
        // The node is opened only to ask what it is, and closed again before the answer is judged.
        // One that fails to open for a reason other than EACCES is left out.
        const int fd = ::open(it->path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        CameraInfo info;
        info.id = it->path().string();
        info.name = name;
        if (fd < 0) {
            // Listed all the same, so that opening it says why it can't be used.
            if (errno == EACCES) found.push_back(info);
            continue;
        }
        v4l2_capability caps{};
        const bool asked = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        ::close(fd);
        if (!asked) continue;
        // The capabilities field covers the whole physical device, device_caps just this node.
        // Judging by the former alone would let a camera's metadata node through.
        const std::uint32_t has = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (!(has & V4L2_CAP_VIDEO_CAPTURE)) continue;
        info.name = reinterpret_cast<const char*>(caps.card);
        found.push_back(info);
    }
    // Directory order is not defined, and open() takes the first entry when no camera is named, so
    // sorting keeps that choice steady. Ids compare as text: /dev/video10 comes before
    // /dev/video2.
    std::sort(found.begin(), found.end(), [](const CameraInfo& a, const CameraInfo& b) { return a.id < b.id; });
    return found;
}

}  // namespace

// Owns one running capture: the FFmpeg contexts and the thread that uses them. The sink is
// borrowed and must outlive it.
struct V4l2Cameras::Capture {
    CameraSink* sink = nullptr;
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    bool synthetic = false;
    double origin = 0.0;  ///< host time at which a synthetic picture's clock starts: as its graph is made
    CameraFormat format;
    std::atomic<bool> stop{false};
    std::thread thread;

    // The thread must be joined before the contexts are freed, since run() uses them without a
    // lock. An opening that gave up halfway also ends here; the pointers still null are accepted
    // by the free functions.
    ~Capture() {
        stop.store(true);
        if (thread.joinable()) thread.join();
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }

    // FFmpeg calls this during blocking work, and a nonzero answer makes it give up, so stopping
    // need not wait for a camera that sends nothing.
    static int interrupted(void* self) { return static_cast<Capture*>(self)->stop.load() ? 1 : 0; }

    // The capture thread's body. Both sink calls are made from here, so a sink must not call
    // close() within them: the thread would be joining itself.
    void run() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const AVRational base = input->streams[stream]->time_base;
        std::int64_t firstPts = AV_NOPTS_VALUE;
        std::uint64_t number = 0;
        CameraError ended = CameraError::None;
        std::string reason;
        while (!stop.load()) {
            const int r = av_read_frame(input, packet);
            if (r < 0) {
                // An error after a stop request is most likely the interrupted read itself and is
                // not reported.
                if (stop.load()) break;
                if (r == AVERROR(EAGAIN)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                ended = r == AVERROR_EOF && synthetic ? CameraError::Failed : CameraError::Lost;
                reason = r == AVERROR_EOF ? "the picture ended" : avText(r);
                break;
            }
            // A packet the decoder rejects is skipped, so one damaged picture does not end the
            // capture.
            if (packet->stream_index != stream || avcodec_send_packet(decoder, packet) < 0) {
                av_packet_unref(packet);
                continue;
            }
            av_packet_unref(packet);
            // One packet may yield no picture or several, so the decoder is emptied before the
            // next packet is read.
            while (!stop.load() && avcodec_receive_frame(decoder, frame) == 0) {
                // A camera's picture is stamped with the host time at which it leaves the decoder;
                // the device's own timestamps are not used.
                double at = hostTimeSeconds();
                // A synthetic picture comes as fast as it is asked for: it is held back to its own time, which
                // began as its graph was made (what the graph draws from the clock agrees with the stamp), however
                // long the opening took.
                if (synthetic && frame->pts != AV_NOPTS_VALUE) {
                    if (firstPts == AV_NOPTS_VALUE) firstPts = frame->pts;
                    // With origin 100.0, a time base of 1/30 and a picture 3 ticks after the
                    // first, the stamp is 100.0 + 3/30 = 100.1. The wait below sleeps at most 5 ms
                    // at a time, so that a stop is noticed soon.
                    at = origin + static_cast<double>(frame->pts - firstPts) * av_q2d(base);
                    while (!stop.load() && hostTimeSeconds() < at)
                        std::this_thread::sleep_for(
                            std::chrono::duration<double>(std::min(0.005, std::max(0.0, at - hostTimeSeconds()))));
                }
                // Each picture gets its own buffers, because the sink receives a shared pointer
                // and may hold it while the next one is made.
                auto picture = std::make_shared<VideoFrame>(
                    VideoFrame::make(VideoFrame::Format::Yuv420p, format.width, format.height));
                // The context is reused until the incoming size or pixel format changes. The
                // output keeps the size settled in open(), whatever the decoder gives later.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), format.width, format.height,
                                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!scaler) continue;
                std::uint8_t* planes[3] = {picture->planes[0].data(), picture->planes[1].data(),
                                           picture->planes[2].data()};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, picture->strides.data());
                picture->hostTime = at;
                picture->number = number++;
                sink->cameraFrame(picture);
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (!stop.load() && ended != CameraError::None) sink->cameraStopped(ended, reason);
    }
};

// A name given by the caller wins over ORVALTA_CAMERA, which is read just once, here. Left empty,
// the machine's cameras are all offered.
V4l2Cameras::V4l2Cameras(std::string only) : m_only(std::move(only)) {
    if (m_only.empty()) {
        if (const char* env = std::getenv("ORVALTA_CAMERA"); env && *env) m_only = env;
    }
}

V4l2Cameras::~V4l2Cameras() { close(); }

// The restriction decides the list: "none" gives no camera, a "lavfi:" name gives just the
// synthetic one without looking at /dev, and another name keeps only the device whose id equals
// it.
std::vector<CameraInfo> V4l2Cameras::cameras() {
    if (m_only == kNoCamera) return {};
    if (m_only.starts_with(kSyntheticPrefix)) return {{m_only, "Test Picture", false}};
    std::vector<CameraInfo> found = machineCameras();
    if (!m_only.empty()) std::erase_if(found, [&](const CameraInfo& c) { return c.id != m_only; });
    return found;
}

void V4l2Cameras::setListChangedHandler(std::function<void()> handler) {
    m_listChanged = std::move(handler);
    // The watcher is made once and looks up m_listChanged at each change, so a later handler
    // replaces the earlier one without a new connection. With a restriction set, changes are not
    // watched.
    if (!m_watcher && m_only.empty()) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        m_watcher->addPath(QStringLiteral("/dev"));
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, [this] {
            if (m_listChanged) m_listChanged();
        });
    }
}

CameraFormat V4l2Cameras::format() const { return m_capture ? m_capture->format : CameraFormat{}; }

CameraError V4l2Cameras::open(const CameraRequest& request, CameraSink& sink, std::string& reason) {
    // The earlier capture ends first, so it is gone even when this opening fails. A device still
    // held by it could otherwise answer as busy.
    close();
    // The devices are registered with the media libraries at the first opening, not at start, when nothing of
    // those libraries is loaded yet.
    static const bool registered = [] {
        avdevice_register_all();
        return true;
    }();
    (void)registered;
    const std::vector<CameraInfo> list = cameras();
    if (list.empty()) {
        reason = "there is no camera";
        return CameraError::NoCamera;
    }
    std::string id = request.id.empty() ? list.front().id : request.id;
    if (std::none_of(list.begin(), list.end(), [&](const CameraInfo& c) { return c.id == id; })) {
        reason = "the camera " + id + " is not there";
        return CameraError::NoCamera;
    }
    auto capture = std::make_unique<Capture>();
    capture->sink = &sink;
    capture->synthetic = id.starts_with(kSyntheticPrefix);
    capture->input = avformat_alloc_context();
    // The callback keeps a raw pointer to the Capture. It stays valid when the unique_ptr is moved
    // into m_capture, as the object itself does not move.
    capture->input->interrupt_callback = {&Capture::interrupted, capture.get()};
    AVDictionary* options = nullptr;
    const AVInputFormat* kind = nullptr;
    std::string url = id;
    if (capture->synthetic) {
        kind = av_find_input_format("lavfi");
        url = id.substr(std::strlen(kSyntheticPrefix));
    } else {
        kind = av_find_input_format("video4linux2");
        const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
        av_dict_set(&options, "video_size", size.c_str(), 0);
        av_dict_set(&options, "framerate", std::to_string(static_cast<int>(request.framesPerSecond)).c_str(), 0);
        // Cameras give motion JPEG at sizes where their raw pictures would not fit the wire.
        av_dict_set(&options, "input_format", "mjpeg", 0);
    }
    if (!kind) {
        reason = "the media libraries can't read cameras here";
        avformat_free_context(capture->input);
        capture->input = nullptr;
        return CameraError::Unsupported;
    }
    capture->origin = hostTimeSeconds();
    int r = avformat_open_input(&capture->input, url.c_str(), kind, &options);
    av_dict_free(&options);
    if (r < 0 && !capture->synthetic) {
        // The camera refused that size or format: it is asked again for whatever it gives by itself.
        capture->input = avformat_alloc_context();
        // A failed avformat_open_input frees the context it was given, so the second try needs a
        // new one with the callback set again. If that fails too, the first error is the one
        // reported.
        capture->input->interrupt_callback = {&Capture::interrupted, capture.get()};
        const int first = r;
        r = avformat_open_input(&capture->input, url.c_str(), kind, nullptr);
        if (r < 0) r = first;
    }
    if (r < 0) {
        capture->input = nullptr;
        reason = avText(r);
        if (r == AVERROR(EACCES))
            reason += " (the user needs to be in the group that owns " + id + ", usually \"video\")";
        return errorKind(r);
    }
    avformat_find_stream_info(capture->input, nullptr);
    capture->stream = av_find_best_stream(capture->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (capture->stream < 0) {
        reason = "it gives no picture";
        return CameraError::Unsupported;
    }
    const AVCodecParameters* parameters = capture->input->streams[capture->stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        reason = "its picture format can't be decoded here";
        return CameraError::Unsupported;
    }
    capture->decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(capture->decoder, parameters);
    // Decoding on several frame threads would hold pictures back; one thread keeps the delay
    // short.
    capture->decoder->thread_count = 1;
    if ((r = avcodec_open2(capture->decoder, codec, nullptr)) < 0) {
        reason = avText(r);
        return CameraError::Unsupported;
    }
    // The chroma planes have half the width and height, so both are rounded down to even numbers:
    // 641 becomes 640. The floor of 2 keeps a missing size from giving an empty picture.
    capture->format.width = std::max(2, parameters->width & ~1);
    capture->format.height = std::max(2, parameters->height & ~1);
    const AVRational rate = capture->input->streams[capture->stream]->avg_frame_rate;
    capture->format.framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : request.framesPerSecond;
    Capture* running = capture.get();
    // Started last, when all that run() reads is in place; the format is not written again, so
    // format() can read it without a lock.
    capture->thread = std::thread([running] { running->run(); });
    m_capture = std::move(capture);
    return CameraError::None;
}

void V4l2Cameras::close() { m_capture.reset(); }

}  // namespace ov
