#pragma once

#include <QString>

#include <cstdint>

namespace ov {

/// Keys as remote-control bindings store them: usage numbers of the USB HID keyboard page (4 is A, 40 Return,
/// 79 Right Arrow), whatever keyboard or pedal sent them. -1 is no key.
constexpr std::int64_t kNoHidUsage = -1;

/// The usage of a key as Qt reports it; a key on the number pad (`keypad`) has usages of its own. Shifted symbols
/// give the usage of the key that carries them ("!" is the key of "1"). kNoHidUsage for a key the table lacks.
std::int64_t hidUsageFromQtKey(int qtKey, bool keypad = false);
/// The Qt key of a usage (the unshifted one); 0 for a usage the table lacks.
int qtKeyFromHidUsage(std::int64_t usage);
/// A readable name of a usage ("A", "Page Down", "Keypad 5"); "Unknown" for any other number.
QString hidUsageName(std::int64_t usage);

}  // namespace ov
