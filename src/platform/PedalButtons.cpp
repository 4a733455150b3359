/*
 * Finds input event devices that have foot-switch style buttons, reads them without blocking and
 * turns their key events into numbered presses. A scan drops devices whose nodes are gone, opens
 * new ones, tests their key capabilities, and gives each kept one a notifier that leads the main
 * loop into the read routine. That routine drains the descriptor, translates each event through
 * the device's button list and emits the presses. Scanning and reading both change the same device
 * list, and a receiver of either signal may start a scan, so no device may be assumed to survive
 * an emit.
 */
#include "platform/PedalButtons.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace ov {

namespace {

struct CodeRange {
    int first, last;  // inclusive
};

// Buttons that pedals and foot switches report: the numbered ones, a joystick's and a gamepad's, and the extra
// ones of devices with many. A pointer's buttons (from BTN_MOUSE) and a tablet's are not among them.
constexpr std::array<CodeRange, 4> kPedalButtons = {{
    {BTN_0, BTN_9},
    {BTN_JOYSTICK, BTN_DEAD},
    {BTN_SOUTH, BTN_THUMBR},
    {BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY40},
}};

bool isKeyboard(const InputKeyBits& keys) {
    // A keyboard has letters; a pedal that types keys is one.
    for (int code = KEY_Q; code <= KEY_P; ++code)
        if (keys.test(std::size_t(code))) return true;
    // One of these suffices, so a pedal that types only Page Down or Right counts as a keyboard
    // although it has no letters.
    return keys.test(KEY_A) || keys.test(KEY_SPACE) || keys.test(KEY_PAGEDOWN) || keys.test(KEY_RIGHT);
}

// The kernel fills the mask as an array of longs, lowest bit first. With 64-bit longs, bit 288 is
// in word 4 (288 / 64) at shift 32 (288 % 64).
template <std::size_t N>
bool testBit(const std::array<unsigned long, N>& words, int bit) {
    constexpr int bitsPerWord = int(sizeof(unsigned long) * 8);
    return (words[std::size_t(bit / bitsPerWord)] >> (bit % bitsPerWord)) & 1UL;
}

}  // namespace

std::vector<int> pedalButtonsOf(const InputKeyBits& keys) {
    if (isKeyboard(keys) || keys.test(BTN_MOUSE) || keys.test(BTN_TOOL_PEN)) return {};
    std::vector<int> buttons;
    // The ranges ascend and do not overlap, so the list comes out sorted and free of duplicates. A
    // button's position here becomes its number, so reordering the ranges would renumber the
    // buttons.
    for (const CodeRange& r : kPedalButtons)
        for (int code = r.first; code <= r.last; ++code)
            if (keys.test(std::size_t(code))) buttons.push_back(code);
    return buttons;
}

std::optional<int> pedalPress(const std::vector<int>& buttons, std::uint16_t type, std::uint16_t code,
                              std::int32_t value) {
    if (type != EV_KEY || (value != 1 && value != 2)) return std::nullopt;
    const auto it = std::find(buttons.begin(), buttons.end(), int(code));
    if (it == buttons.end()) return std::nullopt;
    // With buttons {256, 257, 288}, code 288 is found at index 2 and gives button 3.
    return int(it - buttons.begin()) + 1;
}

// Held by pointer, so its address stays the same when the list grows; the notifier's handler
// relies on that.
struct PedalButtons::Device {
    QString path;
    QString id;
    std::vector<int> buttons;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Device() {
        // It may be the notifier whose signal is running now: it goes once that has returned.
        if (notifier) {
            // Disabled before the descriptor is closed, so that the notifier, which outlives this
            // object until the event loop deletes it, no longer watches a number the system may
            // reuse.
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (fd >= 0) ::close(fd);
    }
};

PedalButtons::PedalButtons(Scheduler& scheduler, QString folder, QObject* parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_folder(std::move(folder)),
      m_watcher(std::make_unique<QFileSystemWatcher>()) {
    // Without the folder nothing is watched, and the scan below finds no names.
    if (QDir(m_folder).exists()) m_watcher->addPath(m_folder);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
        rescan();
        m_lateRescan = m_scheduler.callAfter(kLateRescanSeconds, [this] { rescan(); });
    });
    rescan();
}

PedalButtons::~PedalButtons() = default;

