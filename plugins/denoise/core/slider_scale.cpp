/*
 * Maps slider positions 0..100 to the threshold factor T and the reduction weight R, and back. The
 * Position functions invert the forward formulas and clamp to the slider's ends. ValueText formats
 * the numbers the editor shows.
 */
#include "plugins/denoise/core/slider_scale.h"

#include "platform/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace lumisett::denoise {

double ThresholdDivisor(int position) {
    // Position 100 gives 10^0 − 0.9 = 0.1, so T = 10 and the shown value is −20 dB; each 40
    // positions towards 0 multiply b + 0.9 by ten.
    const long double b = std::pow(10.0L, static_cast<long double>(100 - position) * 0.025L) - 0.9L;
    return static_cast<double>(b);
}

double ThresholdFromDecibels(double decibels) {
    return 1.0 / std::pow(10.0, decibels / 20.0);
}

double DecibelsOfThreshold(double t) {
    // Rounds through float as a single-precision T would; adding 0.1 back leaves 20·log10(1/T).
    const float u = static_cast<float>(1.0 / t - 0.1);
    return 20.0 * std::log10(static_cast<double>(u) + 0.1);
}

bool IsThresholdAt(double t, double decibels) {
    constexpr double kSameDecibels = 1e-3;
    return std::abs(DecibelsOfThreshold(t) - decibels) < kSameDecibels;
}

int ThresholdPosition(double t) {
    const float u = static_cast<float>(1.0 / t - 0.1);
    // b + 0.9 = 10^((100 − p)/40), so this recovers p: at p = 60, b + 0.9 = 10 and 100 − 40 = 60.
    const double position = 100.0 - std::trunc(40.0 * std::log10(static_cast<double>(u) + 1.0));
    // A T outside the slider's range (an old record) puts the slider at its nearest end.
    if (!(position > 0.0)) {
        // The negated test also sends NaN here.
        return 0;
    }
    return static_cast<int>(std::min(position, 100.0));
}

double DefaultThresholdDecibels(std::int32_t method, std::int32_t kind) {
    const bool measured = kind == kUser || kind == kAuto;
    // Classic with a user or auto profile starts at 10 dB; every other pair starts at 30 dB.
    return method == kClassic && measured ? 10.0 : 30.0;
}

float ReductionOf(int position) {
    return static_cast<float>(100 - position) * 0.01f;
}

int ReductionPosition(float r) {
    const float w = 100.0f * r;
    // r = 0.75 gives w = 75 and position 25, the inverse of ReductionOf.
    const double position = 100.0 - std::trunc(static_cast<double>(w));
    if (!(position > 0.0)) {
        return 0;
    }
    return static_cast<int>(std::min(position, 100.0));
}

std::string ValueText(double value) {
    return platform::DecimalText("%4.2f", value);
}

} // namespace lumisett::denoise
