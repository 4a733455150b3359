/*
 * Records camera pictures and sound into a fragmented QuickTime movie, encoding on a thread of its
 * own. pushFrame() and write() only queue their input under m_lock; encoderLoop() takes the
 * queues, encodes sound first and then the pictures whose moment the sound has reached. The loop
 * sleeps until open() gives it the sound's format and start time, and close() lets it finish the
 * queues, flush the encoders and end the file. All writing goes to a hidden temporary name,
 * renamed to the take's own name at the end. The first failure is kept by fail() and turns later
 * input away.
 */
#include "media/MovieWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "media/VideoStabilizer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace ov {
namespace {

// Ticks per second of the picture times; common rates come out whole, 3000 ticks a picture at 30
// per second and 3600 at 25.
constexpr int kVideoTimeBase = 90000;
// The muxer waits at most this long (microseconds) for one stream's packets before it writes the other's, so
// that a camera that stops does not hold the sound back.
constexpr int kInterleaveMicroseconds = 300000;
// temporaryPath() adds this and recoverCutOff() searches for it; with another suffix, files cut
// off under this one would no longer be found.
constexpr const char* kTemporarySuffix = ".recording";

std::string avText(int code) {
    if (code == AVERROR(ENOSPC)) return "the disk is full";
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The libav state of one take. The encoder thread owns it once open() has set m_opened; before
// that only prepare() touches it, to choose the codecs.
struct MovieWriter::Encoder {
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    VideoStabilizer steadier;
    AVFrame* picture = nullptr;
    AVFrame* borrowed = nullptr;  // a camera picture handed to the encoder as it is
    AVFrame* sound = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    // Sound frames handed to the encoder so far, which is also the time of the next block; what
    // still waits in the fifo is not counted.
    std::int64_t soundPts = 0;
    // Below zero, so that a first picture at tick 0 counts as new.
    std::int64_t lastVideoPts = -1;
    std::int64_t soundAtLastPicture = 0;  // the sound's position when the last picture was encoded
    std::int64_t packetsWritten = 0;
    // Tells the end of the loop whether there is a temporary file to move or remove.
    bool fileMade = false;
    bool headerWritten = false;

    ~Encoder() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // avformat_free_context does not close the file, so it goes first if the loop has not
            // closed it.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&borrowed);
        av_frame_free(&sound);
        if (fifo) av_audio_fifo_free(fifo);
        av_packet_free(&packet);
    }
};

MovieWriter::MovieWriter(Settings settings) : m_settings(std::move(settings)), m_encoder(std::make_unique<Encoder>()) {
    // 4:2:0 chroma is halved both ways, so sizes are made even: 1281 becomes 1280, and anything
    // under 2 becomes 2.
    m_settings.width = std::max(2, m_settings.width & ~1);
    m_settings.height = std::max(2, m_settings.height & ~1);
    // Written this way round so that a NaN is caught along with zero and negative rates.
    if (!(m_settings.framesPerSecond > 0.0)) m_settings.framesPerSecond = 30.0;
    // Started last, as the thread reads m_settings and m_encoder without a lock.
    m_thread = std::thread([this] { encoderLoop(); });
}

MovieWriter::~MovieWriter() {
    {
        std::lock_guard lock(m_lock);
        // Same steps as close(), so a writer destroyed without it still finishes its take; after
        // close() there is no thread left to join.
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

fs::path MovieWriter::temporaryPath(const fs::path& path) {
    // "take.mov" becomes ".take.mov.recording" in the same folder, so that the final rename stays
    // within one file system.
    return path.parent_path() / ("." + path.filename().string() + kTemporarySuffix);
}

std::vector<fs::path> MovieWriter::recoverCutOff(const fs::path& folder) {
    std::vector<fs::path> recovered;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t suffix = std::strlen(kTemporarySuffix);
        // Needs at least one character between the dot and the suffix, or no name would be left to
        // restore.
        if (name.size() <= 1 + suffix || name[0] != '.' || !name.ends_with(kTemporarySuffix)) continue;
        // Strips the leading dot and the suffix: ".take.mov.recording" has 19 characters, and the
        // 8 from the second on give "take.mov".
        const fs::path own = folder / name.substr(1, name.size() - 1 - suffix);
        std::error_code sizeError;
        // The take's own name was claimed empty as it began; anything else standing there is left alone.
        if (fs::exists(own, sizeError) && fs::file_size(own, sizeError) > 0) continue;
        std::error_code renameError;
        // Takes the place of the empty claim, if there is one. A file that can't be renamed is
        // passed over and the search goes on.
        fs::rename(it->path(), own, renameError);
        if (!renameError) recovered.push_back(own);
    }
    return recovered;
}

bool MovieWriter::prepare(std::string& error) {
    // This setting holds for the whole process, not just this writer.
    av_log_set_level(AV_LOG_QUIET);
    Encoder& e = *m_encoder;
    // Asked for by name first, because setUp() has options meant for this encoder alone.
    e.videoCodec = avcodec_find_encoder_by_name("libx264");
    if (!e.videoCodec) e.videoCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!e.videoCodec) e.videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    e.audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!e.videoCodec) {
        error = "this machine has no video encoder (H.264 or MPEG-4)";
        return false;
    }
    if (!e.audioCodec) {
        error = "this machine has no AAC encoder";
        return false;
    }
    m_videoEncoderName = e.videoCodec->name;
    return true;
}

