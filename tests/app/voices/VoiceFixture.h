#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "app/EngineObjects.h"
#include "app/voices/ToneVoices.h"
#include "midi/RTevent.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

namespace ov::test {

/// The running application with its instrument loaded, and the tone generator's voices on the application's
/// renderer and detector with a recording MIDI output in place of the MIDI manager.
struct VoiceFixture {
    AppHarness h;
    std::vector<QuilAudio::RTevent> midiOut;
    int changes = 0;
    std::vector<ToneGenGroupStats> groups;
    std::unique_ptr<ToneVoices> voices;

    explicit VoiceFixture(bool midiActive = true) {
        h.addInstrument("Clarinet Full Range", "ClarinetSet");
        h.launch();
        h.clock.set(100.0);
        ToneVoices::Dependencies deps{h.globals.config, h.app->writableObjects().renderer(),
                                      h.app->writableObjects().mainTuner(), h.scheduler, h.clock};
        deps.wallClock = &h.wallClock;
        deps.range = [this] { return std::pair{h.globals.currentPatch->min_pitch, h.globals.currentPatch->max_pitch}; };
        deps.pushGroup = [this](ToneGenGroupStats& g) { groups.push_back(g); };
        if (midiActive)
            deps.midiOut = [this](const QuilAudio::RTevent& e) {
                midiOut.push_back(e);
                return true;
            };
        deps.pitchbendRange = [] { return 2.0f; };
        voices = std::make_unique<ToneVoices>(std::move(deps));
        QObject::connect(voices.get(), &ToneVoices::playedNotesChanged, [this] { ++changes; });
    }

    /// Gives the loaded instrument the range min..max.
    void setRange(float min, float max) {
        auto patch = std::make_shared<QuilAudio::PatchConfig>(*h.globals.currentPatch);
        patch->min_pitch = min;
        patch->max_pitch = max;
        h.globals.currentPatch = patch;
    }

    /// Moves host time, the calendar and the timers on together, in steps of at most 5 ms so that each timer
    /// call sees about the time it is due at.
    void advance(double seconds) {
        constexpr double kStep = 0.005;
        while (seconds > 0.0) {
            const double step = std::min(seconds, kStep);
            h.clock.advance(step);
            h.wallClock.set(h.wallClock.secondsSince1970() + step);
            h.scheduler.advance(step);
            seconds -= step;
        }
    }

    /// The note the renderer plays in a slot, or -1 when the slot has no sounding voice.
    double rendered(int index) const {
        double note = -1.0;
        const int id = voices->voiceIdForIndex(index);
        if (id < 0 || !h.app->renderer().getVoiceNote(id, note)) return -1.0;
        return note;
    }

    int countMidi(QuilAudio::RTeventType type, float data1) const {
        int n = 0;
        for (const auto& e : midiOut)
            n += e.type == type && e.data1 == data1;
        return n;
    }
};

}  // namespace ov::test
