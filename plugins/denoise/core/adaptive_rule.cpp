#include "plugins/denoise/core/adaptive_rule.h"

#include "plugins/denoise/core/fast_math.h"
#include "plugins/denoise/core/spectral_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumisett::denoise {

namespace {

constexpr float kRmsPerMeanMagnitude = 1.1283792f; // 2/sqrt(pi)
constexpr float kDefaultThresholdDivisor = 31.622777f; // 30 dB
constexpr float kPresetHeadroom = 5.0118723f;           // 14 dB
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// E1(x) + ln x for 0 < x <= 1, a polynomial (Abramowitz and Stegun 5.1.53).
template <typename T>
T SmallArgumentPart(T x) {
    return T(-0.57721566) +
           x * (T(0.99999193) + x * (T(-0.24991055) + x * (T(0.05519968) + x * (T(-0.00976004) + x * T(0.00107857)))));
}

// x·e^x·E1(x) for x >= 1, a rational function (Abramowitz and Stegun 5.1.56): its numerator
// and its denominator.
template <typename T>
T LargeArgumentNumerator(T x) {
    return T(0.2677737343) + x * (T(8.6347608925) + x * (T(18.0590169730) + x * (T(8.5733287401) + x)));
}
template <typename T>
T LargeArgumentDenominator(T x) {
    return T(3.9584969228) + x * (T(21.0996530827) + x * (T(25.6329561486) + x * (T(9.5733223454) + x)));
}

// The log-spectral amplitude gain xi/(1+xi)·exp(E1(v)/2), v = gamma·xi/(1+xi), held to 1. The
// branches stay: most bins lie far above the noise or at it, where one cheap piece serves, and
// computing every piece for every bin so as to run several bins at once measured slower.
inline float LsaGain(float xi, float gamma) noexcept {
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
        return std::min(ratio * FastExp(0.5f * SmallArgumentPart(x)) / std::sqrt(x), 1.0f);
    }
    // Here E1(v) < 0.22, so the series of exp(E1/2) to its fourth term is exact to 1e-5.
    const float half = 0.5f * LargeArgumentNumerator(v) * FastExp(-v) / (LargeArgumentDenominator(v) * v);
    const float growth = 1.0f + half * (1.0f + half * (0.5f + half * (1.0f / 6.0f)));
    return std::min(ratio * growth, 1.0f);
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
    return LargeArgumentNumerator(x) / LargeArgumentDenominator(x) * std::exp(-x) / x;
}

