#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/pitch/PitchTypes.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteReading.h"
#include "ui/common/NoteReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"

using namespace ov;
using namespace ov::ui;

namespace {

/// A detector state holding a settled note: all three statistics at their means, partials present.
QuilAudio::TunerState settled(double fast, double medium, double slow) {
    QuilAudio::TunerState s;
    for (auto* stat : {&s.fastNoteStats, &s.mediumNoteStats, &s.slowNoteStats}) {
        stat->weight = 100;
        stat->variance = 0;
    }
    s.fastNoteStats.mean = fast;
    s.mediumNoteStats.mean = medium;
    s.slowNoteStats.mean = slow;
    s.detectedNote = slow;
    s.numPartials = 3;
    s.analysisRate = 1000;
    s.steadyPitchSamples = 3500;
    return s;
}

}  // namespace

TEST(NoteReading, NameFollowsTheSlowMeanAndCentsTheFamilysStatistic) {
    struct Case {
        InstrumentFamily family;
        double cents;
    };
    // A slow mean of 69.2 and a medium mean of 68.9: note A4 either way; the cents by the family.
    const Case cases[] = {{InstrumentFamily::Wind, 20.0}, {InstrumentFamily::Strings, -10.0}};
    for (const Case& c : cases) {
        NoteReadingSettings s;
        s.family = c.family;
        const NoteReading r = readNote(settled(69.0, 68.9, 69.2), s, nullptr);
        ASSERT_TRUE(r.hasNote);
        EXPECT_EQ(r.note, 69);
        EXPECT_EQ(r.name, QStringLiteral("A"));
        EXPECT_EQ(r.octave, 4);
        EXPECT_NEAR(r.cents, c.cents, 0.01);
        EXPECT_FALSE(r.inTune);
    }
}

TEST(NoteReading, FrequencyConsistencyAndWheelOf442Hz) {
    const double note = 69.0 + 12.0 * std::log2(442.0 / 440.0);
    NoteReadingSettings s;
    const NoteReading r = readNote(settled(note, note, note), s, nullptr);
    EXPECT_EQ(frequencyText(r.hz), QStringLiteral("442.0 Hz"));
    EXPECT_EQ(centsText(r.cents, false), QStringLiteral("  +8"));
    EXPECT_EQ(centsText(r.cents, true), QStringLiteral(" +7.9"));
    EXPECT_NEAR(r.consistency, 3.5 / 7.0, 1e-9);                      // 3.5 s of the 7 s a medium wind note takes
    EXPECT_NEAR(r.wheelDegrees, std::fmod(note, 12.0) * 30.0, 1e-3);  // the statistics are read as floats
    // The in-tune limit is strict: 7.85 cents is out at Medium (5.5) and in at Wide (7.5 is not enough).
    EXPECT_FALSE(isInTune(r.cents, InstrumentFamily::Wind, SkillLevel::Wide));
    EXPECT_TRUE(isInTune(5.49, InstrumentFamily::Wind, SkillLevel::Medium));
    EXPECT_FALSE(isInTune(5.5, InstrumentFamily::Wind, SkillLevel::Medium));
}

TEST(NoteReading, TranspositionNamesTheWrittenNote) {
    NoteReadingSettings s;
    s.transpose = -2;  // a B-flat instrument: concert A is written B
    NoteReading r = readNote(settled(69, 69, 69), s, nullptr);
    EXPECT_EQ(r.note, 71);
    EXPECT_EQ(r.name, QStringLiteral("B"));
    // Moveable do folds the key: a key of A (69) names relative to −3 semitones.
    s.notation = NotationType::MoveableDo;
    s.keyNote = 69;
    EXPECT_EQ(displayTranspose(s), -3);
}

