#pragma once

#include "model/ConfigEnums.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
}  // namespace QuilAudio

namespace ov {

struct OVConfig;

/// The poly-rhythm mix a metronome layer aims for: the stored mix when blending, else all main or all poly.
float polyMixTarget(PolyMixMode mode, float mix);

/// The small level and mode settings beside the tone generator: file-playback level, the poly-rhythm mixes
/// and the pitch statistics' reset mode, each stored and applied. Main thread.
class MixAdjusters {
public:
    static constexpr float kMinPlaybackDb = -200.0f;
    static constexpr float kMaxPlaybackDb = 12.0f;

    MixAdjusters(OVConfig& config, QuilAudio::AudioMixEngine& engine, QuilAudio::AudioTuner& mainTuner);

    void adjustPlaybackVolume(float db);
    void adjustPolyBeatMix(float mix);
    void adjustPolySubdivMix(float mix);
    void setPitchStatsResetMode(PitchStatsReset mode);

private:
    OVConfig& m_config;
    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::AudioTuner& m_main;
};

}  // namespace ov
