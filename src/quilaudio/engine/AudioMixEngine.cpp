#include "quilaudio/engine/AudioMixEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "base/Clock.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioTunerFeed.h"
#include "quilaudio/metronome/LinkSync.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace QuilAudio {

namespace {

constexpr float kSilentDb = -90.0f;
constexpr int kLivePeaks = 2048;
constexpr int kHistoryPeaks = 8192;
constexpr int kHistorySamplesPerPeak = 256;
constexpr int kDefaultRate = 48000;

float dbToGain(float db) { return db <= kSilentDb || !std::isfinite(db) ? 0.0f : std::pow(10.0f, db / 20.0f); }

/// Replaces anything that is not a finite number by silence.
void sanitise(float* x, int frames) noexcept {
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(x[i])) x[i] = 0.0f;
}

/// Whether both channels hold digital silence throughout (anything not a number is not silence).
bool silence(const float* l, const float* r, int frames) noexcept {
    for (int i = 0; i < frames; ++i)
        if (l[i] != 0.0f || r[i] != 0.0f) return false;
    return true;
}

/// Ramps a gain from `from` to `to` across the block, multiplying both channels.
void rampGain(float* l, float* r, int frames, float from, float to) noexcept {
    const float step = (to - from) / static_cast<float>(std::max(1, frames));
    float g = from;
    for (int i = 0; i < frames; ++i) {
        g += step;
        l[i] *= g;
        r[i] *= g;
    }
}

}  // namespace

/// Plays the drone sequencer's notes on the instrument renderer, from the audio thread.
struct AudioMixEngine::DroneSink final : DroneNoteSink {
    SimpleSampleRenderer* renderer = nullptr;
    // In bars that are not marked the sequence goes on but its notes do not sound. The block may cross a bar line,
    // from `switchAt` frames on.
    bool muted = false;
    bool mutedNext = false;
    int switchAt = 0;
    // The clicks pass the metronome's limiter, whose look-ahead delays them: the notes of their beats wait as long.
    int delay = 0;
    int droneNoteOn(float note, float velocity, int offset) override {
        const bool off = offset < switchAt ? muted : mutedNext;
        return renderer && !off ? renderer->startNoteFromAudio(note, 0.0f, velocity, 0.0f, offset + delay) : -1;
    }
    void droneNoteOff(int voice, int offset) override {
        if (renderer) renderer->stopNoteFromAudio(voice, offset + delay);
    }
};

AudioMixEngine::AudioMixEngine(int voices)
    : m_voices(std::clamp(voices, 1, 32)),
      m_metronome(std::make_unique<Metronome>()),
      m_droneSequencer(std::make_unique<DroneSequencer>()),
      m_droneSink(std::make_unique<DroneSink>()) {
    m_metronome->setBeforeStart([this] { wakeForSound(); });
    m_livePeakGen.setPeakCount(kLivePeaks);
    m_historyPeakGen.setPeakCount(kHistoryPeaks);
    m_historyPeakGen.setSamplesPerPeak(kHistorySamplesPerPeak, true);
    // The samples of every history peak and of the block in progress.
    m_audioHistory.setCapacity(static_cast<std::size_t>(kHistoryPeaks) * kHistorySamplesPerPeak + kMaxChunkFrames);
    m_noise.resize(kBluetoothNoiseLength);
    std::mt19937 random(12345u);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (float& n : m_noise)
        n = uniform(random);
    prepare(kDefaultRate);
}

AudioMixEngine::~AudioMixEngine() {
    stop();
    // The metronome must not follow a session that goes away with the engine.
    if (m_link) m_metronome->setLinkSync(nullptr);
}

// ---- lifecycle ----

void AudioMixEngine::prepare(double rate) {
    m_preparedRate = rate;
    sampleRate.store(rate);
    m_reverb.prepare(rate);
    m_instrumentDynamics.prepare(rate);
    m_metronomeDynamics.prepare(rate);
    m_metronomeLimiter.prepare(rate);
    m_outputLimiter.prepare(rate);
    m_decimator.prepare(rate);
    m_overdrive.prepare(rate);
    m_delay.prepare(rate);
    m_livePeakGen.setSampleRate(rate);
    m_historyPeakGen.setSampleRate(rate);
    if (m_renderer) m_renderer->setSampleRate(rate);
    if (m_mainTunerFeed) m_mainTunerFeed->tuner().setSampleRate(rate);
    if (m_secondTunerFeed) m_secondTunerFeed->tuner().setSampleRate(rate);
}

void AudioMixEngine::setupAudio() {
    if (running.load()) return;
    prepare(m_preparedRate > 0.0 ? m_preparedRate : kDefaultRate);
    m_setupDone = true;
}

