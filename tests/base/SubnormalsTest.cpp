/*
 * Checks that subnormal results become zero inside a flushing scope and on worker threads, and
 * that the surrounding mode comes back afterwards. The probe is product(), which multiplies at run
 * time and so shows the mode of the thread that calls it. settledState() is tested apart from
 * that, as a plain function of its argument.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "base/Subnormals.h"
#include "base/ThreadWrapper.h"

namespace {

// Kept out of the compiler's sight, so that the product is computed at run time in the thread's own mode.
volatile double g_subnormal = std::numeric_limits<double>::denorm_min() * 1000.0;
volatile double g_one = 1.0;

// A thousand times the smallest subnormal is still below DBL_MIN, so the result is tiny but
// positive in the default mode and zero when flushed.
double product() { return g_subnormal * g_one; }

#if defined(__SSE__) || defined(__aarch64__)
constexpr bool kProcessorFlushes = true;
#else
constexpr bool kProcessorFlushes = false;
#endif

}  // namespace

TEST(Subnormals, AScopeFlushesThemAndGivesTheThreadItsModeBack) {
    if (!kProcessorFlushes) GTEST_SKIP() << "this processor has no flushing mode";
    ASSERT_GT(product(), 0.0) << "the test's own thread starts in the default mode";
    {
        const ov::ScopedSubnormalFlush flush;
        EXPECT_EQ(product(), 0.0);
        {
            // The inner scope has to restore the mode it found, which is flushing, and not the
            // default.
            const ov::ScopedSubnormalFlush nested;
            EXPECT_EQ(product(), 0.0);
        }
        EXPECT_EQ(product(), 0.0) << "an inner scope leaves the outer one's mode";
    }
    EXPECT_GT(product(), 0.0);
    EXPECT_LT(product(), DBL_MIN);
}

TEST(Subnormals, EveryWorkerThreadOfTheProgramFlushesThem) {
    if (!kProcessorFlushes) GTEST_SKIP() << "this processor has no flushing mode";
    double seen = -1.0;
    ov::ThreadWrapper worker("subnormals");
    // The lambda opens no scope of its own, so a zero can only come from the mode ThreadWrapper
    // gives its thread. The start value -1.0 shows whether the lambda ran.
    ASSERT_TRUE(worker.start([&] { seen = product(); }));
    ASSERT_TRUE(worker.join());
    EXPECT_EQ(seen, 0.0);
    EXPECT_GT(product(), 0.0) << "the starting thread keeps its own mode";
}

TEST(Subnormals, ASettledStateIsZeroOnlyFarBelowAnythingAudible) {
    EXPECT_EQ(ov::settledState(1e-300), 0.0);
    EXPECT_EQ(ov::settledState(-1e-31), 0.0);
    EXPECT_EQ(ov::settledState(1e-12), 1e-12);  // 240 dB under full scale still counts
    EXPECT_EQ(ov::settledState(-0.5), -0.5);
}
