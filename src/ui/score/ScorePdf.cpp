/*
 * Turns engraved pages into output through paintScorePage: writeScorePdf sends all of them to a
 * PDF, renderScorePage paints one into an image. Both pass their resolution as the painter's units
 * per inch, so one layout in inches serves either. For the PDF, the writer and its painter live in
 * an inner block that closes before the file is committed.
 */
#include "ui/score/ScorePdf.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "ui/score/NotationFont.h"
#include "ui/score/ScorePainter.h"

namespace ov::ui {

namespace {
// Also handed to paintScorePage as units per inch, so both uses must share this constant: a page
// 8.5 inches wide spans 10200 units.
constexpr int kPdfResolution = 1200;

// ExactMatch keeps the page's own size instead of snapping to a near standard format.
QPageSize pageSizeOf(const score::EngravedPage& p) {
    return QPageSize(QSizeF(p.width, p.height), QPageSize::Inch, QString(), QPageSize::ExactMatch);
}
}  // namespace

bool writeScorePdf(const score::EngravedScore& score, const std::filesystem::path& path, const QString& title,
                   double staffPoints, const NotationFont& font, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (score.pages.empty()) return fail(QStringLiteral("no pages"));
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(kPdfResolution);
        pdf.setTitle(title);
        pdf.setCreator(QCoreApplication::applicationName());
        // Without margins the painter's origin is the page's top-left corner, as paintScorePage
        // expects.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageSize(pageSizeOf(score.pages.front()));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            file.cancelWriting();
            return fail(QStringLiteral("the PDF could not be started"));
        }
        for (std::size_t i = 0; i < score.pages.size(); ++i) {
            const auto& page = score.pages[i];
            // The first page got its size before the painter began; a later one needs its size set
            // before newPage, which applies it.
            if (i > 0) {
                pdf.setPageSize(pageSizeOf(page));
                if (!pdf.newPage()) {
                    painter.end();
                    file.cancelWriting();
                    return fail(QStringLiteral("a page could not be added"));
                }
            }
            paintScorePage(painter, score, int(i), font, kPdfResolution, QRectF(0, 0, page.width, page.height),
                           staffPoints);
        }
        if (!painter.end()) {
            file.cancelWriting();
            return fail(QStringLiteral("the PDF could not be finished"));
        }
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

QImage renderScorePage(const score::EngravedScore& score, int page, double dpi, double staffPoints,
                       const NotationFont& font) {
    if (page < 0 || std::size_t(page) >= score.pages.size()) return {};
    const auto& p = score.pages[std::size_t(page)];
    // Rounded up so that no partial dot is cut off: 8.3 inches at 96 dpi is 796.8, which gives
    // 797.
    QImage image(int(std::ceil(p.width * dpi)), int(std::ceil(p.height * dpi)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintScorePage(painter, score, page, font, dpi, QRectF(0, 0, p.width, p.height), staffPoints);
    return image;
}

}  // namespace ov::ui
