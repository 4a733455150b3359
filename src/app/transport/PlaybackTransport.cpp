/*
 * Loads one file at a time into the looper and keeps its loop, play range, speed and pitch in step
 * between the engine, the player and the side file. Loading has two stages: setupPlayingFile()
 * resets the state, posts the load and applies the side file, then updateTransportStuff() runs
 * from a timer until the player reports a length and fills in what depends on it. m_settings is
 * what the side file is written from, while the engine's fields hold the loop and end in frames.
 * The old file's settings must be stored before they are reset.
 */
#include "app/transport/PlaybackTransport.h"

#include <cmath>

#include "app/AppGlobals.h"
#include "app/media/PeakCacheControl.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"

namespace ov {

namespace {
constexpr double kCentsPerSemitone = 100.0;

// Rejects NaN, infinities, zero and negative values; speed is 1 / ratio, so 0 has no meaning.
bool usableRatio(double ratio) { return std::isfinite(ratio) && ratio > 0.0; }
}  // namespace

PlaybackTransport::PlaybackTransport(AppGlobals& globals, QuilAudio::AudioMixEngine& engine,
                                     QuilAudio::AudioPlayRecLooper& player, Scheduler& scheduler)
    : m_globals(globals), m_engine(engine), m_player(player), m_scheduler(scheduler) {}

double PlaybackTransport::playerRate() const { return m_player.sampleRate(); }

double PlaybackTransport::positionFrames() const {
    const double length = m_player.lengthFrames();
    const double position = m_engine.getFilePosition();
    // Written as a negated comparison so that a NaN length is caught too, and fmod never divides
    // by 0.
    if (!(length > 0.0) || !std::isfinite(position)) return 0.0;
    // The engine's position can lie past the file's length, so it is folded back: frame 50000 of a
    // 48000-frame file is frame 2000, and a position equal to the length is 0.
    return std::fmod(position, length);
}

void PlaybackTransport::scheduleTransportUpdates() {
    // Each request gets a full set of retries. The notice comes 0.1 s after the first update, so
    // listeners usually see finished values, but a slowly opening file may still be without a
    // length then.
    m_updateRetries = 0;
    m_update = m_scheduler.callAfter(kUpdateDelaySeconds, [this] { updateTransportStuff(); });
    m_notify = m_scheduler.callAfter(kNotifyDelaySeconds, [this] { postTransportStateChanged(); });
}

void PlaybackTransport::postTransportStateChanged() {
    if (onStateChanged) onStateChanged();
}

bool PlaybackTransport::isPlayingAudio() const { return m_engine.isFilePlaying(0); }

// False between posting a load and the player reporting a length, although m_loaded is already
// set. Code that only needs to know which file was chosen tests m_loaded instead.
bool PlaybackTransport::isAudioLoaded() const { return m_loaded && m_player.lengthFrames() > 0.0; }

void PlaybackTransport::setupPlayingFile(const std::filesystem::path& path) {
    // Must run while m_loaded and m_settings still belong to the old file, as both are overwritten
    // below.
    if (m_loaded) storeFileMetadata();
    if (isAudioLoaded() || m_loaded) {
        if (isPlayingAudio()) stopPlaying();
        cleanupLoadedFile();
    }
    m_loaded = path;
    // Set directly, without the tolerance check of the change methods, so that the global value,
    // the player and the settings all start from neutral. The side file's values are compared with
    // these later.
    applyStretch(1.0);
    applyPitch(0.0);

    // Nothing of the previous file's loop may carry over: the defaults hold until the side file or the deferred
    // update sets them.
    m_settings = PlaybackSettings{};
    m_settings.looping = m_globals.config.file_looping;
    m_engine.fileLoopEnabled.store(m_settings.looping);
    m_engine.fileLoopStartFrame.store(0.0);
    m_engine.fileLoopLengthFrames.store(0.0);
    // The engine's end frame is still the previous file's, so stopping there stays off until a new
    // end is stored.
    m_engine.fileStopAtEnd.store(false);
    m_totalLength = 0.0;

    QuilAudio::LooperCommand load;
    load.type = QuilAudio::LooperCommandType::Load;
    load.path = path.string();
    m_player.postCommand(load);
    // A movie's sound plays as any take's; its picture is decoded beside it. A movie without a picture plays as
    // sound; one without sound is not loaded (the file player refuses it).
    if (isMovieFile(path)) {
        std::string ignored;
        if (m_picture.open(path, ignored) && !m_picture.hasSound()) m_picture.close();
    }

    const bool found = loadFileMetadata();
    const double startFrame =
        m_engine.fileLoopEnabled.load() ? m_engine.fileLoopStartFrame.load() : m_settings.trackStart;
    m_engine.locateFile(startFrame);
    // One of the two flags is set per load: with a side file the deferred update keeps its loop,
    // speed and pitch, without one it sets every default.
    m_firstUpdateStop = found;
    m_firstUpdate = !found;
    scheduleTransportUpdates();
}

void PlaybackTransport::setPeakCaches(PeakCacheControl* caches, std::filesystem::path recordingsFolder) {
    m_caches = caches;
    m_recordingsFolder = std::move(recordingsFolder);
}

void PlaybackTransport::refreshCachedData() {
    if (!m_caches || !m_loaded) return;
    PeakCacheControl::LoadedFile file;
    file.audioFile = *m_loaded;
    // Compares path text only, without looking at the disk. With the root /rec, a file in /rec/a
    // gives "a", one directly in /rec gives "." and so an empty subfolder, and one in /other gives
    // "../other".
    const std::filesystem::path relative = m_loaded->parent_path().lexically_relative(m_recordingsFolder);
    // Files outside the recordings folder keep their caches at the cache folder's root.
    if (!relative.empty() && *relative.begin() != "..")
        file.subfolder = relative == "." ? std::filesystem::path{} : relative;
    file.clipSampleRate = m_player.clipSampleRate();
    file.durationSeconds = m_totalLength;
    m_caches->setLoadedFile(file);
    m_caches->refresh();
}

void PlaybackTransport::cleanupLoadedFile() {
    if (m_loaded) storeFileMetadata();
    if (m_caches) m_caches->setLoadedFile(std::nullopt);
    // Asked before m_loaded is cleared, because the answer depends on it; afterwards it would be
    // false and no unload would be posted.
    const bool audio = isAudioLoaded();
    m_loaded.reset();
    m_picture.close();
    if (audio) {
        QuilAudio::LooperCommand unload;
        unload.type = QuilAudio::LooperCommandType::Unload;
        m_player.postCommand(unload);
    }
}

// Does its work once per load. When both flags are clear it changes nothing, so the marker and
// loop methods can call it freely.
void PlaybackTransport::updateTransportStuff() {
    if (!m_loaded) return;
    const double length = m_player.lengthFrames();
    const double rate = playerRate();
    // A long or slow file may still be opening: look again shortly rather than take a length of 0.
    constexpr int kMaxUpdateRetries = 40;
    // At 0.25 s a look, 40 retries give the player about 10 s. After that the update goes ahead
    // with the length it has.
    if ((m_firstUpdate || m_firstUpdateStop) && !(length > 0.0) && m_updateRetries < kMaxUpdateRetries) {
        ++m_updateRetries;
        m_update = m_scheduler.callAfter(kUpdateDelaySeconds, [this] { updateTransportStuff(); });
        return;
    }
    if (m_firstUpdate) {
        // Frames become seconds here: 480000 frames at 48000 Hz make 10 s. The loop settings use
        // seconds, while trackStop and the engine's fields take the length in frames.
        m_totalLength = rate > 0.0 ? length / rate : 0.0;
        m_settings.loopStart = 0.0;
        m_settings.loopLength = m_totalLength;
        m_settings.looping = m_globals.config.file_looping;
        m_settings.stretchRatio = 1.0;
        m_settings.pitchOffset = 0.0;
        m_settings.trackStart = 0.0;
        m_settings.trackStop = length;
        m_engine.fileLoopStartFrame.store(0.0);
        m_engine.fileLoopLengthFrames.store(length);
        m_engine.fileLoopEnabled.store(m_settings.looping);
        m_engine.fileEndFrame.store(length);
        m_engine.fileStopAtEnd.store(true);
        m_firstUpdate = false;
        refreshCachedData();
    } else if (m_firstUpdateStop) {
        // A side file was found: its looping, speed and pitch stay as they were applied, and the
        // play range becomes the whole file.
        m_settings.trackStart = 0.0;
        m_settings.trackStop = length;
        m_totalLength = rate > 0.0 ? length / rate : 0.0;
        m_engine.fileEndFrame.store(length);
        m_engine.fileStopAtEnd.store(true);
        if (!(m_settings.loopLength > 0.0)) {
            // The side file held no usable loop: the whole file, as for a file without one.
            m_settings.loopStart = 0.0;
            m_settings.loopLength = m_totalLength;
            m_engine.fileLoopStartFrame.store(0.0);
            m_engine.fileLoopLengthFrames.store(length);
        }
        m_firstUpdateStop = false;
        refreshCachedData();
    }
}

void PlaybackTransport::startPlayingFile(const std::optional<std::filesystem::path>& path) {
    if (m_loaded) storeFileMetadata();
    if (path) setupPlayingFile(*path);
    // Without a side file the loop's length isn't known until the deferred update, so there is no
    // loop to check the position against yet.
    if (!m_firstUpdate && m_engine.fileLoopEnabled.load()) {
        const double start = m_engine.fileLoopStartFrame.load();
        const double position = m_engine.getFilePosition();
        // The loop's end is exclusive: with a start of 1000 and a length of 500, frame 1499 plays
        // on from where it is, and frame 1500 goes back to 1000.
        if (position < start || position >= start + m_engine.fileLoopLengthFrames.load()) m_engine.locateFile(start);
    }
    m_engine.setFilePlaying(true, false);
    if (m_globals.config.analyze_playback) m_engine.analyzePlayback = true;
    // With a path, setupPlayingFile() has already scheduled the updates.
    if (!path) scheduleTransportUpdates();
}

void PlaybackTransport::stopPlaying() {
    if (isPlayingAudio()) {
        m_engine.setFilePlaying(false, false);
        // Leaves the engine at the folded position inside the file, so that the next start
        // continues from there.
        m_engine.locateFile(positionFrames());
    }
    m_engine.analyzePlayback = false;
    scheduleTransportUpdates();
}

bool PlaybackTransport::storeFileMetadata(std::string* error) {
    if (!m_loaded) return false;
    std::string reason;
    // The settings are written as they stand. On failure the reason goes to the caller's string,
    // if one was given, and to the callback; with nothing loaded the result is false and neither
    // is told.
    if (writeSideFile(*m_loaded, m_settings, &reason)) return true;
    if (error) *error = reason;
    if (onSideFileFailed) onSideFileFailed(*m_loaded, reason);
    return false;
}

bool PlaybackTransport::loadFileMetadata() {
    if (!m_loaded) return false;
    const std::optional<StoredPlayback> stored = readSideFile(*m_loaded);
    // False sends the load down the path that sets all defaults, whereas a side file holding only
    // some values still counts as found.
    if (!stored) return false;
    const double rate = m_engine.sampleRate.load();
    if (stored->looping) {
        m_settings.looping = *stored->looping;
        m_engine.fileLoopEnabled.store(m_settings.looping);
    }
    // The loop is taken only as a pair, since a start without a length says nothing about where it
    // ends. At 48000 Hz, a start of 2.5 s is stored as frame 120000.
    if (stored->loopStart && stored->loopLength) {
        m_settings.loopStart = *stored->loopStart;
        m_settings.loopLength = *stored->loopLength;
        m_engine.fileLoopStartFrame.store(m_settings.loopStart * rate);
        m_engine.fileLoopLengthFrames.store(m_settings.loopLength * rate);
    }
    if (stored->trackStart && stored->trackStop) {
        m_settings.trackStart = *stored->trackStart;
        m_settings.trackStop = *stored->trackStop;
        m_engine.fileEndFrame.store(m_settings.trackStop * rate);
        m_engine.fileStopAtEnd.store(true);
    }
    // The change methods drop unusable numbers and skip values that are practically neutral, so a
    // bad entry leaves the defaults in place.
    if (stored->stretchRatio) changeTimestretchScale(*stored->stretchRatio);
    if (stored->pitchOffset) changePlaybackPitchOffset(*stored->pitchOffset);
    return true;
}

void PlaybackTransport::locateTransportTo(double seconds) {
    // A NaN or infinite time would otherwise reach the engine as a position.
    if (!std::isfinite(seconds)) return;
    m_engine.locateFile(seconds * playerRate());
}

double PlaybackTransport::getCurrentTransportPos(bool compensate) const {
    const double rate = m_engine.sampleRate.load();
    double seconds = rate > 0.0 ? m_engine.getFilePosition() / rate : 0.0;
    if (!std::isfinite(seconds)) return 0.0;
    // Just after a start the result can be slightly negative: 0.01 s played with 0.03 s of latency
    // gives -0.02 s.
    if (compensate && isPlayingAudio()) seconds -= double(m_engine.outputLatency.load());
    return seconds;
}

void PlaybackTransport::playbackEnded() {
    if (isAudioLoaded()) {
        const double length = m_player.lengthFrames();
        // isAudioLoaded() has made sure that the length is above 0, so the fold is defined and the
        // start lands inside the file.
        m_engine.locateFile(std::fmod(m_settings.trackStart, length));
    }
    m_engine.analyzePlayback = false;
    updateTransportStuff();
}

// Relies on m_totalLength, so the deferred update must have run. In a 10 s file, 8 to 12 becomes 8
// to 10; 11 to 12 has its end cut to 10, which puts the start past it, so the loop becomes 0 to
// 10.
void PlaybackTransport::setLoopStart(double start, double end) {
    const double rate = playerRate();
    double endFrame = end * rate;
    if (endFrame > m_totalLength * rate) {
        endFrame = m_totalLength * rate;
        end = m_totalLength;
    }
    if (!(start * rate < endFrame)) start = 0.0;
    m_settings.loopStart = start;
    m_settings.loopLength = end - start;
    m_engine.fileLoopStartFrame.store(start * rate);
    m_engine.fileLoopLengthFrames.store(endFrame - start * rate);
    updateTransportStuff();
}

void PlaybackTransport::loopStartPressed() {
    const double a = positionFrames();
    const double loopEnd = m_engine.fileLoopStartFrame.load() + m_engine.fileLoopLengthFrames.load();
    // Keeps the loop's end if the new start is before it, otherwise extends to the file's end.
    // With a loop from 1000 to 5000, pressing at 3000 gives 3000 to 5000, and pressing at 6000
    // gives 6000 to the last frame.
    const double end = a < loopEnd ? loopEnd : m_player.lengthFrames();
    m_engine.fileLoopStartFrame.store(a);
    m_engine.fileLoopLengthFrames.store(end - a);
    updateTransportStuff();
}

void PlaybackTransport::loopEndPressed() {
    const double b = positionFrames();
    double start = m_engine.fileLoopStartFrame.load();
    // An end at or before the loop's start would leave no length, so the loop then runs from the
    // file's beginning: start 4000 with a press at 3000 gives 0 to 3000.
    if (!(start < b)) start = 0.0;
    m_engine.fileLoopStartFrame.store(start);
    m_engine.fileLoopLengthFrames.store(b - start);
    updateTransportStuff();
}

void PlaybackTransport::setStartMarkerNow() {
    const double length = m_player.lengthFrames();
    if (!(length > 0.0)) return;
    m_settings.trackStart = positionFrames();
    // A start marker set past the end marker moves the end to the file's end, so the range is
    // never reversed.
    if (m_settings.trackStart > m_engine.fileEndFrame.load()) m_engine.fileEndFrame.store(length);
    updateTransportStuff();
}

void PlaybackTransport::setEndMarkerNow() {
    if (!(m_player.lengthFrames() > 0.0)) return;
    const double position = positionFrames();
    m_engine.fileEndFrame.store(position);
    // The counterpart for the end marker: if it lands at or before the start, the start goes back
    // to 0.
    if (!(position > m_settings.trackStart)) m_settings.trackStart = 0.0;
    updateTransportStuff();
}

void PlaybackTransport::toggleLooping() {
    m_settings.looping = !m_settings.looping;
    // Also stored in the configuration, which setupPlayingFile() reads as the default for files
    // loaded later.
    m_globals.config.file_looping.set(m_settings.looping);
    m_engine.fileLoopEnabled.store(m_settings.looping);
    updateTransportStuff();
}

// Updates the three places that hold the ratio together: the global that later changes are
// compared with, the player, and the settings written to the side file. It checks nothing, so
// callers pass only usable ratios.
void PlaybackTransport::applyStretch(double ratio) {
    m_globals.playbackStretchRatio = ratio;
    m_player.setTimeStretchScale(ratio);
    m_settings.stretchRatio = ratio;
}

void PlaybackTransport::applyPitch(double semitones) {
    m_globals.playbackPitchOffset = semitones;
    // The player takes cents: -2 semitones become -200.
    m_player.setPitchCents(semitones * kCentsPerSemitone);
    m_settings.pitchOffset = semitones;
}

void PlaybackTransport::changeTimestretchScale(double ratio) {
    if (!usableRatio(ratio)) return;
    // Compared with the last ratio applied, not the last one asked for, so tiny steps add up and
    // take effect once they pass the tolerance. From 1.0, a ratio of 1.00005 is skipped and 1.0002
    // is applied.
    if (std::abs(ratio - m_globals.playbackStretchRatio) <= kStretchTolerance) return;
    applyStretch(ratio);
}

void PlaybackTransport::changePlaybackPitchOffset(double semitones) {
    // Negative offsets and 0 are valid here, so only NaN and infinities are turned away.
    if (!std::isfinite(semitones)) return;
    if (std::abs(semitones - m_globals.playbackPitchOffset) <= kPitchTolerance) return;
    applyPitch(semitones);
}

}  // namespace ov
