/*
 * Decodes audio files to float samples through one of two backends: libsndfile for the extensions
 * listed in usesSoundFileLibrary(), FFmpeg for the rest. AudioFileReader::open() is the factory:
 * it turns away what isn't a regular file, lets the chosen reader open it, and returns that reader
 * once its open() has succeeded, so read() and seek() use the handles without checking them. The
 * FFmpeg side decodes whole blocks into m_pending, from which read() copies. Its seek() resets
 * that buffer together with the decoder and the end flags, and the decoding that follows trims the
 * sound to the exact frame.
 */
#include "quilaudio/looper/AudioFileReader.h"

#include "base/FileIO.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace QuilAudio {
namespace {

// `count` is in samples, not frames, so callers multiply by the channel count: 512 stereo frames
// are 1024 samples.
void zeroNonFinite(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
}

bool acceptableFormat(int channels, double rate, std::string* error) {
    if (channels <= 0 || channels > kMaxFileChannels) {
        if (error) *error = "unsupported channel count " + std::to_string(channels);
        return false;
    }
    // Written as a negated range so that a NaN rate is refused too: every comparison with NaN is
    // false.
    if (!(rate >= kMinFileSampleRate && rate <= kMaxFileSampleRate)) {
        if (error) *error = "unsupported sample rate";
        return false;
    }
    return true;
}

// ---- uncompressed and lossless files ----

class SndFileReader final : public AudioFileReader {
public:
    ~SndFileReader() override {
        if (m_file) sf_close(m_file);
    }

