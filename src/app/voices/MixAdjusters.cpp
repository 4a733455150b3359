/*
 * Stores a level or mode setting in the configuration and then passes the resulting value to the
 * audio engine, its metronome or the main tuner. The poly-rhythm setters send a target worked out
 * from both the stored mix and the stored mode.
 */
#include "app/voices/MixAdjusters.h"

#include <algorithm>

#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {

float polyMixTarget(PolyMixMode mode, float mix) {
    switch (mode) {
        case PolyMixMode::Blend:
            return mix;
        case PolyMixMode::MainOnly:
            return 0.0f;
        case PolyMixMode::PolyOnly:
            // Leaves the switch for the full poly value, 1.
            break;
    }
    return 1.0f;
}

MixAdjusters::MixAdjusters(OVConfig& config, QuilAudio::AudioMixEngine& engine, QuilAudio::AudioTuner& mainTuner)
    : m_config(config), m_engine(engine), m_main(mainTuner) {}

void MixAdjusters::adjustPlaybackVolume(float db) {
    // Clamped before storing, so the configuration and the engine get the same level: 20 dB
    // becomes 12 in both.
    db = std::clamp(db, kMinPlaybackDb, kMaxPlaybackDb);
    m_config.fileplayback_level.set(db);
    m_engine.setPlaybackLevel(db);
}

void MixAdjusters::adjustPolyBeatMix(float mix) {
    m_config.polybeat_mix.set(mix);
    // The mix is stored even when the mode overrides it: with MainOnly, 0.3 is kept but the
    // metronome gets 0.
    m_engine.metronome().setPolyBeatMix(false, polyMixTarget(m_config.polybeat_mix_mode, m_config.polybeat_mix));
}

void MixAdjusters::adjustPolySubdivMix(float mix) {
    m_config.polysubdiv_mix.set(mix);
    m_engine.metronome().setPolySubdivMix(false, polyMixTarget(m_config.polysubdiv_mix_mode, m_config.polysubdiv_mix));
}

void MixAdjusters::setPitchStatsResetMode(PitchStatsReset mode) {
    m_config.pitch_stats_reset_mode.set(mode);
    m_main.m_groupGapTime = gapTimeForResetMode(m_config, static_cast<int>(mode));
}

}  // namespace ov
