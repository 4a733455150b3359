#include "ui/kit/Theme.h"

#include <QApplication>

#include <gtest/gtest.h>

// Process-wide registrations that Qt never frees: the touch devices QTest creates, the gesture recogniser
// behind touch scrolling and the thread of the PDF module's page renderer. Only the leak checker of a sanitizer
// build reads this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QScroller::grabGesture\n"
           "leak:QPointingDevice::QPointingDevice\n"
           "leak:QPdfPageRenderer::setRenderMode\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ov::ui::Theme::install(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
