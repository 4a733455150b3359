#include "app/transport/Recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "app/media/CameraControl.h"
#include "app/media/PlaybackSideFile.h"
#include "app/media/TakeNames.h"
#include "app/transport/PlaybackTransport.h"
#include "base/Clock.h"
#include "media/MovieWriter.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/looper/WavRecordingFile.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"

namespace fs = std::filesystem;

namespace ov {

namespace {
constexpr int kReserveAttempts = 8;
constexpr double kMillisecondsPerSecond = 1000.0;

QString takeLabel(Recorder::TakeKind kind) {
    switch (kind) {
        case Recorder::TakeKind::Microphone:
            return QCoreApplication::translate("Recorder", "Microphone");
        case Recorder::TakeKind::Instrument:
            return QCoreApplication::translate("Recorder", "OV Instrument");
        case Recorder::TakeKind::Video:
            break;
    }
    return QCoreApplication::translate("Recorder", "Video");
}

/// Claims a free form of `name` in `folder` by creating it empty, so that no other take can be given that name
/// before the looper opens it. Empty when no name could be claimed, with `error` set.
// The first frames of a take may wait for the stream to leave its long quiet blocks.
constexpr double kStartGraceSeconds = 1.5;

fs::path reserveTakePath(const fs::path& folder, const std::string& name, std::string& error) {
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        const fs::path candidate = freeTakePath(folder, name);
        if (candidate.empty()) break;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return {};
        }
    }
    error = "no free name for the take";
    return {};
}
}  // namespace

Recorder::Recorder(QuilAudio::AudioMixEngine& engine, QuilAudio::AudioPlayRecLooper& looper,
                   PlaybackTransport& transport, StatsManager* stats, Scheduler& scheduler, const Clock& clock,
                   const WallClock& wallClock)
    : m_engine(engine),
      m_looper(looper),
      m_transport(transport),
      m_stats(stats),
      m_scheduler(scheduler),
      m_clock(clock),
      m_wallClock(wallClock) {}

void Recorder::setSessionFolder(const fs::path& folder) { m_looper.setSessionPath(folder.string()); }

fs::path Recorder::sessionFolder() const { return m_looper.sessionPath(); }

bool Recorder::hasCamera() const { return m_camera && m_camera->hasCamera(); }

bool Recorder::isRecordingVideo() const { return m_movie && !m_takePath.empty(); }

bool Recorder::isRecordingAudio() const {
    // A video take's sound goes through the looper too, but the take is no audio take.
    return m_looper.isRecording() && !m_movie;
}

double Recorder::getRecordedDuration() const {
    if (isRecordingVideo()) return m_clock.now() - m_recordStartStamp;
    return isRecordingAudio() ? m_looper.getCurrentChunkSeconds() : 0.0;
}

bool Recorder::refuse(std::string reason) {
    m_error = std::move(reason);
    if (onStartFailed) onStartFailed(m_error);
    return false;
}

bool Recorder::start(TakeKind kind, const fs::path& fixedPath) {
    m_error.clear();
    m_resume.reset();
    const bool video = kind == TakeKind::Video;
    if (isRecordingAudio() || isRecordingVideo()) stopRecording();
    if (!video && m_transport.isPlayingAudio()) m_transport.stopPlaying();
    if (!video && beforeTake) beforeTake();
    if (video && !hasCamera()) return refuse("No camera");
    // The last movie is still being closed: the looper can't take the next sound yet.
    if (m_movie && !m_movie->finished()) return refuse("the last video take is still being written");

    // Nothing would reach the take: it is not begun, and the user is told why.
    if (!m_engine.running.load() || m_engine.streamFailedFlag.load())
        return refuse("no sound device is open, so there is nothing to record");
    const fs::path folder = sessionFolder();
    if (folder.empty()) return refuse("there is no folder for recordings");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return refuse("the folder " + folder.string() + " can't be made: " + ec.message());
    const double now = m_wallClock.secondsSince1970();
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(now * kMillisecondsPerSecond)));
    std::string reason;
    const fs::path path =
        !fixedPath.empty()
            ? fixedPath
            : reserveTakePath(
                  folder, takeFileName(when, takeLabel(kind), video ? QStringLiteral("mov") : QStringLiteral("wav")),
                  reason);
    if (path.empty()) return refuse("the folder " + folder.string() + " can't be written: " + reason);
    // A movie of a name of its own replaces the one there only as it ends; nothing is claimed for it.
    const auto unclaim = [&] {
        std::error_code ignored;
        if (fixedPath.empty()) fs::remove(path, ignored);
    };
    std::shared_ptr<MovieWriter> movie;
    if (video) {
        // The movie goes to a hidden name and takes the one claimed here as it ends.
        if (!m_camera->start(&reason)) {
            unclaim();
            return refuse(reason);
        }
        const CameraFormat camera = m_camera->format();
        const CameraRequest wanted = CameraControl::requestFor(m_camera->quality());
        MovieWriter::Settings settings;
        settings.path = path;
        // The quality's size, never larger than the camera's picture, in the picture's proportions.
        settings.width = std::min(wanted.width, camera.width);
        settings.height = camera.width > 0 ? settings.width * camera.height / camera.width : wanted.height;
        settings.framesPerSecond = camera.framesPerSecond > 0.0 ? std::min(camera.framesPerSecond, 30.0) : 30.0;
        settings.steady = m_camera->stabilization();
        movie = std::make_shared<MovieWriter>(settings);
        if (!movie->prepare(reason)) {
            m_camera->stop();
            unclaim();
            return refuse(reason);
        }
        m_camera->attachTake(movie);
    }
    m_movie = movie;
    m_soundStart.reset();
    m_leastLate.reset();
    m_lateLooks = 0;
    m_heldSeconds = 0.0;

    m_quietTake = !fixedPath.empty();
    m_recordStartStamp = m_clock.now();
    m_recordStartTime = m_quietTake ? 0.0 : now;
    m_recordMode = kind;
    m_takePath = path;
    m_engine.recordInstrumentOutput.store(kind == TakeKind::Instrument);
    // A take is never cut by the stream changing its block size: it is recorded at the normal size throughout.
    m_engine.wakeForSound();

    QuilAudio::LooperCommand command;
    command.type = QuilAudio::LooperCommandType::RecordStart;
    command.path = path.string();
    command.sink = movie;
    command.captureFrom = m_recordStartStamp - kTakeLeadSeconds;
    m_looper.postCommand(command);
    m_transport.scheduleTransportUpdates();
    m_watch = m_scheduler.callEvery(kWatchSeconds, [this] { watchTake(); });
    // In the diary from its start, so that a take the program never saw stop (a kill, a power cut) is counted.
    recordInDiary(true);
    return true;
}

