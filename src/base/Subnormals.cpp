/*
 * Switches the calling thread's floating-point control register so that subnormals become zero.
 * Three small functions, chosen by processor, read the mode, write it and work out the flushing
 * one; without a known register they change nothing.
 */
#include "base/Subnormals.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace ov {
namespace {

#if defined(__SSE__)
// The control and status register's flush-to-zero (bit 15) and denormals-are-zero (bit 6) bits.
constexpr unsigned kFlushBits = 0x8040u;
unsigned long long readMode() noexcept { return _mm_getcsr(); }
void writeMode(unsigned long long mode) noexcept { _mm_setcsr(static_cast<unsigned>(mode)); }
// Only the flush bits are added; rounding and exception settings stay as they were.
unsigned long long flushing(unsigned long long mode) noexcept { return mode | kFlushBits; }
#elif defined(__aarch64__)
// The floating-point control register's flush-to-zero bit (24), which covers inputs and results alike.
constexpr unsigned long long kFlushBits = 1ull << 24;
unsigned long long readMode() noexcept {
    unsigned long long mode;
    asm volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
void writeMode(unsigned long long mode) noexcept { asm volatile("msr fpcr, %0" : : "r"(mode)); }
unsigned long long flushing(unsigned long long mode) noexcept { return mode | kFlushBits; }
#else
unsigned long long readMode() noexcept { return 0; }
void writeMode(unsigned long long) noexcept {}
unsigned long long flushing(unsigned long long mode) noexcept { return mode; }
#endif

}  // namespace

void flushSubnormalsOnThisThread() noexcept { writeMode(flushing(readMode())); }

ScopedSubnormalFlush::ScopedSubnormalFlush() noexcept : m_saved(readMode()) {
    const unsigned long long wanted = flushing(m_saved);
    // A nested scope finds the bits set already and skips the write.
    if (wanted != m_saved) writeMode(wanted);
}

ScopedSubnormalFlush::~ScopedSubnormalFlush() {
    // The whole saved register is put back, which on SSE includes the exception flags as they
    // stood before the scope.
    if (readMode() != m_saved) writeMode(m_saved);
}

}  // namespace ov
