#pragma once

namespace ov {
class TunerAppDelegate;
}

namespace ov::ui {

/// The preset meter buttons. A tap plays preset `index`'s meter (and, when the settings ask for it, its tempo);
/// a long press stores the current meter and tempo in it. Indexes outside the group and presets without a meter
/// map are left alone; false then. Main thread only.
bool applyPresetMeter(TunerAppDelegate& app, int index);
bool storeMeterInPreset(TunerAppDelegate& app, int index);

}  // namespace ov::ui
