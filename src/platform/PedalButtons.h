#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Scheduler.h"

class QFileSystemWatcher;

namespace ov {

/// The buttons of one event device, in the order of their codes, when it is one whose buttons are ours to hear:
/// a foot switch or page-turner pedal that reports buttons of its own. Keyboards (whose keys the window system
/// gives as key presses, pedals that type keys among them) and pointing devices are not; nor is anything without
/// such buttons. `keys` holds the device's key and button capabilities, indexed by code.
using InputKeyBits = std::bitset<0x300>;
std::vector<int> pedalButtonsOf(const InputKeyBits& keys);

/// A press of button `code` (a kernel button code) read from a device with `buttons`: its number counting from 1,
/// or nothing. Releases are not presses; a held button's repeats are, as each repeat of a held key is.
std::optional<int> pedalPress(const std::vector<int>& buttons, std::uint16_t type, std::uint16_t code,
                              std::int32_t value);

/// Pedals and foot switches with buttons of their own, as the kernel's event devices in `folder` offer them to
/// this user: those it may open are read, the others are counted (they need a rule that gives the user access to
/// them). The folder is looked through at start, when it changes, and a second later (the rights of a device that
/// just appeared come after it). Main thread.
class PedalButtons final : public QObject {
    Q_OBJECT
public:
    explicit PedalButtons(Scheduler& scheduler, QString folder = QStringLiteral("/dev/input"),
                          QObject* parent = nullptr);
    ~PedalButtons() override;

    /// Pedals being read now.
    int pedalCount() const { return int(m_devices.size()); }
    /// Their names (serial, port, or maker, product and name), as `pressed` tells them.
    QStringList pedalNames() const;
    /// Event devices that this user may not open.
    int unreadableCount() const { return m_unreadable; }
    void rescan();

    static constexpr double kLateRescanSeconds = 1.0;

signals:
    /// Button `button` (from 1) of the pedal `device` (its serial, its port, or its maker, product and name).
    void pressed(int button, const QString& device);
    /// The pedals being read, or the count of those that cannot be, changed.
    void devicesChanged();

private:
    struct Device;
    void read(Device& device);

    Scheduler& m_scheduler;
    QString m_folder;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::vector<std::unique_ptr<Device>> m_devices;
    int m_unreadable = 0;
    TimerHandle m_lateRescan;
};

}  // namespace ov
