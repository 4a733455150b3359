/*
 * Converts the sound of one file into AAC, MP3 or 16-bit WAVE, and reads a file's title tag. The
 * encode and decode functions pick a Target and hand it to transcode(), which pulls frames from a
 * Decoder and pushes them into an Encoder. The Encoder converts them to its own rate, layout and
 * sample format, queues them and writes them out in frames of a set size. Encoder::finish() must
 * follow the last frame, since the converter, the queue and the codec can all still hold sound.
 * Output goes to a hidden temporary name and gets its real name last.
 */
#include "media/AudioTranscode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

/// What a conversion writes.
struct Target {
    AVCodecID codec;  ///< AV_CODEC_ID_NONE: a 16-bit WAVE file with its channel mask
    const char* muxer;
    // Encoder::open() hands this to the codec as it stands, without looking for an alternative, so
    // it has to be a format the chosen encoder accepts.
    AVSampleFormat sampleFormat;
    int sampleRate;  ///< 0: the source's where the codec has it
    int channels;    ///< 1 or 2, by the source
};

/// The sound of the source, decoded frame by frame.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double seconds = 0.0;  ///< length as the file states it; 0 when unknown
    // Seconds per tick of the stream's timestamps, so a frame's pts times this is its position in
    // seconds.
    double timeBase = 0.0;

    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // May stop at any step and leave the members half filled; the destructor frees whatever was
    // made. The order is fixed: the stream has to be known before its decoder can be set up from
    // the stream's parameters.
    bool open(const fs::path& path, std::string& error) {
        if (int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr); r < 0) {
            error = "the file can't be opened: " + avError(r);
            return false;
        }
        if (avformat_find_stream_info(format, nullptr) < 0) {
            error = "the file's streams can't be read";
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            error = "the file holds no sound that can be read";
            return false;
        }
        AVStream* s = format->streams[stream];
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            error = "the file's sound can't be decoded";
            return false;
        }
        if (codec->ch_layout.nb_channels < 1 || codec->sample_rate < 1) {
            error = "the file's sound has no channels or rate";
            return false;
        }
        timeBase = av_q2d(s->time_base);
        // The stream's length counts ticks of its own time base, the container's counts
        // AV_TIME_BASE units: 441000 ticks of 1/44100 s and a container value of 10000000 both
        // give 10 seconds.
        if (s->duration > 0)
            seconds = static_cast<double>(s->duration) * timeBase;
        else if (format->duration > 0)
            seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    /// Calls `take` with every decoded frame; false on a read or decoding error.
    template <typename Take>
    bool run(Take&& take, std::string& error) {
        bool draining = false;
        // Asks for a frame before feeding a packet, because one packet can yield several frames or
        // none. EAGAIN means the decoder wants more input; only then is the next packet read.
        for (;;) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                const bool ok = take(frame);
                // The frame is reused for the next receive, so `take` may use it only during the
                // call. When `take` returns false the loop ends with `error` as `take` left it,
                // and the caller has to know the reason itself.
                av_frame_unref(frame);
                if (!ok) return false;
                continue;
            }
            if (r == AVERROR_EOF) return true;
            if (r != AVERROR(EAGAIN)) {
                error = "the sound can't be decoded: " + avError(r);
                return false;
            }
            if (draining) return true;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                draining = true;
                // A null packet tells the decoder that no more input comes. The loop then goes on
                // receiving the frames it held back until it reports AVERROR_EOF.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (r < 0) {
                error = "the file can't be read: " + avError(r);
                return false;
            }
            // Packets of other streams, such as cover pictures or video, are read too, and are
            // released below without being decoded.
            if (packet->stream_index == stream) {
                r = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as a player would.
                if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    error = "the sound can't be decoded: " + avError(r);
                    return false;
                }
            }
            av_packet_unref(packet);
        }
    }
};

