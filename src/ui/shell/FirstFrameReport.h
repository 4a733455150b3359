#pragma once

#include <QObject>

class QWidget;

namespace ov::ui {

/// Prints to stderr how long after the process started the window's first frame was painted and handed to the
/// window system, then stays out of the way. For measuring the launch (the benchmarks set
/// ORVALTA_REPORT_FIRST_FRAME). Main thread only.
class FirstFrameReport final : public QObject {
public:
    explicit FirstFrameReport(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
};

}  // namespace ov::ui
