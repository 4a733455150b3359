// The audio readers take only regular files: a folder, a FIFO or a device named like a sound is refused at once,
// with a reason, instead of failing late, blocking the thread or reading without end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/sampler/SampleSet.h"
#include "support/TempDir.h"

namespace {

// What really lies behind the sound-like name. LinkToZero leads to a device that never reports an
// end of file.
enum class Kind { Folder, Fifo, LinkToZero };

struct KindCase {
    const char* name;
    Kind kind;
    const char* file;
};

// Creates the object under the case's file name, so the extension promises a sound that the object
// is not. It checks with EXPECT because ASSERT returns without a value and can't be used in a
// function that returns a path.
std::filesystem::path make(const ov::test::TempDir& dir, const KindCase& c) {
    const auto path = dir / c.file;
    switch (c.kind) {
        case Kind::Folder:
            std::filesystem::create_directory(path);
            break;
        case Kind::Fifo:
            // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
            // here, so a reader that opens first and checks later would hang the test.
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::LinkToZero:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
    }
    return path;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase. Without it a failure would show the case as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public ::testing::TestWithParam<KindCase> {};

// The two readers are checked apart, each with its own error string, so a reason given by one
// can't hide silence from the other. The second must also leave its output empty.
TEST_P(NotARegularFile, IsRefusedByEveryAudioReader) {
    ov::test::TempDir dir;
    const auto path = make(dir, GetParam());
    std::string error;
    EXPECT_EQ(QuilAudio::AudioFileReader::open(path, &error), nullptr);
    EXPECT_NE(error, "");
    std::vector<float> frames;
    double rate = 0.0;
    std::string sampleError;
    EXPECT_FALSE(QuilAudio::readAudioFile(path, frames, rate, sampleError));
    EXPECT_NE(sampleError, "");
    EXPECT_TRUE(frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(KindCase{"FolderAsWav", Kind::Folder, "f.wav"},
                                           KindCase{"FolderAsMp3", Kind::Folder, "f.mp3"},
                                           KindCase{"FifoAsWav", Kind::Fifo, "p.wav"},
                                           KindCase{"FifoAsM4a", Kind::Fifo, "p.m4a"},
                                           KindCase{"ZeroDeviceAsWav", Kind::LinkToZero, "z.wav"},
                                           KindCase{"ZeroDeviceAsMp3", Kind::LinkToZero, "z.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
