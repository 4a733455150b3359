#include "ui/shell/FirstFrameReport.h"

#include <unistd.h>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ov::ui {

namespace {
/// Seconds since the kernel started this process, to clock-tick precision; negative when it cannot be read.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after its closing parenthesis are plain numbers.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    // Fields 3 to 21 come first; the start time is field 22.
    std::string field;
    for (int i = 3; i < 22; ++i)
        fields >> field;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}
}  // namespace

FirstFrameReport::FirstFrameReport(QWidget& window) : m_window(window) { window.installEventFilter(this); }

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Paint) {
        m_window.removeEventFilter(this);
        // Queued behind the paint, so it runs once the whole frame has been flushed, and before what the shell
        // leaves for after the first frame (a zero timer would wait for that).
        QMetaObject::invokeMethod(
            this, [] { std::fprintf(stderr, "First frame: %.3f s after process start\n", secondsSinceProcessStart()); },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace ov::ui
