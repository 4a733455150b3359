/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * count calls while a guard is alive on the calling thread. The flag and counters are thread-local
 * and shared by all guards of a thread, so use one at a time: a second would zero the first's
 * counts and disarm it when it ends. Direct calls to malloc are not counted.
 */
#include "RealtimeGuard.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_armed = false;
thread_local std::size_t t_allocations = 0;
thread_local std::size_t t_frees = 0;

void* allocate(std::size_t size) {
    if (t_armed) ++t_allocations;
    // malloc may return null for zero bytes, which would be taken for exhausted memory, so one
    // byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (t_armed) ++t_allocations;
    const auto a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void release(void* p) noexcept {
    if (p && t_armed) ++t_frees;
    std::free(p);
}
}  // namespace

// The whole test program's allocations pass through here; only the armed thread's are counted.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace QuilAudio::test {

RealtimeGuard::RealtimeGuard() noexcept {
    t_allocations = t_frees = 0;
    t_armed = true;
}
RealtimeGuard::~RealtimeGuard() { t_armed = false; }
std::size_t RealtimeGuard::allocations() const noexcept { return t_allocations; }
std::size_t RealtimeGuard::frees() const noexcept { return t_frees; }

}  // namespace QuilAudio::test
