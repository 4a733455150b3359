/*
 * Writes small instruments and click sets into the harness's resources folder, and drives the fake
 * device block by block with computed microphone signals. The plain sine and the sawtooth take
 * their phase from the device's frame position, so a tone repeated at the same pitch carries on
 * across calls without a jump; the sung tone keeps a phase of its own. Of these signals only the
 * sung one advances the scheduler itself, so with the others the caller must do so, for example
 * from the sawtooth's callback.
 */
#include "support/app/AppHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <span>
#include <vector>

namespace ov::test {

namespace {

// Shifting out the low byte first gives the same file on any host: 0x1234 in two bytes becomes 34
// 12.
void writeLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

/// A mono 16-bit WAV file of a short sine.
void writeSineWav(const std::filesystem::path& path, int rate, double hz, int frames) {
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames) * 2;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight leading bytes: 4800 frames make 9600 data bytes and a
    // size of 9636.
    writeLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    writeLittleEndian(out, 16, 4);
    writeLittleEndian(out, 1, 2);  // PCM
    writeLittleEndian(out, 1, 2);  // mono
    writeLittleEndian(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame and bits per sample; these must agree with the mono
    // 16-bit format above.
    writeLittleEndian(out, static_cast<std::uint32_t>(rate) * 2, 4);
    writeLittleEndian(out, 2, 2);
    writeLittleEndian(out, 16, 2);
    out.write("data", 4);
    writeLittleEndian(out, dataBytes, 4);
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        // Going through the signed type first keeps negative samples in two's complement: -1 is
        // written as ff ff.
        writeLittleEndian(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0)), 2);
    }
}

}  // namespace

// The patch finds its sample set by name, so the same setName goes into both files. Names are put
// into the XML unescaped and must not hold quotes, ampersands or angle brackets. The sample is a
// tenth of a second of 440 Hz, matching its root note 69.
void AppHarness::addInstrument(const std::string& patchName, const std::string& setName, float releaseTime) {
    const auto setFolder = dir / "resources" / "SampleSets" / (setName + ".vrel");
    std::filesystem::create_directories(setFolder);
    writeSineWav(setFolder / "a4.wav", kRate, 440.0, kRate / 10);
    std::ofstream(setFolder / "SampleSet.xml")
        << "<SampleSet name=\"" << setName << "\" category=\"Instrument\" looping=\"false\">"
        << "<Sample name=\"A4\" file=\"a4.wav\" root=\"69\"/></SampleSet>";
    const auto patches = dir / "resources" / "DefaultPresets";
    std::filesystem::create_directories(patches);
    std::ofstream(patches / (patchName + ".vrelpatch")) << "<PatchConfig name=\"" << patchName << "\" sampleset_name=\""
                                                        << setName << "\" release_time=\"" << releaseTime << "\"/>";
}

void AppHarness::addClickSet(const std::string& setName) {
    const auto setFolder = dir / "resources" / "SampleSets" / (setName + ".vrel");
    std::filesystem::create_directories(setFolder);
    std::ofstream xml(setFolder / "SampleSet.xml");
    xml << "<SampleSet name=\"" << setName << "\" category=\"Metronome\" looping=\"false\">";
    for (const char* sound : {"bar", "beat", "subdiv", "accent"}) {
        // The four sounds are identical: 960 frames of 1000 Hz, or 20 ms.
        writeSineWav(setFolder / (std::string(sound) + ".wav"), kRate, 1000.0, kRate / 50);
        xml << "<Sample name=\"" << sound << "\" file=\"" << sound << ".wav\" root=\"60\"/>";
    }
    xml << "</SampleSet>";
}

