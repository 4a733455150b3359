#pragma once

#include <QObject>

class QSocketNotifier;

namespace ov {

/// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that the program saves and quits
/// in order instead of dying. The handler only writes a byte to a socket pair; a notifier reads it in the event
/// loop. One instance per process; made and destroyed on the main thread.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    /// False when the socket pair or the handlers could not be installed.
    bool installed() const { return m_installed; }

signals:
    /// The process was asked to end by `signalNumber`.
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

}  // namespace ov
