#include "quilaudio/looper/AudioPlayRecLooper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "quilaudio/looper/ClipPlayer.h"
#include "quilaudio/looper/TakeSink.h"
#include "quilaudio/looper/WavRecordingFile.h"

namespace QuilAudio {
namespace {

constexpr double kWriterWaitSeconds = 0.1;
// With no take asked for or running, the writer waits for the next command; the time-out only bounds a missed one.
constexpr double kWriterIdleWaitSeconds = 1.0;
constexpr int kWriteBlockFrames = 4096;
// The header of a take is refreshed this often in a second of its audio, on whole fractions of it, so that a take
// cut off by a kill loses less than a second: what the header had not counted yet and what the writer had not taken.
constexpr std::uint64_t kHeaderRefreshesPerSecond = 2;
constexpr int kInterleaveFrames = 256;

}  // namespace

// The writer's side of the take being written. Writer thread only.
struct AudioPlayRecLooper::WriterState {
    WavRecordingFile file;
    std::shared_ptr<TakeSink> sink;  // the take's own sink, when it has one, in place of the file
    std::vector<float> buffer = std::vector<float>(static_cast<std::size_t>(kWriteBlockFrames) * 2);
    bool inTake = false;
    bool failed = false;
    int channels = 1;
    std::uint64_t consumed = 0;  // frames taken from the ring since the looper was made
    std::uint64_t sinceHeader = 0;
};

AudioPlayRecLooper::AudioPlayRecLooper(double sampleRate, const std::string& name, ReadAhead readAhead)
    : m_sampleRate(sampleRate > 0.0 ? sampleRate : 48000.0), m_writerThread(name + " writer") {
    m_writer = std::make_unique<WriterState>();
    m_player = std::make_unique<ClipPlayer>(*this, name, readAhead == ReadAhead::OwnThread);
    m_writerThread.start([this] { writerLoop(); });
}

AudioPlayRecLooper::~AudioPlayRecLooper() {
    m_request.fetch_and(~std::uint64_t{1});
    m_quit.store(true);
    m_writerWake.signal();
    m_writerThread.join();
    m_player.reset();
}

// ---- control thread ----

void AudioPlayRecLooper::postCommand(const LooperCommand& command) {
    switch (command.type) {
        case LooperCommandType::RecordStart: {
            std::string path = command.path;
            {
                std::lock_guard lock(m_lock);
                if (path.empty()) {
                    if (m_sessionPath.empty()) return;
                    path = m_sessionPath + "/" + nameTake();
                }
                // A take that is asked for while one runs goes on as it is.
                if (recordRequested()) return;
                m_lastRecordedFile = path;
                m_recordError.clear();
                m_pendingTakes.push_back({++m_takesPosted, path, command.sink});
                // Read by the audio side once it sees the request that follows.
                m_captureFrom.store(command.captureFrom);
                m_captureUntil.store(-std::numeric_limits<double>::infinity());
                m_request.store(m_takesPosted << 1 | 1);
            }
            m_writerWake.signal();
            break;
        }
        case LooperCommandType::RecordStop:
            // Read by the audio side once it sees the stop.
            m_captureUntil.store(command.captureUntil);
            m_request.fetch_and(~std::uint64_t{1});
            m_writerWake.signal();
            break;
        case LooperCommandType::Load:
        case LooperCommandType::Unload:
            m_player->post(command);
            break;
    }
}

std::string AudioPlayRecLooper::nameTake() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H.%M.%S", &local);
    return m_baseName + "_" + stamp + ".wav";
}

void AudioPlayRecLooper::setSessionPath(const std::string& path) {
    std::lock_guard lock(m_lock);
    if (m_sessionPath != path) m_sessionPath = path;
}

void AudioPlayRecLooper::setRecordPath(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_recordPath = path;
}

std::string AudioPlayRecLooper::sessionPath() const {
    std::lock_guard lock(m_lock);
    return m_sessionPath;
}

std::string AudioPlayRecLooper::recordPath() const {
    std::lock_guard lock(m_lock);
    return m_recordPath;
}

void AudioPlayRecLooper::setChannelCount(int channels) { m_channelCount.store(channels >= 2 ? 2 : 1); }

void AudioPlayRecLooper::setBeatsPerBar(int beats) { m_beatsPerBar.store(std::clamp(beats, 1, 128)); }

