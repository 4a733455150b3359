#include "platform/JackQuiet.h"

#include <jack/jack.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace ov {

namespace {

/// The library's version tells JACK 2 (1.9.x) from the others, which keep their servers elsewhere.
bool isJack2Library() {
    static const bool jack2 = [] {
        const char* version = jack_get_version_string();
        return version && std::strncmp(version, "1.9.", 4) == 0 && !std::strstr(version, "PipeWire");
    }();
    return jack2;
}

}  // namespace

void silenceJackLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

bool jackServerMayAnswer() {
    // A server shared among users is found under another user's name: the library has to look.
    if (!isJack2Library() || std::getenv("JACK_PROMISCUOUS_SERVER")) return true;
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = named && *named ? named : "default";
    // A JACK 2 server listens on a socket in shared memory named after it and its user.
    const std::string socket = "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
    struct stat info {};
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace ov
