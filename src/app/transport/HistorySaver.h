#pragma once

#include <QString>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace QuilAudio {
class AudioTuner;
}

namespace ov {

class PlotTransport;

/// "Save Session As": writes the main detector's kept input, over the loop range that the plots show for the
/// frozen history (all of it without a range), as a 16-bit mono WAV file at the detector's rate into the folder
/// that new takes go to. The samples are taken at once; the file is written on a background queue. Main thread
/// only.
class HistorySaver {
public:
    /// Runs a task off the main thread, after the tasks queued before it.
    using TaskQueue = std::function<void(std::function<void()>)>;

    static constexpr int kCopyBlock = 2048;

    HistorySaver(const QuilAudio::AudioTuner& detector, const PlotTransport& history,
                 std::function<std::filesystem::path()> folder, TaskQueue queue);

    /// "<prefix>_<year>-<month>-<day>_<hour>.<minute>.<second>" in local time, e.g. "Session_2026-12-29_17.05.09".
    static std::string sessionName(const std::string& prefix, std::time_t when);
    /// The name offered in the prompt: a session name for now.
    QString suggestedName() const;

    /// Saves under the suggested name. The file's path; empty, with lastError(), when it could not be created.
    std::filesystem::path saveRecordedHistory();
    /// The prompt's answer: `text` made one safe file name ending in ".wav", with a "#" put before the extension
    /// for each file already in the way. Empty, with lastError(), when the text leaves no name or the file could
    /// not be created.
    std::filesystem::path saveRecordedHistoryAs(const QString& text);
    /// Claims `path` (never replacing a file) and queues the copy. False when the file cannot be created.
    bool saveTo(const std::filesystem::path& path);

    /// The samples a save takes now, by the rule above; for the saver and its tests.
    struct Range {
        std::int64_t first = 0, end = 0;  ///< indices into the held samples, oldest 0
    };
    static Range rangeFor(std::int64_t held, double rate, double loopStart, double loopEnd);

    const std::string& lastError() const { return m_error; }
    /// A queued copy failed (the disk filled, say); the reason. Called on the queue's thread.
    std::function<void(const std::string&)> onSaveFailed;

private:
    const QuilAudio::AudioTuner& m_detector;
    const PlotTransport& m_history;
    std::function<std::filesystem::path()> m_folder;
    TaskQueue m_queue;
    std::string m_error;
};

/// `folder`/`name`, or while a file is in the way its name with one more "#" before the extension each time.
std::filesystem::path freeSessionPath(const std::filesystem::path& folder, const std::string& name);

}  // namespace ov
