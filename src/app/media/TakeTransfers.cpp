/*
 * Runs one export or import at a time on a worker thread and brings progress and the result back
 * through the mailbox. A start call checks m_running and hands the work to run, which posts the
 * finished signal when the work returns. Along the way the work calls report, which posts progress
 * and returns false once m_cancel is set, so the same callback tells the converters and the ZIP
 * writer to stop. m_cancel is shared by both threads, while m_running is changed only in run and
 * in the posted completion.
 */
#include "app/media/TakeTransfers.h"

#include "base/FileNames.h"
#include "base/ZipArchive.h"
#include "media/AudioTranscode.h"

#include <algorithm>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {

constexpr FreeNameStyle kCopyNameStyle{" ", 2, true};
constexpr int kNameAttempts = 8;

bool convertible(const fs::path& take) {
    std::string ext = take.extension().string();
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined. "Take.WAV" counts as ".wav".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav" || ext == ".aif" || ext == ".caf";
}

void removeAll(const std::vector<fs::path>& files) {
    std::error_code ec;
    for (const fs::path& f : files)
        fs::remove(f, ec);
}

}  // namespace

TakeTransfers::TakeTransfers(fs::path archives, QObject* parent) : QObject(parent), m_archives(std::move(archives)) {
    qRegisterMetaType<ov::TransferResult>();
}

TakeTransfers::~TakeTransfers() {
    // Set before the join so that the work's next report returns false and the wait is short. The
    // mailbox is still alive here for whatever the worker posts last.
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

void TakeTransfers::run(std::function<TransferResult()> work) {
    // A thread that has ended stays joinable until joined, and assigning over a joinable
    // std::thread terminates the program. Joining before m_cancel is cleared also keeps the old
    // work from missing its cancel.
    if (m_thread.joinable()) m_thread.join();
    m_cancel = false;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        TransferResult result = work();
        // A cancel that comes after the work succeeded leaves Done standing, so the complete file
        // is still handed over.
        if (m_cancel && result.outcome != TransferResult::Outcome::Done)
            result.outcome = TransferResult::Outcome::Cancelled;
        // Dropped with the mailbox if this object goes first; its destructor joins this thread before.
        m_mailbox.post([this, result] {
            // Cleared before the signal, so a slot on finished can start the next transfer at
            // once.
            m_running = false;
            emit finished(result);
        });
    });
}

bool TakeTransfers::report(double share, const QString& status) {
    m_mailbox.post([this, share, status] { emit progress(share, status); });
    return !m_cancel;
}

bool TakeTransfers::startExport(std::vector<fs::path> takes, ExportKind kind) {
    if (m_running || takes.empty()) return false;
    run([this, takes = std::move(takes), kind] { return exportTakes(takes, kind); });
    return true;
}

bool TakeTransfers::startImport(fs::path track, fs::path folder) {
    if (m_running) return false;
    run([this, track = std::move(track), folder = std::move(folder)] { return importTrack(track, folder); });
    return true;
}

void TakeTransfers::cancel() { m_cancel = true; }

void TakeTransfers::releaseExported(const TransferResult& result) const {
    if (!result.madeForExport || result.file.empty()) return;
    std::error_code ec;
    fs::remove(result.file, ec);
}

