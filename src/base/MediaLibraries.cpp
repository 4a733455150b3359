/*
 * Defines functions under the media libraries' own names that open those libraries at run time and
 * pass calls on to them. The first call of a forwarder goes through symbol() to handles(), which
 * opens the whole set once, and the address found is kept in that forwarder. Where a library or
 * function can't be had, the forwarder returns a failure value of its result type, so callers meet
 * an ordinary error. The table of handles is shared by all forwarders and is filled before any of
 * them reads it.
 */
#include "base/MediaLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ov {

namespace {

// Adjacent string literals join into one name, such as "libavutil.so." followed by the major
// version. AV_STRINGIFY expands its argument first, so the number ends up in the name and not the
// macro's own name.
#define OV_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// The values index both kSonames and the table in handles(), and their order is the order of
// opening. A new library goes before kLibraries, which is the count, and at the same position in
// kSonames. OV_FORWARD takes these names as its first argument and puts ov:: before them.
enum Library { Util, Codec, Format, Device, Resample, Scale, kLibraries };

/// The versions the program was built against, as the package installs them.
constexpr const char* kSonames[kLibraries] = {
    OV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),         OV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    OV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),     OV_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR),
    OV_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), OV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)};

// Set when the attempt to open the libraries is over, whether or not it succeeded. It is atomic
// because it is read outside the call_once that sets it.
std::atomic<bool> g_opened{false};

/// Opens all of them at the first call into any (they call each other), once; null handles where one failed,
/// which is told once.
void* const* handles() {
    // The handles are not closed again, so the function addresses that the forwarders keep stay
    // valid.
    static void* opened[kLibraries] = {};
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the table is complete. Nothing
    // inside may call symbol() or a forwarder: that would enter handles() again and wait on the
    // same flag for ever. This is why av_log_set_level is looked up with dlsym() directly,
    // although it has a forwarder below.
    std::call_once(once, [] {
        // A failure doesn't end the loop: the other libraries are still opened, and only calls
        // into the failed one give unavailable().
        for (int i = 0; i < kLibraries; ++i) {
            // RTLD_NOW resolves the library's functions at once, so an unresolved one makes the
            // opening fail here instead of stopping the program at a later call. RTLD_LOCAL keeps
            // its names out of the global scope, so they are reached through the handle.
            opened[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_LOCAL);
            if (!opened[i])
                std::fprintf(stderr, "The media library %s could not be opened: %s\n", kSonames[i], dlerror());
        }
        // They write nothing on the terminal: what goes wrong reaches the user through the callers' errors.
        if (opened[Util])
            if (auto quiet = reinterpret_cast<decltype(&av_log_set_level)>(dlsym(opened[Util], "av_log_set_level")))
                quiet(AV_LOG_QUIET);
        g_opened.store(true);
    });
    return opened;
}

// Gives null both when the library is not open and when it lacks the function. Only the second
// case is reported here, as handles() has already reported the first. Forwarders ask once each, so
// a missing function isn't reported again at every call.
void* symbol(Library library, const char* name) {
    void* handle = handles()[library];
    void* found = handle ? dlsym(handle, name) : nullptr;
    if (handle && !found) std::fprintf(stderr, "The media library %s lacks %s\n", kSonames[library], name);
    return found;
}

/// What a call gives when its library could not be opened: an error, nothing, or a null.
template <typename T>
T unavailable() {
    // The branches are chosen at compile time because no single return statement suits all the
    // result types. The int is negative, so the usual check for a result below 0 sees a failure.
    // AVRational has its own branch because T{} would give it a denominator of 0; 0/1 is a plain
    // zero that can be divided out. Pointers fall to the last branch and become null.
    if constexpr (std::is_same_v<T, void>)
        return;
    else if constexpr (std::is_same_v<T, int>)
        return AVERROR(ENOSYS);
    else if constexpr (std::is_same_v<T, AVRational>)
        return AVRational{0, 1};
    else
        return T{};
}

}  // namespace

// True once opening has been tried, even if some or all of the libraries failed. Asking doesn't
// open them.
bool mediaLibrariesOpened() { return g_opened.load(); }

}  // namespace ov

