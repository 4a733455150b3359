#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

#include "model/ScoreEngraving.h"
#include "support/ScoreCases.h"
#include "ui/score/NotationFont.h"
#include "ui/score/ScorePdf.h"

namespace ov::ui {
namespace {

using score::Glyph;

TEST(NotationFont, EveryGlyphHasTheBoxTheEngraverMeasuresWith) {
    const auto* font = NotationFont::shared();
    ASSERT_TRUE(font) << "Emmentaler (lilypond-fonts) is not installed";
    EXPECT_EQ(font->sizes().size(), 8u);
    for (std::size_t g = 0; g < std::size_t(Glyph::Count); ++g) {
        const QRectF box = font->box(Glyph(g));
        const auto& want = score::kGlyphs[g].box;
        EXPECT_NEAR(box.left(), want.x0, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.right(), want.x1, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.top(), want.y0, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.bottom(), want.y1, 0.02) << "glyph " << g;
    }
    EXPECT_EQ(QFontInfo(QFont(NotationFont::textFamily())).family(), NotationFont::textFamily());
}
}  // namespace
}  // namespace ov::ui
