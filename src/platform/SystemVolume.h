#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace ov {

/// The machine's own volumes: the output volume that its volume keys set (on this system the sound server's
/// default output) and the gain of each input (the server's volume of it). Main thread only.
class SystemVolume : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// 0 to 1, 1 being the server's unity; absent while there is no server or no output.
    virtual std::optional<double> systemVolume() const = 0;
    /// False, and nothing changes, while there is none. The new value arrives with systemVolumeChanged.
    virtual bool setSystemVolume(double volume) = 0;

    /// The gain of the input named `device` (the server's name; empty: the default input), 0 to 1; absent while
    /// there is no such input.
    virtual std::optional<double> inputGain(const std::string& device) const = 0;
    /// False, and nothing changes, while there is no such input. The new value arrives with inputGainChanged.
    virtual bool setInputGain(const std::string& device, double gain) = 0;

signals:
    /// The volume moved, here or outside the program, or an output appeared or went.
    void systemVolumeChanged();
    /// An input's gain moved, here or outside the program, or an input appeared, went or became the default.
    void inputGainChanged();
};

}  // namespace ov
