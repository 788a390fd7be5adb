#include "plugins/denoise/core/adaptive_rule.h"

#include "plugins/denoise/core/spectral_rules.h"

#include <algorithm>
#include <cmath>

namespace lumisett::denoise {

namespace {

constexpr float kRmsPerMeanMagnitude = 1.1283792f; // 2/sqrt(pi)
constexpr float kDefaultThresholdDivisor = 31.622777f; // 30 dB
constexpr float kPresetHeadroom = 5.0118723f;           // 14 dB

// E1(x) + ln x for 0 < x <= 1, a polynomial (Abramowitz and Stegun 5.1.53).
template <typename T>
T SmallArgumentPart(T x) {
    return T(-0.57721566) +
           x * (T(0.99999193) + x * (T(-0.24991055) + x * (T(0.05519968) + x * (T(-0.00976004) + x * T(0.00107857)))));
}

// x·e^x·E1(x) for x >= 1, a rational function (Abramowitz and Stegun 5.1.56).
template <typename T>
T LargeArgumentPart(T x) {
    const T numerator = T(0.2677737343) + x * (T(8.6347608925) + x * (T(18.0590169730) + x * (T(8.5733287401) + x)));
    const T denominator =
        T(3.9584969228) + x * (T(21.0996530827) + x * (T(25.6329561486) + x * (T(9.5733223454) + x)));
    return numerator / denominator;
}

} // namespace

float AdaptiveTableScale(std::int32_t kind) {
    if (kind == kUser || kind == kAuto) {
        return kDefaultThresholdDivisor / kRmsPerMeanMagnitude;
    }
    return kPresetHeadroom / kRmsPerMeanMagnitude;
}

float AdaptiveThresholdFactor(double t) {
    // The rule reads T·table: with the slider at s dB (T = 10^(-s/20)) the noise shall move by
    // k·(s − 30) dB, so the factor is 10^(−(30 + k(s − 30))/20) / T.
    if (!(t > 0.0) || !std::isfinite(t)) {
        return 1.0f;
    }
    const double s = -20.0 * std::log10(t);
    const double assumed = 30.0 + kAdaptiveNoisePerThresholdDb * (s - 30.0);
    return static_cast<float>(std::pow(10.0, -assumed / 20.0) / t);
}

double ExponentialIntegral(double x) {
    if (x <= 1.0) {
        return SmallArgumentPart(x) - std::log(x);
    }
    return LargeArgumentPart(x) * std::exp(-x) / x;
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
        return std::min(ratio * std::exp(0.5f * SmallArgumentPart(x)) / std::sqrt(x), 1.0f);
    }
    const float e1 = LargeArgumentPart(v) * std::exp(-v) / v;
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

namespace {

// One bin's a-priori SNR for the frame, from the decision-directed rule and its second step.
struct BinSnr {
    float priori = 0.0f;
    float gamma = 0.0f;
    bool valid = false; // a bin whose noise or power is not a usable number is left alone
};

// Where the following frames' magnitude rows of one channel are.
struct AheadRows {
    const float* first = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t count = 0;
};

// This frame's a-posteriori SNR `gamma`, averaged with the following frames' of the same bin
// (AdaptiveSettings::aheadWeight each); a following value that is not a number is left out.
float AheadGamma(float gamma, float perNoise, const AheadRows& ahead, std::int32_t i,
                 const AdaptiveSettings& settings) noexcept {
    float sum = gamma;
    float weights = 1.0f;
    const float* row = ahead.first;
    for (std::int32_t f = 0; f < ahead.count; ++f, row += ahead.stride) {
        const float power = row[i] * row[i];
        if (std::isfinite(power)) {
            sum += settings.aheadWeight * power * perNoise;
            weights += settings.aheadWeight;
        }
    }
    return sum / weights;
}

BinSnr PrioriSnr(const float* table, const float* magnitudes, const float* cleanPower, std::int32_t i,
                 bool fresh, float threshold, float frameScale, const AdaptiveSettings& settings,
                 const AheadRows& ahead) noexcept {
    // The reciprocal noise power: multiplications instead of divisions.
    const float scaled = threshold * table[i];
    const float perNoise = scaled * scaled * frameScale;
    const float power = magnitudes[i] * magnitudes[i];
    // A magnitude that is not a number, or whose square is not, is left alone and kept out of
    // the memory, so it spoils no later frame of its bin.
    if (!(perNoise > 0.0f) || !std::isfinite(perNoise) || !std::isfinite(power)) {
        return {};
    }
    const float gamma = power * perNoise;
    const float instant = std::max(gamma - 1.0f, 0.0f);
    const float previous = fresh ? instant : cleanPower[i] * perNoise;
    const float xi =
        std::max(settings.smoothing * previous + (1.0f - settings.smoothing) * instant, settings.minPrioriSnr);
    // The second step: the gain of the first, applied to this frame, is this frame's own clean
    // estimate, free of the decision-directed rule's one-frame lag.
    // With frames ahead, a bin that grows in them lends this frame their mean power: the
    // estimate opens for an onset as it comes rather than a frame late. A bin that falls keeps
    // its own, so the end of a note is not cut short (see the header).
    const float wiener = xi / (1.0f + xi);
    const float seen = ahead.count > 0 ? std::max(gamma, AheadGamma(gamma, perNoise, ahead, i, settings)) : gamma;
    return {std::max(wiener * wiener * seen, settings.minPrioriSnr), gamma, true};
}

} // namespace

void ApplyAdaptiveRule(std::int32_t bins, const float* table, float* magnitudes, float* gains,
                       float* cleanPower, bool fresh, float threshold, float reduction,
                       const AdaptiveSettings& settings, FollowingFrames following, int channel) noexcept {
    const float keep = 1.0f - reduction;
    const float frameScale = FrameNoiseScale(bins, table, magnitudes, threshold, settings);
    const bool lookingAhead = following.frames != nullptr && following.count > 0;
    const AheadRows ahead{lookingAhead ? following.Magnitudes(0, channel, bins) : nullptr,
                          4 * static_cast<std::ptrdiff_t>(bins), lookingAhead ? following.count : 0};
    const auto snrOf = [&](std::int32_t i) {
        return i < bins ? PrioriSnr(table, magnitudes, cleanPower, i, fresh, threshold, frameScale, settings, ahead)
                        : BinSnr{};
    };
    const float w = settings.frequencySmoothing;
    BinSnr before;
    BinSnr here = snrOf(0);
    for (std::int32_t i = 0; i < bins; ++i) {
        // The next bin's SNR is taken before this bin's magnitude and memory change.
        const BinSnr after = snrOf(i + 1);
        if (here.valid) {
            float priori = here.priori;
            if (before.valid && after.valid) {
                priori = (1.0f - 2.0f * w) * priori + w * (before.priori + after.priori);
            }
            const float power = magnitudes[i] * magnitudes[i];
            const float g = std::max(LogSpectralAmplitudeGain(priori, here.gamma), settings.gainFloor);
            cleanPower[i] = g * g * power;
            const float applied = keep + reduction * g;
            magnitudes[i] *= applied;
            gains[i] *= applied;
        }
        before = here;
        here = after;
    }
}

} // namespace lumisett::denoise
