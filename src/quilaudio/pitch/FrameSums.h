#pragma once

namespace QuilAudio {

/// Sums over a frame in double precision, in four interleaved partial sums: a single running sum waits for each
/// addition to finish before the next one starts, and the detector's frames are thousands of samples long.
/// `term(i)` gives the i-th term.
template <class Term>
double frameSum(int n, Term term) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += term(i);
        s1 += term(i + 1);
        s2 += term(i + 2);
        s3 += term(i + 3);
    }
    for (; i < n; ++i)
        s0 += term(i);
    return (s0 + s1) + (s2 + s3);
}

/// The sum of the squares of `n` samples.
inline double sumOfSquares(const float* x, int n) {
    return frameSum(n, [x](int i) { return static_cast<double>(x[i]) * x[i]; });
}

}  // namespace QuilAudio
