#pragma once

#include <cstdint>
#include <string>

namespace QuilAudio {

/// Where a take's sound goes when it is not the looper's own WAV file: a movie, say, that lines the sound up with
/// its pictures. The looper's writer thread calls it, in the order open, write…, close; a sink that returns false
/// from open or write gets no more writes, and the take ends with error() as its reason, the part written kept.
class TakeSink {
public:
    virtual ~TakeSink() = default;
    /// The take's first frame reached the looper: its layout, and the host seconds (hostTimeSeconds()) at which
    /// that frame was captured.
    virtual bool open(int channels, int sampleRate, double firstFrameHostTime) = 0;
    /// Whole interleaved frames of 32-bit float.
    virtual bool write(const float* interleaved, std::int64_t frames) = 0;
    /// The take ended; true when everything written is safely in the file.
    virtual bool close() = 0;
    virtual std::string error() const = 0;
};

}  // namespace QuilAudio
