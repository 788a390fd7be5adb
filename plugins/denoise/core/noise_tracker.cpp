#include "plugins/denoise/core/noise_tracker.h"

#include "plugins/denoise/core/fast_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumisett::denoise {
namespace {

// On Gaussian noise the presence-weighted estimate settles 1.55 dB below the noise power (the
// noise peaks it takes for something present are the ones missing from its average); measured
// over windows of 16 to 256 frames, the factor varies by less than 0.05 dB.
constexpr float kPresenceBias = 1.428f;
// The lesser of the presence-weighted estimate and the minimum's, two readings of the same
// noise, lies 0.45 dB below either on Gaussian noise (measured over windows of 16 to 256
// frames: 0.43 to 0.53 dB).
constexpr float kLesserBias = 1.109f;

// The relative variance of the smoothed power of Gaussian noise as the running means measure
// it: (1 - a)/(1 + a) = 0.176 for the smoothing a = 0.7 and independent frames, somewhat less
// through the running means' finite memory. Bins that vary at least this much get the whole
// noise bias.
constexpr float kNoiseRelativeVariance = 0.12f;

// The ceiling falls to a lower estimate with this time constant, so that it takes the
// estimate's level rather than its lowest moments, and it holds the estimate this much above
// itself: on steady noise the estimate is then hardly ever held.
constexpr float kCeilingFallSeconds = 0.5f;
constexpr float kCeilingMargin = 1.585f; // 2 dB

// The noise power of a bin in a stretch of digital silence and below: about that of white
// noise at -90 dBFS (with the host's magnitude scale, a bin's noise power is the noise's
// power per sample in 16-bit units, whatever the transform size).
constexpr float kSilentPower = 1.0f;

// A ceiling not set yet: no quieter passage found, nothing held.
constexpr float kNoCeiling = std::numeric_limits<float>::infinity();

// A minimum not found yet.
constexpr float kNoMinimum = std::numeric_limits<float>::max();

constexpr float kLargestFloat = std::numeric_limits<float>::max();
constexpr float kSmallestNormal = std::numeric_limits<float>::min();

// How much a bin's smoothed power varies: its variance over its mean squared (1 for a bin that
// has only ever been silent).
inline float RelativeVariance(float mean, float meanSquare) noexcept {
    const float variance = std::max(meanSquare - mean * mean, 0.0f);
    const float relative = variance / (mean * mean);
    return mean > 0.0f ? relative : 1.0f;
}

// The window's minimum `minimum` lifted by the bias of a bin that varies as much as it does.
inline float MinimumNoise(float noiseBias, float relativeVariance, float minimum) noexcept {
    return SteadinessBias(noiseBias, relativeVariance) * minimum;
}

} // namespace

void NoiseTracker::Attach(float* memory, std::int32_t maxBins) noexcept {
    const auto n = static_cast<std::size_t>(maxBins);
    smoothed_ = memory;
    currentMin_ = memory + n;
    storedMin_ = memory + 2 * n;
    subMinima_ = memory + 3 * n;
    presenceNoise_ = memory + (3 + kSubWindows) * n;
    presence_ = presenceNoise_ + n;
    meanPower_ = presence_ + n;
    meanSquare_ = meanPower_ + n;
    ceiling_ = meanSquare_ + n;
    maxBins_ = maxBins;
    bins_ = 0;
    frames_ = 0;
}

void NoiseTracker::Reset(std::int32_t bins, std::int32_t windowFrames, float framesPerSecond) noexcept {
    bins_ = std::clamp(bins, 0, maxBins_);
    const std::int32_t window = std::max(windowFrames, kSubWindows);
    subLength_ = (window + kSubWindows - 1) / kSubWindows;
    window_ = subLength_ * kSubWindows;
    inSub_ = 0;
    subIndex_ = 0;
    finishedSubs_ = 0;
    frames_ = 0;
    searched_ = 0;
    bias_ = 1.0f;
    // The running means remember about half a window, long enough to see a bin's variation
    // between the notes.
    momentWeight_ = 1.0f - 2.0f / static_cast<float>(window_);
    const float perFrameDb = kCeilingRiseDbPerSecond / std::max(framesPerSecond, 1e-3f);
    ceilingRise_ = std::pow(10.0f, perFrameDb / 10.0f);
    ceilingFall_ = 1.0f - std::exp(-1.0f / (kCeilingFallSeconds * std::max(framesPerSecond, 1e-3f)));
}

