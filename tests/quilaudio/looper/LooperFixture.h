#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/RealtimeGuard.h"

namespace looper_test {

/// Stereo output of a rendering run.
struct Rendered {
    std::vector<float> left, right;
    std::vector<double> positions;  // the looper's position after each block
};

inline QuilAudio::LooperCommand loadCommand(const std::string& path) {
    QuilAudio::LooperCommand c;
    c.type = QuilAudio::LooperCommandType::Load;
    c.path = path;
    return c;
}

/// Renders `frames` frames in blocks of changing size, as the audio callback would, but waits for the read-ahead
/// before each block so that a run faster than real time never starves it.
inline Rendered render(QuilAudio::AudioPlayRecLooper& looper, std::size_t frames,
                       const std::vector<int>& blocks = {127, 256, 512, 64, 333, 1, 480}) {
    Rendered out;
    out.left.assign(frames, 0.0f);
    out.right.assign(frames, 0.0f);
    std::size_t at = 0;
    for (std::size_t b = 0; at < frames; ++b) {
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b % blocks.size()]), frames - at));
        for (int i = 0; i < 20000 && !looper.playbackReady(n); ++i)
            usleep(100);
        {
            ov::test::RealtimeScope realtime;
            looper.renderFile(out.left.data() + at, out.right.data() + at, n);
        }
        out.positions.push_back(looper.filePosition());
        at += static_cast<std::size_t>(n);
    }
    return out;
}

/// Loads a file and waits for it.
inline bool load(QuilAudio::AudioPlayRecLooper& looper, const std::string& path) {
    looper.postCommand(loadCommand(path));
    return looper.waitUntilIdle(10.0) && looper.fileLoaded();
}

}  // namespace looper_test