void PedalButtons::rescan() {
    // Device nodes are not regular files; without the System filter they would be left out of the
    // list.
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("event*")}, QDir::System | QDir::Files);
    int unreadable = 0;
    bool changed = false;
    // Devices that went.
    const auto before = m_devices.size();
    std::erase_if(m_devices, [&](const std::unique_ptr<Device>& d) {
        return !names.contains(QDir(m_folder).relativeFilePath(d->path));
    });
    changed = m_devices.size() != before;
    for (const QString& name : names) {
        const QString path = QDir(m_folder).filePath(name);
        if (std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->path == path; })) continue;
        // Non-blocking, because reading goes on until nothing is left and would otherwise hang the
        // main thread there.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Only refused access is counted; a node that vanished since the listing, for
            // instance, is passed over.
            if (errno == EACCES || errno == EPERM) ++unreadable;
            continue;
        }
        std::array<unsigned long, InputKeyBits().size() / (sizeof(unsigned long) * 8) + 1> words{};
        InputKeyBits keys;
        // If the query fails, the key set stays empty, no buttons are found and the descriptor is
        // closed below.
        if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof words), words.data()) >= 0)
            for (std::size_t code = 0; code < keys.size(); ++code)
                keys[code] = testBit(words, int(code));
        std::vector<int> buttons = pedalButtonsOf(keys);
        if (buttons.empty()) {
            ::close(fd);
            continue;
        }
        auto device = std::make_unique<Device>();
        device->path = path;
        device->fd = fd;
        device->buttons = std::move(buttons);
        // The learned pedal is told from others by its serial, else by the port it is on, else by what it is.
        std::array<char, 256> text{};
        // One byte less than the buffer is offered, so the text always ends in a zero. An empty
        // answer counts as none and falls through to the next choice.
        if (::ioctl(fd, EVIOCGUNIQ(text.size() - 1), text.data()) > 0 && text[0]) {
            device->id = QString::fromUtf8(text.data());
        } else if (text.fill(0); ::ioctl(fd, EVIOCGPHYS(text.size() - 1), text.data()) > 0 && text[0]) {
            device->id = QString::fromUtf8(text.data());
        } else {
            input_id id{};
            ::ioctl(fd, EVIOCGID, &id);
            text.fill(0);
            ::ioctl(fd, EVIOCGNAME(text.size() - 1), text.data());
            // Vendor 0x12 and product 0xabc give "0012:0abc " followed by the name; a failed query
            // leaves zeros or an empty name.
            device->id = QStringLiteral("%1:%2 %3")
                             .arg(id.vendor, 4, 16, QLatin1Char('0'))
                             .arg(id.product, 4, 16, QLatin1Char('0'))
                             .arg(QString::fromUtf8(text.data()));
        }
        device->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Device* raw = device.get();
        connect(device->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { read(*raw); });
        m_devices.push_back(std::move(device));
        changed = true;
    }
    if (unreadable != m_unreadable) changed = true;
    // Stored before the signal, so that receivers asking for the count get the new one.
    m_unreadable = unreadable;
    if (changed) emit devicesChanged();
}

void PedalButtons::read(Device& device) {
    std::array<input_event, 64> events;
    for (;;) {
        const ssize_t n = ::read(device.fd, events.data(), sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Unplugged: the device goes at once, before its node does.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // Erasing destroys the object `device` refers to, so only its address is compared,
                // and nothing may touch it afterwards.
                const Device* gone = &device;
                std::erase_if(m_devices, [&](const std::unique_ptr<Device>& d) { return d.get() == gone; });
                emit devicesChanged();
            }
            return;
        }
        // Copies, because a receiver of a press may cause a scan that destroys the device while
        // this batch is still being handed out.
        const QString id = device.id;
        const std::vector<int> buttons = device.buttons;
        for (std::size_t i = 0; i < std::size_t(n) / sizeof(input_event); ++i)
            if (const auto button = pedalPress(buttons, events[i].type, events[i].code, events[i].value))
                emit pressed(*button, id);
        // A receiver may have rescanned meanwhile: the device is looked up again before the next read.
        if (std::none_of(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.get() == &device; })) return;
    }
}

// In the order the devices were added; two event nodes that report the same serial give the same
// name twice.
QStringList PedalButtons::pedalNames() const {
    QStringList names;
    for (const auto& device : m_devices)
        names.append(device->id);
    return names;
}

}  // namespace ov