void AudioPlayRecLooper::setBaseName(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_baseName = name.empty() ? "Session" : name;
}

void AudioPlayRecLooper::setSampleRate(double rate) {
    if (rate > 0.0 && std::isfinite(rate)) m_sampleRate.store(rate);
}

void AudioPlayRecLooper::setTimeStretchScale(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0.0 || ratio == m_stretchRatio.load()) return;
    m_stretchRatio.store(ratio);
    m_speedVersion.add(1);
}

void AudioPlayRecLooper::setPitchCents(double cents) {
    if (!std::isfinite(cents) || cents == m_pitchCents.load()) return;
    m_pitchCents.store(cents);
    m_speedVersion.add(1);
}

void AudioPlayRecLooper::setLoop(bool enabled, double startFrame, double lengthFrames) noexcept {
    const double start = std::isfinite(startFrame) ? std::max(0.0, startFrame) : 0.0;
    const double length = std::isfinite(lengthFrames) ? std::max(0.0, lengthFrames) : 0.0;
    if (start == m_loopStart.load() && length == m_loopLength.load() && enabled == m_loopEnabled.load()) return;
    m_loopStart.store(start);
    m_loopLength.store(length);
    m_loopEnabled.store(enabled);
    m_loopVersion.add(1);
}

std::string AudioPlayRecLooper::lastLoadError() const { return m_player->lastLoadError(); }

double AudioPlayRecLooper::getCurrentChunkSeconds() const {
    if (!isRecording()) return 0.0;
    return static_cast<double>(m_takeFrames.load()) / m_sampleRate.load();
}

std::string AudioPlayRecLooper::getLastRecordedFile() const {
    std::lock_guard lock(m_lock);
    return m_lastRecordedFile;
}

std::string AudioPlayRecLooper::lastRecordError() const {
    std::lock_guard lock(m_lock);
    return m_recordError;
}

bool AudioPlayRecLooper::playbackReady(int frames) const { return m_player->ready(frames); }

void AudioPlayRecLooper::readAheadOnce() {
    if (!m_player->hasThread()) m_player->readAhead();
}

double AudioPlayRecLooper::loopLengthSeconds() const { return m_loopLength.load() / m_sampleRate.load(); }