bool AudioMixEngine::openStream(int rate, std::string& error) {
    ov::AudioStreamRequest request;
    request.sampleRate = rate;
    request.bufferFrames = m_quiet ? kQuietBufferFrames : m_bufferFrames.load();
    request.inputChannels = (outputOnly.load() || !inputEnabled.load()) ? 0 : 2;
    request.outputChannels = m_quiet && m_quietInputOnly ? 0 : 2;
    request.inputDeviceId = m_inputDeviceId;
    request.outputDeviceId = m_outputDeviceId;
    request.mixWithOthers = mixWithOthers.load();
    return m_device->start(request, *this, error);
}

void AudioMixEngine::readLatencies() {
    if (!m_device) return;
    const ov::AudioStreamInfo info = m_device->info();
    const double rate = info.sampleRate > 0 ? info.sampleRate : sampleRate.load();
    const int frames = info.bufferFrames > 0 ? info.bufferFrames : m_bufferFrames.load();
    const double limiter = volumeLimiting.load() ? PeakLimiter::kLookAheadSeconds : 0.0;
    outputLatency.store(static_cast<float>(info.outputLatency + frames / rate + limiter));
    inputLatency.store(static_cast<float>(info.inputLatency));
    inputAvailable.store(info.inputChannels > 0);
}

bool AudioMixEngine::start(bool force) {
    if (running.load()) {
        if (!force) return true;
        stop();
    }
    if (!m_device) {
        std::lock_guard<std::mutex> g(m_errorLock);
        m_lastError = "no audio device";
        return false;
    }
    if (!m_setupDone) setupAudio();
    m_quiet = m_quietInputOnly = false;
    if (m_looper) {
        m_looper->resetLooper();
        m_looper->endTakeAtStreamRestart();
    }
    std::string error;
    // The device's own rate unless a route change told another.
    if (!openStream(m_deviceRateHint.load(), error)) {
        std::fprintf(stderr, "%s: %d\n", ("Audio stream failed: " + error).c_str(), -1);
        std::lock_guard<std::mutex> g(m_errorLock);
        m_lastError = error;
        return false;
    }
    // The device may run at another rate than the one prepared: prepare again at its rate.
    const int actual = m_device->info().sampleRate;
    if (actual > 0 && actual != static_cast<int>(m_preparedRate)) {
        m_device->stop();
        prepare(actual);
        if (!openStream(actual, error)) {
            std::lock_guard<std::mutex> g(m_errorLock);
            m_lastError = error;
            return false;
        }
    }
    readLatencies();
    if (m_mainPitch) m_mainPitch->resetPitchTrack(false);
    if (m_secondPitch) m_secondPitch->resetPitchTrack(false);
    m_livePeakGen.setSamplesPerPeak(m_livePeakGen.samplesPerPeak(), true);
    m_historyPeakGen.setSamplesPerPeak(m_historyPeakGen.samplesPerPeak(), true);
    streamFailedFlag.store(false);
    running.store(true);
    return true;
}

void AudioMixEngine::stop() {
    if (!running.exchange(false)) return;
    if (m_device) m_device->stop();
}

void AudioMixEngine::uninitializeAudio() {
    stop();
    m_setupDone = false;
}

bool AudioMixEngine::rebuild() {
    uninitializeAudio();
    setupAudio();
    return start(true);
}

void AudioMixEngine::handleInterruption(bool began, bool shouldResume) {
    if (!began && shouldResume) {
        stop();
        start(true);
        return;
    }
    if (running.load()) stop();
    stoppedByInterruption.store(true);
}

bool AudioMixEngine::handleRouteChange(int deviceRate) {
    readLatencies();
    if (deviceRate > 0) m_deviceRateHint.store(deviceRate);
    return deviceRate > 0 && deviceRate != static_cast<int>(sampleRate.load());
}

std::string AudioMixEngine::lastError() const {
    std::lock_guard<std::mutex> g(m_errorLock);
    return m_lastError;
}

void AudioMixEngine::streamFailed(const std::string& reason) {
    {
        std::lock_guard<std::mutex> g(m_errorLock);
        m_lastError = reason;
    }
    streamFailedFlag.store(true);
    running.store(false);
}

void AudioMixEngine::setIOBufferFrames(int frames, bool apply) {
    m_bufferFrames.store(std::clamp(frames, 16, 8192));
    if (apply && running.load()) start(true);
}

bool AudioMixEngine::setQuietBlocks(bool on) {
    if (on == m_quiet) return true;
    if (on && m_looper && m_looper->isRecording()) return false;
    m_quiet = on;
    if (!running.load() || !m_device) return true;
    const ov::AudioStreamInfo info = m_device->info();
    m_quietInputOnly = on && info.throughSoundServer && info.inputChannels > 0;
    m_device->stop();
    std::string error;
    bool opened = openStream(static_cast<int>(m_preparedRate), error);
    if (!opened && m_quietInputOnly) {
        // The input alone was refused: the quiet stream plays silence as well.
        m_quietInputOnly = false;
        opened = openStream(static_cast<int>(m_preparedRate), error);
    }
    if (!opened) {
        // The other block size was refused: back to a full start at the normal one.
        m_quiet = m_quietInputOnly = false;
        running.store(false);
        start(true);
        return !on;
    }
    readLatencies();
    return true;
}