void Recorder::watchTake() {
    if (m_takePath.empty()) {
        resumeAfterGap();
        return;
    }
    // The writer ends a take it can no longer write; the take stops here too, so that it is kept, counted and
    // told of at once rather than when the user next presses stop. It is told as what it is even while the writer
    // is still closing it (a movie takes a while), not as a gap in the sound.
    if (!m_looper.lastRecordError().empty()) {
        stopRecording(false);
        return;
    }
    // The camera went away (unplugged): the take ends with what it holds, and says why.
    if (m_movie && m_camera && m_camera->lost()) {
        const std::string reason = m_camera->lostReason();
        stopRecording(false);
        m_error = reason;
        if (onTakeFailed) onTakeFailed(reason, true);
        return;
    }
    const double now = m_clock.now(), recorded = m_looper.getCurrentChunkSeconds();
    m_heldSeconds = std::max(m_heldSeconds, recorded);
    // The engine ended the take as its stream opened anew: the sound had a gap there.
    if (!m_looper.recordRequested()) {
        endAtGap(recorded);
        return;
    }
    if (now - m_lastDiaryStamp >= kDiarySeconds) recordInDiary(false);
    // The sound's frames keep pace with the clock while it flows. The take's start is taken from the look that
    // found them least late (allowing for a device slightly slower than the clock); once they fall behind that,
    // and are still behind at the next look (a late block catches up by then), frames were lost.
    if (recorded > 0.0) {
        const double start = now - recorded;
        m_soundStart = m_soundStart ? std::min(*m_soundStart + kDriftAllowance * kWatchSeconds, start) : start;
    }
    // What the sound has yet to bring because it comes late (the input's backlog on a busy machine) is not lost.
    double lateBy = 0.0;
    if (const double captured = m_looper.capturedUpTo(); std::isfinite(captured)) {
        const double late = now - captured;
        m_leastLate = m_leastLate ? std::min(*m_leastLate + kDriftAllowance * kWatchSeconds, late) : late;
        lateBy = late - *m_leastLate;
    }
    const double behind = (m_soundStart ? now - *m_soundStart - recorded : now - m_recordStartStamp) - lateBy;
    const bool stalled = !m_engine.running.load() || m_engine.streamFailedFlag.load() || lateBy > kLateSoundSeconds;
    if (!m_soundStart) {
        if (stalled || behind > kStartGraceSeconds) endAtGap(recorded);
        return;
    }
    m_lateLooks = behind > kGapSeconds ? m_lateLooks + 1 : 0;
    if (stalled || m_lateLooks >= 2) endAtGap(recorded);
}

void Recorder::endAtGap(double recorded) {
    // A take that the engine has already closed reports no frames any more: what the looks saw is what it holds.
    const bool kept = std::max(recorded, m_heldSeconds) > 0.0;
    const TakeKind kind = m_recordMode;
    stopRecording(false);
    m_resume = kind;
    m_resumeUntil = m_clock.now() + kResumeSeconds;
    m_renderAtGap = m_engine.lastRenderTime.load();
    m_watch = m_scheduler.callEvery(kWatchSeconds, [this] { watchTake(); });
    if (onTakeFailed)
        onTakeFailed(
            "the sound stopped during the take (the sound server restarted, or the device went away); "
            "a new take begins when the sound returns",
            kept);
}