// Never waits for the encoder: a full queue costs a picture instead of holding up the caller.
// Other pixel formats are ignored, since both paths of the encoding read three 4:2:0 planes.
void MovieWriter::pushFrame(const std::shared_ptr<const VideoFrame>& frame) {
    if (!frame || frame->format != VideoFrame::Format::Yuv420p || m_failed.load()) return;
    {
        std::lock_guard lock(m_lock);
        if (m_closing) return;
        if (m_frames.size() >= kFrameQueue) {
            // Before the sound begins the oldest pictures go, as they fall before the take anyway.
            if (m_opened) {
                // Once the take runs, the new picture is the one lost, and it is counted.
                m_dropped.fetch_add(1);
                return;
            }
            m_frames.pop_front();
        }
        m_frames.push_back(frame);
    }
    m_wake.notify_one();
}

bool MovieWriter::open(int channels, int sampleRate, double firstFrameHostTime) {
    // prepare() may have been called ahead; otherwise it runs now, and must be done before
    // m_opened lets the thread use the codecs.
    if (!m_encoder->videoCodec) {
        std::string reason;
        if (!prepare(reason)) {
            fail(reason);
            return false;
        }
    }
    {
        std::lock_guard lock(m_lock);
        m_channels = std::clamp(channels, 1, 2);
        m_sampleRate = sampleRate;
        m_startHostTime = firstFrameHostTime;
        // Set under the same lock as the values above, so the thread that sees it sees them too.
        m_opened = true;
    }
    m_wake.notify_one();
    return !m_failed.load();
}

bool MovieWriter::write(const float* interleaved, std::int64_t frames) {
    if (m_failed.load()) return false;
    if (frames <= 0) return true;
    {
        std::lock_guard lock(m_lock);
        // Copies the samples, so the caller may reuse its buffer at once. Unlike the pictures,
        // sound is not dropped when the thread falls behind; the queue grows.
        m_sound.emplace_back(interleaved, interleaved + frames * m_channels);
    }
    m_wake.notify_one();
    return true;
}

bool MovieWriter::close() {
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // Read after the join, so a failure to end or rename the movie counts as well. Calling again
    // gives the same answer.
    return !m_failed.load();
}

std::string MovieWriter::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

void MovieWriter::fail(const std::string& reason) {
    std::lock_guard lock(m_lock);
    // Only the first reason is kept; what fails afterwards is mostly its consequence.
    if (m_failed.load()) return;
    m_error = reason;
    m_failed.store(true);
}