void NoiseTracker::UpdatePresenceWeighted(const float* magnitudes) noexcept {
    // The paper's constants: a-priori SNR of 15 dB when something is present, equal prior
    // odds, the probability smoothed by 0.9 and held to 0.99 when it stays high (so the
    // estimate cannot stall), and the noise smoothed by 0.8.
    constexpr float kPresentSnr = 31.622777f;
    constexpr float kExponent = kPresentSnr / (1.0f + kPresentSnr);
    constexpr float kPresenceSmoothing = 0.9f;
    constexpr float kStallLimit = 0.99f;
    constexpr float kNoiseSmoothing = 0.8f;
    const std::int32_t n = bins_;
    float* noiseEstimate = presenceNoise_;
    float* presence = presence_;
    if (frames_ == 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            const float power = magnitudes[i] * magnitudes[i];
            noiseEstimate[i] = power <= kLargestFloat ? power : 0.0f;
            presence[i] = 0.5f;
        }
        return;
    }
    // Every value is computed before a select takes it or not, so that the loop runs several
    // bins at once (fast_math.h).
    for (std::int32_t i = 0; i < n; ++i) {
        const float noise = noiseEstimate[i];
        const float measured = magnitudes[i] * magnitudes[i];
        // A damaged frame's bin counts as noise unchanged.
        const float power = measured <= kLargestFloat ? measured : noise;
        // No noise seen yet (a silent start): any power is far above it, none is not.
        const float snr = power / std::max(noise, kSmallestNormal);
        // Far above the noise the probability is 1 to within 1e-7.
        const float exponent = snr * kExponent;
        const float likely = 1.0f / (1.0f + (1.0f + kPresentSnr) * FastExp(-exponent));
        const float present = exponent > 20.0f ? 1.0f : likely;
        const float smoothedPresence = kPresenceSmoothing * presence[i] + (1.0f - kPresenceSmoothing) * present;
        presence[i] = smoothedPresence;
        const float held = std::min(present, kStallLimit);
        const float weight = smoothedPresence > kStallLimit ? held : present;
        const float expected = (1.0f - weight) * power + weight * noise;
        noiseEstimate[i] = kNoiseSmoothing * noise + (1.0f - kNoiseSmoothing) * expected;
    }
}

void NoiseTracker::HoldEstimates() noexcept {
    // The presence-weighted estimate is never above the minimum's estimate, which a start on
    // music or a rise of the noise reach sooner, and never more than 10 dB below it, which a
    // start on digital silence would otherwise leave it stuck under for many seconds.
    const std::int32_t n = bins_;
    const float bias = bias_;
    const float rise = ceilingRise_;
    const float fall = ceilingFall_;
    float* presenceNoise = presenceNoise_;
    float* ceilings = ceiling_;
    const float* meanPower = meanPower_;
    const float* meanSquare = meanSquare_;
    const float* currentMin = currentMin_;
    const float* storedMin = storedMin_;
    for (std::int32_t i = 0; i < n; ++i) {
        const float minimum = MinimumNoise(bias, RelativeVariance(meanPower[i], meanSquare[i]),
                                           std::min(currentMin[i], storedMin[i]));
        const float held = std::clamp(presenceNoise[i], 0.1f * minimum, minimum);
        presenceNoise[i] = held;
        const float estimate = std::min(kPresenceBias * held, minimum);
        // The ceiling: set by the first estimate above silence, lowered towards a lower one,
        // risen at its pace towards a higher one. Digital silence (a lead-in of zeros, or of
        // dither alone) is no quiet passage of the recording: below it the noise that comes
        // with the music could never be found again.
        const float ceiling = ceilings[i];
        const float lowered = ceiling + (estimate - ceiling) * fall;
        const float risen = std::min(ceiling * rise, estimate);
        const float moved = ceiling == kNoCeiling ? estimate : (estimate < ceiling ? lowered : risen);
        ceilings[i] = estimate >= kSilentPower ? moved : ceiling;
    }
}

