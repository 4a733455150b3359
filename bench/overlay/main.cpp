// Writes a 2,000-page PDF of engraved-looking staves, then measures what the overlay does with it: the open (every
// page's size), the first page rendered at twice A4's 96-dpi size, a page turn between cached pages, and the growth
// of the resident memory while every page is shown in turn. Prints each figure beside its target.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "ui/overlay/PageView.h"
#include "ui/overlay/PdfPages.h"

using namespace ov::ui;

namespace {

constexpr int kPages = 2000;
constexpr double kOpenTargetMs = 50, kFirstPageTargetMs = 100, kTurnTargetMs = 16, kMemoryTargetMb = 80;

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// Ten systems of five lines a page with a few dozen note heads, stems and bar lines each.
void writeScore(const QString& file) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    QRandomGenerator random(17);
    for (int page = 0; page < kPages; ++page) {
        if (page > 0) writer.newPage();
        p.setPen(QPen(Qt::black, 0.8));
        for (int system = 0; system < 10; ++system) {
            const double top = 60 + system * 75;
            for (int line = 0; line < 5; ++line)
                p.drawLine(QPointF(40, top + line * 6), QPointF(555, top + line * 6));
            for (int bar = 0; bar <= 4; ++bar)
                p.drawLine(QPointF(40 + bar * 128.75, top), QPointF(40 + bar * 128.75, top + 24));
            p.setBrush(Qt::black);
            for (int note = 0; note < 24; ++note) {
                const double x = 55 + note * 21, y = top - 6 + random.bounded(12) * 3;
                p.drawEllipse(QPointF(x, y), 3.6, 2.7);
                p.drawLine(QPointF(x + 3.4, y), QPointF(x + 3.4, y - 20));
            }
        }
        p.drawText(QRectF(0, 800, 595, 20), Qt::AlignCenter, QString::number(page + 1));
    }
}

/// Sleeps in the event loop, as the program's main thread does while the renderer works, until `done` holds: a
/// busy wait here would take a core from the renderer on a loaded machine. The short tick wakes it for conditions
/// that no event announces.
template <class F>
bool waitUntil(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void report(const char* what, double value, const char* unit, double target) {
    std::printf("%-44s %9.1f %s (target < %.0f %s) %s\n", what, value, unit, target, unit,
                value < target ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    QElapsedTimer t;
    t.start();
    writeScore(file);
    std::printf("wrote %d pages in %.1f s\n", kPages, t.elapsed() / 1000.0);

    {
        // The library alone: the load, then every page's size.
        QPdfDocument bare;
        t.start();
        bare.load(file);
        const double loadMs = t.nsecsElapsed() / 1e6;
        t.start();
        double area = 0;
        for (int i = 0; i < bare.pageCount(); ++i)
            area += bare.pagePointSize(i).width();
        std::printf("the library: load %.1f ms, every page's size %.1f ms (%.0f)\n", loadMs, t.nsecsElapsed() / 1e6,
                    area > 0 ? 1.0 : 0.0);
    }
    PdfPages pages;
    t.start();
    const DocumentStatus status = pages.open(file);
    const double openMs = t.nsecsElapsed() / 1e6;
    if (status != DocumentStatus::Ready || pages.count() != kPages) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    report("open (page count, first page's size)", openMs, "ms", kOpenTargetMs);

    // Twice A4 at 96 dpi: 1587 pixels wide.
    t.start();
    pages.want({{0, 1587}});
    waitUntil([&] { return pages.holds(0); });
    report("first page at 2x A4 (1587 x 2245)", t.nsecsElapsed() / 1e6, "ms", kFirstPageTargetMs);

    // A view as a tablet shows it, at a device pixel ratio of 2: single pages, fitted.
    PageView view;
    view.resize(768, 1004);
    view.setPdfOptions(false, false);
    view.setOpacity(0.5);
    view.showPdf(&pages);
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    waitUntil([&] { return pages.holds(0) && pages.holds(1); });
    // The first page as it was shown before any turn: the view's first frame is not a turn.
    view.render(&frame);
    double worstTurn = 0;
    for (int i = 0; i < 50; ++i) {
        t.start();
        if (i % 2 == 0)
            view.nextPage();
        else
            view.prevPage();
        frame.fill(Qt::transparent);
        view.render(&frame);
        worstTurn = std::max(worstTurn, t.nsecsElapsed() / 1e6);
        waitUntil([&] { return pages.idle(); });
        QCoreApplication::processEvents();
    }
    report("cached page turn with its frame (worst)", worstTurn, "ms", kTurnTargetMs);

    const double before = residentMb();
    double peak = before;
    t.start();
    for (int page = 0; page < kPages; ++page) {
        view.goToPage(page);
        if (!waitUntil([&] { return pages.holds(page); })) {
            std::fprintf(stderr, "page %d never came\n", page + 1);
            return 1;
        }
        view.render(&frame);
        peak = std::max(peak, residentMb());
    }
    std::printf("paged through %d pages in %.1f s; cache %.1f MB; resident %.1f MB at the start\n", kPages,
                t.elapsed() / 1000.0, pages.cachedBytes() / (1024.0 * 1024.0), before);
    report("resident memory growth over every page", peak - before, "MB", kMemoryTargetMb);
    return 0;
}
