/*
 * Builds the audio engine with its detectors, loopers, sample sets and statistics, and connects
 * them by raw pointers while this object keeps ownership of the parts it makes. With threading on,
 * the engine supplies the pitch detectors; without it, they are made here, and their feeds advance
 * only when serviceRequests is called. The metronome gets its sounds through the lookup from
 * metronomeSounds, which loads clicks directly and passes voices to the voice loader.
 */
#include "app/EngineObjects.h"

#include <cstdio>

#include "app/AppEnvironment.h"
#include "app/MetronomeController.h"
#include "app/VoiceLoader.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/engine/AudioTunerFeed.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/metronome/MetronomeSounds.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "stats/StatsManager.h"

namespace ov {

// The returned functions hold this object's address, so the lookup must not be used after the
// object is gone.
MetronomeSoundLookup EngineObjects::metronomeSounds() const {
    const auto load = [this](const std::string& name) -> std::shared_ptr<const QuilAudio::SampleSet> {
        // An unknown name or a set that can't be prepared gives null without a message; only a
        // failed load is printed.
        const QuilAudio::SampleSetInfo* info = m_sampleSets->find(name);
        if (!info || !m_sampleSets->prepareSampleSet(*info)) return nullptr;
        std::string error;
        auto set = QuilAudio::SampleSetManager::loadSampleSet(*info, error);
        if (!set) std::fprintf(stderr, "The sound set %s could not be loaded: %s\n", name.c_str(), error.c_str());
        return set;
    };
    MetronomeSoundLookup lookup;
    lookup.clicks = [this, load](const std::string& name) -> std::shared_ptr<const QuilAudio::ClickSampleSet> {
        const auto set = load(name);
        // The clicks are made for the engine's rate at the time of the call, so they have to be
        // looked up again after the rate changes.
        return set ? QuilAudio::clickSetFrom(*set, m_engine->sampleRate.load()) : nullptr;
    };
    lookup.voices = [this](const std::string& name, VoiceLoader::Done done) {
        const QuilAudio::SampleSetInfo* found = m_sampleSets->find(name);
        if (!found) {
            // For an unknown name the callback runs at once, before this function returns, so a
            // caller must have its state ready before asking.
            done(nullptr);
            return;
        }
        // The worker gets a copy of the set's entry: the index may be read again meanwhile.
        m_voiceLoader->request(
            [sets = m_sampleSets.get(), info = *found,
             rate = m_engine->sampleRate.load()]() -> std::shared_ptr<const QuilAudio::VoiceSampleSet> {
                // The job holds a plain pointer to the sample set manager, which must therefore
                // outlive any job still waiting. The rate was read when the request was made, not
                // when the job runs.
                if (!sets->prepareSampleSet(info)) return nullptr;
                std::string error;
                const auto set = QuilAudio::SampleSetManager::loadSampleSet(info, error);
                if (!set) {
                    std::fprintf(stderr, "The voice %s could not be loaded: %s\n", info.name.c_str(), error.c_str());
                    return nullptr;
                }
                // Spoken counts and cue words are both voices; the set's category says which one it holds.
                return info.category == "MetronomeWords" ? QuilAudio::cueVoiceFrom(*set, rate)
                                                         : QuilAudio::countVoiceFrom(*set, rate);
            },
            std::move(done));
    };
    return lookup;
}

EngineObjects::EngineObjects(const AppEnvironment& environment)
    : m_stats(environment.wallClock ? std::make_unique<StatsManager>(environment.threaded, *environment.wallClock)
                                    : std::make_unique<StatsManager>(environment.threaded)),
      m_renderer(std::make_unique<QuilAudio::SimpleSampleRenderer>()),
      m_sampleSets(std::make_unique<QuilAudio::SampleSetManager>()),
      m_patches(std::make_unique<QuilAudio::PatchConfigManager>()),
      m_engine(std::make_unique<QuilAudio::AudioMixEngine>(kVoices)) {
    m_engine->setDevice(environment.audioDevice);
    if (environment.threaded) {
        m_engine->setupPitchDetectors(kMainFftSize, kSecondFftSize);
        m_mainTuner = m_engine->mainTuner();
        m_secondTuner = m_engine->secondTuner();
    } else {
        // The tuners are made before the feeds, which refer to them, and the engine receives only
        // plain pointers to the feeds.
        m_ownTuners[0] = std::make_unique<QuilAudio::AudioTuner>(kMainFftSize, false, m_engine->sampleRate.load());
        m_ownTuners[1] = std::make_unique<QuilAudio::AudioTuner>(kSecondFftSize, false, m_engine->sampleRate.load());
        m_ownFeeds[0] = std::make_unique<QuilAudio::AudioTunerFeed>(*m_ownTuners[0]);
        m_ownFeeds[1] = std::make_unique<QuilAudio::AudioTunerFeed>(*m_ownTuners[1]);
        m_engine->setPitchFeeds(m_ownFeeds[0].get(), m_ownFeeds[1].get());
        m_mainTuner = m_ownTuners[0].get();
        m_secondTuner = m_ownTuners[1].get();
    }
    // This applies to the main detector from either branch; the second one keeps the size it was
    // created with.
    m_mainTuner->setFFTSize(kMainFftSize);
    m_mainTuner->m_overlap = kMainOverlap;
    m_engine->setIOBufferFrames(kPreferredBufferFrames, false);
    m_renderer->setVoiceCount(kVoices);
    m_recordLooper = std::make_unique<QuilAudio::AudioPlayRecLooper>(m_engine->sampleRate.load(), "recorder");
    m_fileLooper = std::make_unique<QuilAudio::AudioPlayRecLooper>(m_engine->sampleRate.load(), "player");
    m_recordLooper->setSessionPath((environment.documents / "Recordings").string());
    m_engine->setLooper(m_recordLooper.get());
    m_engine->setFilePlayer(m_fileLooper.get());
    m_mainTuner->setStatsHandler(m_stats.get());
    m_voiceLoader = std::make_unique<VoiceLoader>(*environment.scheduler, environment.threaded);
}

EngineObjects::~EngineObjects() {
    // The engine stops first, while the feeds, loopers and statistics it may be using still exist.
    // The main tuner then lets go of the statistics handler before the members are destroyed.
    m_engine->stop();
    m_mainTuner->setStatsHandler(nullptr);
}

void EngineObjects::serviceRequests() {
    m_engine->serviceRequests();
    // In threaded mode both entries are empty and the loop does nothing.
    for (auto& feed : m_ownFeeds)
        if (feed) feed->service();
}

}  // namespace ov