void AudioMixEngine::wakeForSound() {
    if (m_quiet) setQuietBlocks(false);
}

void AudioMixEngine::setInputEnabled(bool on, bool force) {
    if (inputEnabled.load() == on && !force) return;
    inputEnabled.store(on);
    if (running.load()) start(true);
}

bool AudioMixEngine::setMeasurementMode(bool on) {
    measurementMode.store(on);
    return true;
}

// ---- stages ----

void AudioMixEngine::setMixRenderer(SimpleSampleRenderer* renderer) {
    if (m_renderer && m_renderer != renderer) m_renderer->setBeforeControlNote(nullptr);
    m_renderer = renderer;
    m_droneSink->renderer = renderer;
    if (m_renderer) {
        // The renderer may outlive the engine: its hook holds only a weak hold on the engine.
        m_renderer->setBeforeControlNote([this, alive = std::weak_ptr<const bool>(m_alive)] {
            if (alive.lock()) wakeForSound();
        });
        m_renderer->setVoiceCount(m_voices);
        m_renderer->setSampleRate(m_preparedRate);
    }
}

void AudioMixEngine::setPitchFeeds(PitchFeed* mainDetector, PitchFeed* secondDetector) {
    m_mainPitch = mainDetector;
    m_secondPitch = secondDetector;
}

void AudioMixEngine::setupPitchDetectors(int mainFftSize, int secondFftSize) {
    if (running.load()) return;
    m_mainPitch = m_secondPitch = nullptr;
    m_mainTunerFeed.reset();
    m_secondTunerFeed.reset();
    m_ownedTuners[0] = std::make_unique<AudioTuner>(mainFftSize, true, m_preparedRate);
    m_ownedTuners[1] = std::make_unique<AudioTuner>(secondFftSize, true, m_preparedRate);
    m_mainTunerFeed = std::make_unique<AudioTunerFeed>(*m_ownedTuners[0]);
    m_secondTunerFeed = std::make_unique<AudioTunerFeed>(*m_ownedTuners[1]);
    setPitchFeeds(m_mainTunerFeed.get(), m_secondTunerFeed.get());
}

AudioTuner* AudioMixEngine::mainTuner() const { return m_ownedTuners[0].get(); }
AudioTuner* AudioMixEngine::secondTuner() const { return m_ownedTuners[1].get(); }

void AudioMixEngine::serviceRequests() {
    if (m_mainTunerFeed) m_mainTunerFeed->service();
    if (m_secondTunerFeed) m_secondTunerFeed->service();
    if (m_renderer) m_renderer->collect();
}

// ---- levels ----

float AudioMixEngine::setInstrumentLevel(float db) {
    const float gain = dbToGain(db);
    m_instrumentGainTarget.store(gain);
    return gain;
}

void AudioMixEngine::setMixerOutputGain(float db) { m_mixerOutputGain.store(dbToGain(db)); }

float AudioMixEngine::setPlaybackLevel(float db) {
    const float gain = dbToGain(db);
    m_playbackGainTarget.store(gain);
    return gain;
}

void AudioMixEngine::setMetronomeEnabled(bool on, double hostTime) {
    metronomeRunning.store(on);
    m_droneRestart.store(true);
    if (on)
        m_metronome->start(hostTime);
    else
        m_metronome->stop();
}

void AudioMixEngine::setDroneSequenceActive(bool on) {
    if (on) wakeForSound();
    droneSequenceActive.store(on);
    if (on) m_droneRestart.store(true);
}

void AudioMixEngine::setTempo(double bpm) {
    if (!std::isfinite(bpm) || bpm <= 0.0) return;
    tempo.store(bpm);
    if (m_link) m_link->setTempo(bpm);
}

// ---- tempo sync ----

void AudioMixEngine::setupLink() {
    if (m_link) return;
    m_link = std::make_unique<LinkSync>(120.0);
    m_metronome->setLinkSync(m_link.get());
}

bool AudioMixEngine::isLinkEnabled() const { return m_link && m_link->isEnabled(); }

bool AudioMixEngine::isLinkConnected() const { return isLinkEnabled() && m_link->numPeers() > 0; }

void AudioMixEngine::syncStart(double hostTime) {
    syncStartTime.store(hostTime);
    syncUpdate.store(true);
}

void AudioMixEngine::syncBeat(int beat, double hostTime) {
    lastBeatIndex.store(beat);
    lastBeatTime.store(hostTime);
    syncUpdate.store(true);
}

