#include "base/ThreadWrapper.h"

#include "base/Subnormals.h"

#include <sched.h>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>

namespace ov {

namespace {
constexpr int kNormalPriority = 31;  // the middle of the 0..63 band that worker priorities use

int currentThreadPriority() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy != SCHED_OTHER)
        return param.sched_priority;
    return kNormalPriority;
}
}  // namespace

ThreadWrapper::ThreadWrapper(std::string name) : m_name(std::move(name)), m_basePriority(currentThreadPriority()) {}

ThreadWrapper::~ThreadWrapper() {
    if (m_running.load()) join();
}

void ThreadWrapper::setPriority(int priority, bool fixed) {
    m_priority = std::clamp(priority, 0, 99);
    m_fixed = fixed;
}

bool ThreadWrapper::start(std::function<void()> body) {
    if (m_running.load()) {
        std::fprintf(stderr, "ThreadWrapper::start: can't start because the thread is already running\n");
        return false;
    }
    m_body = std::move(body);
    m_running.store(true, std::memory_order_release);
    const int rc = pthread_create(&m_thread, nullptr, &ThreadWrapper::entry, this);
    if (rc != 0) {
        m_running.store(false);
        std::fprintf(stderr, "%s: %d\n", "Error creating thread", rc);
        return false;
    }
    return true;
}

bool ThreadWrapper::join() {
    if (!m_running.load(std::memory_order_acquire)) return false;
    const int rc = pthread_join(m_thread, nullptr);
    m_running.store(false, std::memory_order_release);
    if (rc != 0) {
        std::fprintf(stderr, "%s: %d\n", "Error joining thread", rc);
        return false;
    }
    return true;
}

void ThreadWrapper::applyPriority(int priority, bool fixed) {
    if (fixed) {
        sched_param param{};
        param.sched_priority =
            std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    }
    // Without real-time rights: above the normal priority gets a lower nice value, below it a higher one.
    const int nice = std::clamp((kNormalPriority - priority) / 4, -10, 19);
    setpriority(PRIO_PROCESS, 0, nice);  // refused silently when not allowed to raise
}

void* ThreadWrapper::entry(void* self) {
    auto* wrapper = static_cast<ThreadWrapper*>(self);
    pthread_setname_np(pthread_self(), wrapper->m_name.substr(0, 15).c_str());
    applyPriority(wrapper->m_priority, wrapper->m_fixed);
    // Every worker of the program is an audio, analysis or file thread: none needs subnormal numbers.
    flushSubnormalsOnThisThread();
    wrapper->m_body();
    return nullptr;
}

}  // namespace ov