    bool open(const std::filesystem::path& path, std::string* error) {
        const int fd = ov::openRegularFile(path, error);
        if (fd < 0) return false;
        SF_INFO info{};
        // SF_TRUE hands the descriptor over to the library, so sf_close() closes it with the file
        // and it must not be closed here as well.
        m_file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        if (!m_file) {
            // The library's own words ("SF_INFO struct incomplete") tell the user nothing.
            if (error) *error = "it is not a sound file that can be read, or its header is damaged";
            return false;
        }
        // A refusal from here on leaves m_file open; the destructor closes it when the factory
        // drops the reader.
        if (!acceptableFormat(info.channels, info.samplerate, error)) return false;
        if (info.frames <= 0) {
            if (error) *error = "the file holds no audio";
            return false;
        }
        // Integer data is scaled to -1..1; float data is taken as it stands.
        sf_command(m_file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        m_channels = info.channels;
        m_sampleRate = info.samplerate;
        m_lengthFrames = info.frames;
        return true;
    }

    std::int64_t read(float* out, std::int64_t frames) override {
        if (frames <= 0) return 0;
        const sf_count_t n = sf_readf_float(m_file, out, frames);
        if (n <= 0) return 0;
        zeroNonFinite(out, static_cast<std::size_t>(n) * static_cast<std::size_t>(m_channels));
        return n;
    }

    bool seek(std::int64_t frame) override {
        // The length itself is a valid target: the next read() then returns 0.
        return sf_seek(m_file, std::clamp<std::int64_t>(frame, 0, m_lengthFrames), SEEK_SET) >= 0;
    }

private:
    SNDFILE* m_file = nullptr;
};

// ---- compressed files ----

class FfmpegReader final : public AudioFileReader {
public:
    // The FFmpeg free functions accept null pointers, so a reader whose open() stopped halfway is
    // torn down the same way as a complete one.
    ~FfmpegReader() override {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        swr_free(&m_swr);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    bool open(const std::filesystem::path& path, std::string* error) {
        auto fail = [&](const char* what) {
            if (error) *error = what;
            return false;
        };
        if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0)
            return fail("not a readable media file");
        if (avformat_find_stream_info(m_format, nullptr) < 0) return fail("the file's streams can't be read");
        const AVCodec* decoder = nullptr;
        // The two -1 arguments leave the choice of stream to FFmpeg, which also returns the
        // decoder that suits it.
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (m_stream < 0 || !decoder) return fail("the file has no audio that can be decoded");
        AVStream* stream = m_format->streams[m_stream];
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) return fail("no decoder");
        if (avcodec_open2(m_codec, decoder, nullptr) < 0) return fail("the decoder refuses the audio");
        const int channels = m_codec->ch_layout.nb_channels;
        if (!acceptableFormat(channels, m_codec->sample_rate, error)) return false;
        m_channels = channels;
        m_sampleRate = m_codec->sample_rate;
        // Seconds per tick of the stream's timestamps. With ticks of 1/1000 s, a duration of 2500
        // at 48000 Hz gives 2.5 s, or 120000 frames. Without a stream duration, the container's is
        // used, which counts in units of 1/AV_TIME_BASE seconds.
        m_timeBase = av_q2d(stream->time_base);
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            m_lengthFrames = static_cast<std::int64_t>(std::llround(stream->duration * m_timeBase * m_sampleRate));
        else if (m_format->duration > 0)
            m_lengthFrames = static_cast<std::int64_t>(
                std::llround(static_cast<double>(m_format->duration) / AV_TIME_BASE * m_sampleRate));
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame) return fail("out of memory");
        // A movie cut off as it was written (the program killed, the disk full) claims more sound than it holds:
        // its length is what its sound packets hold.
        if (std::strstr(m_format->iformat->name, "mov")) {
            std::int64_t held = 0;
            // Walks every packet of the file without decoding any, so opening takes longer the
            // larger the file is, and the demuxer ends up at the end of the file. The seek below
            // brings it back.
            while (av_read_frame(m_format, m_packet) >= 0) {
                if (m_packet->stream_index == m_stream && m_packet->duration > 0) held += m_packet->duration;
                av_packet_unref(m_packet);
            }
            const auto heldFrames = static_cast<std::int64_t>(std::llround(held * m_timeBase * m_sampleRate));
            // The packet count can shorten the stated length or stand in for a missing one, but
            // never lengthens it: 480000 frames stated and 300000 held give 300000. A count of 0
            // (packets without durations) leaves the length alone.
            if (heldFrames > 0 && (m_lengthFrames <= 0 || heldFrames < m_lengthFrames)) m_lengthFrames = heldFrames;
            const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            if (av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BACKWARD) < 0)
                return fail("the movie's sound can't be read from its start");
            avcodec_flush_buffers(m_codec);
        }
        // Layout and rate are the same on both sides, so just the sample format changes, to
        // interleaved float. One frame in gives one frame out, which is why appendFrame() can size
        // its output by the decoded frame.
        if (swr_alloc_set_opts2(&m_swr, &m_codec->ch_layout, AV_SAMPLE_FMT_FLT, m_codec->sample_rate,
                                &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_swr) < 0)
            return fail("the decoded audio can't be converted");
        // A file that can't give one block of audio is refused now rather than played as silence.
        if (!decodeMore() || m_pending.empty()) return fail("the audio can't be decoded");
        if (m_lengthFrames <= 0) return fail("the file holds no audio");
        return true;
    }

    std::int64_t read(float* out, std::int64_t frames) override {
        std::int64_t done = 0;
        const auto ch = static_cast<std::size_t>(m_channels);
        while (done < frames) {
            // m_pendingPos counts samples. With 2048 stereo samples pending and 512 of them read,
            // 768 frames are available.
            const std::size_t available = (m_pending.size() - m_pendingPos) / ch;
            if (available == 0) {
                // decodeMore() empties m_pending first, so it may be called only once everything
                // there has been copied out. Its false is what makes a read come back short.
                if (!decodeMore()) break;
                continue;
            }
            const auto n =
                static_cast<std::size_t>(std::min<std::int64_t>(frames - done, static_cast<std::int64_t>(available)));
            std::memcpy(out + static_cast<std::size_t>(done) * ch, m_pending.data() + m_pendingPos,
                        n * ch * sizeof(float));
            m_pendingPos += n * ch;
            done += static_cast<std::int64_t>(n);
        }
        return done;
    }

    bool seek(std::int64_t frame) override {
        frame = std::max<std::int64_t>(frame, 0);
        const auto ts = static_cast<std::int64_t>(static_cast<double>(frame) / m_sampleRate / m_timeBase);
        // BACKWARD lands at or before the target, as compressed audio can often be entered only at
        // certain packets; m_skipTo then has the surplus dropped. If the seek fails, the start of
        // the file is tried instead.
        if (av_seek_frame(m_format, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Discards sound still held from the old position, and lets a decoder that was already
        // drained at the end accept packets again.
        avcodec_flush_buffers(m_codec);
        m_pending.clear();
        m_pendingPos = 0;
        m_ended = false;
        m_flushing = false;
        m_skipTo = frame;
        // Marks the position as unknown until a decoded frame brings a timestamp; without one,
        // appendFrame() counts from 0.
        m_nextSample = -1;
        return true;
    }

private:
    // Decodes the next frame of audio into m_pending, dropping what lies before a seek target. False at the end.
    bool decodeMore() {
        m_pending.clear();
        m_pendingPos = 0;
        while (!m_ended) {
            // The decoder is emptied before it is fed, since one packet may yield several frames
            // and a full decoder would refuse the next packet.
            const int got = avcodec_receive_frame(m_codec, m_frame);
            if (got == 0) {
                appendFrame();
                av_frame_unref(m_frame);
                // Nothing is pending when the whole frame lay before the seek target; the loop
                // then goes on to the next one.
                if (!m_pending.empty()) return true;
                continue;
            }
            if (got == AVERROR_EOF || (got != AVERROR(EAGAIN))) {
                m_ended = true;
                break;
            }
            // A draining decoder that still asks for input has nothing more to give; without this
            // check the loop would not end.
            if (m_flushing) {
                m_ended = true;
                break;
            }
            const int r = av_read_frame(m_format, m_packet);
            if (r < 0) {
                // A failed read counts as the end of the file. The null packet starts draining, so
                // that frames the decoder holds back still come out.
                m_flushing = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                // A damaged packet is skipped; the decoder goes on with the next one.
                avcodec_send_packet(m_codec, m_packet);
            }
            av_packet_unref(m_packet);
        }
        return false;
    }

    void appendFrame() {
        const int samples = m_frame->nb_samples;
        if (samples <= 0) return;
        std::int64_t first = m_nextSample;
        if (m_frame->best_effort_timestamp != AV_NOPTS_VALUE)
            first = static_cast<std::int64_t>(
                std::llround(static_cast<double>(m_frame->best_effort_timestamp) * m_timeBase * m_sampleRate));
        // A negative position, from a timestamp before zero or the -1 set by seek(), is replaced
        // by the running count, at least 0.
        if (first < 0) first = std::max<std::int64_t>(m_nextSample, 0);
        m_nextSample = first + samples;
        const auto ch = static_cast<std::size_t>(m_channels);
        const std::size_t start = m_pending.size();
        m_pending.resize(start + static_cast<std::size_t>(samples) * ch);
        // Interleaved output has a single plane, so one pointer is enough.
        auto* dst = reinterpret_cast<std::uint8_t*>(m_pending.data() + start);
        const int converted =
            swr_convert(m_swr, &dst, samples, const_cast<const std::uint8_t**>(m_frame->extended_data), samples);
        // Cuts the buffer to what was really converted; an error code, being negative, leaves
        // nothing.
        m_pending.resize(start + static_cast<std::size_t>(std::max(converted, 0)) * ch);
        zeroNonFinite(m_pending.data() + start, m_pending.size() - start);
        // With a target of 1000 and a block of 1024 frames starting at 512, the first 488 are
        // dropped and 536 kept.
        if (m_skipTo > first) {
            const auto drop =
                static_cast<std::size_t>(std::min<std::int64_t>(m_skipTo - first, std::max(converted, 0))) * ch;
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(start),
                            m_pending.begin() + static_cast<std::ptrdiff_t>(start + drop));
        }
        // Once the target is passed, trimming is switched off, so a later timestamp that jumps
        // back loses no sound.
        if (m_nextSample >= m_skipTo) m_skipTo = 0;
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    double m_timeBase = 1.0;
    std::vector<float> m_pending;
    // Samples of m_pending already handed out; a multiple of the channel count.
    std::size_t m_pendingPos = 0;
    // Frame before which decoded sound is dropped; 0 when there is nothing to drop.
    std::int64_t m_skipTo = 0;
    std::int64_t m_nextSample = 0;
    // Stays set until the next seek(), so reads after the end return 0 at once.
    bool m_ended = false;
    bool m_flushing = false;
};

bool usesSoundFileLibrary(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lower-cased so that ".WAV" matches too. The unsigned char parameter matters: std::tolower is
    // undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wav" || ext == ".wave" || ext == ".aif" || ext == ".aiff" || ext == ".aifc" || ext == ".caf" ||
           ext == ".flac";
}

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& path, std::string* error) {
    // Neither library may be handed a folder, a FIFO or a device: the open would fail late, block or never end.
    if (!ov::isReadableRegularFile(path, error)) return nullptr;
    // The extension alone decides, and a file refused by its reader is not tried with the other
    // one.
    if (usesSoundFileLibrary(path)) {
        auto reader = std::make_unique<SndFileReader>();
        if (reader->open(path, error)) return reader;
        return nullptr;
    }
    // Applies to FFmpeg's logging in the whole process, not just to this reader.
    av_log_set_level(AV_LOG_QUIET);
    auto reader = std::make_unique<FfmpegReader>();
    if (reader->open(path, error)) {
        // open() has already decoded the first block as a test, so the reader is wound back to
        // frame 0. Should that fail, seek() returns before clearing anything and the tested block
        // is still read first.
        reader->seek(0);
        return reader;
    }
    return nullptr;
}

}  // namespace QuilAudio
