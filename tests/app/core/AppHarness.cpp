/*
 * Feeds the test device a sine on every input channel, block by block, without moving the
 * harness's clock or scheduler.
 */
#include "AppHarness.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ov::test {

// Runs whole blocks only, so 1000 frames in blocks of 512 play as 1024; `blockFrames` must be
// positive or the loop never ends.
void AppHarness::play(double hz, double seconds, float amplitude, int blockFrames) {
    const int channels = device.info().inputChannels;
    const auto total = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> block;
    for (std::int64_t done = 0; done < total; done += blockFrames) {
        // Taking the phase from the device's position, not from `done`, lets a tone carry on
        // across calls.
        const std::uint64_t start = device.framePosition();
        block.assign(static_cast<std::size_t>(blockFrames * channels), 0.0f);
        for (int i = 0; i < blockFrames; ++i) {
            const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / kRate;
            const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t));
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(i * channels + c)] = v;
        }
        // Without input channels the device still steps, on an empty span.
        device.step(blockFrames, channels > 0 ? std::span<const float>(block) : std::span<const float>());
    }
}

}  // namespace ov::test
