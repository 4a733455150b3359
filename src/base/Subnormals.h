#pragma once

namespace ov {

/// Subnormal numbers take a hundred times a normal operation on most processors and carry nothing anyone hears: a
/// filter, a reverb tail or a feedback delay that decays into them makes silence the dearest input there is. Audio
/// and analysis threads therefore flush them to zero (flush-to-zero and denormals-are-zero where the processor has
/// them; nothing where it has no such mode).

/// Sets the mode for the rest of the calling thread's life: for threads the program starts itself.
void flushSubnormalsOnThisThread() noexcept;

/// Sets the mode for a scope and gives the thread its own mode back after it: for callbacks on threads that a
/// library owns. Costs two reads and two writes of the control register.
class ScopedSubnormalFlush {
public:
    ScopedSubnormalFlush() noexcept;
    ~ScopedSubnormalFlush();
    ScopedSubnormalFlush(const ScopedSubnormalFlush&) = delete;
    ScopedSubnormalFlush& operator=(const ScopedSubnormalFlush&) = delete;

private:
    unsigned long long m_saved = 0;
};

/// A recursive filter's state that has decayed below any audible or measurable size, set to exactly zero, so that
/// the filter never computes with subnormals whatever the thread's mode. 1e-30 is 570 dB under full scale.
inline double settledState(double state) noexcept { return state > -1e-30 && state < 1e-30 ? 0.0 : state; }

}  // namespace ov
