// Loading the metronome presets file of a heavy user: 100 set lists of 100 presets. Prints the figures beside their
// targets; exits 1 when a target is missed. KEEP=1 keeps the file and prints its path.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/OVConfig.h"

namespace {

// A set-list preset of a heavy user: every one has its own name, tempo, meter, subdivision and pads; every fourth
// a tempo ramp into a second meter, every eighth an exercise of eight notes, every sixteenth spoken words.
ov::MetroPreset preset(int i) {
    ov::MetroPreset p(i % 2 ? ov::Meter(301) : ov::Meter(203), i % 3 ? ov::Subdivision(104) : ov::Subdivision(110));
    p.name = "Preset " + std::to_string(i) + " – Übung";
    p.usetempo = true;
    p.tempoMap.front().tempo = 60.0 + i % 100;
    p.meterMap.front().beatmask64 = 0x3bu + i;
    p.meterMap.front().accentmask64 = 0x9u;
    if (i % 4 == 0) {
        ov::MetroTempoMapInfo ramp;
        ramp.transition = ov::TempoTransition::Beats;
        ramp.tempo = 140.0;
        ramp.transition_end_beat = 32;
        p.tempoMap.push_back(ramp);
        ov::MetroMeterMapInfo second;
        second.meter = 202;
        second.barcount = 4;
        p.meterMap.push_back(second);
    }
    if (i % 8 == 0) {
        p.usedrone = true;
        for (int n = 0; n < 8; ++n) {
            QuilAudio::DroneNote note;
            note.note = 60.0f + n;
            p.drone.sequence.events.emplace(QuilAudio::DroneNotePos{n / 4, n % 4 * 1.0}, note);
        }
    }
    if (i % 16 == 0) p.meterMap.front().VoiceElements = {1, 2, 3, 4, 5, 6};
    p.recalculate();
    return p;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    ov::OVConfig source;
    for (int g = 0; g < 100; ++g) {
        auto& group = source.insertMetroGroup(g);
        group.name = "Set list " + std::to_string(g);
        for (int i = 0; i < 100; ++i)
            group.presets.append(preset(i));
        group.renumberPresets();
    }
    const fs::path path = fs::temp_directory_path() / ("orvalta-bench-" + std::to_string(::getpid()) + ".xml");
    if (!source.saveMetPresets(path)) {
        std::fprintf(stderr, "could not write %s\n", path.string().c_str());
        return 1;
    }
    const auto bytes = fs::file_size(path);

    std::vector<double> loads, saves;
    for (int run = 0; run < 5; ++run) {
        ov::OVConfig config;
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = config.loadMetPresets(path);
        auto t1 = std::chrono::steady_clock::now();
        if (!ok || config.metroGroupCount() != 100 || config.getMetroGroup(99).count() != 100) {
            std::fprintf(stderr, "the presets did not load\n");
            return 1;
        }
        loads.push_back(std::chrono::duration<double>(t1 - t0).count());
        t0 = std::chrono::steady_clock::now();
        config.saveMetPresets(path);
        t1 = std::chrono::steady_clock::now();
        saves.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!std::getenv("KEEP"))
        fs::remove(path);
    else
        std::printf("%s\n", path.c_str());
    std::sort(loads.begin(), loads.end());
    std::sort(saves.begin(), saves.end());
    const double load = loads[loads.size() / 2];
    const double save = saves[saves.size() / 2];
    constexpr double kLoadTarget = 0.3;
    std::printf("file: %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("load 100 groups of 100 presets: %.3f s (target < %.1f s) %s\n", load, kLoadTarget,
                load < kLoadTarget ? "met" : "missed");
    std::printf("save 100 groups of 100 presets: %.3f s (no target)\n", save);
    return load < kLoadTarget ? 0 : 1;
}
