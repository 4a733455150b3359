// The sheet-music overlay on real PDFs made by Qt's PDF writer (and locked by qpdf) and on real pictures: paging,
// the layouts, the messages of files that can't be shown, clicks passing through, dimming and opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "OverlayFixtures.h"
#include "base/Scheduler.h"
#include "support/TempDir.h"
#include "ui/controls/PinchBar.h"
#include "ui/kit/Button.h"
#include "ui/overlay/DocumentOverlay.h"
#include "ui/overlay/PageView.h"
#include "ui/overlay/PdfPages.h"

namespace ov::ui {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

/// An overlay over a host page with one button in the middle, and the opacity kept as the settings keep it.
struct OverlayBench {
    test::TempDir dir;
    ManualScheduler scheduler;
    QWidget host;
    QPushButton* under = nullptr;
    double stored = 0.5;
    bool enabled = true;
    std::unique_ptr<DocumentOverlay> overlay;

    explicit OverlayBench(QSize size = {1024, 700}) {
        host.resize(size);
        under = new QPushButton(QStringLiteral("Start"), &host);
        under->setGeometry(size.width() / 2 - 40, size.height() / 2 + 100, 80, 40);
        DocumentOverlay::Hooks hooks;
        hooks.setOpacity = [this](double v) {
            stored = v;
            overlay->setDocOpacity(v);
        };
        hooks.storedOpacity = [this] { return stored; };
        hooks.setEnabled = [this](bool on) { enabled = on; };
        overlay = std::make_unique<DocumentOverlay>(&host, scheduler, std::move(hooks));
        overlay->setGeometry(QRect(QPoint(0, 0), size));
        overlay->setDocOpacity(stored);
        overlay->fadeTo(1, false);
        host.show();
    }
    fs::path pdf(const std::string& name, int pages) {
        const fs::path file = dir / name;
        test::writePdf(QString::fromStdString(file.string()), pages);
        return file;
    }
    QWidget* clickTarget(QPoint p) const { return host.childAt(p); }
};

TEST(DocumentOverlay, APdfTurnsPageByPageAndStopsAtTheEnds) {
    OverlayBench b;
    b.overlay->setUseTwoUp(false);
    b.overlay->loadDocument(b.pdf("four.pdf", 4));
    b.overlay->updateState();
    PageView& view = *b.overlay->pageView();
    ASSERT_TRUE(view.showsPdf());
    EXPECT_EQ(b.overlay->pdf().count(), 4);
    EXPECT_EQ(view.layout(), PageView::Layout::Single);
    EXPECT_FALSE(b.overlay->prevPage());
    for (int page = 1; page < 4; ++page) {
        b.overlay->button(QStringLiteral("Next page"))->click();
        EXPECT_EQ(view.currentPage(), page);
    }
    EXPECT_FALSE(b.overlay->nextPage());
    EXPECT_EQ(view.currentPage(), 3);
    b.overlay->button(QStringLiteral("Previous page"))->click();
    EXPECT_EQ(view.currentPage(), 2);
    // A hold on the previous-page button goes to the first page (the right click is the mouse's hold).
    QTest::mouseClick(b.overlay->button(QStringLiteral("Previous page")), Qt::RightButton);
    EXPECT_EQ(view.currentPage(), 0);
    // The page shown is rendered off the main thread and drawn.
    EXPECT_TRUE(waitUntil([&] { return b.overlay->pdf().holds(0) && b.overlay->pdf().holds(1); }));
}

TEST(DocumentOverlay, TwoPagesSideBySideOnlyInAViewWiderThanTall) {
    OverlayBench wide({1024, 700});
    wide.overlay->setUseHorizontalScrolling(true);
    wide.overlay->loadDocument(wide.pdf("four.pdf", 4));
    PageView& view = *wide.overlay->pageView();
    EXPECT_EQ(view.layout(), PageView::Layout::TwoUp);
    // A row at a time: pages 1–2, then 3–4.
    EXPECT_TRUE(wide.overlay->nextPage());
    EXPECT_EQ(view.currentPage(), 2);
    EXPECT_FALSE(wide.overlay->nextPage());
    // Two-up off, or a tall view: single pages; zoomed to the width, one scrolled column.
    wide.overlay->setUseTwoUp(false);
    wide.overlay->updateState();
    EXPECT_EQ(view.layout(), PageView::Layout::Single);
    EXPECT_EQ(view.currentPage(), 2);
    OverlayBench tall({600, 900});
    tall.overlay->loadDocument(tall.pdf("four.pdf", 4));
    EXPECT_EQ(tall.overlay->pageView()->layout(), PageView::Layout::Single);
    tall.overlay->pageView()->setZoomToWidth(true);
    EXPECT_EQ(tall.overlay->pageView()->layout(), PageView::Layout::Width);
    EXPECT_GT(tall.overlay->pageView()->contentHeight(), 4 * 600.0);
    EXPECT_TRUE(tall.overlay->nextPage());
    EXPECT_EQ(tall.overlay->pageView()->currentPage(), 1);

    // A page on its side: once the renderer has read its size, the column is laid out again, the page kept.
    const fs::path mixed = tall.dir / "mixed.pdf";
    test::writePdf(QString::fromStdString(mixed.string()), 4, 2);
    tall.overlay->loadDocument(mixed, 1);
    const double assumed = tall.overlay->pageView()->contentHeight();
    ASSERT_TRUE(waitUntil([&] { return tall.overlay->pdf().sizesKnown(); }));
    EXPECT_GT(tall.overlay->pdf().pointSize(2).width(), tall.overlay->pdf().pointSize(2).height());
    EXPECT_NEAR(tall.overlay->pageView()->contentHeight(), assumed - 600 * (842.0 / 595 - 595.0 / 842), 2);
    EXPECT_EQ(tall.overlay->pageView()->currentPage(), 1);
}

TEST(DocumentOverlay, FilesThatCantBeShownSaySoAndALockedOneAsksForItsPassword) {
    OverlayBench b;
    const fs::path good = b.pdf("four.pdf", 4);
    const QString goodName = QString::fromStdString(good.string());
    test::writeTruncated(goodName, QString::fromStdString((b.dir / "cut.pdf").string()), QFile(goodName).size() / 2);
    test::writeTruncated(goodName, QString::fromStdString((b.dir / "empty.pdf").string()), 0);
    {
        QFile noise(QString::fromStdString((b.dir / "noise.pdf").string()));
        noise.open(QIODevice::WriteOnly);
        noise.write(QByteArray(4096, '\x5a'));
    }
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"cut.pdf", "can't be opened"},
        {"noise.pdf", "can't be opened"},
        {"empty.pdf", "empty"},
    };
    for (const auto& c : cases) {
        b.overlay->loadDocument(b.dir / c.file);
        EXPECT_TRUE(b.overlay->message().contains(QString::fromUtf8(c.says)))
            << c.file << ": " << b.overlay->message().toStdString();
        EXPECT_FALSE(b.overlay->pageView()->showsPdf()) << c.file;
        EXPECT_FALSE(b.overlay->passwordField()->isVisible()) << c.file;
    }
    // A missing file leaves the overlay empty, without a word.
    b.overlay->loadDocument(b.dir / "gone.pdf");
    EXPECT_TRUE(b.overlay->message().isEmpty());

    const QString locked = QString::fromStdString((b.dir / "locked.pdf").string());
    if (!test::lockPdf(goodName, locked, QStringLiteral("sesame"))) GTEST_SKIP() << "qpdf is not installed";
    b.overlay->loadDocument(locked.toStdString());
    EXPECT_TRUE(b.overlay->message().contains(QStringLiteral("password")));
    ASSERT_TRUE(b.overlay->passwordField()->isVisible());
    QTest::keyClicks(b.overlay->passwordField(), QStringLiteral("wrong"));
    QTest::keyClick(b.overlay->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(b.overlay->message().contains(QStringLiteral("not right")));
    b.overlay->passwordField()->clear();
    QTest::keyClicks(b.overlay->passwordField(), QStringLiteral("sesame"));
    QTest::keyClick(b.overlay->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(b.overlay->message().isEmpty());
    ASSERT_TRUE(b.overlay->pageView()->showsPdf());
    EXPECT_EQ(b.overlay->pdf().count(), 4);
    // The renderer opens the locked file with the password too.
    EXPECT_TRUE(waitUntil([&] { return b.overlay->pdf().holds(0); }));
}

TEST(DocumentOverlay, ClicksPassThroughUnlessTheDocumentIsOpaqueOrScrolledByHand) {
    OverlayBench b;
    b.overlay->loadDocument(b.pdf("four.pdf", 4));
    const QPoint middle = b.under->geometry().center();
    EXPECT_EQ(b.clickTarget(middle), b.under);
    // The strip takes its own clicks.
    const QPoint onStrip = b.overlay->strip()->geometry().center();
    EXPECT_TRUE(b.overlay->strip()->isAncestorOf(b.clickTarget(onStrip)) ||
                b.clickTarget(onStrip) == b.overlay->strip());
    // Opaque: the document takes them, and the scroll button shows it.
    b.overlay->setDocOpacity(1.0);
    EXPECT_EQ(b.clickTarget(middle), b.overlay->pageView());
    EXPECT_TRUE(b.overlay->scrollButton()->isChecked());
    // At 30 % transparency they pass again, unless scrolling by hand is on.
    b.overlay->setDocOpacity(0.7);
    EXPECT_EQ(b.clickTarget(middle), b.under);
    EXPECT_FALSE(b.overlay->scrollButton()->isChecked());
    b.overlay->scrollButton()->click();
    EXPECT_EQ(b.clickTarget(middle), b.overlay->pageView());
    b.overlay->setDocOpacity(0.6);
    EXPECT_EQ(b.clickTarget(middle), b.overlay->pageView());
    b.overlay->scrollButton()->click();
    EXPECT_EQ(b.clickTarget(middle), b.under);
    // Hidden, nothing of it takes a click.
    b.overlay->fadeTo(0, false);
    EXPECT_EQ(b.clickTarget(onStrip), nullptr);
}

TEST(DocumentOverlay, TheStripDimsBetweenFiveAndSixSecondsAfterTheLastTouchAndWakes) {
    OverlayBench b;
    b.overlay->wakeUpControls();
    b.scheduler.advance(5.0);
    EXPECT_FALSE(b.overlay->controlsHidden());
    b.scheduler.advance(1.0);
    EXPECT_TRUE(b.overlay->controlsHidden());
    EXPECT_NEAR(b.overlay->stripAlpha(), DocumentOverlay::kDimmedAlpha, 1e-9);
    // A touch on the strip wakes it.
    QTest::mousePress(b.overlay->strip(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(b.overlay->controlsHidden());
    b.scheduler.advance(3.0);
    b.overlay->wakeUpControls();
    b.scheduler.advance(5.5);
    EXPECT_FALSE(b.overlay->controlsHidden());
    b.scheduler.advance(0.6);
    EXPECT_TRUE(b.overlay->controlsHidden());
    // Without auto-hide it never dims.
    b.overlay->setAutoHideControls(false);
    b.scheduler.advance(60.0);
    EXPECT_FALSE(b.overlay->controlsHidden());
}

TEST(DocumentOverlay, TheOpacityDragAndTheTransparencyBar) {
    const struct {
        double from, dy, to;
    } pans[] = {{0.5, 300, 0.05}, {0.5, -200, 1.0}, {0.5, -100, 1.0}, {0.5, 40, 0.3}, {0.05, -190, 1.0}};
    for (const auto& pan : pans) {
        OverlayBench b;
        b.stored = pan.from;
        b.overlay->panBegan();
        b.overlay->panMoved(pan.dy / 2);
        b.overlay->panMoved(pan.dy);
        EXPECT_NEAR(b.stored, pan.to, 1e-9) << pan.from << " by " << pan.dy;
        EXPECT_NEAR(b.overlay->transparencyBar()->value(), std::round((1 - pan.to) * 100), 1e-6);
    }
    // The bar: 30 % transparency is an opacity of 0.7.
    OverlayBench b;
    emit b.overlay->transparencyBar()->valueChanged(30);
    EXPECT_NEAR(b.stored, 0.7, 1e-6);
    // A tap on the bar shows the document opaque, the stored opacity unchanged; at a stored 1 the second tap
    // brings the overlay back to 0.5, and the stored value stays 1.
    b.overlay->setDocOpacity(1.0);
    b.stored = 1.0;
    emit b.overlay->transparencyBar()->touchDown();
    emit b.overlay->transparencyBar()->touchUpInside();
    EXPECT_TRUE(b.overlay->forceNoTrans());
    EXPECT_EQ(b.overlay->transparencyBar()->value(), 0.0f);
    emit b.overlay->transparencyBar()->touchDown();
    emit b.overlay->transparencyBar()->touchUpInside();
    EXPECT_FALSE(b.overlay->forceNoTrans());
    EXPECT_NEAR(b.overlay->docOpacity(), 0.5, 1e-9);
    EXPECT_EQ(b.stored, 1.0);
}

TEST(DocumentOverlay, APictureTurnsByTheViewsHeightAndStopsAtItsEnd) {
    OverlayBench b({800, 600});
    // 400 wide, 1500 tall: at the view's width 3000 px, five views.
    QImage tall(400, 1500, QImage::Format_RGB32);
    tall.fill(Qt::white);
    const fs::path file = b.dir / "scan.png";
    ASSERT_TRUE(tall.save(QString::fromStdString(file.string())));
    b.overlay->loadDocument(file);
    PageView& view = *b.overlay->pageView();
    ASSERT_TRUE(view.showsPicture());
    EXPECT_NEAR(view.contentHeight(), 3000, 1);
    const double expected[] = {600, 1200, 1800, 2400, 2400};
    for (double y : expected) {
        b.overlay->nextPage();
        EXPECT_NEAR(view.scrollOffset(), y, 1);
    }
    b.overlay->prevPage();
    EXPECT_NEAR(view.scrollOffset(), 1800, 1);
    QTest::mouseClick(b.overlay->button(QStringLiteral("Previous page")), Qt::RightButton);
    EXPECT_NEAR(view.scrollOffset(), 0, 1);
    // Shorter than the view: nothing to turn, and the hold on next keeps the top.
    QImage small(800, 300, QImage::Format_RGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(QString::fromStdString((b.dir / "small.jpg").string())));
    b.overlay->loadDocument(b.dir / "small.jpg");
    EXPECT_FALSE(b.overlay->nextPage());
    QTest::mouseClick(b.overlay->button(QStringLiteral("Next page")), Qt::RightButton);
    EXPECT_EQ(view.scrollOffset(), 0);
    // A file that is no picture says so.
    QFile bad(QString::fromStdString((b.dir / "bad.webp").string()));
    bad.open(QIODevice::WriteOnly);
    bad.write("not a picture");
    bad.close();
    b.overlay->loadDocument(b.dir / "bad.webp");
    EXPECT_TRUE(b.overlay->message().contains(QStringLiteral("can't be opened")));
}

// A rendered page is laid on white paper in place of the painter's pass over a white picture: every alpha and
// colour, straight or premultiplied, in rows whose width is no multiple of the runs it works in, comes out as the
// painter draws it, and opaque.
TEST(DocumentOverlay, APageIsLaidOnWhitePaperAsThePainterWouldLayIt) {
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage page(259, 3, QImage::Format_ARGB32);
        for (int a = 0; a < 256; ++a)
            for (int y = 0; y < 3; ++y)
                page.setPixel(a, y, qRgba((a * 37 + y * 101) % 256, (a * 11 + 80 * y) % 256, 255 - a, a));
        for (int x = 256; x < 259; ++x)
            for (int y = 0; y < 3; ++y)
                page.setPixel(x, y, qRgba(10 * x % 256, 20 * y, 200, 128 + x - 256));
        page.convertTo(format);
        QImage expected(page.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).drawImage(0, 0, page);

        const QImage paper = onWhitePaper(page);
        ASSERT_EQ(paper.format(), QImage::Format_RGB32);
        ASSERT_EQ(paper.size(), page.size());
        int worst = 0;
        for (int y = 0; y < paper.height(); ++y)
            for (int x = 0; x < paper.width(); ++x) {
                const QRgb got = paper.pixel(x, y), want = expected.pixel(x, y);
                EXPECT_EQ(qAlpha(got), 255) << x << "," << y;
                worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                  std::abs(qBlue(got) - qBlue(want))});
            }
        EXPECT_LE(worst, 1) << "format " << int(format);
    }
}

TEST(DocumentOverlay, A2000PagePdfRendersOnlyAroundThePageShownWithinItsCache) {
    OverlayBench b({1024, 700});
    b.overlay->setUseTwoUp(false);
    b.overlay->loadDocument(b.pdf("long.pdf", 2000));
    ASSERT_EQ(b.overlay->pdf().count(), 2000);
    PageView& view = *b.overlay->pageView();
    const PdfPages& pages = b.overlay->pdf();
    view.goToPage(1500);
    auto shown = [&](int page) { return pages.holds(page); };
    ASSERT_TRUE(waitUntil([&] { return shown(1500) && shown(1499) && shown(1501); }));
    // Page 1 and its neighbour were rendered at the open; nothing else far from the page shown.
    for (int far : {3, 1000, 1498, 1502, 1999})
        EXPECT_FALSE(shown(far)) << far;
    // Paging on quickly keeps the cache within its bound.
    for (int i = 0; i < 40; ++i) {
        view.nextPage();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return shown(1540); }));
    EXPECT_LE(pages.cachedBytes(), PdfPages::kCacheBytes);
}

}  // namespace
}  // namespace ov::ui
