#include "platform/JackQuiet.h"

#include <jack/jack.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace ov {

void silenceJackLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

bool jackServerSocketPresent() {
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = named && *named ? named : "default";
    const std::string uid = std::to_string(getuid());
    struct stat info {};
    // The server's request socket in the library's folder, as JACK 2 names it; JACK 1 keeps a folder a server.
    const std::string socket = "/dev/shm/jack_" + server + "_" + uid + "_0";
    if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
    const std::string folder = "/dev/shm/jack-" + uid + "/" + server;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ov