TransferResult TakeTransfers::exportTakes(const std::vector<fs::path>& takes, ExportKind kind) {
    TransferResult result;
    std::vector<fs::path> files;  // what goes out, in order
    std::vector<fs::path> made;   // what this export made, and only that may be removed
    // The common exit for export errors: it removes what was made so far and tells a cancel from a
    // failure by m_cancel, not by the status of the step that stopped.
    const auto failed = [&](const QString& message) {
        removeAll(made);
        result.outcome = m_cancel ? TransferResult::Outcome::Cancelled : TransferResult::Outcome::Failed;
        result.title = tr("Error Exporting");
        result.message = message;
        return result;
    };

    if (kind == ExportKind::Compressed) {
        const QString status = tr("Converting to AAC");
        report(0.0, status);
        for (std::size_t i = 0; i < takes.size(); ++i) {
            const fs::path& take = takes[i];
            if (!convertible(take)) {
                files.push_back(take);
                continue;
            }
            // Each take gets an equal slice of the bar: halfway through the second of four is (1 +
            // 0.5) / 4 = 0.375.
            const auto share = [&](double p) {
                return report((static_cast<double>(i) + p) / static_cast<double>(takes.size()), status);
            };
            TranscodeStatus converted = TranscodeStatus::Failed;
            fs::path copy;
            std::string reason;
            // Never onto a file that stands there: a free name, asked again if taken meanwhile.
            for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
                copy = freePathIn(take.parent_path(), take.stem().string() + ".m4a", kCopyNameStyle);
                if (copy.empty()) break;
                converted = encodeCompressed(take, copy, share, &reason);
                // Another name is tried only when the conversion failed and something stands at
                // this one. With nothing there the cause lies elsewhere and a new name would not
                // help. symlink_status counts a dangling link as taken, which exists on the plain
                // path would miss.
                if (converted != TranscodeStatus::Failed || !fs::exists(fs::symlink_status(copy))) break;
            }
            if (converted != TranscodeStatus::Done) return failed(tr("Error exporting AAC file"));
            made.push_back(copy);
            files.push_back(copy);
        }
    } else {
        files = takes;
    }

    // A lone file goes out without an archive. If nothing was converted it is the take itself, and
    // madeForExport stays false so that releaseExported leaves it alone.
    if (files.size() == 1) {
        result.file = files.front();
        result.madeForExport = !made.empty();
        return result;
    }

    const QString status = tr("Creating ZIP File...");
    report(0.5, status);
    std::error_code ec;
    fs::create_directories(m_archives, ec);
    const fs::path archive = m_archives / (safeFileName(takes.front().stem().string(), {.fallback = "Takes"}) + ".zip");
    std::string reason;
    // Packing fills the second half of the bar, so p = 0.4 reports 0.7.
    const ZipStatus zipped = writeZipArchive(
        archive, files, [&](double p) { return report(0.5 + 0.5 * p, status); }, &reason);
    // The copies must last until the writer has returned, since it reads them. Emptying the list
    // then leaves failed nothing to remove a second time.
    removeAll(made);  // packed, or not needed any more
    made.clear();
    if (zipped != ZipStatus::Done) return failed(tr("Error exporting multi-file take as ZIP archive"));
    result.file = archive;
    result.madeForExport = true;
    return result;
}

QString TakeTransfers::importTitle(const fs::path& track) {
    QString title = QString::fromStdString(soundTitle(track)).trimmed();
    if (title.isEmpty()) title = QString::fromStdString(track.stem().string()).trimmed();
    if (title.isEmpty()) title = tr("Imported File");
    return title;
}

TransferResult TakeTransfers::importTrack(const fs::path& track, const fs::path& folder) {
    TransferResult result;
    result.kind = TransferResult::Kind::Import;
    report(0.0, tr("Importing"));
    const std::string name = safeFileName(importTitle(track).toStdString() + ".wav", {.fallback = "Imported File.wav"});
    std::error_code ec;
    fs::create_directories(folder, ec);
    TranscodeStatus status = TranscodeStatus::Failed;
    fs::path target;
    std::string reason;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        target = freePathIn(folder, name, kCopyNameStyle);
        // With no free name the status is still Failed, so the import ends in the alert below.
        if (target.empty()) break;
        status = decodeToWav(
            track, target, [&](double p) { return report(p, tr("Importing")); }, &reason);
        if (status != TranscodeStatus::Failed || !fs::exists(fs::symlink_status(target))) break;
    }
    if (status != TranscodeStatus::Done) {
        result.outcome =
            status == TranscodeStatus::Cancelled ? TransferResult::Outcome::Cancelled : TransferResult::Outcome::Failed;
        result.title = tr("Error Importing!");
        result.message = tr("Sorry, we can't copy that track. Please select another.");
        return result;
    }
    result.file = target;
    return result;
}

}  // namespace ov