void MovieWriter::encoderLoop() {
    Encoder& e = *m_encoder;
    const fs::path temporary = temporaryPath(m_settings.path);
    int channels = 0, rate = 0;
    double start = 0.0;
    {
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [this] { return m_opened || m_closing; });
        // Closed without ever being opened: no file has been made, so nothing is left to tidy.
        if (!m_opened) {
            m_finished.store(true);
            return;
        }
        channels = m_channels;
        rate = m_sampleRate;
        start = m_startHostTime;
    }

    // Writes one packet of `codec` to `stream`; false once the file can't be written.
    auto writePacket = [&](AVCodecContext* codec, AVStream* stream) {
        // The muxer may change a stream's time base when it writes the header, so packets are
        // converted from the encoder's at each write.
        av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        // Takes over the packet's data and leaves e.packet blank for the next use. It may hold the
        // packet back until the other stream catches up.
        const int r = av_interleaved_write_frame(e.format, e.packet);
        // Writing is buffered, so a full disk may show in the file's own error state while the
        // call itself succeeds.
        if (r < 0 || (e.format->pb && e.format->pb->error < 0)) {
            fail(avText(r < 0 ? r : e.format->pb->error));
            return false;
        }
        ++e.packetsWritten;
        return true;
    };
    auto drain = [&](AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, e.packet);
            // EAGAIN means the encoder wants more input, EOF that it has been flushed dry; neither
            // is a failure.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                fail("the encoder failed: " + avText(r));
                return false;
            }
            if (!writePacket(codec, stream)) return false;
        }
    };
    auto encode = [&](AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // A null frame starts the flush at the end of the take. Emptying the encoder after each
        // frame leaves it ready to accept the next.
        const int r = avcodec_send_frame(codec, frame);
        if (r < 0 && r != AVERROR_EOF) {
            fail("the encoder failed: " + avText(r));
            return false;
        }
        return drain(codec, stream);
    };

    // The file, its two streams and their encoders.
    auto setUp = [&]() -> bool {
        // The format is named outright, because the temporary name's ending would not tell it.
        if (avformat_alloc_output_context2(&e.format, nullptr, "mov", temporary.c_str()) < 0 || !e.format) {
            fail("the movie format is missing");
            return false;
        }
        e.video = avcodec_alloc_context3(e.videoCodec);
        e.video->width = m_settings.width;
        e.video->height = m_settings.height;
        e.video->pix_fmt = AV_PIX_FMT_YUV420P;
        e.video->time_base = {1, kVideoTimeBase};
        e.video->framerate = av_d2q(m_settings.framesPerSecond, 1000);
        // Fragments are cut at key frames, so this distance sets how much of the take each one
        // holds.
        e.video->gop_size = std::max(1, static_cast<int>(std::lround(m_settings.framesPerSecond * kFragmentSeconds)));
        // Without B-frames packets leave in the order the pictures are shown.
        e.video->max_b_frames = 0;
        // The container keeps the codec headers in its own header, so the encoder must be told
        // before it is opened.
        if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (std::strcmp(e.videoCodec->name, "libx264") == 0) {
            av_opt_set(e.video->priv_data, "preset", "ultrafast", 0);
            av_opt_set(e.video->priv_data, "tune", "zerolatency", 0);
            // One encoding thread is ample for these sizes: the encoder's own choice (a slice thread for each
            // core and a half) spends more of the machine waking and joining its threads than on the pictures,
            // all the more when the machine is busy.
            e.video->thread_count = m_settings.width * m_settings.height > 1280 * 720 ? 2 : 1;
        } else {
            e.video->bit_rate = 4000000;
        }
        int r = avcodec_open2(e.video, e.videoCodec, nullptr);
        if (r < 0) {
            fail("the video encoder refused the take: " + avText(r));
            return false;
        }
        e.audio = avcodec_alloc_context3(e.audioCodec);
        e.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        e.audio->sample_rate = rate;
        av_channel_layout_default(&e.audio->ch_layout, channels);
        e.audio->bit_rate = m_settings.audioBitRate;
        e.audio->time_base = {1, rate};
        if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(e.audio, e.audioCodec, nullptr);
        if (r < 0) {
            fail("the sound encoder refused the take: " + avText(r));
            return false;
        }
        e.videoStream = avformat_new_stream(e.format, nullptr);
        e.audioStream = avformat_new_stream(e.format, nullptr);
        if (!e.videoStream || !e.audioStream) {
            fail("the movie could not be set up");
            return false;
        }
        avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
        avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
        // Only a wish: the header written below settles the value that writePacket() converts to.
        e.videoStream->time_base = e.video->time_base;
        e.audioStream->time_base = e.audio->time_base;
        e.picture = av_frame_alloc();
        e.picture->format = AV_PIX_FMT_YUV420P;
        e.picture->width = m_settings.width;
        e.picture->height = m_settings.height;
        e.borrowed = av_frame_alloc();
        e.sound = av_frame_alloc();
        e.packet = av_packet_alloc();
        // Begins with room for a second of sound and grows by itself when more is written.
        e.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, rate);
        if (av_frame_get_buffer(e.picture, 0) < 0 || !e.borrowed || !e.fifo || !e.packet) {
            fail("out of memory");
            return false;
        }
        r = avio_open(&e.format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            fail("the movie can't be written: " + avText(r));
            return false;
        }
        e.fileMade = true;
        // Hands each packet on to the file at once, so little is lost if the program stops.
        e.format->flush_packets = 1;
        e.format->max_interleave_delta = kInterleaveMicroseconds;
        AVDictionary* options = nullptr;
        // A fragment at each key frame; a fragment cut elsewhere would leave pictures that can't be sought to.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        r = avformat_write_header(e.format, &options);
        av_dict_free(&options);
        if (r < 0 || e.format->pb->error < 0) {
            fail("the movie can't be written: " + avText(r < 0 ? r : e.format->pb->error));
            return false;
        }
        e.headerWritten = true;
        return true;
    };

    auto addSound = [&](const std::vector<float>& samples) {
        // Spreads interleaved samples over one plane per channel, as the encoder's format needs:
        // for stereo, samples 0, 2, 4 go to the first plane and 1, 3, 5 to the second.
        const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
        std::vector<float> planes[2];
        float* pointers[2] = {};
        for (int c = 0; c < channels; ++c) {
            planes[c].resize(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i)
                planes[c][static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i * channels + c)];
            pointers[c] = planes[c].data();
        }
        av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(pointers), frames);
    };
    auto encodeSound = [&](bool all) {
        // The encoder takes blocks of a fixed size. With 1024 and 2500 frames waiting, two blocks
        // go out and 452 frames stay for the next call, unless `all` sends them as a short last
        // block.
        const int size = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
        while (av_audio_fifo_size(e.fifo) >= size || (all && av_audio_fifo_size(e.fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(e.fifo));
            // Lets go of the last block and gets a fresh buffer below, as the encoder may still
            // hold the old one.
            av_frame_unref(e.sound);
            e.sound->nb_samples = n;
            e.sound->format = AV_SAMPLE_FMT_FLTP;
            e.sound->sample_rate = rate;
            av_channel_layout_copy(&e.sound->ch_layout, &e.audio->ch_layout);
            if (av_frame_get_buffer(e.sound, 0) < 0) return fail("out of memory"), false;
            av_audio_fifo_read(e.fifo, reinterpret_cast<void**>(e.sound->data), n);
            e.sound->pts = e.soundPts;
            // Times count frames rather than clock readings, so the sound runs without gaps from
            // zero.
            e.soundPts += n;
            if (!encode(e.audio, e.audioStream, e.sound)) return false;
        }
        return true;
    };
    const double frameSeconds = 1.0 / m_settings.framesPerSecond;
    auto encodePicture = [&](const std::shared_ptr<const VideoFrame>& shared) {
        const VideoFrame& frame = *shared;
        // Pictures taken before the sound's first frame (by more than half a frame) fall outside the take.
        const double at = frame.hostTime - start;
        // Left out, which is no failure. At 30 per second a picture 10 ms early is kept and moved
        // to tick 0, while one 20 ms early is dropped.
        if (at < -frameSeconds / 2) return true;
        std::int64_t pts = std::llround(std::max(0.0, at) * kVideoTimeBase);
        // The encoder needs rising times. A picture at or up to a tenth of a second (9000 ticks)
        // behind the last is placed one tick after it; one further back is dropped.
        if (pts <= e.lastVideoPts) {
            if (e.lastVideoPts - pts > kVideoTimeBase / 10) return true;  // out of order: left out
            pts = e.lastVideoPts + 1;
        }
        AVFrame* picture = e.picture;
        if (!m_settings.steady && frame.width == m_settings.width && frame.height == m_settings.height) {
            // The camera's picture as it is: the encoder reads its planes, which a reference keeps until the
            // encoder lets go of them, rather than a copy of them.
            picture = e.borrowed;
            av_frame_unref(picture);
            // The shared pointer is copied to the heap so that it outlives this call; the buffer's
            // free function deletes it once the last reference goes, and the camera's planes with
            // it.
            auto* keep = new std::shared_ptr<const VideoFrame>(shared);
            picture->buf[0] = av_buffer_create(
                const_cast<std::uint8_t*>(frame.planes[0].data()), frame.planes[0].size(),
                [](void* held, std::uint8_t*) { delete static_cast<std::shared_ptr<const VideoFrame>*>(held); }, keep,
                AV_BUFFER_FLAG_READONLY);
            if (!picture->buf[0]) {
                // No buffer was made, so its free function will never run.
                delete keep;
                return fail("out of memory"), false;
            }
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = frame.width;
            picture->height = frame.height;
            for (int i = 0; i < 3; ++i) {
                // All three planes belong to the one VideoFrame, so the single reference in buf[0]
                // keeps them all alive.
                picture->data[i] = const_cast<std::uint8_t*>(frame.planes[static_cast<std::size_t>(i)].data());
                picture->linesize[i] = frame.strides[static_cast<std::size_t>(i)];
            }
        } else {
            // The part of the picture that goes into the movie, scaled to its size: all of it, or the window that
            // holds a shaking picture still.
            const VideoStabilizer::Window window =
                m_settings.steady ? e.steadier.steady(frame) : VideoStabilizer::Window{0, 0, frame.width, frame.height};
            e.scaler =
                sws_getCachedContext(e.scaler, window.width, window.height, AV_PIX_FMT_YUV420P, m_settings.width,
                                     m_settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // The encoder may still be reading the last picture from this frame; if so it gets a
            // buffer of its own before being drawn over.
            if (!e.scaler || av_frame_make_writable(picture) < 0) return fail("out of memory"), false;
            // Address of a sample within a plane. Chroma planes have half the size, so a window at
            // 64, 36 starts at 32, 18 in them.
            const auto corner = [&](int plane, int x, int y) {
                return frame.planes[static_cast<std::size_t>(plane)].data() +
                       static_cast<std::ptrdiff_t>(y) * frame.strides[static_cast<std::size_t>(plane)] + x;
            };
            const std::uint8_t* source[3] = {corner(0, window.x, window.y), corner(1, window.x / 2, window.y / 2),
                                             corner(2, window.x / 2, window.y / 2)};
            sws_scale(e.scaler, source, frame.strides.data(), 0, window.height, picture->data, picture->linesize);
        }
        picture->pts = pts;
        e.lastVideoPts = pts;
        const bool encoded = encode(e.video, e.videoStream, picture);
        // Drops this side's hold on the camera's picture; the encoder keeps its own reference if
        // it needs one.
        if (picture == e.borrowed) av_frame_unref(picture);
        if (!encoded) return false;
        m_framesWritten.fetch_add(1);
        return true;
    };

    bool working = setUp();
    // A picture waits for the sound of its moment, which the input's latency brings after it, so that the take
    // ends with its sound rather than with pictures of moments it holds no sound of. With the sound held up (a
    // stalled stream) the pictures go on once a queue of them waits.
    std::deque<std::shared_ptr<const VideoFrame>> waiting;
    const auto encodeHeard = [&](bool closing) {
        // Seconds of sound received, encoded or still in the fifo: at 48000 per second, 47104
        // encoded and 896 waiting make 1.0 s. A picture at 0.99 s is then due, one at 1.0 s not
        // yet.
        const double heard = working ? static_cast<double>(e.soundPts + av_audio_fifo_size(e.fifo)) / rate : 0.0;
        while (working && !waiting.empty()) {
            const bool due = waiting.front()->hostTime - start < heard;
            // While recording, pictures that are not due go out only when more than kFrameQueue of
            // them wait. At closing they stay behind, as no sound will come for them.
            if (!due && (closing || waiting.size() <= kFrameQueue)) break;
            working = encodePicture(waiting.front());
            if (working) e.soundAtLastPicture = e.soundPts;
            waiting.pop_front();
        }
        if (closing) waiting.clear();
    };
    for (;;) {
        std::deque<std::shared_ptr<const VideoFrame>> frames;
        std::deque<std::vector<float>> sound;
        bool closing = false;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_closing || !m_frames.empty() || !m_sound.empty(); });
            // Swapping empties the queues in one short step, so callers are not held up while this
            // thread encodes.
            frames.swap(m_frames);
            sound.swap(m_sound);
            closing = m_closing;
        }
        // After a failure the loop still runs and discards what it took, until it is told to
        // close.
        if (working) {
            // Sound goes before pictures, because encodeHeard() measures how far it has come.
            for (const auto& chunk : sound)
                addSound(chunk);
            working = encodeSound(false);
            waiting.insert(waiting.end(), frames.begin(), frames.end());
            encodeHeard(false);
            // Without pictures (the camera stalls) no key frame comes to end a fragment: the sound is written in
            // fragments of its own, so that it is kept as it would be with them.
            if (working && e.soundPts - e.soundAtLastPicture > static_cast<std::int64_t>(kFragmentSeconds * rate * 2)) {
                // Two flushes are needed: this one sends out the packets held back for
                // interleaving, the next makes the muxer end its fragment with them.
                av_interleaved_write_frame(e.format, nullptr);
                av_write_frame(e.format, nullptr);
                // Starts the count afresh, so the next such fragment comes only after as much
                // sound again.
                e.soundAtLastPicture = e.soundPts;
                if (e.format->pb->error < 0) {
                    fail(avText(e.format->pb->error));
                    working = false;
                }
            }
        }
        if (closing) {
            std::lock_guard lock(m_lock);
            // Input may have been queued since the swap; if so, the loop takes one more turn for
            // it.
            if (m_frames.empty() && m_sound.empty()) break;
        }
    }
    // Now the short last block may go too. It comes before the waiting pictures, so that they are
    // measured against all the sound there is.
    if (working) working = encodeSound(true);
    encodeHeard(true);
    // Null frames make both encoders give up what they still hold; this must come before the
    // trailer.
    if (working) working = encode(e.video, e.videoStream, nullptr) && encode(e.audio, e.audioStream, nullptr);
    if (e.headerWritten && working) {
        const int r = av_write_trailer(e.format);
        if (r < 0 || e.format->pb->error < 0) fail("the movie's end can't be written: " + avText(r));
    }
    // Closed before the rename, so that all buffered data has reached the file by then.
    if (e.format && e.format->pb) avio_closep(&e.format->pb);
    if (e.fileMade) {
        // A movie that holds nothing replaces nothing.
        std::error_code ec;
        // A take that failed midway is put in place as well if it holds any packets, since its
        // finished fragments can be played.
        if (e.packetsWritten > 0)
            fs::rename(temporary, m_settings.path, ec);
        else
            fs::remove(temporary, ec);
        if (ec) fail("the movie can't be put in place: " + ec.message());
    }
    // Set last, after the rename, so whoever sees it finds the movie already under its own name or
    // the failure recorded.
    m_finished.store(true);
}

}  // namespace ov
