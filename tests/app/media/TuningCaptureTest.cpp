/*
 * Checks the text a tuning capture writes and the moments at which it writes it. The format tests
 * call the free functions with fixed values. The fixture tests run a whole capture on a scheduler
 * moved by hand, with scripted samples and a clock that stands still, so ten minutes pass at once
 * and the bytes are the same on each run. Samples go from the script through the capture into a
 * file in a temporary folder, and written() reads that file back.
 */
#include "app/media/TuningCapture.h"

#include "base/FileIO.h"
#include "base/Scheduler.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>

namespace ov {
namespace {

TEST(TuningCaptureFormatTest, TimeStrings) {
    // 59.9996 is under a minute and keeps the short form, though rounding to milliseconds makes it
    // read 60.000. 3725.125 is 1 hour, 2 minutes and 5.125 seconds.
    const std::pair<double, const char*> rows[] = {
        {4.25, "04.250"}, {0.0, "00.000"}, {59.9996, "60.000"}, {75.5, "01:15.500"}, {3725.125, "01:02:05.125"}};
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(tuningTimeString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(TuningCaptureFormatTest, HeaderAndEntries) {
    OVConfig config;
    config.damp_mode.set(InstrumentFamily::Strings);
    config.skill_mode_string.set(SkillLevel::UltraFine);
    config.reference_freq.set(442.5);
    const QDateTime start(QDate(2026, 1, 31), QTime(17, 5, 9));
    EXPECT_EQ(tuningCaptureFileName(start), "TuneData_2026-01-31_17.05.09.txt");
    EXPECT_EQ(tuningCaptureHeader(start, config, -2),
              "2026-01-31 17:05:09, Strings - Ultra-Fine, A442.5, Transpose: -2\n");
    config.damp_mode.set(InstrumentFamily::Voice);
    config.skill_mode_voice.set(SkillLevel::Wide);
    EXPECT_EQ(tuningCaptureHeader(start, config, 0), "2026-01-31 17:05:09, Voice - Wide, A442.5, Transpose: 0\n");

    // A deviation of zero still gets a plus sign.
    EXPECT_EQ(tuningEntryText({61, 0}, 4.25), "04.250: Db4 +0");
    EXPECT_EQ(tuningEntryText({69, -7}, 75.5), "01:15.500: A4 -7");
}

TEST(TuningCaptureFormatTest, EachModeReadsItsOwnAverage) {
    OVConfig config;
    QuilAudio::QuilUtility theory;
    // The three averages lie at different distances from note 69, so the cents tell which one was
    // read: 69.10 gives 10, 68.80 gives -20 and 69.03 gives 3. The transposition of 2 moves the
    // note from 69 to 67 and leaves the cents alone.
    const TuningSample sample{69.10, 68.80, 69.03};
    const std::pair<InstrumentFamily, int> rows[] = {
        {InstrumentFamily::Voice, 10}, {InstrumentFamily::Strings, -20}, {InstrumentFamily::Wind, 3}};
    for (const auto& [mode, cents] : rows) {
        config.damp_mode.set(mode);
        const TuningEntry entry = tuningEntry(sample, config, theory, 2.0);
        EXPECT_EQ(entry.note, 67) << "the slow average, less the transposition";
        EXPECT_EQ(entry.cents, cents) << static_cast<int>(mode);
    }
}

class TuningCaptureTest : public ::testing::Test {
protected:
    TuningCaptureTest() {
        config.damp_mode.set(InstrumentFamily::Wind);
        config.skill_mode.set(SkillLevel::Fine);
    }
    std::string written() const {
        std::string bytes;
        readFile(capture.currentFile(), bytes);
        return bytes;
    }

    test::TempDir tmp;
    OVConfig config;
    QuilAudio::QuilUtility theory;
    ManualScheduler scheduler;
    std::deque<std::optional<TuningSample>> script;
    std::vector<QString> said;
    bool reader = true;
    // Declared last because it is built from the members above and its sources read script and
    // reader; it is also destroyed first, while those still exist.
    TuningCapture capture{config, theory, scheduler, tmp.path(),
                          TuningCapture::Sources{
                              [this]() -> std::optional<TuningSample> {
                                  // A used-up script reads as silence, so a test can let time run
                                  // on without adding samples.
                                  if (script.empty()) return std::nullopt;
                                  auto s = script.front();
                                  script.pop_front();
                                  return s;
                              },
                              [] { return 0.0; },
                              [] { return QDateTime(QDate(2026, 1, 31), QTime(17, 5, 9)); },
                              [this] { return reader; },
                          }};
};

TEST_F(TuningCaptureTest, SameNoteContinuesTheLineUntilAPause) {
    QObject::connect(&capture, &TuningCapture::announcement, [this](const QString& s) { said.push_back(s); });
    const TuningSample a4{69.02, 69.02, 69.02}, b4{71.0, 71.0, 70.96};
    // One entry is taken each quarter second, from 0.0 to 1.75. The four empty ones fall at 0.75
    // to 1.5, so the last b4 opens a new line although the note is the same as before the pause.
    script = {a4, a4, b4, std::nullopt, std::nullopt, std::nullopt, std::nullopt, b4};
    ASSERT_TRUE(capture.start());
    EXPECT_TRUE(capture.isCapturing());
    scheduler.advance(1.75);
    capture.stop();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(written(),
              "2026-01-31 17:05:09, Wind - Fine, A440, Transpose: 0\n"
              ".\n00.000: A4 +2, 00.250: A4 +2"
              ".\n00.500: B4 -4"
              ".\n01.750: B4 -4");
    EXPECT_EQ(said, (std::vector<QString>{"Starting tuning data capture", "Finished tuning data capture"}));
}

TEST_F(TuningCaptureTest, ReopenedFileStartsAfreshAndLongCapturesEnd) {
    const auto path = tmp / "TuneData_2026-01-31_17.05.09.txt";
    // Much longer than the header that replaces it, so any old bytes left in the file would show
    // in the comparison below.
    ASSERT_TRUE(writeFileAtomically(path, std::string(5000, 'x')));
    ASSERT_TRUE(capture.start());
    EXPECT_EQ(capture.currentFile(), path);
    scheduler.advance(600.0);
    EXPECT_TRUE(capture.isCapturing());
    // At exactly 600 seconds the capture still runs; the next quarter-second step ends it.
    scheduler.advance(0.25);
    EXPECT_FALSE(capture.isCapturing()) << "ends by itself after ten minutes";
    EXPECT_EQ(written(), "2026-01-31 17:05:09, Wind - Fine, A440, Transpose: 0\n");
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(TuningCaptureTest, UnwritableFolderStartsNothing) {
    TuningCapture broken{config, theory, scheduler, tmp / "missing" / "folder", {}};
    EXPECT_FALSE(broken.start());
    EXPECT_FALSE(broken.isCapturing());
    // A timer left behind by the failed start would go on firing for a capture that never began.
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

}  // namespace
}  // namespace ov
