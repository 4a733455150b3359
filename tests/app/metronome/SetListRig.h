#pragma once

#include <optional>
#include <string>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov::test {

/// One set list played by the real metronome through its controller, on impulse clicks and clocks that stand
/// still: a test fills the current group (`group()`), then starts it and records the clicks from `metronome`.
struct SetListRig {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    MetronomeSoundLookup sounds;
    ManualClock clock;
    ManualWallClock wall;
    std::optional<MetronomeController> controller;

    SetListRig() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        config.getCurrentMetroGroup().samplesetName = "impulses";
        sounds.clicks = [](const std::string& name) {
            return name == "impulses" ? QuilAudio::test::impulseClicks() : nullptr;
        };
    }

    MetronomePresetGroup& group() { return config.getCurrentMetroGroup(); }

    /// Plays the current group from its first preset.
    void start() {
        controller.emplace(metronome, config, session, clock, wall, sounds);
        controller->setCurrentMetronomeGroup(0);
        controller->setMetronomeSequenceActive(true);
        controller->setMetronomeEnabled(true);
    }
};

}  // namespace ov::test
