#include "ui/metronome/PresetMeters.h"

#include "app/AppGlobals.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TunerAppDelegate.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"

namespace ov::ui {

bool applyPresetMeter(TunerAppDelegate& app, int index) {
    OVConfig& config = app.globals().config;
    MetronomeController& controller = app.metronome();
    auto& group = config.getCurrentMetroGroup();
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& preset = group.getPreset(index);
    if (preset.meterMap.empty()) return false;
    const MetroMeterMapInfo& entry = preset.meterMap.front();
    controller.setMetroMeterCode(entry.meter, false);
    controller.setMetroSubdivisionCode(entry.subdiv, true, false);
    config.beatmask.set(entry.beatmask64);
    config.accentmask.set(entry.accentmask64);
    if (config.restore_preset_tempo && preset.usetempo && !preset.tempoMap.empty() && preset.tempoMap.front().tempo > 0)
        app.setTempo(preset.tempoMap.front().tempo);
    controller.configMetroFromSettings();
    return true;
}

bool storeMeterInPreset(TunerAppDelegate& app, int index) {
    const OVConfig& config = app.globals().config;
    MetronomeGroupDocument& groups = app.groups();
    const int g = groups.currentGroupIndex();
    const auto& group = groups.group(g);
    if (index < 0 || index >= group.count()) return false;
    const MetroPreset& stored = group.getPreset(index);
    if (stored.meterMap.empty() || stored.tempoMap.empty()) return false;
    groups.editPreset(g, index, [&config](MetroPreset& preset) {
        MetroMeterMapInfo& entry = preset.meterMap.front();
        entry.meter = Meter::fromCodeOrDefault(config.metro_meter_code);
        entry.subdiv = Subdivision::fromCodeOrDefault(config.metro_subdiv_code);
        entry.beatmask64 = config.beatmask;
        entry.accentmask64 = config.accentmask;
        preset.tempoMap.front().tempo = config.tempo;
    });
    return true;
}

}  // namespace ov::ui
