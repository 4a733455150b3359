/*
 * Logs steady tuning readings to a text file while a repeating timer runs. start opens the file,
 * writes the header and sets the timer; each tick turns the detector's averages into a note and
 * cents and appends them as text. An open m_file is what marks a capture as running, and stop or
 * the time limit ends it through finish. Elapsed times come from the scheduler's clock, while the
 * wall clock only names and dates the file.
 */
#include "app/media/TuningCapture.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

#include <cmath>

namespace ov {

namespace {
// The header reuses this format by swapping characters, "2026-12-28_20.30.15" becoming "2026-12-28
// 20:30:15", so underscores and dots here must stay separators.
const QString kFileTimeFormat = QStringLiteral("yyyy-MM-dd_HH.mm.ss");

QString modeName(InstrumentFamily mode) {
    switch (mode) {
        case InstrumentFamily::Wind:
            return QStringLiteral("Wind");
        case InstrumentFamily::Strings:
            return QStringLiteral("Strings");
        case InstrumentFamily::Voice:
            return QStringLiteral("Voice");
    }
    return {};
}

QString skillName(SkillLevel skill) {
    switch (skill) {
        case SkillLevel::Medium:
            return QStringLiteral(" - Medium");
        case SkillLevel::Fine:
            return QStringLiteral(" - Fine");
        case SkillLevel::UltraFine:
            return QStringLiteral(" - Ultra-Fine");
        case SkillLevel::Wide:
            return QStringLiteral(" - Wide");
    }
    return {};
}

SkillLevel skillOfMode(const OVConfig& config) {
    switch (config.damp_mode) {
        case InstrumentFamily::Voice:
            return config.skill_mode_voice;
        case InstrumentFamily::Wind:
            return config.skill_mode;
        case InstrumentFamily::Strings:
            break;
    }
    return config.skill_mode_string;
}
}  // namespace

// 3725.5 s gives h = 1, m = 62 % 60 = 2 and sec = 5.5, hence "01:02:05.500". The width of 6 in the
// seconds covers two digits, the point and three decimals.
QString tuningTimeString(double seconds) {
    const int h = static_cast<int>(seconds / 3600.0);
    const int m = static_cast<int>(seconds / 60.0) % 60;
    const double sec = std::fmod(seconds, 60.0);
    if (h >= 1) return QString::asprintf("%02d:%02d:%06.3f", h, m, sec);
    if (m >= 1) return QString::asprintf("%02d:%06.3f", m, sec);
    return QString::asprintf("%06.3f", sec);
}

QString tuningCaptureFileName(const QDateTime& start) {
    return QStringLiteral("TuneData_%1.txt").arg(start.toString(kFileTimeFormat));
}

QString tuningCaptureHeader(const QDateTime& start, const OVConfig& config, int transposition) {
    QString when = start.toString(kFileTimeFormat);
    when.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('.'), QLatin1Char(':'));
    return QStringLiteral("%1, %2, %3, Transpose: %4\n")
        .arg(when, modeName(config.damp_mode) + skillName(skillOfMode(config)),
             QString::asprintf("A%g", static_cast<double>(config.reference_freq)))
        .arg(transposition);
}

TuningEntry tuningEntry(const TuningSample& sample, const OVConfig& config, const QuilAudio::QuilUtility& theory,
                        double transposition) {
    // The nearest whole note, moved by the custom temperament if one is on, so the result can be
    // fractional.
    const auto tempered = [&](double average) {
        double p = std::round(average);
        if (config.use_custom_temperament) p = theory.applyTemperament(static_cast<float>(p), config.key_note);
        return p;
    };
    // Wind keeps the slow average; voice and strings read a quicker one for the cents.
    double chosen = sample.slow;
    if (config.damp_mode == InstrumentFamily::Voice)
        chosen = sample.fast;
    else if (config.damp_mode == InstrumentFamily::Strings)
        chosen = sample.medium;
    TuningEntry entry;
    // The note comes from the slow average in each mode, the cents from the chosen one against its
    // own nearest note. For a voice with slow 69.04, fast 69.12, transposition 2 and no
    // temperament the entry is note 67, +12 cents.
    entry.note = static_cast<int>(std::lround(tempered(sample.slow) - transposition));
    entry.cents = static_cast<int>(std::lround((chosen - tempered(chosen)) * 100.0));
    return entry;
}

