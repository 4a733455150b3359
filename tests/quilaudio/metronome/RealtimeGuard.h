#pragma once

#include <cstddef>

namespace QuilAudio::test {

/// Counts heap allocations and frees made on this thread while a guard lives, to prove that audio code makes none.
class RealtimeGuard {
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard();
    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;
    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;
};

}  // namespace QuilAudio::test
