#pragma once

#include "model/ConfigEnums.h"

namespace ov::ui::sounds {

/// The play types the sounds page shows: the tone wheel, the keyboard and the note grid. The string tuner is
/// offered on the tuner tab, and no other code names a surface.
bool offersPlayType(TonePlayType type);
/// The next (or previous) offered play type, for a swipe or the cycling button: wheel, keyboard, grid, wheel.
TonePlayType nextPlayType(TonePlayType current, bool backwards = false);
/// The offered play type a stored value stands for: itself when offered, else the tone wheel.
TonePlayType shownPlayType(TonePlayType stored);
/// Position of an offered play type in the page's switch, and back.
int switchIndexOf(TonePlayType type);
TonePlayType playTypeAtSwitchIndex(int index);

}  // namespace ov::ui::sounds