/// The output file: an encoder, the converter from the decoder's format to its own and the muxer.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SNDFILE* wav = nullptr;  ///< the WAVE file, written by the sound-file library so that it carries its layout
    // Samples per channel in each encoded frame. The default serves the WAVE path and codecs that
    // state no size of their own; open() replaces it with the codec's size.
    int frameSize = 1024;
    int rate = 0;
    AVChannelLayout layout{};
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    // Samples per channel taken from the queue so far, which is also the timestamp of the next
    // frame in units of 1/rate. With frames of 1024 the timestamps run 0, 1024, 2048. Still 0
    // after finish() means that the source gave no sound.
    std::int64_t pts = 0;
    // True while this object has to close format->pb; set once the file is open and cleared by
    // finish() after closing it.
    bool opened = false;

    ~Encoder() {
        if (wav) sf_close(wav);
        av_channel_layout_uninit(&layout);
        // Freeing the format context does not close its file, so the file is closed first, while
        // `format` can still be reached.
        if (format && opened) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        swr_free(&swr);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool open(const fs::path& path, const Target& target, const AVCodecContext& source, std::string& error) {
        av_channel_layout_default(&layout, target.channels);
        sampleFormat = target.sampleFormat;
        rate = target.sampleRate;
        if (target.codec == AV_CODEC_ID_NONE) {
            if (!openConverter(source, error)) return false;
            SF_INFO info{};
            info.samplerate = rate;
            info.channels = target.channels;
            info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
            wav = sf_open(path.c_str(), SFM_WRITE, &info);
            if (!wav) {
                error = std::string("the output can't be written: ") + sf_strerror(nullptr);
                return false;
            }
            int map[2] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
            if (target.channels == 1) map[0] = SF_CHANNEL_MAP_MONO;
            // The map has to be set before the first samples are written, as it goes into the
            // header. The size is in bytes: one int for mono, two for stereo.
            sf_command(wav, SFC_SET_CHANNEL_MAP_INFO, map, static_cast<int>(sizeof(int)) * target.channels);
            return true;
        }
        const AVCodec* encoder = avcodec_find_encoder(target.codec);
        if (!encoder) {
            error = "no encoder for the format";
            return false;
        }
        if (avformat_alloc_output_context2(&format, nullptr, target.muxer, nullptr) < 0 || !format) {
            error = "the output can't be made";
            return false;
        }
        codec = avcodec_alloc_context3(encoder);
        if (!codec) return false;
        // Looks for the source's rate in the encoder's list, which ends with a zero. A 44100 Hz
        // source keeps its rate if 44100 is listed; a rate that isn't listed, or an encoder
        // without a list, gives 48000.
        if (rate == 0) {
            rate = 48000;
            for (const int* r = encoder->supported_samplerates; r && *r; ++r)
                if (*r == source.sample_rate) rate = source.sample_rate;
        }
        codec->sample_rate = rate;
        codec->sample_fmt = sampleFormat;
        av_channel_layout_copy(&codec->ch_layout, &layout);
        codec->time_base = AVRational{1, rate};
        // Some containers keep the codec's setup data in the file header instead of in the
        // packets. The encoder must be told before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(codec, encoder, nullptr); r < 0) {
            error = "the encoder can't start: " + avError(r);
            return false;
        }
        // Known only after avcodec_open2(), and needed before openConverter() sizes the queue by
        // it. Codecs that take frames of any size report 0 and keep the default.
        if (codec->frame_size > 0) frameSize = codec->frame_size;
        stream = avformat_new_stream(format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
            error = "the output stream can't be made";
            return false;
        }
        // Only a proposal: writing the header may change the stream's time base, which is why
        // writePackets() rescales every packet.
        stream->time_base = codec->time_base;
        if (!openConverter(source, error)) return false;
        if (int e = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE); e < 0) {
            error = "the output can't be written: " + avError(e);
            return false;
        }
        opened = true;
        if (int e = avformat_write_header(format, nullptr); e < 0) {
            error = "the output can't be written: " + avError(e);
            return false;
        }
        return true;
    }

    // Shared by both kinds of output. It needs `layout`, `sampleFormat`, `rate` and `frameSize` to
    // be final, because the converter and the queue are built from them.
    bool openConverter(const AVCodecContext& source, std::string& error) {
        AVChannelLayout in{};
        // Some sources state only a channel count and no positions. The usual layout for that
        // count is assumed, so that the converter knows how to mix the channels.
        if (source.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, source.ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &source.ch_layout);
        const int r = swr_alloc_set_opts2(&swr, &layout, sampleFormat, rate, &in, source.sample_fmt, source.sample_rate,
                                          0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr) < 0) {
            error = "the sound can't be converted";
            return false;
        }
        fifo = av_audio_fifo_alloc(sampleFormat, layout.nb_channels, frameSize * 4);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        return fifo && frame && packet;
    }

    /// Converts `in` (null: what the converter still holds) into the queue and encodes every whole frame.
    bool add(const AVFrame* in, std::string& error) {
        // An upper bound that includes samples the resampler holds back, not the exact count. From
        // 48000 to 44100 Hz, 1024 samples become about 941, and swr_convert() returns the true
        // number, which alone goes into the queue.
        const int room = swr_get_out_samples(swr, in ? in->nb_samples : 0);
        if (room < 0) return false;
        if (room > 0) {
            if (av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + room) < 0) return false;
            std::uint8_t** planes = nullptr;
            if (av_samples_alloc_array_and_samples(&planes, nullptr, layout.nb_channels, room, sampleFormat, 0) < 0)
                return false;
            const int n =
                swr_convert(swr, planes, room, in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr,
                            in ? in->nb_samples : 0);
            const bool ok = n >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), n) == n;
            // The samples lie in one buffer that starts at planes[0], and the pointer array is a
            // second allocation, so the buffer has to be freed before the array.
            av_freep(&planes[0]);
            av_freep(&planes);
            if (!ok) {
                error = "the sound can't be converted";
                return false;
            }
        }
        // Decoded frames rarely match the encoder's size. With a frame size of 1024, a queue of
        // 2500 samples gives two frames and leaves 452 for the next call or for finish().
        while (av_audio_fifo_size(fifo) >= frameSize)
            if (!encodeFrom(frameSize, error)) return false;
        return true;
    }

    // Moves `samples` samples per channel from the queue into one frame; the queue must hold at
    // least that many. The fields are set on each call because av_frame_unref() resets them.
    bool encodeFrom(int samples, std::string& error) {
        frame->nb_samples = samples;
        frame->format = sampleFormat;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &layout);
        if (av_frame_get_buffer(frame, 0) < 0 ||
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples) != samples) {
            av_frame_unref(frame);
            error = "out of memory";
            return false;
        }
        frame->pts = pts;
        pts += samples;
        if (wav) {
            // The WAVE target uses interleaved 16-bit samples, so all channels lie in data[0], and
            // the count is in frames, not single values.
            const sf_count_t written = sf_writef_short(wav, reinterpret_cast<const short*>(frame->data[0]), samples);
            av_frame_unref(frame);
            if (written != samples) {
                error = std::string("the output can't be written: ") + sf_strerror(wav);
                return false;
            }
            return true;
        }
        const int r = avcodec_send_frame(codec, frame);
        // The encoder keeps its own reference to the data, so the frame can be emptied here
        // whether or not sending worked.
        av_frame_unref(frame);
        if (r < 0) {
            error = "the sound can't be encoded: " + avError(r);
            return false;
        }
        return writePackets(error);
    }

    // Takes out all packets that are ready. EAGAIN means that the encoder wants more sound and
    // AVERROR_EOF that it has been drained after finish() sent the null frame; both end the loop
    // normally.
    bool writePackets(std::string& error) {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = "the sound can't be encoded: " + avError(r);
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) {
                error = "the output can't be written: " + avError(r);
                return false;
            }
        }
    }

    /// The rest of the queue, the encoder's delay and the file's end; every step checked.
    bool finish(std::string& error) {
        // The order matters: first the converter's remainder enters the queue, then the queue's
        // remainder, shorter than one frame, is encoded as the last frame. Only after that may the
        // encoder be drained, as it takes no sound afterwards.
        if (!add(nullptr, error)) return false;
        if (const int rest = av_audio_fifo_size(fifo); rest > 0 && !encodeFrom(rest, error)) return false;
        if (wav) {
            sf_write_sync(wav);
            const int r = sf_close(wav);
            // Cleared before the result is looked at, so that the destructor doesn't close the
            // file a second time.
            wav = nullptr;
            if (r != 0) {
                error = std::string("the output can't be written: ") + sf_error_number(r);
                return false;
            }
            return true;
        }
        if (avcodec_send_frame(codec, nullptr) < 0 || !writePackets(error)) {
            if (error.empty()) error = "the sound can't be encoded";
            return false;
        }
        if (int r = av_write_trailer(format); r < 0) {
            error = "the output can't be written: " + avError(r);
            return false;
        }
        // Buffered bytes may reach the file only at this point, so a full disk can first show
        // here; the result counts like that of any other write.
        const int r = avio_closep(&format->pb);
        opened = false;
        if (r < 0 || format->pb) {
            error = "the output can't be written: " + avError(r);
            return false;
        }
        return true;
    }
};