TEST(NoteReading, CustomTemperamentMeasuresFromTheTemperedNote) {
    QuilAudio::QuilUtility theory;
    const auto names = theory.getTemperaments();
    ASSERT_FALSE(names.empty());
    // Pick a factory temperament that moves E in the key of C.
    for (const std::string& name : names) {
        ASSERT_TRUE(theory.setTemperament(name));
        const double e = theory.applyTemperament(64, 60);
        if (std::abs(e - 64) < 0.05) continue;
        NoteReadingSettings s;
        s.customTemperament = true;
        s.keyNote = 60;
        const NoteReading r = readNote(settled(e, e, e), s, &theory);
        EXPECT_NEAR(r.cents, 0.0, 0.01) << name;
        EXPECT_TRUE(r.hasEqualCents);
        EXPECT_NEAR(r.equalCents, (e - 64) * 100.0, 0.01);
        return;
    }
    GTEST_SKIP() << "no factory temperament moves the major third";
}

TEST(NoteReading, IntervalBetweenTheLastTwoNotes) {
    NoteReadingSettings s;
    QuilAudio::NoteHistoryEntry previous, latest;
    previous.note = 60.0f;
    latest.startNote = 67.02f;
    const IntervalReading i = readInterval(&previous, &latest, s, nullptr);
    ASSERT_TRUE(i.valid);
    EXPECT_EQ(i.text, QStringLiteral("+P5"));
    EXPECT_EQ(i.centsText, QStringLiteral("  +2 ¢"));
    EXPECT_TRUE(i.up);
    EXPECT_TRUE(i.inTune);
    // The same note again, a little flat or sharp, is a unison: it goes neither up nor down.
    struct Case {
        float to;
        const char* text;
        bool up, unison;
    };
    for (const Case& c : {Case{59.8f, "P1", false, true}, Case{60.3f, "P1", false, true},
                          Case{59.4f, "-m2", false, false}, Case{72.1f, "+P1", true, false}}) {
        latest.startNote = c.to;
        const IntervalReading r = readInterval(&previous, &latest, s, nullptr);
        EXPECT_EQ(r.text, QString::fromLatin1(c.text)) << c.to;
        EXPECT_EQ(r.up, c.up) << c.to;
        EXPECT_EQ(r.unison, c.unison) << c.to;
    }
    // Nothing to show while the latest note has no start, or can't be read, nor for the first note heard.
    EXPECT_FALSE(readInterval(&previous, nullptr, s, nullptr).valid);
    EXPECT_FALSE(readInterval(nullptr, &latest, s, nullptr).valid);
}

TEST(NoteReading, LevelTexts) {
    EXPECT_EQ(levelText(0.0f, false), QStringLiteral("10 dB"));
    EXPECT_EQ(levelText(0.0f, true), QStringLiteral("12 dB"));
    EXPECT_EQ(levelText(1.0f, false), QStringLiteral("100 dB"));
    EXPECT_EQ(levelText(1.0f, true), QStringLiteral("102 dB"));
    EXPECT_EQ(levelText(1e-10f, false), QStringLiteral("10 dB"));  // no lower than silence
}

TEST(NoteReadout, IntervalLineMovesOnlyOnARealChange) {
    NoteReadout readout;
    NoteReadingSettings s;
    QuilAudio::NoteHistoryEntry previous, latest;
    previous.note = 60.0f;
    latest.startNote = 64.0f;
    readout.setInterval(readInterval(&previous, &latest, s, nullptr));
    EXPECT_EQ(readout.intervalShown(), QStringLiteral("+M3"));
    // A change below a thousandth of a semitone keeps the line as it is.
    latest.startNote = 64.0005f;
    IntervalReading nearlySame = readInterval(&previous, &latest, s, nullptr);
    nearlySame.text = QStringLiteral("changed");
    readout.setInterval(nearlySame);
    EXPECT_EQ(readout.intervalShown(), QStringLiteral("+M3"));
    // A latest note without a start shows nothing new.
    readout.setInterval(readInterval(&previous, nullptr, s, nullptr));
    EXPECT_EQ(readout.intervalShown(), QStringLiteral("+M3"));
    latest.startNote = 55.0f;
    readout.setInterval(readInterval(&previous, &latest, s, nullptr));
    EXPECT_EQ(readout.intervalShown(), QStringLiteral("-P4"));
}

