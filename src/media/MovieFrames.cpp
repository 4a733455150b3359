/*
 * Decodes a movie on a background thread and leaves one picture, scaled to BGRA, in a slot that
 * other threads read. show() records a position and size under m_lock and raises m_request; run()
 * wakes, moves the decoder to that position, converts the picture if it differs from the last, and
 * marks the request served. The Decoder belongs to that thread while it runs, so open() fills it
 * before starting the thread and close() joins the thread before clearing it. FrameConverter
 * scales single pictures through the same helper, without a thread.
 */
#include "media/MovieFrames.h"

#include <strings.h>

#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace ov {

bool isMovieFile(const fs::path& path) {
    std::string ext = path.extension().string();
    // The extension keeps its dot, so "clip.MOV" gives ".MOV"; nothing at all, or a lone dot, is
    // no movie.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    for (const char* movie : {"mov", "m4v", "mp4"})
        if (strcasecmp(ext.c_str(), movie) == 0) return true;
    return false;
}

namespace {

// Scales `source` (planes and strides of `format`) into a new BGRA frame, through `scaler`.
std::shared_ptr<VideoFrame> scaleToBgra(SwsContext*& scaler, const std::uint8_t* const* planes, const int* strides,
                                        AVPixelFormat format, int sourceWidth, int sourceHeight, int width,
                                        int height) {
    if (width < 2 || height < 2 || sourceWidth < 1 || sourceHeight < 1) return nullptr;
    // The same context comes back while sizes and format stay the same. Otherwise the old one is
    // freed and another returned, so the caller's pointer must be replaced, which is why it is
    // passed by reference.
    scaler = sws_getCachedContext(scaler, sourceWidth, sourceHeight, format, width, height, AV_PIX_FMT_BGRA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return nullptr;
    // A new frame for each call, since readers may still hold the last one.
    auto out = std::make_shared<VideoFrame>(VideoFrame::make(VideoFrame::Format::Bgra, width, height));
    std::uint8_t* target[1] = {out->planes[0].data()};
    sws_scale(scaler, planes, strides, 0, sourceHeight, target, out->strides.data());
    return out;
}

}  // namespace

struct FrameConverter::Scaler {
    SwsContext* context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};

FrameConverter::FrameConverter() : m_scaler(std::make_unique<Scaler>()) {}
// Defined here because unique_ptr needs the complete Scaler to delete it.
FrameConverter::~FrameConverter() = default;

std::shared_ptr<VideoFrame> FrameConverter::toBgra(const VideoFrame& frame, int width, int height) {
    const bool bgra = frame.format == VideoFrame::Format::Bgra;
    // BGRA is one packed plane; only 4:2:0 pictures have the two chroma planes.
    const std::uint8_t* planes[3] = {frame.planes[0].data(), bgra ? nullptr : frame.planes[1].data(),
                                     bgra ? nullptr : frame.planes[2].data()};
    auto out = scaleToBgra(m_scaler->context, planes, frame.strides.data(), bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P,
                           frame.width, frame.height, width, height);
    if (out) {
        out->hostTime = frame.hostTime;
        out->number = frame.number;
    }
    return out;
}

// Two frames serve the whole movie: advanceTo() swaps them as the position moves on, and the one
// given up receives the next picture.
struct MovieFrames::Decoder {
    AVFormatContext* input = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;  // the picture at or before the position
    AVFrame* pending = nullptr;  // the next one, decoded already
    bool hasCurrent = false, hasPending = false, ended = false;
    int stream = -1;
    double timeBase = 0.0;
    // What the slot holds, so that the same picture at the same size is not converted again.
    std::int64_t shownPts = AV_NOPTS_VALUE;
    int shownWidth = 0, shownHeight = 0;