/// Puts the finished file at its name, failing when something stands there.
bool placeNoReplace(const fs::path& temp, const fs::path& output, std::string& error) {
    // link() fails with EEXIST when the name is taken, in one step, whereas rename() would replace
    // the file there. It works only within one file system, which holds because the temporary file
    // lies in the output's folder.
    if (::link(temp.c_str(), output.c_str()) != 0) {
        error = errno == EEXIST ? "a file of that name exists already" : std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // A failure here is ignored: the output is already complete under its own name.
    fs::remove(temp, ec);
    return true;
}

TranscodeStatus transcode(const fs::path& source, const fs::path& output, Target target,
                          const TranscodeProgress& progress, std::string* errorOut) {
    // This setting belongs to the whole process, not to this call.
    av_log_set_level(AV_LOG_QUIET);
    std::string error;
    const fs::path temp = output.parent_path() / ("." + output.filename().string() + ".part");
    std::error_code ec;
    // Used for each unsuccessful end. It can run while the Encoder still has the file open: on
    // POSIX systems the name goes at once and the data when the file is closed.
    auto fail = [&](TranscodeStatus status) {
        fs::remove(temp, ec);
        if (errorOut) *errorOut = status == TranscodeStatus::Cancelled ? std::string("cancelled") : error;
        return status;
    };
    // symlink_status() doesn't follow links, so even a link that points nowhere counts as taken.
    if (fs::symlink_status(output, ec).type() != fs::file_type::not_found) {
        error = "a file of that name exists already";
        return fail(TranscodeStatus::Failed);
    }
    Decoder decoder;
    if (!decoder.open(source, error)) return fail(TranscodeStatus::Failed);
    // Replaces the count the caller's Target came with: one channel stays one, and two, six or any
    // other number becomes stereo, mixed by the converter.
    target.channels = decoder.codec->ch_layout.nb_channels == 1 ? 1 : 2;
    {
        Encoder encoder;
        if (!encoder.open(temp, target, *decoder.codec, error)) return fail(TranscodeStatus::Failed);
        bool cancelled = false;
        double done = 0.0;
        const bool ok = decoder.run(
            [&](const AVFrame* f) {
                if (progress && decoder.seconds > 0.0 && f->pts != AV_NOPTS_VALUE) {
                    // With `done` as the lower limit the share never goes back, even if timestamps
                    // do. In a 10-second file, pts 240000 at 1/48000 s is 5 seconds, so 0.5 is
                    // reported. Without a length or a timestamp, progress isn't called for the
                    // frame.
                    done = std::clamp(static_cast<double>(f->pts) * decoder.timeBase / decoder.seconds, done, 1.0);
                    if (!progress(done)) {
                        cancelled = true;
                        return false;
                    }
                }
                return encoder.add(f, error);
            },
            error);
        // Checked before `ok`, because a cancelled run() also returns false.
        if (cancelled) return fail(TranscodeStatus::Cancelled);
        if (!ok || !encoder.finish(error)) return fail(TranscodeStatus::Failed);
        if (encoder.pts == 0) {
            error = "the file holds no sound";
            return fail(TranscodeStatus::Failed);
        }
    }
    if (!placeNoReplace(temp, output, error)) return fail(TranscodeStatus::Failed);
    // The file is in place by now, so the answer is ignored.
    if (progress) progress(1.0);
    return TranscodeStatus::Done;
}

}  // namespace