void Recorder::resumeAfterGap() {
    // The user has gone on to something else (a take of their own ends the wait as it starts; playback too).
    if (!m_resume || m_clock.now() > m_resumeUntil || m_transport.isPlayingAudio()) {
        m_resume.reset();
        m_watch.reset();
        return;
    }
    const bool playing =
        m_engine.running.load() && !m_engine.streamFailedFlag.load() && m_engine.lastRenderTime.load() > m_renderAtGap;
    // The last take is still being closed by the writer; the next one waits for it.
    if (!playing || m_looper.isRecording()) return;
    const TakeKind kind = *m_resume;
    m_load.reset();  // the next take is loaded when it stops, in place of this one
    if (start(kind) && onTakeResumed) onTakeResumed();
}

std::optional<fs::path> Recorder::stopRecording(bool askName) {
    m_watch.reset();
    if (m_takePath.empty()) return std::nullopt;
    QuilAudio::LooperCommand command;
    command.type = QuilAudio::LooperCommandType::RecordStop;
    command.captureUntil = m_clock.now() - kTakeLeadSeconds;
    m_looper.postCommand(command);
    if (m_movie && m_camera) {
        m_camera->attachTake(nullptr);
        m_camera->stop();
    }
    // The take keeps the path it was started with, whatever folder is browsed now.
    m_lastRecordedFile = m_takePath;
    m_takePath.clear();
    if (!askName) loadLater(m_lastRecordedFile);
    m_transport.scheduleTransportUpdates();
    handOverRecord();
    return m_lastRecordedFile;
}

void Recorder::recordInDiary(bool first) {
    if (!m_stats || !(m_recordStartTime > 0.0)) return;
    RecordingStats record;
    record.timestamp = m_recordStartTime;
    record.duration = first ? 0.0 : m_clock.now() - m_recordStartStamp;
    record.mode = static_cast<std::int32_t>(m_recordMode);
    record.update = !first;
    m_stats->pushRecording(record);
    m_lastDiaryStamp = m_clock.now();
}

void Recorder::handOverRecord() {
    if (!(m_recordStartTime > 0.0)) return;
    recordInDiary(false);
    m_recordStartTime = 0.0;
}

void Recorder::loadLater(const fs::path& path) {
    m_load = m_scheduler.callAfter(kLoadDelaySeconds, [this, path] { finishTake(path, 0); });
}

void Recorder::finishTake(const fs::path& path, int looks) {
    const fs::path take = path;  // the timer that called this may be replaced below
    // The writer closes the take on its own thread; the main thread only looks in now and then.
    const bool closed = m_looper.waitUntilIdle(0.0) && (!m_movie || m_movie->finished());
    if (!closed && looks < kCloseLooks) {
        m_load = m_scheduler.callAfter(kCloseLookSeconds, [this, take, looks] { finishTake(take, looks + 1); });
        return;
    }
    std::string failure = m_looper.lastRecordError();
    if (failure.empty() && m_movie) failure = m_movie->error();
    std::error_code ec;
    const auto bytes = fs::file_size(take, ec);
    const std::uintmax_t empty = m_movie ? 0 : static_cast<std::uintmax_t>(QuilAudio::WavRecordingFile::kHeaderBytes);
    const bool kept = !ec && bytes > empty;
    // A movie that never got a picture or a sound leaves no empty file behind.
    const bool movie = m_movie != nullptr;
    if (movie && !kept && !m_quietTake) fs::remove(take, ec);
    m_movie.reset();
    if (!failure.empty()) {
        m_error = failure;
        if (onTakeFailed) onTakeFailed(failure, kept);
    }
    if ((!movie || kept) && !m_quietTake) m_transport.setupPlayingFile(take);
}

std::optional<fs::path> Recorder::nameLastTake(const QString& text) {
    m_error.clear();
    if (m_lastRecordedFile.empty()) {
        m_error = "no take to name";
        return std::nullopt;
    }
    const fs::path take = m_lastRecordedFile;
    const std::optional<std::string> name = typedTakeName(text);
    if (!name) {
        m_error = "not a usable file name";
        loadLater(take);
        return std::nullopt;
    }
    m_looper.waitUntilIdle(kLoadDelaySeconds);
    const std::optional<fs::path> renamed = renameTake(take, *name, &m_error);
    if (!renamed) {
        if (m_error.empty()) m_error = "the take could not be renamed";
        loadLater(take);
        return std::nullopt;
    }
    if (*renamed != take) moveSideFile(take, *renamed);
    m_lastRecordedFile = *renamed;
    loadLater(*renamed);
    return renamed;
}

bool Recorder::discardLastTake() {
    m_error.clear();
    if (m_lastRecordedFile.empty()) return false;
    m_looper.waitUntilIdle(kLoadDelaySeconds);
    std::error_code ec;
    const bool removed = fs::remove(m_lastRecordedFile, ec);
    if (ec) m_error = ec.message();
    removeSideFile(m_lastRecordedFile);
    m_lastRecordedFile.clear();
    return removed;
}

}  // namespace ov