    ~Decoder() { reset(); }
    // Can be run twice in a row: the libav calls null the pointers they free, and `scaler`, which
    // sws_freeContext leaves as it was, is nulled by hand. `stream` is kept, as open() reads it
    // after a reset to choose its message.
    void reset() {
        av_frame_free(&current);
        av_frame_free(&pending);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&input);
        sws_freeContext(scaler);
        scaler = nullptr;
        hasCurrent = hasPending = ended = false;
        shownPts = AV_NOPTS_VALUE;
    }
    double seconds(const AVFrame* f) const {
        const std::int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * timeBase;
    }
    // The next picture into `pending`; false at the end of the movie or on an error.
    bool decodeNext() {
        // Feeds packets one at a time until the decoder yields a picture. EAGAIN means that it
        // wants more input; any other result, the end after draining included, sets `ended`, which
        // only a seek or a reset clears.
        for (;;) {
            const int r = avcodec_receive_frame(codec, pending);
            if (r == 0) return hasPending = true;
            if (r != AVERROR(EAGAIN)) return ended = true, false;
            if (av_read_frame(input, packet) < 0) {
                avcodec_send_packet(codec, nullptr);  // drains what the decoder still holds
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            // Packets of other streams are read too and must be released just the same.
            av_packet_unref(packet);
        }
    }
    void seek(double to) {
        // Seconds to stream ticks: with a time base of 1/600, 2.5 s is tick 1500.
        const auto ts = static_cast<std::int64_t>(std::max(0.0, to) / timeBase);
        // Backward lands on a key frame at or before the tick, from which advanceTo() decodes up
        // to the position.
        av_seek_frame(input, stream, ts, AVSEEK_FLAG_BACKWARD);
        // Without this the decoder would go on from pictures of the old position.
        avcodec_flush_buffers(codec);
        hasCurrent = hasPending = ended = false;
    }
    // Brings `current` to the picture that shows at `to`.
    void advanceTo(double to) {
        const double frameSeconds = codec->framerate.num > 0 ? av_q2d(av_inv_q(codec->framerate)) : 1.0 / 30;
        // Going back less than half a picture does not seek. With `current` at 5.0 s, a request
        // for 5.8 s is decoded through, and one for 6.5 s is sought.
        if (hasCurrent && (to < seconds(current) - frameSeconds / 2 || to > seconds(current) + kSeekAheadSeconds))
            seek(to);
        else if (!hasCurrent && !hasPending)
            seek(to);
        for (;;) {
            if (!hasPending && !ended && !decodeNext()) break;
            if (!hasPending) break;
            // The first picture after a seek shows even when it lies a little past the position.
            if (seconds(pending) <= to + frameSeconds / 2 || !hasCurrent) {
                // At 30 pictures a second and a position of 1.0 s, the picture at 0.967 s is taken
                // but ends its half at 0.983 s, so the loop goes on; the one at 1.0 s reaches
                // 1.017 s and stops it.
                std::swap(current, pending);
                hasCurrent = true;
                hasPending = false;
                if (seconds(current) + frameSeconds / 2 > to) break;
                continue;
            }
            // `pending` lies after the position and stays decoded for a later call.
            break;
        }
    }
};

MovieFrames::MovieFrames() : m_decoder(std::make_unique<Decoder>()) {}

MovieFrames::~MovieFrames() { close(); }

bool MovieFrames::open(const fs::path& movie, std::string& error) {
    close();
    Decoder& d = *m_decoder;
    int r = avformat_open_input(&d.input, movie.c_str(), nullptr, nullptr);
    if (r < 0) {
        error = "the movie can't be opened";
        return false;
    }
    avformat_find_stream_info(d.input, nullptr);
    d.stream = av_find_best_stream(d.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec =
        d.stream >= 0 ? avcodec_find_decoder(d.input->streams[d.stream]->codecpar->codec_id) : nullptr;
    if (!codec) {
        d.reset();
        error = d.stream < 0 ? "the movie has no picture" : "the movie's picture can't be decoded here";
        return false;
    }
    d.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d.codec, d.input->streams[d.stream]->codecpar);
    d.codec->thread_count = 2;
    d.codec->framerate = d.input->streams[d.stream]->avg_frame_rate;
    if (avcodec_open2(d.codec, codec, nullptr) < 0) {
        d.reset();
        error = "the movie's picture can't be decoded here";
        return false;
    }
    // Must be set before the thread starts, as seconds() and seek() both count with it.
    d.timeBase = av_q2d(d.input->streams[d.stream]->time_base);
    d.packet = av_packet_alloc();
    d.current = av_frame_alloc();
    d.pending = av_frame_alloc();
    m_hasSound.store(av_find_best_stream(d.input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0);
    m_width.store(d.codec->width);
    m_height.store(d.codec->height);
    {
        std::lock_guard lock(m_lock);
        m_quit = false;
        // Equal counters keep the new thread asleep until the first show().
        m_request = m_served = 0;
        m_frame.reset();
    }
    m_open.store(true);
    m_thread = std::thread([this] { run(); });
    return true;
}

void MovieFrames::close() {
    {
        std::lock_guard lock(m_lock);
        // Set under the lock, so that run() can't miss it between testing its condition and going
        // to sleep.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_decoder->reset();
    m_open.store(false);
    std::lock_guard lock(m_lock);
    m_frame.reset();
}

void MovieFrames::show(double seconds, int width, int height) {
    {
        std::lock_guard lock(m_lock);
        // The same request again costs nothing, but the first after open() always counts, even
        // when it repeats the values left from the last movie.
        if (seconds == m_want && width == m_wantWidth && height == m_wantHeight && m_request > 0) return;
        m_want = std::isfinite(seconds) ? seconds : 0.0;
        m_wantWidth = width;
        m_wantHeight = height;
        ++m_request;
    }
    m_wake.notify_all();
}

std::shared_ptr<const VideoFrame> MovieFrames::frame() const {
    std::lock_guard lock(m_lock);
    return m_frame;
}

bool MovieFrames::waitForFrame(double seconds) const {
    std::unique_lock lock(m_lock);
    // The thread and the waiters share one condition variable, so each change is announced with
    // notify_all.
    return m_wake.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return m_served == m_request && m_frame; });
}

void MovieFrames::run() {
    Decoder& d = *m_decoder;
    for (;;) {
        double want = 0.0;
        int width = 0, height = 0;
        std::uint64_t request = 0;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_quit || m_request != m_served; });
            if (m_quit) return;
            want = m_want;
            width = m_wantWidth;
            height = m_wantHeight;
            request = m_request;
        }
        d.advanceTo(want);
        std::shared_ptr<VideoFrame> picture;
        // An unchanged picture at an unchanged size stays in the slot and is not scaled again.
        if (d.hasCurrent && (d.current->pts != d.shownPts || width != d.shownWidth || height != d.shownHeight)) {
            picture = scaleToBgra(d.scaler, d.current->data, d.current->linesize,
                                  static_cast<AVPixelFormat>(d.current->format), d.current->width, d.current->height,
                                  width, height);
            if (picture) {
                picture->hostTime = d.seconds(d.current);
                // Remembered only after a successful conversion, so that a failed one is tried
                // again at the next request.
                d.shownPts = d.current->pts;
                d.shownWidth = width;
                d.shownHeight = height;
            }
        }
        {
            std::lock_guard lock(m_lock);
            if (picture) m_frame = picture;
            // The request read before decoding, not m_request: a show() that came meanwhile leaves
            // the two unequal, and the loop goes round again for it. Requests in between are
            // skipped.
            m_served = request;
        }
        m_wake.notify_all();
    }
}

}  // namespace ov
