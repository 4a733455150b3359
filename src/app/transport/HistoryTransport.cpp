/*
 * Puts the frozen live history and the loaded recording behind one set of transport calls, both
 * played by the same PlaybackTransport. Freezing stops the peak, audio and pitch collectors; the
 * first play, seek or loop change in history mode then has historyReady() write the history to a
 * file and load it. Until that has happened the playback transport may still hold the recording,
 * so the queries answer 0 or false instead of passing on its values. Entering history mode
 * remembers the loaded path, and leaving it loads that path again.
 */
#include "app/transport/HistoryTransport.h"

#include <system_error>
#include <vector>

#include "app/media/PeakCacheControl.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/WavRecordingFile.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {

// The references are kept for the object's whole life, so what they refer to must outlive it.
// Either detector pointer may be null.
HistoryTransport::HistoryTransport(QuilAudio::AudioMixEngine& engine, std::array<QuilAudio::AudioTuner*, 2> detectors,
                                   PlaybackTransport& playback, const PeakCacheControl& caches,
                                   const Recorder& recorder, std::filesystem::path cacheFolder)
    : m_engine(engine),
      m_detectors(detectors),
      m_playback(playback),
      m_caches(caches),
      m_recorder(recorder),
      m_cacheFolder(std::move(cacheFolder)) {}

void HistoryTransport::setHistoryFrozen(bool frozen) {
    if (frozen == m_frozen) return;
    // Resuming stops whatever is playing, in history mode or not.
    if (!frozen && m_playback.isPlayingAudio()) m_playback.stopPlaying();
    m_frozen = frozen;
    // Each freeze or resume makes the written file out of date, so the next play or seek in
    // history mode writes it anew.
    m_historyLoaded = false;
    m_engine.livePeakGen().running.store(!frozen);
    m_engine.historyPeakGen().running.store(!frozen);
    m_engine.audioHistory().running.store(!frozen);
    for (QuilAudio::AudioTuner* d : m_detectors)
        if (d) d->m_historyEnabled.store(!frozen);
    if (m_avMode && m_historyMode) {
        const RecorderMode before = *m_avMode;
        if (frozen)
            m_avMode->set(RecorderMode::FrozenHistory);
        else if (*m_avMode == RecorderMode::FrozenHistory)
            m_avMode->set(RecorderMode::Closed);
        // The callback runs only when the stored mode really changed, so resuming while the
        // recorder is in some other mode stays silent.
        if (*m_avMode != before && m_modeChanged) m_modeChanged();
    }
}

// The setting is not owned and must stay alive while it is followed; null ends the following.
// Nothing is adjusted here: the mode first changes at the next freeze or resume in history mode.
void HistoryTransport::followRecorderMode(Setting<RecorderMode>* avMode, std::function<void()> changed) {
    m_avMode = avMode;
    m_modeChanged = std::move(changed);
}

void HistoryTransport::setAudioHistoryMode(bool on) {
    if (on == m_historyMode) return;
    m_historyMode = on;
    if (on) {
        // Only the path is noted. The recording stays loaded until historyReady() replaces it, so
        // entering and leaving without playing reloads nothing.
        m_before = m_playback.currentLoadedFilename();
        return;
    }
    if (m_playback.isPlayingAudio()) m_playback.stopPlaying();
    // The flag alone is not enough: resuming the history clears it while the player still holds
    // the history file. Comparing the path catches that case, so the recording comes back there
    // too.
    if (m_historyLoaded ||
        (m_playback.currentLoadedFilename() && *m_playback.currentLoadedFilename() == historyFile())) {
        if (m_before)
            m_playback.setupPlayingFile(*m_before);
        else
            m_playback.cleanupLoadedFile();
    }
    m_historyLoaded = false;
    m_before.reset();
}

