/*
 * Plays the part of a sound device on the caller's thread: start() settles the stream's format
 * from the request and the settable lists, and step() then runs the callback once for each call.
 * The callback pointer doubles as the running flag, so start() sets it only when nothing can fail
 * any more and stop() clears it. The stream format lives in m_info, which step() uses to size its
 * buffers, and m_framePosition carries the timeline from block to block.
 */
#include "base/FakeAudioDevice.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/Clock.h"

namespace ov {

namespace {

// An empty id picks the default device, or the first when none is marked so; a named id never
// falls back to another. The result points into `devices` and holds only until that list changes.
const AudioDeviceInfo* choose(const std::vector<AudioDeviceInfo>& devices, const std::string& id) {
    if (id.empty()) {
        const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
        return found != devices.end() ? &*found : devices.empty() ? nullptr : &devices.front();
    }
    const auto found = std::find_if(devices.begin(), devices.end(), [&id](const auto& d) { return d.id == id; });
    return found != devices.end() ? &*found : nullptr;
}

}  // namespace

FakeAudioDevice::FakeAudioDevice(const Clock* clock)
    : m_clock(clock),
      m_inputs{{"fake-input", "Fake Microphone", 2, true}},
      m_outputs{{"fake-output", "Fake Speakers", 2, true}} {}

bool FakeAudioDevice::start(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) {
    // Stopping first means that a start that fails leaves no earlier stream running.
    stop();
    m_lastRequest = request;
    // The message is cleared as it is used, so one start fails and the next goes through. The
    // request was recorded before this, so lastRequest() shows refused ones too.
    if (!m_nextStartError.empty()) {
        error = std::move(m_nextStartError);
        m_nextStartError.clear();
        return false;
    }
    const AudioDeviceInfo* output = choose(m_outputs, request.outputDeviceId);
    if (!output) {
        error =
            request.outputDeviceId.empty() ? "no output device" : "no output device \"" + request.outputDeviceId + "\"";
        return false;
    }
    // With an empty input list the requested input id is not looked at and the count stays 0; with
    // a list, an unknown id fails the start.
    int inputChannels = 0;
    if (request.inputChannels > 0 && !m_inputs.empty()) {
        const AudioDeviceInfo* input = choose(m_inputs, request.inputDeviceId);
        if (!input) {
            error = "no input device \"" + request.inputDeviceId + "\"";
            return false;
        }
        inputChannels = std::min(request.inputChannels, input->maxChannels);
    }
    if (request.outputChannels <= 0 && inputChannels == 0) {
        error = "no input to listen to";
        return false;
    }
    m_info.sampleRate = request.sampleRate > 0 ? request.sampleRate : m_preferredRate;
    m_info.bufferFrames = m_fixedBufferFrames > 0 ? m_fixedBufferFrames : request.bufferFrames;
    m_info.inputChannels = inputChannels;
    // Asking for 6 channels of a 2-channel device gives 2, and a negative count gives 0.
    m_info.outputChannels = std::clamp(request.outputChannels, 0, output->maxChannels);
    m_info.inputLatency = m_inputLatency;
    m_info.outputLatency = m_outputLatency;
    m_info.throughSoundServer = m_throughSoundServer;
    m_framePosition = 0;
    // Only the address is kept, so the callback must live until the stream stops.
    m_callback = &callback;
    ++m_startCount;
    return true;
}

void FakeAudioDevice::stop() {
    m_callback = nullptr;
    m_info = {};
}

// The list is replaced before the handler runs, so a handler that asks for the devices sees the
// new ones. A running stream goes on.
void FakeAudioDevice::setInputDevices(std::vector<AudioDeviceInfo> devices) {
    m_inputs = std::move(devices);
    if (m_listChanged) m_listChanged();
}

void FakeAudioDevice::setOutputDevices(std::vector<AudioDeviceInfo> devices) {
    m_outputs = std::move(devices);
    if (m_listChanged) m_listChanged();
}

void FakeAudioDevice::setLatencies(double inputSeconds, double outputSeconds) {
    m_inputLatency = inputSeconds;
    m_outputLatency = outputSeconds;
    // m_info holds its own copy of the latencies, which the next block reports.
    if (running()) {
        m_info.inputLatency = inputSeconds;
        m_info.outputLatency = outputSeconds;
    }
}

std::vector<float> FakeAudioDevice::step(int frames, std::span<const float> input) {
    if (!running() || frames < 0) return {};
    const auto count = static_cast<std::size_t>(frames);
    const auto inputSamples = count * static_cast<std::size_t>(m_info.inputChannels);
    // 127 frames of 2 channels need exactly 254 samples.
    if (!input.empty() && m_info.inputChannels > 0 && input.size() != inputSamples)
        throw std::invalid_argument("FakeAudioDevice::step: input holds " + std::to_string(input.size()) +
                                    " samples, the block needs " + std::to_string(inputSamples));
    if (input.empty()) {
        // The silence sits in a member because `input` only views it and must stay valid through
        // the callback.
        m_silence.assign(inputSamples, 0.0f);
        input = m_silence;
    }
    std::vector<float> output(count * static_cast<std::size_t>(m_info.outputChannels),
                              std::numeric_limits<float>::quiet_NaN());
    AudioBlockTime time;
    // Without a clock, a start time of 10 s and 96000 frames handed out at 48000 Hz give 12 s.
    time.hostTime =
        m_clock ? m_clock->now() : m_startHostTime + static_cast<double>(m_framePosition) / m_info.sampleRate;
    time.inputLatency = m_info.inputLatency;
    time.outputLatency = m_info.outputLatency;
    time.framePosition = m_framePosition;
    m_callback->process(m_info.inputChannels > 0 ? input.data() : nullptr, m_info.inputChannels,
                        m_info.outputChannels > 0 ? output.data() : nullptr, m_info.outputChannels, frames, time);
    // Advanced after the callback, which is told the frames before its own block.
    m_framePosition += count;
    return output;
}

// Mono blocks of 127 and 1 take samples 0 to 126 and then 127. Input left over after the last
// block is ignored; input that runs short throws only on reaching that block, when the earlier
// ones have already been played.
std::vector<float> FakeAudioDevice::stepBlocks(std::span<const int> blockSizes, std::span<const float> input) {
    std::vector<float> all;
    std::size_t offset = 0;
    for (const int frames : blockSizes) {
        const auto samples =
            static_cast<std::size_t>(std::max(frames, 0)) * static_cast<std::size_t>(std::max(m_info.inputChannels, 0));
        std::span<const float> slice;
        if (!input.empty() && m_info.inputChannels > 0) {
            if (offset + samples > input.size())
                throw std::invalid_argument("FakeAudioDevice::stepBlocks: input is shorter than the blocks");
            slice = input.subspan(offset, samples);
            offset += samples;
        }
        const std::vector<float> output = step(frames, slice);
        all.insert(all.end(), output.begin(), output.end());
    }
    return all;
}

void FakeAudioDevice::failStream(const std::string& reason) {
    // stop() clears m_callback, so the pointer is saved first. The callback then finds the device
    // stopped and may start it again from inside streamFailed().
    AudioCallback* callback = m_callback;
    if (!callback) return;
    stop();
    callback->streamFailed(reason);
}

}  // namespace ov
