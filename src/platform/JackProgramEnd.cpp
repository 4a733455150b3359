#include "platform/JackProgramEnd.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace ov {

namespace {
std::atomic<bool> g_leftOpen{false};

struct Kept {
    std::mutex mutex;
    std::vector<std::shared_ptr<const void>> objects;
};
/// Never freed: what it holds stays reachable, and nothing of it runs at exit.
Kept& kept() {
    static Kept* const instance = new Kept;
    return *instance;
}
}  // namespace

void leaveJackClientsOpen() { g_leftOpen.store(true, std::memory_order_release); }

bool jackClientsLeftOpen() { return g_leftOpen.load(std::memory_order_acquire); }

void keepUntilProcessEnd(std::shared_ptr<const void> object) {
    Kept& k = kept();
    const std::lock_guard lock(k.mutex);
    k.objects.push_back(std::move(object));
}

}  // namespace ov
