#pragma once

#include <memory>

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
class AudioTunerFeed;
class AudioPlayRecLooper;
class SimpleSampleRenderer;
class SampleSetManager;
class PatchConfigManager;
}  // namespace QuilAudio

namespace ov {

struct AppEnvironment;
struct MetronomeSoundLookup;
class StatsManager;
class VoiceLoader;

/// The long-lived engine objects, made once at launch and kept until the application ends: the engine on the
/// environment's device, its sampled-instrument renderer, the sample-set and patch indexes, the two pitch
/// detectors and the statistics manager, which receives the main detector's tuning groups.
///
/// Made and destroyed on the main thread; the members' own comments say which thread uses what.
class EngineObjects {
public:
    static constexpr int kVoices = 32;
    static constexpr int kMainFftSize = 8192;
    static constexpr int kMainOverlap = 8;
    static constexpr int kSecondFftSize = 4096;
    static constexpr int kPreferredBufferFrames = 512;

    explicit EngineObjects(const AppEnvironment& environment);
    ~EngineObjects();
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;

    QuilAudio::AudioMixEngine& engine() const { return *m_engine; }
    QuilAudio::SimpleSampleRenderer& renderer() const { return *m_renderer; }
    QuilAudio::SampleSetManager& sampleSets() const { return *m_sampleSets; }
    QuilAudio::PatchConfigManager& patches() const { return *m_patches; }
    StatsManager& stats() const { return *m_stats; }
    QuilAudio::AudioTuner& mainTuner() const { return *m_mainTuner; }
    QuilAudio::AudioTuner& secondTuner() const { return *m_secondTuner; }
    /// The looper that records takes, and the one inside the file player.
    QuilAudio::AudioPlayRecLooper& recordLooper() const { return *m_recordLooper; }
    QuilAudio::AudioPlayRecLooper& fileLooper() const { return *m_fileLooper; }

    /// The metronome's click and voice sets by name, from the sample-set index, at the engine's rate. Clicks load
    /// at once; voices, which are large, on a worker, and reach the metronome once they are in.
    MetronomeSoundLookup metronomeSounds() const;

    /// Main thread, now and then: finishes what the audio callback could only ask for.
    void serviceRequests();

private:
    std::unique_ptr<StatsManager> m_stats;  // outlives the detectors that hand it groups
    std::unique_ptr<QuilAudio::SimpleSampleRenderer> m_renderer;
    std::unique_ptr<QuilAudio::SampleSetManager> m_sampleSets;
    std::unique_ptr<QuilAudio::PatchConfigManager> m_patches;
    // Unthreaded detectors, when the environment asks for them; otherwise the engine owns its own.
    std::unique_ptr<QuilAudio::AudioTuner> m_ownTuners[2];
    std::unique_ptr<QuilAudio::AudioTunerFeed> m_ownFeeds[2];
    std::unique_ptr<QuilAudio::AudioPlayRecLooper> m_recordLooper;  // both outlive the engine that renders them
    std::unique_ptr<QuilAudio::AudioPlayRecLooper> m_fileLooper;
    std::unique_ptr<QuilAudio::AudioMixEngine> m_engine;
    QuilAudio::AudioTuner* m_mainTuner = nullptr;
    QuilAudio::AudioTuner* m_secondTuner = nullptr;
    // Last, so that its worker has stopped before the sample-set index it reads from goes.
    std::unique_ptr<VoiceLoader> m_voiceLoader;
};

}  // namespace ov
