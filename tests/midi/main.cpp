#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>

#include "midi/NetworkPeer.h"

// The endpoint layer hears of ports coming and going through the Qt event loop, so every test runs inside an
// application object without a display.
#if defined(__SANITIZE_THREAD__)
// The MIDI libraries are not built with the race detector; one side of every report here would lie inside them.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjack.so\n"
           "race:libjackserver.so\n"
           "race:librtmidi.so\n"
           "race:libasound.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// The MIDI ports of a JACK server that went away are left behind on purpose: the JACK library crashes when
// they are closed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjack.so\n"
           "leak:ov::MidiPorts::\n";
}
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The tests' own sockets stand for computers of the same network, as the session's do: asking the system for
    // a proxy would only start a lookup thread that the race detector can't see into.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Started by a network session test as the other computer.
    if (ov::test::isNetworkPeer()) return ov::test::runNetworkPeer(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
