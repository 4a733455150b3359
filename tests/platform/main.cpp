#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>
#include <cstdio>

#include "platform/SingleInstance.h"

// The platform layer's notices arrive through the Qt event loop, so every test runs inside an application
// object without a display. Started as `test_platform --second-launch FOLDER ARGS...`, the program plays a
// later launch of the application instead: it hands ARGS to the instance in FOLDER and says by its exit
// status whether it did; as `test_platform --hold-data-folder FOLDER` it becomes the instance there and then
// never answers, until it is killed.
#if defined(__SANITIZE_THREAD__)
// The sound-server and MIDI libraries are not built with the race detector: their own threads hand memory to
// each other through code it cannot see, which it would report as races of ours. Races in our code still
// show, since one side of every report here lies inside these libraries.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse.so\n"
           "race:libpulsecommon\n"
           "race:libcubeb.so\n"
           "race:libjack.so\n"
           "race:libjackserver.so\n"
           "race:librtmidi.so\n"
           "race:libasound.so\n"
           "deadlock:libpulsecommon\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Now and then the sound-server library keeps one reply timer of a connection that died with questions
// pending; it is the library's, and the leak checker would fail the whole run for it.
// The MIDI ports of a JACK server that went away are left behind on purpose: the JACK library crashes when
// they are closed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n"
           "leak:libjack.so\n"
           "leak:ov::MidiPorts::\n";
}
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--hold-data-folder")) {
        // A first copy that never answers: it holds the data folder until it is killed.
        ov::SingleInstance instance(arguments[2].toStdString());
        if (instance.claim({}) != ov::SingleInstance::Role::First) return 1;
        std::fprintf(stdout, "holding\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--second-launch")) {
        ov::SingleInstance instance(arguments[2].toStdString());
        const auto request = ov::LaunchRequest::parse(arguments.mid(3), QDir::currentPath());
        return instance.claim(request) == ov::SingleInstance::Role::HandedOver ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