std::vector<double> AppHarness::clickOnsets(std::int64_t frames) {
    const int channels = device.info().inputChannels;
    const int block = 256;
    const std::vector<float> silence(std::size_t(block * std::max(channels, 0)), 0.0f);
    std::vector<double> onsets;
    // Kept from one block to the next, so that a block's edge is not itself taken for a rise.
    float previous = 0.0f;
    // Runs whole blocks, so the count is rounded up: 1000 frames run as 1024.
    for (std::int64_t frame = 0; frame < frames; frame += block) {
        const auto out = device.step(block, std::span<const float>(silence));
        // The output is interleaved, so its size over the block length gives the channel count,
        // and stepping by that count stays on the first channel.
        const int outChannels = int(out.size()) / block;
        for (int i = 0; i < block; ++i) {
            const float v = std::abs(out[std::size_t(i * outChannels)]);
            if (v > 1e-3f && previous <= 1e-3f) onsets.push_back(double(frame + i));
            previous = v;
        }
    }
    return onsets;
}

void AppHarness::play(double hz, double seconds, float amplitude, int blockFrames) {
    const int channels = device.info().inputChannels;
    const auto total = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> block;
    // Whole blocks again: 0.1 s is 4800 frames, which takes ten blocks of 512, or 5120 frames.
    for (std::int64_t done = 0; done < total; done += blockFrames) {
        const std::uint64_t start = device.framePosition();
        block.assign(static_cast<std::size_t>(blockFrames * channels), 0.0f);
        for (int i = 0; i < blockFrames; ++i) {
            const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / kRate;
            const auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t));
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(i * channels + c)] = v;
        }
        device.step(blockFrames, channels > 0 ? std::span<const float>(block) : std::span<const float>());
    }
}

void AppHarness::playSaw(double hz, double seconds, int blockFrames, const std::function<void(double)>& afterBlock) {
    const int channels = device.info().inputChannels;
    std::vector<float> block;
    // The small margin keeps rounding in the summed time from adding a block when the length is an
    // exact number of blocks.
    for (double t = 0; t < seconds - 1e-9; t += double(blockFrames) / kRate) {
        const std::uint64_t start = device.framePosition();
        block.assign(std::size_t(blockFrames * channels), 0.0f);
        for (int i = 0; i < blockFrames; ++i) {
            const double x = hz * double(start + std::uint64_t(i)) / kRate;
            // The fraction of the cycle maps to -0.3 up to 0.3: x = 2.25 gives -0.15. Zero hz
            // needs its own case, as the formula would give a constant -0.3 instead of silence.
            const float v = hz > 0 ? float(0.3 * (2.0 * (x - std::floor(x)) - 1.0)) : 0.0f;
            for (int c = 0; c < channels; ++c)
                block[std::size_t(i * channels + c)] = v;
        }
        device.step(blockFrames, std::span<const float>(block));
        if (afterBlock) afterBlock(double(blockFrames) / kRate);
    }
}

void AppHarness::sing(double hz, double from, double to, double seconds, const std::function<void()>& afterBlock) {
    const int channels = device.info().inputChannels, frames = 512;
    std::vector<float> block(std::size_t(frames * channels));
    double phase = 0;
    for (std::int64_t n = 0; n * frames < std::int64_t(seconds * kRate); ++n) {
        for (int i = 0; i < frames; ++i) {
            const double t = double(n * frames + i) / kRate;
            const bool singing = t >= from && t < to;
            // The pitch swings by 30 cents either way: 440 Hz moves between about 432.4 and 447.7
            // Hz.
            const double f = hz * std::pow(2.0, 30.0 / 1200.0 * std::sin(2 * std::numbers::pi * 5 * t));
            // The phase is summed step by step because the frequency changes; multiplying the
            // current frequency by the time would distort the vibrato. It runs on through the
            // silence too.
            phase += 2 * std::numbers::pi * f / kRate;
            double v = 0;
            // The five amplitudes add up to less than 1.47, so the scaled signal stays below 0.37
            // of full scale.
            for (int k = 1; k <= 5; ++k)
                v += std::sin(k * phase) / (k * k);
            for (int c = 0; c < channels; ++c)
                block[std::size_t(i * channels + c)] = singing ? float(0.25 * v) : 0.0f;
        }
        device.step(frames, block);
        // Advanced after the device has taken the block, so work due in these 10.7 ms runs with
        // that audio already delivered.
        scheduler.advance(double(frames) / kRate);
        if (afterBlock) afterBlock();
    }
}

}  // namespace ov::test
