#include "plugins/dehum/core/rumble_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace lumisett::dehum {
namespace {

// Sidelobes near −45 dB of the low part's own level: far from the corner the pass band stays
// flat to about 1e-4 dB, and the narrower main lobe keeps the steep slopes steeper.
constexpr double kKaiserBeta = 6.0;

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
        term *= quarter / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
    std::size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

} // namespace

bool IsOfferedSlope(int slope) {
    return std::find(kSlopes.begin(), kSlopes.end(), slope) != kSlopes.end();
}

double ButterworthHighPassGain(double hz, double cornerHz, int order) {
    if (hz <= 0) return 0.0;
    // (corner / f)^(2·order) by squaring: the design evaluates this on every grid point.
    const double ratio = cornerHz / hz;
    double power = 1.0;
    double base = ratio * ratio;
    for (int e = order; e > 0; e >>= 1) {
        if ((e & 1) != 0) power *= base;
        base *= base;
    }
    return 1.0 / std::sqrt(1.0 + power);
}

KernelDesigner::KernelDesigner(int half) : half_(half) {
    // The low part G = 1 − |H| on a grid four times as fine as the kernel is long, so that its
    // time-domain tails alias well outside the kept taps.
    fft_.Setup(PowerOfTwoAtLeast(static_cast<std::size_t>(8 * half)));
    grid_.resize(fft_.size());
    window_.resize(static_cast<std::size_t>(half + 1));
    const double norm = BesselI0(kKaiserBeta);
    for (int n = 0; n <= half; ++n) {
        const double r = static_cast<double>(n) / static_cast<double>(half + 1);
        window_[static_cast<std::size_t>(n)] = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
    }
}

void KernelDesigner::Design(double rate, double cornerHz, int order, float* kernel) noexcept {
    const std::size_t size = fft_.size();
    for (std::size_t k = 0; k <= size / 2; ++k) {
        const double hz = rate * static_cast<double>(k) / static_cast<double>(size);
        const double g = 1.0 - ButterworthHighPassGain(hz, cornerHz, order);
        grid_[k] = g;
        if (k > 0 && k < size / 2) grid_[size - k] = g;
    }
    fft_.Transform(grid_.data(), true);

    // Windowed low part into the kernel's taps, then its sum for the DC step below.
    double sum = 0;
    for (int n = -half_; n <= half_; ++n) {
        const std::size_t at = n >= 0 ? static_cast<std::size_t>(n) : size - static_cast<std::size_t>(-n);
        const double value = grid_[at].real() * window_[static_cast<std::size_t>(std::abs(n))];
        grid_[at] = value; // kept for the second pass
        sum += value;
    }
    // The low part passes DC whole, so the high-pass removes it whole.
    for (int n = -half_; n <= half_; ++n) {
        const std::size_t at = n >= 0 ? static_cast<std::size_t>(n) : size - static_cast<std::size_t>(-n);
        kernel[n + half_] = static_cast<float>(-grid_[at].real() / sum);
    }
    kernel[half_] += 1.0f;
}

SectionSet MinimumPhaseSections(double rate, double cornerHz, int order) noexcept {
    SectionSet set;
    order = std::clamp(order - order % 2, 2, kMaxOrder);
    // Prewarped corner: the digital filter's −3 dB point falls on cornerHz.
    const double k = std::tan(std::numbers::pi * std::min(cornerHz, 0.45 * rate) / rate);
    const double k2 = k * k;
    for (int i = 0; i < order / 2; ++i) {
        // The pole pair's damping: 2·sin of its angle from the imaginary axis.
        const double theta = std::numbers::pi * (2.0 * i + 1.0) / (2.0 * order);
        const double q = 2.0 * std::sin(theta);
        // s → (1/k)·(1 − z⁻¹)/(1 + z⁻¹) applied to s² / (s² + q·s + 1) after the low-to-high
        // mapping s → 1/s of the prototype.
        const double a0 = 1.0 + q * k + k2;
        Section& s = set.sections[static_cast<std::size_t>(i)];
        s.b0 = 1.0 / a0;
        s.b1 = -2.0 / a0;
        s.b2 = 1.0 / a0;
        s.a1 = 2.0 * (k2 - 1.0) / a0;
        s.a2 = (1.0 - q * k + k2) / a0;
    }
    set.count = order / 2;
    return set;
}

} // namespace lumisett::dehum
