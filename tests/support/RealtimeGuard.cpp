// Catches allocations and blocking calls made inside an audio callback. Without sanitizers the allocation and
// lock functions are interposed here (forwarding to the C library); under a sanitizer, which interposes them
// itself, its allocation hooks are used instead.

#include "support/RealtimeGuard.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OV_TEST_SANITIZED 1
// GCC ships no allocator_interface.h; the runtimes of both sanitizers export the hook installer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#else
#define OV_TEST_SANITIZED 0
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#endif

namespace {

// Constant-initialised, so reading it is safe from the first allocation of the process on.
thread_local int t_realtimeDepth = 0;
// Shared by all threads, unlike the depth above, so violations made on a callback thread can be
// read from the test's own thread. Relaxed adds are enough because the counters order no other
// data.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_frees{0};
std::atomic<std::uint64_t> g_locks{0};

// Runs inside malloc itself, so it must not allocate or lock: a thread-local test and one atomic
// add do neither.
inline void noteAllocation() {
    if (t_realtimeDepth > 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void noteFree(const void* p) {
    // Freeing null releases nothing, so it is no violation.
    if (p && t_realtimeDepth > 0) g_frees.fetch_add(1, std::memory_order_relaxed);
}
[[maybe_unused]] inline void noteLock() {
    if (t_realtimeDepth > 0) g_locks.fetch_add(1, std::memory_order_relaxed);
}

#if OV_TEST_SANITIZED
void mallocHook(const volatile void*, std::size_t) { noteAllocation(); }
void freeHook(const volatile void* p) { noteFree(const_cast<const void*>(p)); }
struct InstallHooks {
    // Runs as a static constructor, so the hooks are in place before main.
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook); }
} g_installHooks;
#endif

}  // namespace

namespace ov::test {

// A depth rather than a flag: with two nested scopes it goes 0, 1, 2, 1, 0, and counting goes on
// until the outer one ends.
RealtimeScope::RealtimeScope() noexcept { ++t_realtimeDepth; }
RealtimeScope::~RealtimeScope() { --t_realtimeDepth; }

// Three separate loads: while another thread is still inside a scope, the counts may come from
// slightly different moments.
RealtimeViolations realtimeViolations() { return {g_allocations.load(), g_frees.load(), g_locks.load()}; }

void resetRealtimeViolations() {
    g_allocations.store(0);
    g_frees.store(0);
    g_locks.store(0);
}

// False under a sanitizer, where the lock wrappers below are left out and the lock count stays 0.
bool realtimeLockChecksAvailable() { return !OV_TEST_SANITIZED; }

}  // namespace ov::test

#if !OV_TEST_SANITIZED
extern "C" {
// The C library's own entry points. The wrappers call them directly because a dlsym look-up may
// allocate, which would lead back into the wrapper.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    noteAllocation();
    return __libc_calloc(n, size);
}
// Noted as one allocation whether the block grows, shrinks or moves; no free is noted for the old
// block.
void* realloc(void* p, std::size_t n) {
    noteAllocation();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    noteAllocation();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    noteAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    noteAllocation();
    void* p = __libc_memalign(alignment, n);
    // This function reports failure by its return value, and *out keeps what it held.
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    noteFree(p);
    __libc_free(p);
}
}

namespace {

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using TimedMutexFn = int (*)(pthread_mutex_t*, const struct timespec*);
using RwFn = int (*)(pthread_rwlock_t*);
using SemFn = int (*)(sem_t*);
using CondFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using TimedCondFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

// Resolved before main, so that no look-up happens inside a callback.
struct RealLocks {
    MutexFn mutexLock = real<MutexFn>("pthread_mutex_lock");
    TimedMutexFn mutexTimedLock = real<TimedMutexFn>("pthread_mutex_timedlock");
    RwFn rdlock = real<RwFn>("pthread_rwlock_rdlock");
    RwFn wrlock = real<RwFn>("pthread_rwlock_wrlock");
    SemFn semWait = real<SemFn>("sem_wait");
    CondFn condWait = real<CondFn>("pthread_cond_wait");
    TimedCondFn condTimedWait = real<TimedCondFn>("pthread_cond_timedwait");
};
// A local static, so that a lock taken by another static initialiser, before the line below has
// run, still finds the pointers resolved.
RealLocks& realLocks() {
    static RealLocks locks;
    return locks;
}
[[maybe_unused]] const RealLocks& g_resolvedEarly = realLocks();

}  // namespace

extern "C" {
// Noted before the call and whether or not the mutex is free, so an uncontended lock counts too.
// The try variants aren't wrapped, as they don't block.
int pthread_mutex_lock(pthread_mutex_t* m) {
    noteLock();
    return realLocks().mutexLock(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    noteLock();
    return realLocks().mutexTimedLock(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    noteLock();
    return realLocks().rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    noteLock();
    return realLocks().wrlock(l);
}
int sem_wait(sem_t* s) {
    noteLock();
    return realLocks().semWait(s);
}
// The wait counts as a lock call of its own, on top of the one that took the mutex.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    noteLock();
    return realLocks().condWait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    noteLock();
    return realLocks().condTimedWait(c, m, t);
}
}
#endif