void AudioMixEngine::syncBar(int bar, double hostTime) {
    if (syncLocked.load()) return;
    lastBarIndex.store(bar);
    lastBarTime.store(hostTime);
    syncUpdate.store(true);
}

// ---- file transport ----

void AudioMixEngine::setFilePlaying(bool play, bool tail, double) {
    if (play) {
        wakeForSound();
        m_fileFadeStop.store(false);
        m_filePlayRequested.store(true);
        return;
    }
    m_filePlayRequested.store(false);
    // Without a tail the render thread fades the next block out, then stops.
    if (!tail) m_fileFadeStop.store(true);
}

bool AudioMixEngine::isFilePlaying(int which) const {
    return which == 0 ? m_filePlayRequested.load() : m_fileRendering.load();
}

void AudioMixEngine::locateFile(double frame) {
    if (std::isfinite(frame)) m_locateRequest.store(std::max(0.0, frame), std::memory_order_relaxed);
}

// ---- the callback ----

void AudioMixEngine::process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                             const ov::AudioBlockTime& time) noexcept {
    // An input-only stream's blocks are mixed all the same, and nothing is written of them.
    const bool heard = output && outputChannels > 0;
    if (frames <= 0 || (!heard && !input)) return;
    const double rate = m_preparedRate;
    lastRenderTime.store(time.hostTime);
    applyResets();
    m_blockSounded = m_blockHeard = false;
    // What is mixed now is heard once the output limiter's look-ahead has passed too.
    m_outputLimiting = volumeLimiting.load();
    const double outputDelay = m_outputLimiting ? PeakLimiter::kLookAheadSeconds : 0.0;
    for (int done = 0; done < frames;) {
        const int n = std::min(kMaxChunkFrames, frames - done);
        EngineBlock block;
        block.frames = n;
        block.sampleRate = rate;
        block.hostTime = time.hostTime + time.outputLatency + outputDelay + done / rate;
        block.inputHostTime = time.hostTime - time.inputLatency + done / rate;
        block.framePosition = static_cast<double>(time.framePosition) + done;
        processChunk(input ? input + static_cast<std::ptrdiff_t>(done) * inputChannels : nullptr, inputChannels,
                     heard ? output + static_cast<std::ptrdiff_t>(done) * outputChannels : nullptr,
                     heard ? outputChannels : 0, n, block);
        done += n;
    }
    if (m_blockSounded) lastOutputSoundTime.store(time.hostTime);
    if (m_blockHeard) lastInputSoundTime.store(time.hostTime);
}

void AudioMixEngine::applyResets() noexcept {
    if (pitchTrackResetRequest.load()) {
        const bool clear = pitchTrackResetClear.load();
        if (m_mainPitch) m_mainPitch->resetPitchTrack(clear);
        if (m_secondPitch) m_secondPitch->resetPitchTrack(clear);
        m_livePeakGen.setSamplesPerPeak(m_livePeakGen.samplesPerPeak(), true);
        m_historyPeakGen.setSamplesPerPeak(m_historyPeakGen.samplesPerPeak(), true);
        m_metronome->resetBeatMarks();
        pitchTrackResetClear.store(false);
        pitchTrackResetRequest.store(false);
    }
}

void AudioMixEngine::takeInput(const float* input, int inputChannels, int frames, const EngineBlock& block) noexcept {
    if (resetHistoryRequest.load()) {
        const bool clear = resetHistoryArg.load();
        if (m_mainPitch) m_mainPitch->resetPitchTrack(clear);
        if (m_secondPitch) m_secondPitch->resetPitchTrack(clear);
        m_livePeakGen.setSamplesPerPeak(m_livePeakGen.samplesPerPeak(), true);
        m_historyPeakGen.setSamplesPerPeak(m_historyPeakGen.samplesPerPeak(), true);
        resetHistoryArg.store(false);
        resetHistoryRequest.store(false);
    }
    float* in = m_in.data();
    if (!input || inputChannels <= 0) {
        std::fill(in, in + frames, 0.0f);
        return;
    }
    const int channel = inputChannel.load();
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float* f = input + static_cast<std::ptrdiff_t>(i) * inputChannels;
        float v;
        if (channel < 0 && inputChannels > 1)
            v = 0.5f * (f[0] + f[1]);
        else if (channel == 1 && inputChannels > 1)
            v = f[1];
        else
            v = f[0];
        in[i] = std::isfinite(v) ? v : 0.0f;
        peak = std::max(peak, std::fabs(in[i]));
    }
    if (peak >= kQuietInputPeak) m_blockHeard = true;
    if (inputLevelMetering.load()) {
        inputPeak.store(peak);
        if (peak > 0.0f) inputSignalSeen.store(true);
    }
    if (!analyzePlayback.load()) {
        if (m_mainPitch && mainTunerFeed.load()) m_mainPitch->feedSamples(in, frames, block);
        if (m_secondPitch && secondTunerFeed.load()) m_secondPitch->feedSamples(in, frames, block);
        m_livePeakGen.addSamples(frames, in, block.inputHostTime);
        m_historyPeakGen.addSamples(frames, in, block.inputHostTime);
        m_audioHistory.add(in, frames, block.inputHostTime, block.sampleRate);
    }
}

