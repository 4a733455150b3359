#include "ui/metronome/PresetMeters.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "ui/metronome/MetronomeContext.h"

namespace ov::ui {

bool applyPresetMeter(const MetronomeContext& context, int index) {
    OVConfig& config = context.config;
    MetronomeController& controller = context.controller;
    const MetronomePresetGroup& group = context.groups.group(context.groups.currentGroupIndex());
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& preset = group.getPreset(index);
    if (preset.meterMap.empty()) return false;
    const MetroMeterMapInfo& entry = preset.meterMap.front();
    controller.setMetroMeterCode(entry.meter, false);
    controller.setMetroSubdivisionCode(entry.subdiv, true, false);
    config.beatmask.set(entry.beatmask64);
    config.accentmask.set(entry.accentmask64);
    if (config.restore_preset_tempo && preset.usetempo && !preset.tempoMap.empty() && preset.tempoMap.front().tempo > 0)
        controller.setTempo(preset.tempoMap.front().tempo);
    controller.configMetroFromSettings();
    return true;
}

bool storeMeterInPreset(const MetronomeContext& context, int index) {
    const OVConfig& config = context.config;
    MetronomeGroupDocument& groups = context.groups;
    const int g = groups.currentGroupIndex();
    const auto& group = groups.group(g);
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& stored = group.getPreset(index);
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
