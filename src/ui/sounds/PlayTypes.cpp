/*
 * Keeps one ordered table of play types, from which the switch positions, the cycling and the
 * fallback to the tone wheel are all derived.
 */
#include "ui/sounds/PlayTypes.h"

#include <array>

namespace ov::ui::sounds {

namespace {
// The order must match the segment labels in SoundsPage::buildCaptions.
constexpr std::array<TonePlayType, 3> kOffered{TonePlayType::ToneWheel, TonePlayType::Keyboard, TonePlayType::NoteGrid};
}

bool offersPlayType(TonePlayType type) { return switchIndexOf(type) >= 0; }

int switchIndexOf(TonePlayType type) {
    for (size_t i = 0; i < kOffered.size(); ++i)
        if (kOffered[i] == type) return int(i);
    return -1;
}

TonePlayType playTypeAtSwitchIndex(int index) {
    return index >= 0 && index < int(kOffered.size()) ? kOffered[size_t(index)] : TonePlayType::ToneWheel;
}

TonePlayType nextPlayType(TonePlayType current, bool backwards) {
    const int n = int(kOffered.size());
    const int i = std::max(0, switchIndexOf(current));
    // Adding n - 1 steps back without going negative: from the wheel, (0 + 2) % 3 gives the grid.
    return kOffered[size_t((i + (backwards ? n - 1 : 1)) % n)];
}

TonePlayType shownPlayType(TonePlayType stored) { return offersPlayType(stored) ? stored : TonePlayType::ToneWheel; }

}  // namespace ov::ui::sounds
