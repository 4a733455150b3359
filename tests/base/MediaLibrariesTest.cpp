#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "base/MediaLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// Nothing of the media libraries is in the process until the first call into one of them; that call and the
// later ones reach the real functions. (No other test of this program touches them.)
TEST(MediaLibraries, AreOpenedByTheFirstCallIntoThem) {
    EXPECT_FALSE(ov::mediaLibrariesOpened());
    EXPECT_FALSE(mapped("/libavcodec.so"));
    EXPECT_FALSE(mapped("/libavformat.so"));

    const AVCodec* pcm = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    ASSERT_NE(pcm, nullptr);
    EXPECT_STREQ(pcm->name, "pcm_s16le");
    EXPECT_TRUE(ov::mediaLibrariesOpened());
    EXPECT_TRUE(mapped("/libavcodec.so"));
    EXPECT_TRUE(mapped("/libavformat.so"));

    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    EXPECT_EQ(av_strerror(AVERROR(ENOENT), text, sizeof text), 0);
    EXPECT_STREQ(text, "No such file or directory");
}

}  // namespace
