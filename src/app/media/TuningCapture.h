#pragma once

#include "base/Scheduler.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace QuilAudio {
class QuilUtility;
}

namespace ov {

class OVConfig;

/// A steady reading of the main detector: its fast, medium and slow note averages (fractional MIDI).
struct TuningSample {
    double fast = 0.0;
    double medium = 0.0;
    double slow = 0.0;
};

/// Seconds as "SS.mmm", "MM:SS.mmm" or "HH:MM:SS.mmm" (75.5 s is "01:15.500").
QString tuningTimeString(double seconds);
/// "TuneData_yyyy-MM-dd_HH.mm.ss.txt" for the start time.
QString tuningCaptureFileName(const QDateTime& start);
/// The header line: start time, instrument mode and skill, reference, transposition.
QString tuningCaptureHeader(const QDateTime& start, const OVConfig& config, int transposition);

/// One entry's note (with the transposition taken off) and its offset in whole cents from the nearest
/// (tempered) note, read from the average that suits the instrument mode.
struct TuningEntry {
    int note = 0;
    int cents = 0;
};
TuningEntry tuningEntry(const TuningSample& sample, const OVConfig& config, const QuilAudio::QuilUtility& theory,
                        double transposition);
/// "A4 +3" style text of an entry, with ASCII accidentals.
QString tuningEntryText(const TuningEntry& entry, double elapsedSeconds);

/// Writes the main detector's steady readings, four a second, to a text file in the documents folder, for players
/// who tune by the screen reader. A capture ends when stopped, after ten minutes, or never starts when its file
/// can't be opened. Main thread only (the readings are taken on the main event loop).
class TuningCapture : public QObject {
    Q_OBJECT
public:
    static constexpr double kSampleIntervalSeconds = 0.25;
    static constexpr double kMaxDurationSeconds = 600.0;
    /// The same note within this time continues the line.
    static constexpr double kSameLineSeconds = 1.0;

    struct Sources {
        /// The detector's averages while it reports a steady note; nothing otherwise.
        std::function<std::optional<TuningSample>()> steadySample;
        /// The played-note transposition, in semitones.
        std::function<double()> transposition;
        /// The wall-clock time that names the file.
        std::function<QDateTime()> wallClock;
        /// Whether a screen reader runs (the start and end are announced then).
        std::function<bool()> screenReaderRunning;
    };

    TuningCapture(OVConfig& config, const QuilAudio::QuilUtility& theory, Scheduler& scheduler,
                  std::filesystem::path documentsFolder, Sources sources, QObject* parent = nullptr);
    ~TuningCapture() override;

    /// Stops a running capture and starts a new one; false when its file could not be opened.
    bool start();
    void stop();
    bool isCapturing() const { return m_file != nullptr; }
    std::filesystem::path currentFile() const { return m_path; }

signals:
    /// Something to say through the screen reader.
    void announcement(const QString& text);

private:
    void takeSample();
    void finish();

    OVConfig& m_config;
    const QuilAudio::QuilUtility& m_theory;
    Scheduler& m_scheduler;
    std::filesystem::path m_folder;
    Sources m_sources;
    std::unique_ptr<QFile> m_file;
    std::filesystem::path m_path;
    TimerHandle m_timer;
    double m_startTime = 0.0;
    std::optional<int> m_lastNote;
    double m_lastEntryTime = 0.0;
};

}  // namespace ov
