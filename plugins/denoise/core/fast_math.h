#pragma once
// Float functions for the per-bin loops, inline and free of branches: the compiler can run
// them on several bins at once, which it cannot do with a call of the library's expf, and even
// bin by bin they cost less than that call.
//
// FastExp: Cody and Waite's range reduction, x = n·ln 2 + r with |r| <= ln(2)/2 (W. J. Cody
// and W. Waite, "Software Manual for the Elementary Functions", 1980), and the degree-6
// polynomial for e^r of S. L. Moshier, "Methods and Programs for Mathematical Functions"
// (1989). Relative error below 2e-7 for x in [-87, 88]; arguments outside are held to it.

#include <bit>
#include <cstdint>

namespace lumisett::denoise {

inline float FastExp(float x) noexcept {
    constexpr float kLog2e = 1.44269504f;
    constexpr float kLn2High = 0.693359375f; // ln 2 in few bits: n·kLn2High is exact
    constexpr float kLn2Low = -2.12194440e-4f;
    // Adding 1.5·2^23 rounds to an integer in the low mantissa bits, without a call.
    constexpr float kRounder = 12582912.0f;
    x = x < -87.0f ? -87.0f : (x > 88.0f ? 88.0f : x);
    const float shifted = x * kLog2e + kRounder;
    const float n = shifted - kRounder;
    const std::int32_t exponent = std::bit_cast<std::int32_t>(shifted) - std::bit_cast<std::int32_t>(kRounder);
    const float r = (x - n * kLn2High) - n * kLn2Low;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float er = p * r * r + r + 1.0f;
    return er * std::bit_cast<float>((exponent + 127) << 23);
}

} // namespace lumisett::denoise
