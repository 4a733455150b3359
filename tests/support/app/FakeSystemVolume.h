#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemVolume.h"

namespace ov::test {

/// The sound server's volumes as the application sees them: the default output's and the inputs' gains. What the
/// program asks for is recorded; the test reports what the server answers (its echo, or a change made elsewhere).
class FakeSystemVolume : public SystemVolume {
public:
    std::optional<double> systemVolume() const override { return volume; }
    bool setSystemVolume(double v) override {
        if (!volume) return false;
        requested.push_back(v);
        return true;
    }
    /// The server reports a new output volume.
    void report(std::optional<double> v) {
        volume = v;
        emit systemVolumeChanged();
    }

    std::optional<double> inputGain(const std::string& device) const override {
        const auto found = gains.find(device.empty() ? defaultInput : device);
        return found == gains.end() ? std::nullopt : std::optional<double>(found->second);
    }
    bool setInputGain(const std::string& device, double gain) override {
        if (!inputGain(device)) return false;
        requestedGains.emplace_back(device.empty() ? defaultInput : device, gain);
        return true;
    }
    /// The server reports an input's gain.
    void reportGain(const std::string& device, double gain) {
        gains[device] = gain;
        emit inputGainChanged();
    }

    std::optional<double> volume;
    std::vector<double> requested;
    std::string defaultInput;
    std::map<std::string, double> gains;
    std::vector<std::pair<std::string, double>> requestedGains;
};

}  // namespace ov::test
