#pragma once
// The rumble filter's designs: one magnitude, that of a Butterworth high-pass of order
// slope/6, in two phases.
//
//   linear phase:  a symmetric FIR kernel whose response is the Butterworth magnitude with no
//                  phase at all (delayed by its half length). Drawn on a dense frequency grid,
//                  brought to the time domain and cut to length with a Kaiser window (Kaiser,
//                  "Nonrecursive digital filter design using the I0-sinh window function",
//                  Proc. IEEE ISCAS 1974). Because the low part 1 − |H| is what is windowed,
//                  the pass band keeps its exact unit gain and the stop band its depth, and the
//                  kernel's sum is set to remove DC exactly.
//   minimum phase: the digital Butterworth high-pass by the bilinear transform with the corner
//                  prewarped, as second-order sections: causal, so no pre-ringing.
//
// Threads: a KernelDesigner allocates its workspace when made (window thread) and then designs
// without allocating, at a bounded cost of a few milliseconds, so a control change can be taken
// in the audio context. The sections take a bounded number of steps.

#include "plugins/dehum/core/design_fft.h"

#include <array>
#include <complex>
#include <vector>

namespace lumisett::dehum {

// The slopes offered, in dB per octave; the filter's order is slope / 6.
inline constexpr std::array<int, 6> kSlopes = {12, 24, 36, 48, 72, 96};
inline constexpr int kMaxOrder = 16;
inline constexpr int kMaxSections = kMaxOrder / 2;

bool IsOfferedSlope(int slope);
constexpr int OrderOfSlope(int slope) { return slope / 6; }

// |H(f)| of the analogue Butterworth high-pass: 1 / sqrt(1 + (corner / f)^(2·order)).
double ButterworthHighPassGain(double hz, double cornerHz, int order);

// Designs linear-phase kernels of 2·half + 1 taps, symmetric about tap `half`.
class KernelDesigner {
public:
    explicit KernelDesigner(int half);
    int taps() const { return 2 * half_ + 1; }

    // Fills `kernel` (taps() values). Allocates nothing.
    void Design(double rate, double cornerHz, int order, float* kernel) noexcept;

private:
    int half_;
    DesignFft fft_;
    std::vector<std::complex<double>> grid_;
    std::vector<double> window_;
};

// One second-order section, normalised so that a0 = 1:
// y = b0·x + b1·x[-1] + b2·x[-2] − a1·y[-1] − a2·y[-2].
struct Section {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct SectionSet {
    std::array<Section, kMaxSections> sections{};
    int count = 0;
};

// The minimum-phase high-pass of an even order from 2 to kMaxOrder; no allocation.
SectionSet MinimumPhaseSections(double rate, double cornerHz, int order) noexcept;

} // namespace lumisett::dehum