bool AudioPlayRecLooper::waitUntilIdle(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::uint64_t posted = 0;
        {
            std::lock_guard lock(m_lock);
            posted = m_takesPosted;
        }
        const bool takesDone = !recordRequested() && m_takesFinished.load() >= posted;
        if (takesDone && m_player->idle()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        m_writerWake.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- audio thread ----

void AudioPlayRecLooper::recordSamples(const float* left, const float* right, int frames, double hostTime) noexcept {
    const double rate = m_sampleRate.load();
    if (frames > 0 && rate > 0.0) m_capturedUpTo.store(hostTime + frames / rate);
    // Sound lost on its way (the next block was captured later than the take's frames reach) ends the take here.
    if (m_rtRecording && rate > 0.0) {
        const double reached = static_cast<double>(m_framesPushed - m_rtTakeFirstFrame) / rate;
        if (hostTime - m_rtTakeHostTime - reached > kLostSoundSeconds + kCaptureDriftAllowance * reached)
            endTakeAtStreamRestart();
    }
    const std::uint64_t request = m_request.load();
    const bool want = (request & 1) != 0;
    const std::uint64_t take = request >> 1;
    const auto endTake = [this] {
        TakeEvent event;
        event.start = false;
        event.frameCount = m_framesPushed;
        event.takeId = m_rtTake;
        // With the event ring full the change waits for the next block.
        if (m_takeEvents.push(event)) {
            m_rtRecording = false;
            m_writerWake.signal();
        }
    };
    // A stop and a new start between two blocks end the running take before the new one begins. A take stopped
    // while the sound of its last moments is still on its way (a backlog handed over late) records on until that
    // sound has come, and ends within the block that brings it.
    bool endAfterBlock = false;
    if (m_rtRecording && (!want || take != m_rtTake)) {
        int keep = 0;
        if (!want && take == m_rtTake && frames > 0 && rate > 0.0) {
            const double ahead = m_captureUntil.load() - hostTime;
            if (ahead > 0.0 && ahead < kLongestBacklogSeconds)
                keep = std::min(frames, static_cast<int>(std::ceil(ahead * rate)));
        }
        if (keep > 0 && keep < frames) {
            frames = keep;
            endAfterBlock = true;
        } else if (keep == 0) {
            endTake();
        }
    }
    // Claim the take asked for, unless the writer has given it up already.
    if (!m_rtRecording && !m_rtClaimed && want) {
        std::uint64_t decided = m_decided.load();
        while ((decided >> 1) < take && !m_decided.compare_exchange_weak(decided, take << 1 | 1)) {
        }
        if ((decided >> 1) < take) {
            m_rtClaimed = true;
            m_rtTake = take;
        }
    }
    if (m_rtClaimed && frames > 0 && rate > 0.0) {
        // What was captured before the take was asked for (a backlog handed over late) stays out of it.
        const double early = m_captureFrom.load() - hostTime;
        if (early > 0.0 && early < kLongestBacklogSeconds) {
            const int skip = std::min(frames, static_cast<int>(std::ceil(early * rate)));
            if (skip == frames) return;
            left += skip;
            if (right) right += skip;
            frames -= skip;
            hostTime += skip / rate;
        }
    }
    if (m_rtClaimed) {
        TakeEvent event;
        event.start = true;
        event.channels = m_channelCount.load();
        event.frameCount = m_framesPushed;
        event.takeId = m_rtTake;
        event.hostTime = hostTime;
        if (m_takeEvents.push(event)) {
            m_rtClaimed = false;
            m_rtRecording = true;
            m_rtChannels = event.channels;
            m_rtTakeHostTime = hostTime;
            m_rtTakeFirstFrame = m_framesPushed;
            m_takeFrames.store(0);
            m_takesStarted.add(1);
            m_writerWake.signal();
        }
    }
    if (!m_rtRecording || frames <= 0 || !left) return;
    if (!right) right = left;
    const int ch = m_rtChannels;
    float block[2 * kInterleaveFrames];
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kInterleaveFrames);
        if (ch == 2) {
            for (int i = 0; i < n; ++i) {
                block[2 * i] = left[done + i];
                block[2 * i + 1] = right[done + i];
            }
        } else {
            std::copy_n(left + done, n, block);
        }
        const std::size_t samples = static_cast<std::size_t>(n) * static_cast<std::size_t>(ch);
        if (!m_recordRing.writeAll(std::span<const float>(block, samples))) {
            m_droppedFrames.add(static_cast<std::uint64_t>(frames - done));
            break;
        }
        m_framesPushed += static_cast<std::uint64_t>(n);
        m_takeFrames.add(static_cast<std::uint64_t>(n));
        done += n;
    }
    if (endAfterBlock) endTake();
    m_writerWake.signal();
}

void AudioPlayRecLooper::renderFile(float* left, float* right, int frames) noexcept {
    if (frames > 0 && left && right) m_player->render(left, right, frames);
}

double AudioPlayRecLooper::fileFramesFor(int frames) const noexcept {
    const bool stretched = m_stretchEnabled.load();
    const double ratio = stretched ? m_stretchRatio.load() : 1.0;
    return frames / std::clamp(ratio, 0.05, 20.0);
}

void AudioPlayRecLooper::locateFile(double frame) noexcept { m_player->locate(frame); }

void AudioPlayRecLooper::setPlayRequested(bool on) noexcept {
    if (on && !m_playRequested.load()) m_player->startPlaying();
    m_playRequested.store(on);
}

void AudioPlayRecLooper::resetLooper() noexcept { m_player->reset(); }

void AudioPlayRecLooper::endTakeAtStreamRestart() noexcept {
    // The first block of the new stream then closes the take at the last frame of the old one.
    if (!(m_request.fetch_and(~std::uint64_t{1}) & 1)) return;
    m_writerWake.signal();
}

bool AudioPlayRecLooper::reachedEnd() const noexcept { return m_player->atEnd(); }

void AudioPlayRecLooper::followWhileStopped() noexcept { m_player->followSettings(); }

// ---- writer thread ----

void AudioPlayRecLooper::writerLoop() {
    while (!m_quit.load()) {
        m_writerWake.wait(m_writer->inTake || recordRequested() ? kWriterWaitSeconds : kWriterIdleWaitSeconds);
        drainTakes();
    }
    // Whatever the audio side handed over is still written before the thread ends.
    drainTakes();
}