void AudioMixEngine::renderFile(int frames, const EngineBlock& block) noexcept {
    float* l = m_fileL.data();
    float* r = m_fileR.data();
    std::fill(l, l + frames, 0.0f);
    std::fill(r, r + frames, 0.0f);
    m_fileSilent = true;
    if (!m_filePlayer) {
        m_fileRendering.store(false);
        return;
    }
    const double locate = m_locateRequest.exchange(-1.0, std::memory_order_relaxed);
    if (locate >= 0.0) m_filePlayer->locateFile(locate);
    const bool fadeStop = m_fileFadeStop.exchange(false);
    const bool wanted = m_filePlayRequested.load() || fadeStop;
    if (m_filePlayer->isPlayRequested() != wanted) m_filePlayer->setPlayRequested(wanted);
    if (!wanted) {
        m_filePlayer->followWhileStopped();
        m_fileRendering.store(false);
        m_filePosition.store(m_filePlayer->filePosition());
        return;
    }
    const double loopStart = fileLoopStartFrame.load();
    const double loopEnd = loopStart + fileLoopLengthFrames.load();
    const bool looping = fileLoopEnabled.load() && fileLoopLengthFrames.load() > 0.0;
    const bool playerLoops = m_filePlayer->followLoop(looping, loopStart, fileLoopLengthFrames.load());
    const double position = m_filePlayer->filePosition();
    const double advance = m_filePlayer->fileFramesFor(frames);
    m_filePlayer->renderFile(l, r, frames, block);
    m_fileRendering.store(true);
    m_fileSilent = false;
    bool fadeOut = fadeStop;
    if (!playerLoops && looping && position < loopEnd && position + advance >= loopEnd) {
        fadeOut = true;
        m_filePlayer->locateFile(loopStart);
    }
    const double end = fileEndFrame.load();
    // The play range's end, or the clip's own: a stretched clip's last frame need not be stamped at its length.
    if ((fileStopAtEnd.load() && !(looping && loopEnd >= end) && position < end && position + advance >= end) ||
        m_filePlayer->reachedEnd()) {
        fadeOut = true;
        m_filePlayRequested.store(false);
        m_filePlayer->setPlayRequested(false);
    }
    if (fadeStop) m_filePlayer->setPlayRequested(false);
    if (fadeOut) {
        for (int i = 0; i < frames; ++i) {
            const float g = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
            l[i] *= g;
            r[i] *= g;
        }
    }
    m_filePosition.store(m_filePlayer->filePosition());
    const float gain = m_playbackGainTarget.load();
    rampGain(l, r, frames, m_playbackGain, gain);
    m_playbackGain = gain;
}

