/*
 * Checks that notation comes out of the font, the screen renderer and the PDF writer as the
 * engraver laid it out. The glyph test ties the font to the table of boxes used for measuring, on
 * which the picture tests then rely. Those convert each exercise once and engrave the result
 * twice, for a screen page and for PDF pages, and the last test covers output that cannot be
 * written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPdfDocument>
#include <QTemporaryDir>

#include "model/MusicXmlWriter.h"
#include "model/ScoreCases.h"
#include "model/ScoreEngraving.h"
#include "ui/score/NotationFont.h"
#include "ui/score/ScorePdf.h"

namespace ov::ui {
namespace {

using score::Glyph;

TEST(NotationFont, EveryGlyphHasTheBoxTheEngraverMeasuresWith) {
    const auto* font = NotationFont::shared();
    ASSERT_TRUE(font) << "Emmentaler (lilypond-fonts) is not installed";
    EXPECT_EQ(font->sizes().size(), 8u);
    // A glyph drawn larger or smaller than its table entry would collide with neighbours the
    // engraver thought were clear of it. The tolerance is 0.02 on each edge, in the table's own
    // units.
    for (std::size_t g = 0; g < std::size_t(Glyph::Count); ++g) {
        const QRectF box = font->box(Glyph(g));
        const auto& want = score::kGlyphs[g].box;
        EXPECT_NEAR(box.left(), want.x0, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.right(), want.x1, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.top(), want.y0, 0.02) << "glyph " << g;
        EXPECT_NEAR(box.bottom(), want.y1, 0.02) << "glyph " << g;
    }
    // QFontInfo tells the family Qt really resolved, so a silent substitution by another font
    // fails here.
    EXPECT_EQ(QFontInfo(QFont(NotationFont::textFamily())).family(), NotationFont::textFamily());
}
}  // namespace
}  // namespace ov::ui

namespace ov::ui {
namespace {

/// Every reference exercise engraves on screen and into a PDF that opens with its pages; with OV_SCORE_PICTURES
/// set to a folder, the pictures (the on-screen page as PNG, the PDF, the MusicXML) are kept there to be looked at.
TEST(ScorePictures, EveryReferenceExerciseEngravesOnScreenAndIntoPdf) {
    const auto* font = NotationFont::shared();
    ASSERT_TRUE(font);
    QTemporaryDir temp;
    // An unset and an empty variable both read as empty, and then the output goes to the temporary
    // folder, which is deleted when the test ends.
    const QString keep = qEnvironmentVariable("OV_SCORE_PICTURES");
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(folder);
    const score::ScoreSettings settings;
    for (const auto& c : testing::scoreCases()) {
        const auto written = MusicXMLConversion::convertToScore(c.source, c.options);
        const QString base = QDir(folder).filePath(QString::fromStdString(c.name).replace(' ', '-'));
        const auto screen = score::engraveForScreen(written, settings, 1024, 768);
        ASSERT_TRUE(screen.score) << c.name;
        const QImage image = renderScorePage(*screen.score, 0, 100, settings.screenStaffSize, *font);
        // Ink on the page: the staff lines at least.
        int dark = 0;
        // Every second pixel of every second row is looked at, a quarter of the image, so 500 dark
        // samples stand for roughly 2000 dark pixels.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 500) << c.name;
        EXPECT_TRUE(image.save(base + ".png"));
        // The pages are engraved afresh from the converted score, since the layout made for a 1024
        // by 768 screen breaks its systems for that size.
        const auto pages = score::engraveForPages(written, settings, "Made with Orvalta");
        ASSERT_TRUE(pages.score) << c.name;
        QString error;
        ASSERT_TRUE(writeScorePdf(*pages.score, (base + ".pdf").toStdString(), QString::fromStdString(c.name),
                                  settings.exportStaffSize, *font, &error))
            << error.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(base + ".pdf"), QPdfDocument::Error::None) << c.name;
        EXPECT_EQ(pdf.pageCount(), int(pages.score->pages.size()));
        QFile xml(base + ".musicxml");
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(QByteArray::fromStdString(score::writeMusicXml(written)));
    }
}

TEST(ScorePictures, AFailedPdfLeavesNoFile) {
    const auto* font = NotationFont::shared();
    ASSERT_TRUE(font);
    QTemporaryDir temp;
    // Nothing creates these folders inside the fresh temporary one, so the file cannot be opened.
    const auto missing = std::filesystem::path(temp.path().toStdString()) / "no" / "such" / "folder" / "x.pdf";
    score::EngravedScore empty;
    EXPECT_FALSE(writeScorePdf(empty, missing, "x", 20, *font));
    const auto c = testing::scoreCases().front();
    const auto pages = score::engraveForPages(MusicXMLConversion::convertToScore(c.source, c.options), {}, "");
    ASSERT_TRUE(pages.score);
    QString error;
    // With a properly engraved score, the path is what is left to make the writing fail, and the
    // reason must reach the caller's string.
    EXPECT_FALSE(writeScorePdf(*pages.score, missing, "x", 20, *font, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace ov::ui
