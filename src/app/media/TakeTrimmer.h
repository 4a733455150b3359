#pragma once

#include "app/media/RecordingsStore.h"

#include "platform/Mailbox.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace ov {

class PlaybackTransport;

/// What became of a trim, for the screen that started it.
struct TrimResult {
    enum class Outcome { Done, Failed };
    Outcome outcome = Outcome::Done;
    std::filesystem::path source;
    std::filesystem::path take;  ///< the take loaded now: the new file, or the source replaced by its trim
    bool replaced = false;
    QString title;    ///< of the alert for a failure
    QString message;  ///< of the alert for a failure
};

/// Cuts a take down to a range, into a new take beside it or in its place, on a thread of its own.
///
/// A new take is "<name>_trim.<ext>" (or _trim_1, _trim_2, ...) and is loaded when it is done. A replacing trim is
/// written to a hidden file beside the take; only once it is complete is the take unloaded (which writes its side
/// file) and the trim renamed over it in one step. The take's side file and caches then go, since they describe
/// the old sound, and the trimmed take is loaded under its name, at its start. A failure shows as an alert and
/// leaves the take as it was, with nothing of the trim behind. Starting a trim while one runs cancels that one
/// without a word. Main thread only.
class TakeTrimmer : public QObject {
    Q_OBJECT
public:
    TakeTrimmer(RecordingsStore store, PlaybackTransport& transport, QObject* parent = nullptr);
    ~TakeTrimmer() override;

    /// Starts cutting `take` down to `start`..`stop` seconds; false when the take isn't one of the store's.
    bool start(const std::filesystem::path& take, double start, double stop, bool replace);
    void cancel();
    bool running() const { return m_job != nullptr; }

signals:
    void finished(const ov::TrimResult& result);

private:
    struct Job;
    void complete(unsigned generation, bool ok, const std::string& error);
    void stopJob();

    RecordingsStore m_store;
    PlaybackTransport& m_transport;
    Mailbox m_mailbox;  // the worker's result; the destructor joins the worker before this goes
    std::unique_ptr<Job> m_job;
    unsigned m_generation = 0;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::TrimResult)