float LogSpectralAmplitudeGain(float xi, float gamma) {
    return LsaGain(xi, gamma);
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

// The rule runs over the bins in pieces of two passes: the a-priori SNRs, a plain loop over
// arrays that the compiler runs on several bins at once, then the gains, bin by bin (LsaGain).
// The pieces keep the work arrays on the stack.
constexpr std::int32_t kPiece = 256;

// A bin whose noise or power is not a usable number: its a-priori SNR, and left alone.
constexpr float kUnusable = -1.0f;


// For bins first .. first+count-1: each following frame's power, weighted
// (AdaptiveSettings::aheadWeight), summed in `sum`, and the weights of the frames whose power is
// a number in `weight` (both 0 without following frames).
//
// Here and in PrioriSnrs, every value is computed before a select takes it or not: a
// computation inside a ?: is one the compiler may not run for every bin at once.
void SumAhead(const FollowingFrames& following, int channel, std::int32_t bins, std::int32_t first,
              std::int32_t count, float aheadWeight, float* sum, float* weight) noexcept {
    for (std::int32_t i = 0; i < count; ++i) {
        sum[i] = 0.0f;
        weight[i] = 0.0f;
    }
    for (std::int32_t f = 0; f < following.count; ++f) {
        const float* row = following.Magnitudes(f, channel, bins) + first;
        for (std::int32_t i = 0; i < count; ++i) {
            const float power = row[i] * row[i];
            const bool usable = power <= kLargestFloat;
            const float weighted = aheadWeight * power;
            sum[i] += usable ? weighted : 0.0f;
            weight[i] += usable ? aheadWeight : 0.0f;
        }
    }
}

// What one pass needs besides the bins.
struct RuleContext {
    const float* table;
    float* magnitudes;
    float* gains;
    float* cleanPower;
    bool fresh;
    float threshold;
    float frameScale;
    float keep;      // 1 − reduction
    float reduction;
    const AdaptiveSettings& settings;
    FollowingFrames following;
    int channel;
    std::int32_t bins;
};

// Bins first .. first+count-1: the a-priori SNR from the decision-directed rule and its second
// step into `priori` (kUnusable for a bin left alone), the a-posteriori SNR into `gamma`.
void PrioriSnrs(const RuleContext& rule, std::int32_t first, std::int32_t count, float* priori,
                float* gamma) noexcept {
    const AdaptiveSettings& settings = rule.settings;
    float aheadSum[kPiece + 1];
    float aheadWeight[kPiece + 1];
    SumAhead(rule.following, rule.channel, rule.bins, first, count, settings.aheadWeight, aheadSum, aheadWeight);
    // Locals, not the context's fields: the stores below might otherwise alias them.
    const float* table = rule.table + first;
    const float* magnitudes = rule.magnitudes + first;
    const float* cleanPower = rule.cleanPower + first;
    const float threshold = rule.threshold;
    const float frameScale = rule.frameScale;
    const float smoothing = settings.smoothing;
    const float minPrioriSnr = settings.minPrioriSnr;
    // One loop for a fresh memory and one for a kept one: a choice the loop made for each bin
    // would keep it from running several bins at once.
    const auto loop = [&]<bool kFresh>() {
    for (std::int32_t i = 0; i < count; ++i) {
        // The reciprocal noise power: multiplications instead of divisions.
        const float scaled = threshold * table[i];
        const float perNoise = scaled * scaled * frameScale;
        const float power = magnitudes[i] * magnitudes[i];
        // A magnitude that is not a number, or whose square is not, is left alone and kept out
        // of the memory, so it spoils no later frame of its bin.
        const float g = power * perNoise;
        const float instant = std::max(g - 1.0f, 0.0f);
        const float remembered = cleanPower[i] * perNoise;
        const float previous = kFresh ? instant : remembered;
        const float xi = std::max(smoothing * previous + (1.0f - smoothing) * instant, minPrioriSnr);
        // The second step: the gain of the first, applied to this frame, is this frame's own
        // clean estimate, free of the decision-directed rule's one-frame lag.
        // With frames ahead, a bin that grows in them lends this frame their mean power: the
        // estimate opens for an onset as it comes rather than a frame late. A bin that falls
        // keeps its own, so the end of a note is not cut short (see the header).
        const float wiener = xi / (1.0f + xi);
        const float ahead = (g + aheadSum[i] * perNoise) / (1.0f + aheadWeight[i]);
        const float seen = std::max(g, ahead);
        const float second = std::max(wiener * wiener * seen, minPrioriSnr);
        const bool usable = (perNoise > 0.0f) & (perNoise <= kLargestFloat) & (power <= kLargestFloat);
        priori[i] = usable ? second : kUnusable;
        gamma[i] = g;
    }
    };
    if (rule.fresh) {
        loop.template operator()<true>();
    } else {
        loop.template operator()<false>();
    }
}

// Bins first .. first+count-1 get their gains. priori[k] and gamma[k] belong to bin first+k−1:
// element 0 is the bin before the piece, element count+1 the bin after it (kUnusable where
// there is none), as they were before any bin changed.
void ApplyGains(const RuleContext& rule, std::int32_t first, std::int32_t count, const float* priori,
                const float* gamma) noexcept {
    const float w = rule.settings.frequencySmoothing;
    const float floor = rule.settings.gainFloor;
    float* magnitudes = rule.magnitudes + first;
    float* gains = rule.gains + first;
    float* cleanPower = rule.cleanPower + first;
    const float keep = rule.keep;
    const float reduction = rule.reduction;
    for (std::int32_t i = 0; i < count; ++i) {
        const float before = priori[i];
        const float here = priori[i + 1];
        const float after = priori[i + 2];
        const bool usable = here >= 0.0f;
        // Smoothed with the neighbours where both are usable.
        const float withNeighbours = (1.0f - 2.0f * w) * here + w * (before + after);
        const bool neighboursUsable = (before >= 0.0f) & (after >= 0.0f);
        const float smoothed = neighboursUsable ? withNeighbours : here;
        const float g = std::max(LsaGain(usable ? smoothed : 1.0f, gamma[i + 1]), floor);
        const float power = magnitudes[i] * magnitudes[i];
        const float blended = keep + reduction * g;
        const float clean = g * g * power;
        const float applied = usable ? blended : 1.0f;
        cleanPower[i] = usable ? clean : cleanPower[i];
        magnitudes[i] *= applied;
        gains[i] *= applied;
    }
}

} // namespace

void ApplyAdaptiveRule(std::int32_t bins, const float* table, float* magnitudes, float* gains,
                       float* cleanPower, bool fresh, float threshold, float reduction,
                       const AdaptiveSettings& settings, FollowingFrames following, int channel) noexcept {
    const RuleContext rule{table, magnitudes, gains, cleanPower, fresh, threshold,
                           FrameNoiseScale(bins, table, magnitudes, threshold, settings), 1.0f - reduction,
                           reduction, settings, following, channel, bins};
    // Element k holds bin first+k−1 of the piece in hand.
    float priori[kPiece + 2];
    float gamma[kPiece + 2];
    priori[0] = kUnusable; // bin 0 has no neighbour below
    gamma[0] = 0.0f;
    for (std::int32_t first = 0; first < bins; first += kPiece) {
        const std::int32_t count = std::min(kPiece, bins - first);
        // With the bin after the piece, before anything of it changes.
        const std::int32_t reach = std::min(count + 1, bins - first);
        PrioriSnrs(rule, first, reach, priori + 1, gamma + 1);
        if (reach == count) {
            priori[count + 1] = kUnusable;
            gamma[count + 1] = 0.0f;
        }
        ApplyGains(rule, first, count, priori, gamma);
        // The piece's last bin, as it was, is the next piece's neighbour below.
        priori[0] = priori[count];
        gamma[0] = gamma[count];
    }
}

} // namespace lumisett::denoise
