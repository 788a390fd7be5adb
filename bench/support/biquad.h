#pragma once
// A second-order section with the coefficients of R. Bristow-Johnson's "Cookbook formulae for
// audio EQ biquad filter coefficients", at the benchmarks' rate: the test signals' filters and
// the octave bands of the error figures.

#include "bench/support/bench_support.h"

#include <cmath>
#include <numbers>

namespace lumisett::bench {

class Biquad {
public:
    // kBandPass has a peak gain of 1.
    enum class Kind { kLowPass, kHighPass, kBandPass };

    Biquad(Kind kind, double frequency, double q) {
        const double w = 2 * std::numbers::pi * frequency / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        switch (kind) {
        case Kind::kLowPass:
            b0_ = b2_ = (1 - c) / 2 / a0;
            b1_ = (1 - c) / a0;
            break;
        case Kind::kHighPass:
            b0_ = b2_ = (1 + c) / 2 / a0;
            b1_ = -(1 + c) / a0;
            break;
        case Kind::kBandPass:
            b0_ = alpha / a0;
            b1_ = 0;
            b2_ = -alpha / a0;
            break;
        }
        a1_ = -2 * c / a0;
        a2_ = (1 - alpha) / a0;
    }

    double Next(double x) {
        const double y = b0_ * x + s1_;
        s1_ = b1_ * x - a1_ * y + s2_;
        s2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double s1_ = 0, s2_ = 0; // transposed direct form II
};

} // namespace lumisett::bench
