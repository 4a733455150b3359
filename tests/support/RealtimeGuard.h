#pragma once

#include <cstdint>

namespace ov::test {

/// Marks the calling thread as running an audio callback while the scope lives. Every allocation, free and
/// blocking lock call (mutex, read-write lock, semaphore, condition wait) that the thread makes meanwhile is
/// counted as a violation. Nests.
class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};

struct RealtimeViolations {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    std::uint64_t locks = 0;
    std::uint64_t total() const { return allocations + frees + locks; }
};

/// Violations counted since the last reset, over all threads.
RealtimeViolations realtimeViolations();
void resetRealtimeViolations();

/// Allocations are caught in every build; blocking calls only where no sanitizer intercepts them already.
bool realtimeLockChecksAvailable();

}  // namespace ov::test
