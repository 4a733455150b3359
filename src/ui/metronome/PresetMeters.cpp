/*
 * Carries meter and tempo between the settings and a preset of the current group: applying is left
 * to the controller, while storing copies the configuration's values into the first entries of the
 * preset's maps through the group document.
 */
#include "ui/metronome/PresetMeters.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov::ui {

bool applyPresetMeter(const MetronomeContext& context, int index) { return context.controller.loadPresetMeter(index); }

bool storeMeterInPreset(const MetronomeContext& context, int index) {
    const OVConfig& config = context.config;
    MetronomeGroupDocument& groups = context.groups;
    const int g = groups.currentGroupIndex();
    const auto& group = groups.group(g);
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& stored = group.getPreset(index);
    // Both maps are checked before the edit because the lambda calls front() on each, which is
    // undefined for an empty container.
    if (stored.meterMap.empty() || stored.tempoMap.empty()) return false;
    groups.editPreset(g, index, [&config](MetroPreset& preset) {
        MetroMeterMapInfo& entry = preset.meterMap.front();
        entry.meter = config.metro_meter_code;
        entry.subdiv = config.metro_subdiv_code;
        entry.beatmask64 = config.beatmask;
        entry.accentmask64 = config.accentmask;
        preset.tempoMap.front().tempo = config.tempo->bpm();
    });
    return true;
}

}  // namespace ov::ui
