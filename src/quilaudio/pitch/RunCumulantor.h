#pragma once

namespace stats {

/// A running weighted mean and variance (West's update). Multiplying `weight` by a decay before an add makes
/// the statistic forget exponentially; resetting sets all three to 0. Trivially copyable, so it can travel in a
/// snapshot; not shared between threads by itself.
template <typename Real>
struct RunCumulantor {
    Real weight = 0;
    Real mean = 0;
    Real variance = 0;

    /// Adds sample `x` of weight `w` whose own variance is `sampleVariance`.
    void add(Real w, Real x, Real sampleVariance = 0) {
        if (!(w > 0)) return;
        const Real e = weight / w;
        const Real d = (x - mean) / (e + 1);
        variance += e * d * d + (sampleVariance - variance) / (e + 1);
        mean += d;
        weight += w;
    }
    /// The same on fields held elsewhere.
    static void add(Real& weight, Real& mean, Real& variance, Real w, Real x, Real sampleVariance) {
        RunCumulantor s;
        s.weight = weight;
        s.mean = mean;
        s.variance = variance;
        s.add(w, x, sampleVariance);
        weight = s.weight;
        mean = s.mean;
        variance = s.variance;
    }
    /// Scales the weight by `decay` (0 forgets everything, 1 nothing) and adds a sample of weight 1.
    void addDecayed(Real decay, Real x, Real sampleVariance = 0) {
        weight *= decay;
        add(1, x, sampleVariance);
    }
    void reset() { weight = mean = variance = 0; }
};

using RunCumulantor1D = RunCumulantor<float>;
using RunCumulantor1DD = RunCumulantor<double>;

}  // namespace stats