void NoiseTracker::StartAverages(const float* magnitudes) noexcept {
    const std::int32_t n = bins_;
    for (std::int32_t i = 0; i < n; ++i) {
        // A power that is not a finite number (a damaged frame) counts as silence before
        // anything was seen, so that it is not remembered for ever. The memory may hold
        // anything before the first frame.
        const float measured = magnitudes[i] * magnitudes[i];
        const float p = measured <= kLargestFloat ? measured : 0.0f;
        smoothed_[i] = p;
        meanPower_[i] = p;
        meanSquare_[i] = p * p;
        currentMin_[i] = p;
        storedMin_[i] = kNoMinimum;
        ceiling_[i] = kNoCeiling;
    }
}

template <bool kSearching>
void NoiseTracker::FollowAverages(const float* magnitudes, float smoothing) noexcept {
    const std::int32_t n = bins_;
    const float weight = momentWeight_;
    float* smoothed = smoothed_;
    float* meanPower = meanPower_;
    float* meanSquare = meanSquare_;
    float* currentMin = currentMin_;
    for (std::int32_t i = 0; i < n; ++i) {
        // A power that is not a finite number (a damaged frame) counts as no change.
        const float previous = smoothed[i];
        const float measured = magnitudes[i] * magnitudes[i];
        const float power = measured <= kLargestFloat ? measured : previous;
        const float p = smoothing * previous + (1.0f - smoothing) * power;
        smoothed[i] = p;
        meanPower[i] = weight * meanPower[i] + (1.0f - weight) * p;
        meanSquare[i] = weight * meanSquare[i] + (1.0f - weight) * p * p;
        currentMin[i] = kSearching ? std::min(currentMin[i], p) : p;
    }
}

void NoiseTracker::Update(const float* magnitudes) noexcept {
    UpdatePresenceWeighted(magnitudes);
    const auto n = static_cast<std::size_t>(bins_);
    // The first frames are averaged plainly, so the smoothed power starts with the variance it
    // keeps later; the minimum search begins once the smoothing has reached its own factor,
    // and until then the estimate is that average.
    const float seen = static_cast<float>(frames_);
    const float smoothing = std::min(kSmoothing, seen / (seen + 1.0f));
    const bool searching = smoothing >= kSmoothing;
    if (frames_ == 0) {
        StartAverages(magnitudes);
    } else if (searching) {
        FollowAverages<true>(magnitudes, smoothing);
    } else {
        FollowAverages<false>(magnitudes, smoothing);
    }
    if (!searching) {
        ++frames_;
        return;
    }
    // Early on the minimum spans fewer frames and lies closer to the mean.
    if (searched_ < window_) {
        ++searched_;
        bias_ = MinimumBias(searched_);
    }
    HoldEstimates();
    if (++inSub_ < subLength_) {
        return;
    }
    // A sub-window is complete: it replaces the oldest, and the stored minimum is taken anew
    // over the finished ones.
    inSub_ = 0;
    finishedSubs_ = std::min(finishedSubs_ + 1, static_cast<std::int32_t>(kSubWindows));
    const auto slot = static_cast<std::size_t>(subIndex_);
    const auto filled = static_cast<std::size_t>(finishedSubs_);
    for (std::size_t i = 0; i < n; ++i) {
        float* minima = subMinima_ + i * kSubWindows;
        minima[slot] = currentMin_[i];
        storedMin_[i] = *std::min_element(minima, minima + filled);
        currentMin_[i] = kNoMinimum;
    }
    subIndex_ = (subIndex_ + 1) % kSubWindows;
}

