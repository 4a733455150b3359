#pragma once

namespace ov::ui {

struct MetronomeContext;

/// The preset meter buttons. A tap plays preset `index`'s meter (and, when the settings ask for it, its tempo);
/// a long press stores the current meter and tempo in it. Indexes outside the group and presets without a meter
/// map are left alone; false then. Main thread only.
bool applyPresetMeter(const MetronomeContext& context, int index);
bool storeMeterInPreset(const MetronomeContext& context, int index);

}  // namespace ov::ui
