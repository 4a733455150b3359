/*
 * Checks the pure functions that turn tuner, transport and interval settings into label text,
 * comparing exact strings, so a change of wording, separator or rounding in them fails here.
 */
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/StatusTexts.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

TEST(StatusTexts, ButtonTitlesAndLabels) {
    const ModeTitle mode = modeTitle(InstrumentFamily::Strings, SkillLevel::UltraFine);
    EXPECT_EQ(mode.title, QStringLiteral("Strings · Ultra"));
    EXPECT_EQ(mode.accessibleValue, QStringLiteral("Strings - Ultra-Fine"));

    // The title shows the tempo times the rate, 120 × 1.5 = 180, and keeps a decimal only when
    // there is one.
    EXPECT_EQ(tempoTitle(120, 1.5), QStringLiteral("180 bpm"));
    EXPECT_EQ(tempoTitle(72.5, 1), QStringLiteral("72.5 bpm"));

    // These two values bracket the warning's threshold: 0.4 Hz above 440 is still quiet, 0.6 Hz is
    // not.
    const StatusText near = referenceText(440.4), off = referenceText(440.6);
    EXPECT_EQ(near.text, QStringLiteral("A = 440.4Hz"));
    EXPECT_FALSE(near.warning);
    EXPECT_TRUE(off.warning);

    // The tuner's and the analysis page's reference button: one form, a tenth of a hertz kept, no trailing ".0".
    EXPECT_EQ(referenceKeyTitle(440.0, QStringLiteral("C")), QStringLiteral("A = 440 · C"));
    EXPECT_EQ(referenceKeyTitle(442.5, QStringLiteral("E♭")), QStringLiteral("A = 442.5 · E♭"));
    // Rounding to a tenth comes before the ".0" is dropped: 441.96 becomes 442.0, then 442.
    EXPECT_EQ(referenceKeyTitle(441.96, QStringLiteral("C")), QStringLiteral("A = 442 · C"));

    const StatusText down2 = transposeText(-2, NotationType::English);
    EXPECT_EQ(down2.text, QStringLiteral("Transpose: B♭"));
    EXPECT_TRUE(down2.warning);
    EXPECT_FALSE(transposeText(0, NotationType::English).warning);
    // The Hindustani name is looked up by pitch class, so -2 has to wrap to 10.
    const StatusText shruti = transposeText(-2, NotationType::Hindustani);
    EXPECT_EQ(shruti.text,
              QStringLiteral("Shruti: ") + QString::fromStdString(QuilAudio::QuilUtility::getShrutiName(10)));

    // The key as the instrument reads it lies below C when the transposition is larger than the key's class.
    EXPECT_EQ(keyText(0.0f, 2, false), QStringLiteral("B♭"));
    // 1 - 11 = -10, which wraps up to 2, a D.
    EXPECT_EQ(keyText(1.0f, 11, true), QStringLiteral("D"));
    // 60 + 11 = 71, and 71 mod 12 = 11, a B: keys above the first octave are reduced too.
    EXPECT_EQ(keyText(60.0f, -11, true), QStringLiteral("B"));

    EXPECT_EQ(temperamentText(false, "Just").text, QStringLiteral("Equal Temp"));
    EXPECT_EQ(temperamentText(true, "Just").text, QStringLiteral("Just Temp"));
    EXPECT_EQ(temperamentAccessibleValue(true, "JI"), QStringLiteral("JI Temp"));
}

TEST(StatusTexts, RecordingAndPlayingLabels) {
    EXPECT_TRUE(recordingText(false, true, 12).startsWith(QStringLiteral("Recording Internal Sounds [")));
    // The video flag outranks the internal sound flag when both are set.
    EXPECT_TRUE(recordingText(true, true, 12).startsWith(QStringLiteral("Recording Video [")));
    EXPECT_TRUE(recordingText(false, false, 12).startsWith(QStringLiteral("Recording From Mic [")));
    EXPECT_EQ(playingText(false, "/a/b/Take 3.m4a"), QStringLiteral("Playing: Take 3"));
    EXPECT_EQ(playingText(true, "/a/b/Take 3.m4a"), QStringLiteral("Playing: History"));
}

TEST(StatusTexts, GuideIntervalNamesCoverTwoOctaves) {
    // Twelve semitones down, the unison and twelve up make 25.
    EXPECT_EQ(shortIntervalChoices().size(), 25);
    EXPECT_EQ(shortIntervalName(-12), QStringLiteral("-8ve"));
    EXPECT_EQ(shortIntervalName(0), QStringLiteral("U"));
    EXPECT_EQ(shortIntervalName(7.2), QStringLiteral("+P5"));
    // Clamped to 12, not wrapped: 20 mod 12 would be 8, a sixth.
    EXPECT_EQ(shortIntervalName(20), QStringLiteral("+8ve"));  // kept within the octave
}
