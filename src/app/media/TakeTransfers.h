#pragma once

#include "platform/Mailbox.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ov {

/// What an export or import came to, for the screen that started it.
struct TransferResult {
    enum class Outcome { Done, Failed, Cancelled };
    enum class Kind { Export, Import };
    Outcome outcome = Outcome::Done;
    Kind kind = Kind::Export;
    /// Export: the one file to offer (a take itself, its compressed copy or an archive); import: the new take.
    std::filesystem::path file;
    /// The file was made by the export and goes once it has been offered; a take itself never does.
    bool madeForExport = false;
    QString title;    ///< of the alert for a failure
    QString message;  ///< of the alert for a failure
};

/// Takes out of the recordings and tracks into them, each on a thread of its own, one at a time, reporting
/// progress and the result on the main thread.
///
/// Export: the takes as they are (several packed into "<caches>/archives/<first take's name>.zip"), or compressed:
/// each WAV, AIFF or CAF take is converted to AAC into a free ".m4a" name beside it and any other take goes as it
/// is; several again go as one archive. Only files the export made are ever removed: the converted copies once
/// they are packed or once the one copy was offered, the archive once offered. A failure or a cancel removes
/// everything it made.
///
/// Import: a sound file the user picks is decoded into a 16-bit, 44100 Hz WAV take in a folder of the store, under
/// the track's title (or "Imported File") and a free name. The picked file is only read.
///
/// Main thread only; the work runs on the transfer's own thread.
class TakeTransfers : public QObject {
    Q_OBJECT
public:
    enum class ExportKind { Original, Compressed };

    /// `archives` is where archives are made (created when needed).
    explicit TakeTransfers(std::filesystem::path archives, QObject* parent = nullptr);
    ~TakeTransfers() override;

    /// Starts an export; false when one runs already or there is nothing to export.
    bool startExport(std::vector<std::filesystem::path> takes, ExportKind kind);
    /// Starts an import of `track` into `folder`; false when a transfer runs already.
    bool startImport(std::filesystem::path track, std::filesystem::path folder);
    /// Stops the running transfer; it reports Cancelled once it has cleaned up.
    void cancel();
    bool running() const { return m_running; }

    /// Removes a file that the export made, after it was offered. Files it did not make are left alone.
    void releaseExported(const TransferResult& result) const;

    /// The name an imported track takes: its title, else the file's name without extension, else "Imported File".
    static QString importTitle(const std::filesystem::path& track);

signals:
    /// The share done (0..1) and what is being done ("Converting to AAC", "Creating ZIP File...").
    void progress(double share, const QString& status);
    void finished(const ov::TransferResult& result);

private:
    void run(std::function<TransferResult()> work);
    TransferResult exportTakes(const std::vector<std::filesystem::path>& takes, ExportKind kind);
    TransferResult importTrack(const std::filesystem::path& track, const std::filesystem::path& folder);
    bool report(double share, const QString& status);

    std::filesystem::path m_archives;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    Mailbox m_mailbox;  // what the worker hands back; declared before the thread, which the destructor joins
    std::thread m_thread;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::TransferResult)
