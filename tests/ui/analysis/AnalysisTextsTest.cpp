#include "ui/analysis/AnalysisTexts.h"

#include <gtest/gtest.h>

using namespace ov::ui;

TEST(AnalysisTexts, LevelAndItsAverage) {
    // Full scale reads 100 dB (102 measuring); silence, or a level too small to tell from it, reads 10 dB.
    EXPECT_EQ(analysisLevelText(1.0f, {}, false, false, true).text, QStringLiteral("100 dB"));
    EXPECT_EQ(analysisLevelText(1.0f, {}, true, false, true).text, QStringLiteral("102 dB"));
    EXPECT_EQ(analysisLevelText(0.0f, {}, false, false, true).text, QStringLiteral("10 dB"));
    EXPECT_EQ(analysisLevelText(1e-19f, {}, false, false, true).text, QStringLiteral("10 dB"));
    const LevelAverage running{true, 0.1f, true}, stopped{true, 0.1f, false};
    EXPECT_EQ(analysisLevelText(1.0f, running, false, false, true).text, QStringLiteral("100 dB  *(80 avg)*"));
    const AnalysisLevelText narrow = analysisLevelText(1.0f, running, false, true, true);
    EXPECT_EQ(narrow.text, QStringLiteral("100 dB\n(80 avg)"));
    EXPECT_EQ(narrow.lines, 2);
    EXPECT_EQ(analysisLevelText(1.0f, stopped, false, false, true).text, QStringLiteral("100 dB  (80 avg)"));
    // Stopped, the average stays only where the read-out has room for it.
    EXPECT_EQ(analysisLevelText(1.0f, stopped, false, false, false).text, QStringLiteral("100 dB"));
}
