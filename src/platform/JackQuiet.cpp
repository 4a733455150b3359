#include "platform/JackQuiet.h"

#include <jack/jack.h>

#include <mutex>

namespace ov {

void silenceJackLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

}  // namespace ov