void AudioMixEngine::renderDrones(int frames) noexcept {
    const bool restart = m_droneRestart.exchange(false);
    m_droneSink->delay = m_metronomeLimiter.latencyFrames();
    // The metronome has rendered this block already: the drones play the very beats its clicks fall on.
    const MetronomeBeatSpan& span = m_metronome->lastBlockSpan();
    // A set-list item with a drone of its own plays that one; otherwise the drone sequence, when switched on.
    const DroneSequence* itemDrone = span.item && span.item->mDroneActive ? &span.item->mDrone : nullptr;
    // While counting in, the item's count-in drone plays along the count-in's beats.
    const DroneSequence* countInDrone =
        span.countingIn && span.item && span.item->mCountInDroneActive ? &span.item->mCountInDrone : nullptr;
    // The metronome may be started on its own as well as through the engine's switch.
    // A span of a run that a start waiting in the metronome's queue replaces plays nothing: the new run's
    // sequence would otherwise begin at the old run's beats, past its end.
    const bool current = span.start == m_metronome->startsRequested();
    const bool wanted = (metronomeRunning.load() || m_metronome->isRunning()) && m_renderer && current &&
                        (countInDrone || (span.running && (itemDrone != nullptr || droneSequenceActive.load())));
    const bool switched = m_dronesPlaying && m_droneCountIn != (countInDrone != nullptr);
    // Each run plays the sequence from its beginning, however it began.
    const bool newRun = wanted && span.run != m_droneRun;
    if (newRun) m_droneRun = span.run;
    if (restart || newRun || !wanted || span.itemChanged || switched) {
        if (m_dronesPlaying) m_droneSequencer->releaseAll(*m_droneSink);
        m_dronesPlaying = false;
        if (restart || newRun) m_droneSequencer->restart();
        if (!wanted) return;
    }
    m_droneCountIn = countInDrone != nullptr;
    if (countInDrone) {
        const double from = span.fromCountInBeat;
        const double to = span.toCountInBeat;
        m_droneSink->muted = m_droneSink->mutedNext = false;
        if (to > from)
            m_droneSequencer->renderSequence(*countInDrone, from, to, span.beatsPerBar, frames, *m_droneSink);
        m_dronesPlaying = true;
        return;
    }
    const double from = span.fromItemBeat;
    const double to = span.toItemBeat;
    if (to <= from) return;
    // An item whose drone has marked bars sounds it only in those bars (counted from 0 at the item's start).
    const auto mutedIn = [&](int bar) {
        return itemDrone && !span.item->mDroneMarkedBars.empty() && span.item->mDroneMarkedBars.count(bar) == 0;
    };
    DroneSink& sink = *m_droneSink;
    const bool muted = mutedIn(span.itemBar);
    if (muted && !sink.mutedNext) m_droneSequencer->releaseAll(sink);
    sink.muted = sink.mutedNext = muted;
    sink.switchAt = frames;
    const double barLine = span.barStartItemBeat + span.beatsPerBar;
    if (barLine >= from && barLine < to) {
        sink.mutedNext = mutedIn(span.itemBar + 1);
        sink.switchAt = std::clamp(int(std::lround((barLine - from) / (to - from) * frames)), 0, frames);
    }
    if (itemDrone) {
        const double loopBeats = span.item->mDroneRepeatBar ? span.item->mDroneRepeatBeats : 0.0;
        m_droneSequencer->renderSequence(*itemDrone, from, to, span.beatsPerBar, frames, *m_droneSink, loopBeats);
    } else {
        m_droneSequencer->render(from, to, span.beatsPerBar, frames, *m_droneSink);
    }
    if (sink.mutedNext && !sink.muted) m_droneSequencer->releaseAll(sink, sink.switchAt);
    m_dronesPlaying = true;
}

// One chunk of the callback, stage by stage. The stages share the engine's buses: the input (m_in), the mix and
// the reverb's send, the instruments', the file's and the metronome's own buses.
void AudioMixEngine::processChunk(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                                  const EngineBlock& block) noexcept {
    takeInput(input, inputChannels, frames, block);
    clearMix(frames);
    monitorInput(input != nullptr, frames);
    renderMetronome(frames, block);
    renderDrones(frames);
    renderInstruments(frames);
    renderFile(frames, block);
    recordAndPlayLoop(frames, block);
    analysePlayback(frames, block);
    // While nothing sounds and no tail is left, the rest of the chunk is silence without being mixed.
    if (restOfMixAtRest(frames)) {
        passSilence(output, outputChannels, frames, block);
        return;
    }
    addReverb(frames, block);
    mixMetronome(frames);
    addSilenceNoise(frames);
    limitOutput(frames);
    writeOutput(output, outputChannels, frames);
}

void AudioMixEngine::clearMix(int frames) noexcept {
    std::fill_n(m_mixL.data(), frames, 0.0f);
    std::fill_n(m_mixR.data(), frames, 0.0f);
    std::fill_n(m_sendL.data(), frames, 0.0f);
    std::fill_n(m_sendR.data(), frames, 0.0f);
}

/// The input monitor: the input into the mix and, with its reverb, into the send.
void AudioMixEngine::monitorInput(bool haveInput, int frames) noexcept {
    const float* in = m_in.data();
    float* mixL = m_mixL.data();
    float* mixR = m_mixR.data();
    float* sendL = m_sendL.data();
    float* sendR = m_sendR.data();
    const bool monitor = inputMonitor.load() && haveInput;
    const float pan = std::clamp(inputMonitorPan.load(), 0.0f, 1.0f);
    const float gain = monitor ? inputMonitorGain.load() : 0.0f;
    m_monitorSilent = !(gain > 0.0f);
    const float inputSend = inputReverb.load() ? inputReverbSendLevel.load() : 0.0f;
    // Constant-power pan, ramped from the last block's position (linear between the two gain pairs).
    const float from = m_monitorPan * std::numbers::pi_v<float> / 2.0f, to = pan * std::numbers::pi_v<float> / 2.0f;
    const float l0 = std::cos(from) * gain, r0 = std::sin(from) * gain;
    const float l1 = std::cos(to) * gain, r1 = std::sin(to) * gain;
    if (gain > 0.0f) {
        for (int i = 0; i < frames; ++i) {
            const float t = static_cast<float>(i + 1) / static_cast<float>(frames);
            const float l = in[i] * (l0 + (l1 - l0) * t);
            const float r = in[i] * (r0 + (r1 - r0) * t);
            mixL[i] += l;
            mixR[i] += r;
            sendL[i] += l * inputSend;
            sendR[i] += r * inputSend;
        }
    }
    m_monitorPan = pan;
}

