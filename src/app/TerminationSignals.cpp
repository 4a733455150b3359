/*
 * Carries a signal out of its handler into the event loop: the handler writes the signal number to
 * one socket, and the notifier on the other has readSignal() emit it.
 */
#include "app/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

namespace ov {

namespace {
int g_signalFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Restricted to write(), which is async-signal-safe; Qt calls and allocation are not.
extern "C" void onTerminationSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    (void)written;
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A further instance keeps a null notifier, so its destructor leaves the first one's handlers
    // alone.
    if (g_signalFds[0] >= 0) return;  // one instance per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
    m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (const int s : kSignals)
        m_installed = ::sigaction(s, &action, nullptr) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier) return;
    // Handlers go before the sockets they write to.
    for (const int s : kSignals)
        std::signal(s, SIG_DFL);
    delete m_notifier;
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    if (::read(g_signalFds[1], &byte, 1) == 1) emit received(byte);
}

}  // namespace ov