QString tuningEntryText(const TuningEntry& entry, double elapsedSeconds) {
    QString name = QString::fromStdString(QuilAudio::QuilUtility::getNoteName(entry.note));
    name.replace(QChar(0x266F), QLatin1Char('#')).replace(QChar(0x266D), QLatin1Char('b'));
    return QStringLiteral("%1: %2 %3")
        .arg(tuningTimeString(elapsedSeconds), name, QString::asprintf("%+d", entry.cents));
}

TuningCapture::TuningCapture(OVConfig& config, const QuilAudio::QuilUtility& theory, Scheduler& scheduler,
                             std::filesystem::path documentsFolder, Sources sources, QObject* parent)
    : QObject(parent),
      m_config(config),
      m_theory(theory),
      m_scheduler(scheduler),
      m_folder(std::move(documentsFolder)),
      m_sources(std::move(sources)) {}

// Ends the timer first so no tick meets a closed file, and skips finish so that nothing is
// announced during destruction.
TuningCapture::~TuningCapture() {
    m_timer.reset();
    if (m_file) m_file->close();
}

bool TuningCapture::start() {
    stop();
    const QDateTime wall = m_sources.wallClock ? m_sources.wallClock() : QDateTime::currentDateTime();
    const std::filesystem::path path = m_folder / tuningCaptureFileName(wall).toStdString();
    auto file = std::make_unique<QFile>(QString::fromStdString(path.string()));
    // A file left by an earlier capture of the same second is written afresh, not over its old tail.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Taken over only once it is open, so after a failed start isCapturing() is false and m_path
    // still names the earlier file.
    m_file = std::move(file);
    m_path = path;
    m_startTime = m_scheduler.now();
    // Forgetting the last note keeps the first entry from continuing a line of the previous
    // capture.
    m_lastNote.reset();
    const double t = m_sources.transposition ? m_sources.transposition() : 0.0;
    m_file->write(tuningCaptureHeader(wall, m_config, static_cast<int>(t)).toUtf8());
    if (m_sources.screenReaderRunning && m_sources.screenReaderRunning())
        emit announcement(tr("Starting tuning data capture"));
    m_timer = m_scheduler.callEvery(kSampleIntervalSeconds, [this] { takeSample(); });
    // Takes a reading right away instead of leaving the first one to the timer.
    takeSample();
    return true;
}

void TuningCapture::stop() {
    if (m_file) finish();
}

void TuningCapture::takeSample() {
    if (!m_file) return;
    const double now = m_scheduler.now();
    if (now - m_startTime > kMaxDurationSeconds) {
        finish();
        return;
    }
    const auto sample = m_sources.steadySample ? m_sources.steadySample() : std::nullopt;
    // An unsteady moment writes nothing and leaves the last note and its time alone, so the same
    // note can still continue its line if it returns soon enough.
    if (!sample) return;
    const double t = m_sources.transposition ? m_sources.transposition() : 0.0;
    const TuningEntry entry = tuningEntry(*sample, m_config, m_theory, t);
    // The gap is measured from the last entry, not from the start of the line, so a held note may
    // fill a line for much longer than a second. After an entry at 10.0 s the same note at 10.75 s
    // continues the line; at 11.0 s it begins a new one.
    const bool sameLine = m_lastNote && *m_lastNote == entry.note && now - m_lastEntryTime < kSameLineSeconds;
    const QString text =
        (sameLine ? QStringLiteral(", ") : QStringLiteral(".\n")) + tuningEntryText(entry, now - m_startTime);
    m_file->write(text.toUtf8());
    // Passes each entry on to the system at once, so the file can be read while the capture runs.
    m_file->flush();
    m_lastNote = entry.note;
    m_lastEntryTime = now;
}

// Needs an open file, which both callers check. The file is dropped before the announcement, so a
// listener already sees the capture as ended; m_path stays for currentFile().
void TuningCapture::finish() {
    m_timer.reset();
    m_file->close();
    m_file.reset();
    if (m_sources.screenReaderRunning && m_sources.screenReaderRunning())
        emit announcement(tr("Finished tuning data capture"));
}

}  // namespace ov