/// The sampled instruments through their level, pan, dynamics and insert effects, into their own bus.
void AudioMixEngine::renderInstruments(int frames) noexcept {
    float* instL = m_instL.data();
    float* instR = m_instR.data();
    std::fill(instL, instL + frames, 0.0f);
    std::fill(instR, instR + frames, 0.0f);
    if (m_renderer) m_renderer->render(instL, instR, frames);
    const float target = m_instrumentGainTarget.load() * m_mixerOutputGain.load();
    // Silence into a chain that holds nothing comes out as silence and leaves the chain as it was.
    m_instrumentsSilent =
        m_decimator.atRest() && m_overdrive.atRest() && m_delay.atRest() && silence(instL, instR, frames);
    if (m_instrumentsSilent) {
        m_instrumentGain = target;
        if (autoLimitVolume.load()) m_instrumentDynamics.passSilence(frames);
        m_delay.passSilence(frames);
        return;
    }
    rampGain(instL, instR, frames, m_instrumentGain, target);
    m_instrumentGain = target;
    const float pan = std::clamp(instrumentPan.load(), -1.0f, 1.0f);
    if (pan != 0.0f) {
        const float l = pan > 0.0f ? 1.0f - pan : 1.0f, r = pan < 0.0f ? 1.0f + pan : 1.0f;
        for (int i = 0; i < frames; ++i)
            instL[i] *= l, instR[i] *= r;
    }
    if (autoLimitVolume.load()) m_instrumentDynamics.process(instL, instR, frames);
    m_decimator.process(instL, instR, frames);
    m_overdrive.process(instL, instR, frames);
    m_delay.process(instL, instR, frames);
}

/// The looper records the instruments or the input (the input with its reverb is recorded once the reverb has
/// run) and adds its playback into the mix.
void AudioMixEngine::recordAndPlayLoop(int frames, const EngineBlock& block) noexcept {
    if (!m_looper) return;
    const float* in = m_in.data();
    if (recordInstrumentOutput.load())
        m_looper->recordSamples(m_instL.data(), m_instR.data(), frames, block);
    else if (!analyzePlayback.load()) {
        if (!(recordInputReverb.load() && inputReverb.load())) m_looper->recordSamples(in, in, frames, block);
    }
    m_looper->renderPlayback(m_mixL.data(), m_mixR.data(), frames, block);
}

/// While the playback is analysed, the file's playback feeds the detectors and the peaks instead of the input.
void AudioMixEngine::analysePlayback(int frames, const EngineBlock& block) noexcept {
    if (!analyzePlayback.load()) return;
    float* mono = m_scratch.data();
    for (int i = 0; i < frames; ++i)
        mono[i] = 0.5f * (m_fileL[static_cast<std::size_t>(i)] + m_fileR[static_cast<std::size_t>(i)]);
    // The played samples are dated by when they are heard, as the input's are by when they were captured.
    EngineBlock heard = block;
    heard.inputHostTime = block.hostTime;
    if (m_mainPitch) m_mainPitch->feedSamples(mono, frames, heard);
    if (m_secondPitch && secondTunerFeed.load()) m_secondPitch->feedSamples(mono, frames, heard);
    m_livePeakGen.addSamples(frames, mono, block.hostTime);
    m_historyPeakGen.addSamples(frames, mono, block.hostTime);
}

/// The instruments and the file join the mix, the instruments and the monitored input pass the reverb, and the
/// input is recorded with its reverb when asked.
void AudioMixEngine::addReverb(int frames, const EngineBlock& block) noexcept {
    const float* in = m_in.data();
    const float* instL = m_instL.data();
    const float* instR = m_instR.data();
    float* mixL = m_mixL.data();
    float* mixR = m_mixR.data();
    float* sendL = m_sendL.data();
    float* sendR = m_sendR.data();
    const float send = reverbSendLevel.load();
    for (int i = 0; i < frames; ++i) {
        mixL[i] += instL[i] + m_fileL[static_cast<std::size_t>(i)];
        mixR[i] += instR[i] + m_fileR[static_cast<std::size_t>(i)];
        sendL[i] += instL[i] * send;
        sendR[i] += instR[i] * send;
    }
    float* revL = m_revL.data();
    float* revR = m_revR.data();
    std::fill(revL, revL + frames, 0.0f);
    std::fill(revR, revR + frames, 0.0f);
    m_reverb.process(sendL, sendR, revL, revR, frames);
    for (int i = 0; i < frames; ++i)
        mixL[i] += revL[i], mixR[i] += revR[i];
    if (m_looper && recordInputReverb.load() && inputReverb.load() && !recordInstrumentOutput.load() &&
        !analyzePlayback.load()) {
        float* withReverb = m_scratch.data();
        for (int i = 0; i < frames; ++i)
            withReverb[i] = in[i] + 0.5f * (revL[i] + revR[i]);
        m_looper->recordSamples(withReverb, withReverb, frames, block);
    }
}

