#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <functional>

namespace ov::test {

/// A PDF of `pages` A4 pages, each with its number in large type, written by Qt's own PDF writer; the page
/// `landscape` (counted from 0), if any, lies on its side.
inline void writePdf(const QString& file, int pages, int landscape = -1) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(96);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            writer.setPageOrientation(i == landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            writer.newPage();
        }
        p.drawText(QRect(0, 0, 595, 842), Qt::AlignCenter, QString::number(i + 1));
    }
}

/// `in` encrypted with AES-256 under the user password `password`, by qpdf; false when qpdf is not installed.
inline bool lockPdf(const QString& in, const QString& out, const QString& password) {
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) return false;
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), password, QStringLiteral("owner-") + password,
                                        QStringLiteral("256"), QStringLiteral("--"), in, out});
    return qpdf.waitForFinished(20000) && qpdf.exitCode() == 0;
}

/// The first `bytes` bytes of `in`: a PDF cut off in the middle.
inline void writeTruncated(const QString& in, const QString& out, qint64 bytes) {
    QFile source(in);
    source.open(QIODevice::ReadOnly);
    QFile target(out);
    target.open(QIODevice::WriteOnly);
    target.write(source.read(bytes));
}

/// Runs the event loop until `done` holds or `seconds` have passed (the renderer is a real thread).
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace ov::test