bool HistoryTransport::historyReady() {
    if (!m_historyMode || !m_frozen) return false;
    if (m_historyLoaded) return true;
    // The input behind the history's peaks, from the first sample of its oldest peak to the end of its newest.
    auto& peaks = m_engine.historyPeakGen();
    const int held = peaks.heldPeaks();
    float v = 0.0f;
    double first = 0.0, last = 0.0;
    if (held <= 0 || !peaks.getPeakAndTime(0, v, first) || !peaks.getPeakAndTime(held - 1, v, last)) {
        m_error = "nothing has been heard yet";
        return false;
    }
    auto& audio = m_engine.audioHistory();
    std::vector<float> samples;
    const double end = last + peaks.secondsPerPeak();
    const double start = audio.copy(first, end, samples);
    if (samples.empty() || start <= 0.0) {
        m_error = "the history holds no audio";
        return false;
    }
    // Sound missing at the front (the input history is a little shorter) is silence, so that time 0 stays the
    // oldest peak's.
    const double rate = audio.sampleRate();
    // Adding 0.5 rounds to the nearest sample: at 48000 Hz, with the oldest peak at 10.0 s and
    // audio from 10.5 s, 24000 zeros go in front. Audio that starts before the peak gives a
    // negative number, which becomes 0.
    const auto pad = static_cast<std::size_t>(std::max(0.0, (start - first) * rate + 0.5));
    if (pad > 0) samples.insert(samples.begin(), pad, 0.0f);

    std::error_code ec;
    std::filesystem::create_directories(m_cacheFolder, ec);
    const std::filesystem::path target = historyFile();
    // Writing under another name keeps a failed or half-done write from replacing the last
    // complete history file.
    const std::filesystem::path temporary = target.string() + ".part";
    QuilAudio::WavRecordingFile file;
    if (!file.create(temporary, 1, static_cast<int>(rate + 0.5)) ||
        !file.write(samples.data(), static_cast<std::int64_t>(samples.size())) || !file.close()) {
        m_error = file.error();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // The previous freeze's history may still be loaded under this same path, so it is unloaded
    // before the rename puts new content there.
    if (m_playback.currentLoadedFilename() && *m_playback.currentLoadedFilename() == target)
        m_playback.cleanupLoadedFile();
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        m_error = ec.message();
        return false;
    }
    m_error.clear();
    m_playback.setupPlayingFile(target);
    // Tries to finish the deferred part of the load at once, so that length and loop are known
    // without the usual delay. If the player has no length yet, this call schedules the next look
    // itself.
    m_playback.updateTransportStuff();
    // Set last, so every failure above leaves it false and the next play or seek tries again.
    m_historyLoaded = true;
    return true;
}

bool HistoryTransport::playingHistory() const { return m_historyMode && m_historyLoaded; }

bool HistoryTransport::showsRecording() const {
    return !m_historyMode && m_playback.isAudioLoaded() && !m_recorder.isRecordingAudio();
}

std::optional<std::filesystem::path> HistoryTransport::loadedFile() const {
    if (m_historyMode) return std::nullopt;
    return m_playback.currentLoadedFilename();
}

// The caches describe a recording, so in history mode they never count as fresh.
bool HistoryTransport::cachedPeaksFresh() const { return !m_historyMode && m_caches.peaksFresh(); }
bool HistoryTransport::cachedPitchFresh() const { return !m_historyMode && m_caches.pitchFresh(); }

bool HistoryTransport::isPlayingAudio() const {
    if (m_historyMode && !m_historyLoaded) return false;
    return m_playback.isPlayingAudio();
}

void HistoryTransport::startPlaying() {
    // When the history can't be made ready the request is dropped, and lastError() has the reason
    // if writing or loading was tried.
    if (m_historyMode && !historyReady()) return;
    m_playback.startPlaying();
}

void HistoryTransport::stopPlaying() { m_playback.stopPlaying(); }

double HistoryTransport::position(bool compensate) const {
    if (m_historyMode && !m_historyLoaded) return 0.0;
    return m_playback.getCurrentTransportPos(compensate);
}

void HistoryTransport::locate(double seconds) {
    if (m_historyMode && !historyReady()) return;
    m_playback.locateTransportTo(seconds);
}

double HistoryTransport::loopStart() const {
    return m_historyMode && !m_historyLoaded ? 0.0 : m_playback.getLoopStartTime();
}

double HistoryTransport::loopEnd() const {
    return m_historyMode && !m_historyLoaded ? 0.0 : m_playback.getLoopEndTime();
}

void HistoryTransport::setLoop(double start, double end) {
    if (m_historyMode && !historyReady()) return;
    // Despite its name, the called method takes both ends of the loop.
    m_playback.setLoopStart(start, end);
}

bool HistoryTransport::looping() const { return m_playback.settings().looping; }

double HistoryTransport::duration() const {
    return m_historyMode && !m_historyLoaded ? 0.0 : m_playback.getFileDuration();
}

}  // namespace ov