/// The metronome's bus, through its own dynamics and limiter. It renders first in the chunk: its beat span paces
/// the drones of the same chunk.
void AudioMixEngine::renderMetronome(int frames, const EngineBlock& block) noexcept {
    float* metL = m_metL.data();
    float* metR = m_metR.data();
    std::fill(metL, metL + frames, 0.0f);
    std::fill(metR, metR + frames, 0.0f);
    m_metronomeSilent = !(metronomeRunning.load() || m_metronome->isRunning() || m_metronome->hasClockInput());
    if (m_metronomeSilent) return;
    MetronomeBlock mb;
    mb.sampleRate = block.sampleRate;
    mb.hostTime = block.hostTime + PeakLimiter::kLookAheadSeconds;  // the clicks pass its own limiter
    m_metronome->render(metL, metR, frames, mb);
    m_metronomeDynamics.process(metL, metR, frames);
    m_metronomeLimiter.process(metL, metR, frames);
}

/// The metronome's bus joins the mix after the reverb, which it does not pass.
void AudioMixEngine::mixMetronome(int frames) noexcept {
    const float* metL = m_metL.data();
    const float* metR = m_metR.data();
    float* mixL = m_mixL.data();
    float* mixR = m_mixR.data();
    for (int i = 0; i < frames; ++i)
        mixL[i] += metL[i], mixR[i] += metR[i];
}

/// A faint noise that keeps a wireless output from falling asleep in silence.
void AudioMixEngine::addSilenceNoise(int frames) noexcept {
    if (!bluetoothSilenceMitigation.load()) return;
    float* mixL = m_mixL.data();
    float* mixR = m_mixR.data();
    const float level = bluetoothSilenceLevel.load();
    for (int i = 0; i < frames; ++i) {
        const float n = m_noise[m_noiseIndex] * level;
        m_noiseIndex = (m_noiseIndex + 1) % m_noise.size();
        mixL[i] += n;
        mixR[i] += n;
    }
}

/// What is not a finite sample becomes silence; then the output limiter, when it runs.
void AudioMixEngine::limitOutput(int frames) noexcept {
    sanitise(m_mixL.data(), frames);
    sanitise(m_mixR.data(), frames);
    if (m_outputLimiting) m_outputLimiter.process(m_mixL.data(), m_mixR.data(), frames);
}

/// The mix into the device's channels (mono as the mean of both, silence in channels past the second), noting
/// whether the block sounded. With no output (an input-only stream) it only notes that.
void AudioMixEngine::writeOutput(float* output, int outputChannels, int frames) noexcept {
    const float* mixL = m_mixL.data();
    const float* mixR = m_mixR.data();
    if (!m_blockSounded) {
        for (int i = 0; i < frames; ++i) {
            if (mixL[i] != 0.0f || mixR[i] != 0.0f) {
                m_blockSounded = true;
                break;
            }
        }
    }
    if (!output) return;
    for (int i = 0; i < frames; ++i) {
        float* f = output + static_cast<std::ptrdiff_t>(i) * outputChannels;
        if (outputChannels == 1) {
            f[0] = 0.5f * (mixL[i] + mixR[i]);
            continue;
        }
        f[0] = mixL[i];
        f[1] = mixR[i];
        for (int c = 2; c < outputChannels; ++c)
            f[c] = 0.0f;
    }
}

bool AudioMixEngine::restOfMixAtRest(int frames) noexcept {
    // The metronome's own dynamics and limiter run only while it plays; its bus is silence otherwise. The
    // input's send to the reverb is the monitored input's, so a silent monitor leaves the send silent too.
    if (!(m_monitorSilent && m_metronomeSilent && m_instrumentsSilent && m_fileSilent)) return false;
    if (bluetoothSilenceMitigation.load() || (m_outputLimiting && !m_outputLimiter.atRest())) return false;
    // The looper's playback joins the mix directly.
    if (!silence(m_mixL.data(), m_mixR.data(), frames)) return false;
    return m_reverb.atRest();
}

void AudioMixEngine::passSilence(float* output, int outputChannels, int frames, const EngineBlock& block) noexcept {
    // The input recorded with its reverb is the input alone: the reverb adds nothing.
    if (m_looper && recordInputReverb.load() && inputReverb.load() && !recordInstrumentOutput.load() &&
        !analyzePlayback.load())
        m_looper->recordSamples(m_in.data(), m_in.data(), frames, block);
    if (m_outputLimiting) m_outputLimiter.passSilence(frames);
    if (output) std::fill_n(output, static_cast<std::ptrdiff_t>(frames) * outputChannels, 0.0f);
}

}  // namespace QuilAudio
