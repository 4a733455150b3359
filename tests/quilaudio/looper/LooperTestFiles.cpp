/*
 * Makes the signals and sound files that the looper tests play, and reads recordings back. Signals
 * are computed as interleaved floats in an Audio, then written through libsndfile or encoded
 * through FFmpeg. The same arguments give the same signal, so a test can compare what it hears
 * with what it wrote. Failures to open a file or set up an encoder are thrown, which GoogleTest
 * reports as a failed test.
 */
#include "LooperTestFiles.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace looper_test {

Audio sine(double hz, double seconds, int sampleRate, int channels, double amplitude) {
    Audio a;
    a.channels = channels;
    a.sampleRate = sampleRate;
    // Rounded rather than cut, so a product that lands just below a whole number does not lose a
    // frame.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    a.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<float>(
                amplitude / (c + 1) * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / sampleRate));
    return a;
}

Audio noise(std::size_t frames, int channels, int sampleRate, unsigned seed) {
    Audio a;
    a.channels = channels;
    a.sampleRate = sampleRate;
    a.samples.resize(frames * static_cast<std::size_t>(channels));
    // The multiplier is odd, so two different seeds never start from the same state.
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (auto& s : a.samples) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fit a double exactly. They are scaled to 0..1 and then to -1..1; a draw
        // of 2^52, for example, becomes 0.5 and then 0. Channels take consecutive draws, which is
        // why they differ.
        s = static_cast<float>(static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0);
    }
    return a;
}

void writeSoundFile(const std::filesystem::path& path, const Audio& audio, int format) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(std::string("can't write test file: ") + sf_strerror(nullptr));
    sf_writef_float(f, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(f);
}

Audio readSoundFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error(std::string("can't read ") + path.string() + ": " + sf_strerror(nullptr));
    Audio a;
    a.channels = info.channels;
    a.sampleRate = info.samplerate;
    a.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t n = sf_readf_float(f, a.samples.data(), info.frames);
    // Shrinks to the frames really read, so a header that promises more than the file holds does
    // not leave a tail of zeros.
    a.samples.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(info.channels));
    sf_close(f);
    return a;
}

// Order matters: the encoder is opened before its parameters are copied to the stream, and the
// header is written before the first packet. The audio then goes frame by frame through the sample
// converter, the encoder and the muxer.
void writeCompressed(const std::filesystem::path& path, const Audio& audio) {
    const bool mp3 = path.extension() == ".mp3";
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, mp3 ? "mp3" : "ipod", path.c_str()) < 0)
        throw std::runtime_error("no muxer");
    const AVCodec* codec = avcodec_find_encoder(mp3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC);
    if (!codec) throw std::runtime_error("no encoder");
    AVStream* stream = avformat_new_stream(fmt, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    av_channel_layout_default(&enc->ch_layout, audio.channels);
    enc->sample_rate = audio.sampleRate;
    enc->sample_fmt = codec->sample_fmts[0];
    enc->bit_rate = 192000;
    enc->time_base = AVRational{1, audio.sampleRate};
    // Containers such as MP4 keep the codec's setup in the file header instead of the packets. The
    // encoder must know this before it is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) throw std::runtime_error("encoder refuses");
    avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = enc->time_base;
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) throw std::runtime_error("can't open output");
    if (avformat_write_header(fmt, nullptr) < 0) throw std::runtime_error("can't write header");
    SwrContext* swr = nullptr;
    // Only the sample format changes, from interleaved float to what the encoder takes. The rate
    // stays the same, so n frames in give n frames out.
    swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &enc->ch_layout, AV_SAMPLE_FMT_FLT,
                        audio.sampleRate, 0, nullptr);
    swr_init(swr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // An encoder that accepts frames of any length reports 0 here.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    // Encoders hold frames back, so one frame sent may yield no packet or several; the loop takes
    // what is ready. A null frame starts the flush that brings out the rest.
    auto drain = [&](AVFrame* f) {
        avcodec_send_frame(enc, f);
        while (avcodec_receive_packet(enc, pkt) == 0) {
            // Writing the header may have changed the stream's time base, so the encoder's times
            // are converted for each packet.
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            av_interleaved_write_frame(fmt, pkt);
        }
    };
    std::int64_t pts = 0;
    for (std::size_t at = 0; at < audio.frames(); at += static_cast<std::size_t>(frameSize)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frameSize), audio.frames() - at));
        // The buffer is allocated and silenced at full size, then nb_samples is cut to what was
        // filled. With 1024-sample frames, 48000 frames make 46 full ones and a last one of 896.
        // The fields are set anew on each pass because av_frame_unref clears them.
        frame->nb_samples = frameSize;
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = enc->sample_rate;
        av_frame_get_buffer(frame, 0);
        av_samples_set_silence(frame->extended_data, 0, frameSize, audio.channels, enc->sample_fmt);
        const auto* in =
            reinterpret_cast<const std::uint8_t*>(audio.samples.data() + at * static_cast<std::size_t>(audio.channels));
        swr_convert(swr, frame->extended_data, n, &in, n);
        frame->nb_samples = n;
        // The time base is one sample, so the time stamp is simply the number of frames sent
        // before this one.
        frame->pts = pts;
        pts += n;
        drain(frame);
        av_frame_unref(frame);
    }
    // The held-back packets must be written before the trailer closes the file.
    drain(nullptr);
    av_write_trailer(fmt);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&enc);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
}

}  // namespace looper_test