// Each forwarder finds its function at its first call and keeps it.
#define OV_FORWARD(library, result, name, parameters, arguments)                                    \
    extern "C" result name parameters {                                                             \
        static const auto real = reinterpret_cast<decltype(&name)>(ov::symbol(ov::library, #name)); \
        return real ? real arguments : ov::unavailable<result>();                                   \
    }

// Here the macro defines av_audio_fifo_alloc itself, with C linkage, so calls written against the
// library's header arrive at this definition. The parameters must match the header's declaration,
// which also supplies the pointer type through decltype. The static local is initialised once even
// when threads race to it, and a null is kept like any address, so a failed lookup is not tried
// again. The arguments are listed a second time, in the same order, because the macro can't take
// the names out of the parameter list.
OV_FORWARD(Util, AVAudioFifo*, av_audio_fifo_alloc, (enum AVSampleFormat sample_fmt, int channels, int nb_samples),
           (sample_fmt, channels, nb_samples))
OV_FORWARD(Util, void, av_audio_fifo_free, (AVAudioFifo * af), (af))
OV_FORWARD(Util, int, av_audio_fifo_read, (AVAudioFifo * af, void** data, int nb_samples), (af, data, nb_samples))
OV_FORWARD(Util, int, av_audio_fifo_realloc, (AVAudioFifo * af, int nb_samples), (af, nb_samples))
OV_FORWARD(Util, int, av_audio_fifo_size, (AVAudioFifo * af), (af))
OV_FORWARD(Util, int, av_audio_fifo_write, (AVAudioFifo * af, void** data, int nb_samples), (af, data, nb_samples))
OV_FORWARD(Util, AVBufferRef*, av_buffer_create,
           (uint8_t * data, size_t size, void (*release)(void* opaque, uint8_t* data), void* opaque, int flags),
           (data, size, release, opaque, flags))
OV_FORWARD(Util, int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
OV_FORWARD(Util, void, av_channel_layout_default, (AVChannelLayout * ch_layout, int nb_channels),
           (ch_layout, nb_channels))
OV_FORWARD(Util, void, av_channel_layout_uninit, (AVChannelLayout * channel_layout), (channel_layout))
OV_FORWARD(Util, AVRational, av_d2q, (double d, int max), (d, max))
OV_FORWARD(Util, void, av_dict_free, (AVDictionary * *m), (m))
OV_FORWARD(Util, AVDictionaryEntry*, av_dict_get,
           (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags), (m, key, prev, flags))
OV_FORWARD(Util, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
           (pm, key, value, flags))
OV_FORWARD(Format, int, av_find_best_stream,
           (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
            const AVCodec** decoder_ret, int flags),
           (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
OV_FORWARD(Format, const AVInputFormat*, av_find_input_format, (const char* short_name), (short_name))
OV_FORWARD(Util, AVFrame*, av_frame_alloc, (void), ())
OV_FORWARD(Util, void, av_frame_free, (AVFrame * *frame), (frame))
OV_FORWARD(Util, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
OV_FORWARD(Util, int, av_frame_make_writable, (AVFrame * frame), (frame))
OV_FORWARD(Util, void, av_frame_unref, (AVFrame * frame), (frame))
OV_FORWARD(Util, void, av_freep, (void* ptr), (ptr))
OV_FORWARD(Format, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
OV_FORWARD(Util, void, av_log_set_level, (int level), (level))
OV_FORWARD(Util, int, av_opt_set, (void* obj, const char* name, const char* val, int search_flags),
           (obj, name, val, search_flags))
OV_FORWARD(Codec, AVPacket*, av_packet_alloc, (void), ())
OV_FORWARD(Codec, void, av_packet_free, (AVPacket * *pkt), (pkt))
OV_FORWARD(Codec, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),
           (pkt, tb_src, tb_dst))
OV_FORWARD(Codec, void, av_packet_unref, (AVPacket * pkt), (pkt))
OV_FORWARD(Format, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
OV_FORWARD(Util, int, av_samples_alloc_array_and_samples,
           (uint8_t * **audio_data, int* linesize, int nb_channels, int nb_samples, enum AVSampleFormat sample_fmt,
            int align),
           (audio_data, linesize, nb_channels, nb_samples, sample_fmt, align))
OV_FORWARD(Util, int, av_samples_set_silence,
           (uint8_t * *audio_data, int offset, int nb_samples, int nb_channels, enum AVSampleFormat sample_fmt),
           (audio_data, offset, nb_samples, nb_channels, sample_fmt))
OV_FORWARD(Format, int, av_seek_frame, (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
           (s, stream_index, timestamp, flags))
OV_FORWARD(Format, int, av_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
OV_FORWARD(Format, int, av_write_trailer, (AVFormatContext * s), (s))
OV_FORWARD(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
OV_FORWARD(Codec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
OV_FORWARD(Codec, const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
OV_FORWARD(Codec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
OV_FORWARD(Codec, void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
OV_FORWARD(Codec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
OV_FORWARD(Codec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
           (avctx, codec, options))
OV_FORWARD(Codec, int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* codec),
           (par, codec))
OV_FORWARD(Codec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
           (codec, par))
OV_FORWARD(Codec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))
OV_FORWARD(Codec, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket* avpkt), (avctx, avpkt))
OV_FORWARD(Codec, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame), (avctx, frame))
OV_FORWARD(Codec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))
OV_FORWARD(Device, void, avdevice_register_all, (void), ())
OV_FORWARD(Format, AVFormatContext*, avformat_alloc_context, (void), ())
OV_FORWARD(Format, int, avformat_alloc_output_context2,
           (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename),
           (ctx, oformat, format_name, filename))
OV_FORWARD(Format, void, avformat_close_input, (AVFormatContext * *s), (s))
OV_FORWARD(Format, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
OV_FORWARD(Format, void, avformat_free_context, (AVFormatContext * s), (s))
OV_FORWARD(Format, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
OV_FORWARD(Format, int, avformat_open_input,
           (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
           (ps, url, fmt, options))
OV_FORWARD(Format, int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
OV_FORWARD(Format, int, avio_closep, (AVIOContext * *s), (s))
OV_FORWARD(Format, int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags))
OV_FORWARD(Resample, int, swr_alloc_set_opts2,
           (struct SwrContext * *ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt,
            int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate,
            int log_offset, void* log_ctx),
           (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset,
            log_ctx))
OV_FORWARD(Resample, int, swr_convert,
           (struct SwrContext * s, uint8_t** out, int out_count, const uint8_t** in, int in_count),
           (s, out, out_count, in, in_count))
OV_FORWARD(Resample, void, swr_free, (struct SwrContext * *s), (s))
OV_FORWARD(Resample, int, swr_get_out_samples, (struct SwrContext * s, int in_samples), (s, in_samples))
OV_FORWARD(Resample, int, swr_init, (struct SwrContext * s), (s))
OV_FORWARD(Scale, void, sws_freeContext, (struct SwsContext * swsContext), (swsContext))
OV_FORWARD(Scale, struct SwsContext*, sws_getCachedContext,
           (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
            enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
           (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
OV_FORWARD(Scale, int, sws_scale,
           (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
            uint8_t* const dst[], const int dstStride[]),
           (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

extern "C" int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
    // Written by hand because the macro's fallback would return an error and leave the caller's
    // buffer untouched. Here the buffer must hold a readable text, as this is the call that turns
    // the codes from unavailable() into words.
    static const auto real = reinterpret_cast<decltype(&av_strerror)>(ov::symbol(ov::Util, "av_strerror"));
    if (real) return real(errnum, errbuf, errbuf_size);
    // The same text serves for every errnum. snprintf() cuts it to the buffer's size and ends it
    // with a null, which needs at least one byte, hence the size check.
    if (errbuf && errbuf_size > 0) std::snprintf(errbuf, errbuf_size, "the media libraries could not be opened");
    // Zero tells the caller that a description was found, so the text above gets used.
    return 0;
}