std::string soundTitle(const fs::path& file) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return {};
    std::string title;
    const AVDictionaryEntry* tag = av_dict_get(format->metadata, "title", nullptr, 0);
    if (!tag) {
        // Tags of the whole file come first. Some formats, such as Ogg, keep them with the stream,
        // and only then is the slower look into the streams made.
        avformat_find_stream_info(format, nullptr);
        for (unsigned i = 0; !tag && i < format->nb_streams; ++i)
            tag = av_dict_get(format->streams[i]->metadata, "title", nullptr, 0);
    }
    // Copied before the file is closed, since the entry belongs to the format context.
    if (tag && tag->value) title = tag->value;
    avformat_close_input(&format);
    return title;
}

TranscodeStatus encodeCompressed(const fs::path& source, const fs::path& output, const TranscodeProgress& progress,
                                 std::string* error) {
    return transcode(source, output, Target{AV_CODEC_ID_AAC, "ipod", AV_SAMPLE_FMT_FLTP, 0, 2}, progress, error);
}

TranscodeStatus encodeMp3(const fs::path& source, const fs::path& output, const TranscodeProgress& progress,
                          std::string* error) {
    return transcode(source, output, Target{AV_CODEC_ID_MP3, "mp3", AV_SAMPLE_FMT_FLTP, 0, 2}, progress, error);
}

TranscodeStatus decodeToWav(const fs::path& source, const fs::path& output, const TranscodeProgress& progress,
                            std::string* error) {
    // No muxer is named because AV_CODEC_ID_NONE makes Encoder::open() write through the
    // sound-file library. The fixed rate means that sources at other rates are resampled.
    return transcode(source, output, Target{AV_CODEC_ID_NONE, nullptr, AV_SAMPLE_FMT_S16, 44100, 2}, progress, error);
}

}  // namespace ov
