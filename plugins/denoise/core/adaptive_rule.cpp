#include "plugins/denoise/core/adaptive_rule.h"

#include "plugins/denoise/core/spectral_rules.h"

#include <algorithm>
#include <cmath>

namespace lumisett::denoise {

namespace {

constexpr float kRmsPerMeanMagnitude = 1.1283792f; // 2/sqrt(pi)
constexpr float kDefaultThresholdDivisor = 31.622777f; // 30 dB
constexpr float kPresetHeadroom = 5.0118723f;           // 14 dB
constexpr float kAutoUnderstatement = 1.3414724f;       // 2.55 dB

} // namespace

float AdaptiveTableScale(std::int32_t kind) {
    if (kind == kUser) {
        return kDefaultThresholdDivisor / kRmsPerMeanMagnitude;
    }
    if (kind == kAuto) {
        return kAutoUnderstatement * kDefaultThresholdDivisor / kRmsPerMeanMagnitude;
    }
    return kPresetHeadroom / kRmsPerMeanMagnitude;
}

double ExponentialIntegral(double x) {
    if (x <= 1.0) {
        // -ln x plus a polynomial (5.1.53).
        const double polynomial =
            -0.57721566 +
            x * (0.99999193 + x * (-0.24991055 + x * (0.05519968 + x * (-0.00976004 + x * 0.00107857))));
        return polynomial - std::log(x);
    }
    // A rational function of x times exp(-x)/x (5.1.56).
    const double numerator = 0.2677737343 + x * (8.6347608925 + x * (18.0590169730 + x * (8.5733287401 + x)));
    const double denominator = 3.9584969228 + x * (21.0996530827 + x * (25.6329561486 + x * (9.5733223454 + x)));
    return numerator / denominator * std::exp(-x) / x;
}

float LogSpectralAmplitudeGain(float xi, float gamma) {
    const float ratio = xi / (1.0f + xi);
    const float v = ratio * gamma;
    // Beyond v = 20, exp(E1(v)/2) differs from 1 by less than 1e-10.
    if (v > 20.0f) {
        return ratio;
    }
    if (v <= 1.0f) {
        // E1(v) = -ln v + a polynomial, so exp(E1(v)/2) = exp(polynomial/2) / sqrt(v): no
        // logarithm. v = 0 (a silent bin) would divide by zero; the smallest positive v stands
        // in, and the gain is held to 1 below.
        const float x = std::max(v, 1e-12f);
        const float polynomial =
            -0.57721566f +
            x * (0.99999193f + x * (-0.24991055f + x * (0.05519968f + x * (-0.00976004f + x * 0.00107857f))));
        return std::min(ratio * std::exp(0.5f * polynomial) / std::sqrt(x), 1.0f);
    }
    const float numerator = 0.2677737343f + v * (8.6347608925f + v * (18.0590169730f + v * (8.5733287401f + v)));
    const float denominator = 3.9584969228f + v * (21.0996530827f + v * (25.6329561486f + v * (9.5733223454f + v)));
    const float e1 = numerator / denominator * std::exp(-v) / v;
    // Here E1(v) < 0.22, so the series of exp(E1/2) to its fourth term is exact to 1e-5.
    const float half = 0.5f * e1;
    const float growth = 1.0f + half * (1.0f + half * (0.5f + half * (1.0f / 6.0f)));
    return std::min(ratio * growth, 1.0f);
}

float FrameNoiseScale(std::int32_t bins, const float* table, const float* magnitudes, float threshold,
                      const AdaptiveSettings& settings) noexcept {
    double sum = 0.0;
    std::int32_t counted = 0;
    for (std::int32_t i = 0; i < bins; ++i) {
        const float scaled = threshold * table[i];
        const float perNoise = scaled * scaled;
        const float power = magnitudes[i] * magnitudes[i];
        if (perNoise > 0.0f && std::isfinite(perNoise) && std::isfinite(power)) {
            sum += static_cast<double>(power * perNoise);
            ++counted;
        }
    }
    if (counted == 0) {
        return 1.0f;
    }
    // The frame's SNR from its mean a-posteriori SNR, placed between 0 and 20 dB.
    const double meanGamma = sum / counted;
    const double snr = 10.0 * std::log10(std::max(meanGamma - 1.0, 1e-3));
    const double where = std::clamp(snr, 0.0, 20.0) / 20.0;
    const double overstatement = static_cast<double>(settings.quietOverstatementDb) +
                                 where * static_cast<double>(settings.loudOverstatementDb - settings.quietOverstatementDb);
    // The noise is assumed `overstatement` dB above its estimate: its reciprocal power scales by
    // the inverse.
    return static_cast<float>(std::pow(10.0, -overstatement / 10.0));
}

void ApplyAdaptiveRule(std::int32_t bins, const float* table, float* magnitudes, float* gains,
                       float* cleanPower, bool fresh, float threshold, float reduction,
                       const AdaptiveSettings& settings) noexcept {
    const float keep = 1.0f - reduction;
    const float frameScale = FrameNoiseScale(bins, table, magnitudes, threshold, settings);
    for (std::int32_t i = 0; i < bins; ++i) {
        // The reciprocal noise power: multiplications instead of divisions in the loop.
        const float scaled = threshold * table[i];
        const float perNoise = scaled * scaled * frameScale;
        if (!(perNoise > 0.0f) || !std::isfinite(perNoise)) {
            continue;
        }
        const float power = magnitudes[i] * magnitudes[i];
        // A magnitude that is not a number, or whose square is not, is left alone and kept out
        // of the memory, so it spoils no later frame of its bin.
        if (!std::isfinite(power)) {
            continue;
        }
        const float gamma = power * perNoise;
        const float instant = std::max(gamma - 1.0f, 0.0f);
        const float previous = fresh ? instant : cleanPower[i] * perNoise;
        const float xi =
            std::max(settings.smoothing * previous + (1.0f - settings.smoothing) * instant, settings.minPrioriSnr);
        // The second step: the gain of the first, applied to this frame, is this frame's own
        // clean estimate, free of the decision-directed rule's one-frame lag.
        const float wiener = xi / (1.0f + xi);
        const float refined = std::max(wiener * wiener * gamma, settings.minPrioriSnr);
        const float g = std::max(LogSpectralAmplitudeGain(refined, gamma), settings.gainFloor);
        cleanPower[i] = g * g * power;
        const float applied = keep + reduction * g;
        magnitudes[i] *= applied;
        gains[i] *= applied;
    }
}

} // namespace lumisett::denoise