// With the cents or the frequency switched off, the figure left stands under the middle of the read-out, not in
// its half of a line beside an empty one.
TEST(NoteReadout, AFigureShownAloneIsCentred) {
    NoteReading r;
    r.hasNote = r.steady = r.sounding = true;
    r.name = QStringLiteral("A");
    r.octave = 4;
    r.cents = -8;
    r.hz = 440.0;
    // The ink of the figures' line (the name is left out): its left and right ends.
    auto lineInk = [&](NoteReadout::Options o) {
        NoteReadout readout;
        readout.resize(300, 200);
        readout.setOptions(o);
        readout.setReading(r);
        const QImage image = readout.grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) left = std::min(left, x), right = std::max(right, x);
        return std::pair{left, right};
    };
    for (const auto& [cents, hz] : {std::pair{false, true}, std::pair{true, false}}) {
        NoteReadout::Options o;
        o.showName = false;
        o.showInterval = false;
        o.showCents = cents;
        o.showFrequency = hz;
        const auto [left, right] = lineInk(o);
        ASSERT_LT(left, right) << cents;
        EXPECT_NEAR((left + right) / 2.0, 150.0, 4.0) << "cents " << cents << ": " << left << ".." << right;
    }
}

// The offset from equal temperament is measured from the equal-tempered note at the reference in use: with A at
// 442 Hz a 440 Hz tone lies 1200·log2(440/442) ≈ −7.85 cents from it, held steady or sung with a vibrato around it.
// The main figure beside it measures from the tempered note instead.
TEST(NoteReadingOnTheEngine, TheOffsetFromEqualTemperamentFollowsTheReferenceSteadyAndUnderVibrato) {
    struct Case {
        InstrumentFamily family;
        double vibratoCents, tolerance;
    };
    for (const Case c : {Case{InstrumentFamily::Wind, 0.0, 0.3}, Case{InstrumentFamily::Strings, 40.0, 1.0},
                         Case{InstrumentFamily::Voice, 40.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " vibrato " << c.vibratoCents);
        test::AppHarness h;
        OVConfig& config = h.globals.config;
        config.reference_freq.set(442.0);
        config.use_custom_temperament.set(true);
        config.custom_temperament.set("Just / Pure");
        config.key_note.set(62.0f);
        config.damp_mode.set(c.family);
        TunerAppDelegate& app = h.launch();
        ASSERT_TRUE(app.theory().setTemperament("Just / Pure"));
        // A tone around 440 Hz whose pitch swings by ±vibratoCents five times a second.
        const int channels = h.device.info().inputChannels, frames = 512;
        std::vector<float> block(std::size_t(frames * channels));
        double phase = 0;
        for (int n = 0; n < 8 * test::AppHarness::kRate / frames; ++n) {
            for (int i = 0; i < frames; ++i) {
                const double t = double(n * frames + i) / test::AppHarness::kRate;
                const double hz =
                    440.0 * std::pow(2.0, c.vibratoCents / 1200.0 * std::sin(2 * std::numbers::pi * 5 * t));
                phase += 2 * std::numbers::pi * hz / test::AppHarness::kRate;
                for (int k = 0; k < channels; ++k)
                    block[std::size_t(i * channels + k)] = float(0.3 * std::sin(phase));
            }
            h.device.step(frames, block);
            h.scheduler.advance(double(frames) / test::AppHarness::kRate);
        }
        const NoteReading r =
            readNote(app.mainTuner().state(), noteReadingSettings(config, app.globals().session), &app.theory());
        ASSERT_TRUE(r.hasNote);
        EXPECT_EQ(r.note, 69);
        ASSERT_TRUE(r.hasEqualCents);
        EXPECT_NEAR(r.equalCents, 1200.0 * std::log2(440.0 / 442.0), c.tolerance);
        // The main offset is from the just A of the key of D, a pure fifth (701.955 cents) above D: about −9.8.
        EXPECT_NEAR(r.cents - r.equalCents, -(1200.0 * std::log2(1.5) - 700.0), 0.05);
        if (c.vibratoCents == 0) {
            EXPECT_EQ(equalCentsText(r.equalCents, true), QStringLiteral(" -7.9 ¢ET"));
        }
    }
}