float NoiseTracker::NoisePower(std::int32_t i) const noexcept {
    const auto k = static_cast<std::size_t>(i);
    const float minimum = MinimumNoise(bias_, RelativeVariance(meanPower_[k], meanSquare_[k]),
                                       std::min(currentMin_[k], storedMin_[k]));
    // The lesser of the presence-weighted estimate and the minimum's.
    const float estimate = std::min(kPresenceBias * presenceNoise_[k], minimum);
    return std::min(kLesserBias * estimate, kCeilingMargin * ceiling_[k]);
}

float MinimumBias(std::int32_t frames) {
    // Fitted to the mean of the minimum over 1 to 1024 frames of smoothed Gaussian noise power
    // (unit power, smoothing 0.7, started as in Update), within 1.5 % everywhere.
    return 1.0f + 0.58f * std::log1p(static_cast<float>(frames) / 3.17f);
}

float SteadinessBias(float noiseBias, float relativeVariance) {
    // The minimum of D draws lies below their mean by about a fixed number of standard
    // deviations: 1 - 1/B for noise, in proportion for a power that varies less.
    const float spread = std::sqrt(std::clamp(relativeVariance / kNoiseRelativeVariance, 0.0f, 1.0f));
    return 1.0f / (1.0f - (1.0f - 1.0f / noiseBias) * spread);
}

namespace {

float MedianAround(std::int32_t bins, const float* power, std::int32_t centre, std::int32_t reach, float* window) {
    // As many bins below as above, so that a sloping floor is not pulled towards one side at
    // the edges of the band.
    const std::int32_t side = std::min({reach, centre, bins - 1 - centre});
    const std::int32_t first = centre - side;
    const std::int32_t last = centre + side;
    const auto size = static_cast<std::size_t>(last - first + 1);
    std::copy_n(power + first, size, window);
    float* middle = window + size / 2;
    std::nth_element(window, middle, window + size);
    return *middle;
}

} // namespace

void SmoothAcrossBins(std::int32_t bins, const float* power, float* smoothed) noexcept {
    constexpr std::int32_t kMaxReach = 32;
    const std::int32_t reach = std::clamp(bins / 128, 2, kMaxReach);
    // The median is taken at every step-th bin and drawn straight in between: the noise floor
    // it follows changes slowly across frequency, and this keeps the cost to a few operations
    // per bin.
    const std::int32_t step = reach;
    float window[2 * kMaxReach + 1];
    // The lowest bins, where the neighbourhood narrows and a pink floor bends most, each get
    // their own median.
    const std::int32_t own = std::min(bins, 2 * reach);
    for (std::int32_t i = 0; i < own; ++i) {
        smoothed[i] = MedianAround(bins, power, i, reach, window);
    }
    std::int32_t previous = own - 1;
    float previousValue = smoothed[previous];
    while (previous < bins - 1) {
        const std::int32_t next = std::min(previous + step, bins - 1);
        const float nextValue = MedianAround(bins, power, next, reach, window);
        const float slope = (nextValue - previousValue) / static_cast<float>(next - previous);
        for (std::int32_t i = previous + 1; i <= next; ++i) {
            smoothed[i] = previousValue + slope * static_cast<float>(i - previous);
        }
        previous = next;
        previousValue = nextValue;
    }
}

float TrackerFramesPerSecond(std::int32_t rate, std::int32_t bins) {
    const double hop = 1.5 * static_cast<double>(std::max(bins, 1));
    return static_cast<float>(static_cast<double>(std::max(rate, 1)) / hop);
}

std::int32_t TrackerWindowFrames(std::int32_t rate, std::int32_t bins) {
    constexpr double kWindowSeconds = 2.0;
    const double frames = kWindowSeconds * static_cast<double>(TrackerFramesPerSecond(rate, bins));
    return static_cast<std::int32_t>(std::clamp(frames, 8.0, 1024.0));
}

} // namespace lumisett::denoise