void AudioPlayRecLooper::failTake(const std::string& reason) {
    std::lock_guard lock(m_lock);
    m_recordError = reason;
    m_request.fetch_and(~std::uint64_t{1});
}

void AudioPlayRecLooper::forgetUnstartedTakes() {
    std::lock_guard lock(m_lock);
    while (!m_pendingTakes.empty()) {
        const std::uint64_t take = m_pendingTakes.front().id;
        const std::uint64_t request = m_request.load();
        if ((request & 1) && (request >> 1) == take) return;  // still asked for
        std::uint64_t decided = m_decided.load();
        while ((decided >> 1) < take && !m_decided.compare_exchange_weak(decided, take << 1)) {
        }
        // The audio side began it: its start is on the way, however short the take was.
        if ((decided >> 1) == take && (decided & 1)) return;
        // Given up here, or passed over for a later take that the audio side began.
        m_pendingTakes.pop_front();
        m_takesFinished.add(1);
        m_takesStarted.add(1);
    }
}

void AudioPlayRecLooper::drainTakes() {
    WriterState& s = *m_writer;
    const auto rate = static_cast<std::uint64_t>(std::llround(m_sampleRate.load()));

    for (;;) {
        TakeEvent event;
        if (!s.inTake) {
            if (!m_takeEvents.pop(event)) {
                forgetUnstartedTakes();
                return;
            }
            if (!event.start) continue;
            std::string path;
            s.sink.reset();
            {
                std::lock_guard lock(m_lock);
                // Takes asked for and stopped before the audio side saw them never start.
                while (!m_pendingTakes.empty() && m_pendingTakes.front().id < event.takeId) {
                    m_pendingTakes.pop_front();
                    m_takesStarted.add(1);
                    m_takesFinished.add(1);
                }
                if (!m_pendingTakes.empty() && m_pendingTakes.front().id == event.takeId) {
                    path = m_pendingTakes.front().path;
                    s.sink = m_pendingTakes.front().sink;
                    m_pendingTakes.pop_front();
                }
            }
            s.inTake = true;
            s.failed = false;
            s.channels = event.channels;
            s.consumed = event.frameCount;
            s.sinceHeader = 0;
            if (s.sink) {
                if (!s.sink->open(event.channels, static_cast<int>(rate), event.hostTime)) {
                    s.failed = true;
                    failTake(s.sink->error());
                }
            } else if (path.empty() || !s.file.create(path, event.channels, static_cast<int>(rate))) {
                s.failed = true;
                failTake(path.empty() ? "no path for the take" : s.file.error());
            }
        }
        // The end of the take, if the audio side has marked it yet.
        bool endKnown = false;
        std::uint64_t endCount = 0;
        if (m_takeEvents.peek(std::span<TakeEvent>(&event, 1)) == 1 && !event.start) {
            endKnown = true;
            endCount = event.frameCount;
        }
        const auto ch = static_cast<std::size_t>(s.channels);
        auto& buffer = s.buffer;
        std::uint64_t available = m_recordRing.readable() / ch;
        if (endKnown) available = std::min(available, endCount - s.consumed);
        while (available > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, kWriteBlockFrames));
            m_recordRing.read(std::span<float>(buffer.data(), n * ch));
            available -= n;
            s.consumed += n;
            if (s.failed) continue;
            if (s.sink) {
                if (!s.sink->write(buffer.data(), static_cast<std::int64_t>(n))) {
                    s.failed = true;
                    failTake(s.sink->error());
                }
                continue;
            }
            if (!s.file.write(buffer.data(), static_cast<std::int64_t>(n))) {
                s.failed = true;
                failTake(s.file.error());
                continue;
            }
            s.sinceHeader += n;
            if (const std::uint64_t every = rate / kHeaderRefreshesPerSecond; s.sinceHeader >= every) {
                s.file.refreshHeader();
                s.sinceHeader %= every;
            }
        }
        if (!endKnown || s.consumed < endCount) return;
        m_takeEvents.skip(1);
        if (s.sink) {
            // The sink closes even after a failed write, so that what it holds is kept.
            if (!s.sink->close() && !s.failed) failTake(s.sink->error());
            s.sink.reset();
        } else if (s.file.isOpen() && !s.file.close() && !s.failed) {
            failTake(s.file.error());
        }
        s.inTake = false;
        m_takesFinished.add(1);
    }
}

}  // namespace QuilAudio
