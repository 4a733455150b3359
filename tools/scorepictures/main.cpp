// `scorepictures FOLDER [--dpi N]`: engraves the exercises that scores are checked with and writes, for each, the
// on-screen page as a PNG (as a 1024-point view shows it), the PDF at the default page settings and its MusicXML,
// so that they can be looked at side by side (the PDF through pdftoppm).

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "model/ScoreEngraving.h"
#include "support/ScoreCases.h"
#include "ui/score/NotationFont.h"
#include "ui/score/ScorePdf.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: scorepictures FOLDER [--dpi N]\n");
        return 2;
    }
    const QString folder = args[1];
    const int dpiAt = int(args.indexOf(QStringLiteral("--dpi")));
    const double dpi = dpiAt > 0 && dpiAt + 1 < args.size() ? args[dpiAt + 1].toDouble() : 100;
    QDir().mkpath(folder);
    const auto* font = ov::ui::NotationFont::shared();
    if (!font) return 1;
    const ov::score::ScoreSettings settings;
    for (const auto& c : ov::testing::scoreCases()) {
        const auto score = ov::MusicXMLConversion::convertToScore(c.source, c.options);
        const QString base = QDir(folder).filePath(QString::fromStdString(c.name).replace(' ', '-'));
        const auto screen = ov::score::engraveForScreen(score, settings, 1024, 768);
        if (screen.score)
            ov::ui::renderScorePage(*screen.score, 0, dpi, settings.screenStaffSize, *font).save(base + ".png");
        const auto pages = ov::score::engraveForPages(score, settings, "Made with Orvalta");
        QString error;
        if (!pages.score ||
            !ov::ui::writeScorePdf(*pages.score, (base + ".pdf").toStdString(), QString::fromStdString(c.name),
                                   settings.exportStaffSize, *font, &error))
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), qPrintable(error));
        QFile xml(base + ".musicxml");
        if (xml.open(QIODevice::WriteOnly))
            xml.write(QByteArray::fromStdString(ov::MusicXMLConversion::convertDroneSequence(c.source, c.options)));
    }
    return 0;
}
