#pragma once

#include <QObject>

#include <optional>

namespace ov {

/// The machine's own output volume, the one its volume keys set: on this system the sound server's default
/// output. Main thread only.
class SystemVolume : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// 0 to 1, 1 being the server's unity; absent while there is no server or no output.
    virtual std::optional<double> systemVolume() const = 0;
    /// False, and nothing changes, while there is none. The new value arrives with systemVolumeChanged.
    virtual bool setSystemVolume(double volume) = 0;

signals:
    /// The volume moved, here or outside the program, or an output appeared or went.
    void systemVolumeChanged();
};

}  // namespace ov
