/*
 * Changes the patch at once and its sample set later. A request gets a number and goes to the
 * worker, which loads the set without touching the renderer and leaves a result. The main thread
 * collects that result and installs it only if its number is still the latest. The mutex guards
 * the waiting job, the result and the worker's flags; the request counters stay outside it, on the
 * main thread.
 */
#include "app/InstrumentLoader.h"

#include <cstdio>

#include "app/AppGlobals.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace ov {

InstrumentLoader::InstrumentLoader(AppGlobals& globals, QuilAudio::SimpleSampleRenderer& renderer,
                                   QuilAudio::SampleSetManager& sampleSets, QuilAudio::PatchConfigManager& patches,
                                   bool threaded)
    : m_globals(globals), m_renderer(renderer), m_sampleSets(sampleSets), m_patches(patches), m_threaded(threaded) {
    if (m_threaded) m_worker = std::thread([this] { workerLoop(); });
}

InstrumentLoader::~InstrumentLoader() {
    if (!m_worker.joinable()) return;
    {
        // Changing the flag under the mutex means the worker can't miss it between testing its
        // condition and going to sleep. The waiting job is dropped, but a load already running is
        // finished before the join returns.
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

bool InstrumentLoader::loadInstrument(const std::string& patchName) {
    // This comes before the lookup, so the notes stop even when the patch is unknown.
    m_renderer.stopAllNotes(true);
    const QuilAudio::PatchConfig* patch = m_patches.find(patchName);
    if (!patch) return false;
    // A fresh copy is shared, so whoever still holds the previous patch keeps it unchanged.
    m_globals.currentPatch = std::make_shared<const QuilAudio::PatchConfig>(*patch);
    m_renderer.releaseTime = patch->release_time;
    m_renderer.attackTime = patch->attack_time;
    loadSampleSet(patch->sampleset_name);
    return true;
}

void InstrumentLoader::unloadToSilence(const std::string& keptPatch) {
    m_renderer.unloadSampleSet(0);
    if (const QuilAudio::PatchConfig* kept = m_patches.find(keptPatch))
        m_globals.currentPatch = std::make_shared<const QuilAudio::PatchConfig>(*kept);
}

bool InstrumentLoader::isSilent() const {
    return !m_renderer.sampleSet(0) || m_renderer.silenced.load() || !m_globals.currentPatch;
}

const std::shared_ptr<const QuilAudio::PatchConfig>& InstrumentLoader::currentPatch() const {
    return m_globals.currentPatch;
}

void InstrumentLoader::loadSampleSet(const std::string& setName) {
    const QuilAudio::SampleSetInfo* info = m_sampleSets.find(setName);
    if (!info) return;
    // The number goes up only for a known set; an unknown name leaves an earlier request valid.
    const Job job{++m_lastRequest, *info};
    if (!m_threaded) {
        m_done = load(job);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_pending = job;
    }
    m_wake.notify_all();
}

InstrumentLoader::Result InstrumentLoader::load(const Job& job) const {
    Result result{job.request, job.info.name, nullptr, {}};
    if (!m_sampleSets.prepareSampleSet(job.info)) {
        result.error = "the set can't be prepared";
        return result;
    }
    result.set = QuilAudio::SampleSetManager::loadSampleSet(job.info, result.error);
    return result;
}

void InstrumentLoader::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending.has_value(); });
        if (m_quit) return;
        const Job job = *m_pending;
        m_pending.reset();
        // Marks the job as under way before the mutex is released, or waitIdle() could return with
        // the load still running.
        m_busy = true;
        lock.unlock();
        Result result = load(job);
        lock.lock();
        m_busy = false;
        if (!m_done || m_done->request < result.request) m_done = std::move(result);
        if (!m_pending) m_idle.notify_all();
    }
}

void InstrumentLoader::waitIdle() {
    if (!m_threaded) return;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy && !m_pending; });
}

bool InstrumentLoader::collect() {
    std::optional<Result> done;
    {
        std::unique_lock lock(m_mutex, std::defer_lock);
        if (m_threaded) lock.lock();
        // Takes the result out under the mutex, so installing and signalling run without it and a
        // slot may request another load.
        done.swap(m_done);
    }
    // If request 2 is made while 1 loads, result 1 arrives with 1 != 2 and is dropped here; a
    // later call installs 2.
    if (!done || done->request != m_lastRequest) return false;  // a newer request is on its way
    if (done->set) {
        m_renderer.loadSampleSet(done->set, 0);
    } else if (!done->error.empty()) {
        std::fprintf(stderr, "The sample set %s could not be loaded: %s\n", done->name.c_str(), done->error.c_str());
    }
    // A failed load also counts as handled and is signalled, though the renderer was given no new
    // set.
    m_installed = done->request;
    emit samplesetChanged();
    return true;
}

}  // namespace ov
