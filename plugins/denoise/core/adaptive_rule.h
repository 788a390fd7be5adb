#pragma once
// The adaptive method's gain: a statistical estimate of each bin's clean amplitude instead of
// the classic gate.
//
// Method: the minimum mean-square error estimator of the log-spectral amplitude with the
// decision-directed a-priori SNR, from Y. Ephraim and D. Malah, "Speech enhancement using a
// minimum mean-square error log-spectral amplitude estimator", IEEE Trans. ASSP 33(2),
// 443-445, 1985 (the decision-directed rule in their 1984 paper, Trans. ASSP 32(6)). The
// a-priori SNR is then refined by the two-step rule of C. Plapous, C. Marro and P. Scalart,
// "Improved signal-to-noise ratio estimation for speech enhancement", IEEE Trans. ASLP 14(6),
// 2098-2108, 2006: the Wiener gain of the first estimate, applied to the frame in hand, gives
// a second estimate that follows onsets and decays without the first one's frame of lag (on
// our music it gained about 1 dB of SNR). The estimator keeps one value of memory per bin (the
// previous frame's clean power) and adds no delay.
//
// Looking ahead: where the host hands along the frames after this one (DoEffectAhead), the
// second step reads them too, as the non-causal a-priori SNR estimator of I. Cohen, "Speech
// enhancement using a noncausal a priori SNR estimator", IEEE Signal Processing Letters
// 11(9), 2004, does: every causal estimate lags behind an onset, and the frames that follow
// show it coming. Here a bin whose power grows in the following frames takes their mean with
// its own in place of its own; a bin whose power falls keeps its own, so the end of a note or
// a struck sound is not cut short. Measured: at the default block (one frame ahead) 0.04 dB
// nearer the oracle on average over the benchmark's twenty cases, 0.15 dB at best (the
// louder hiss of -30 dBFS), 0.1 dB lost on the plucked piece under white hiss at -40 dBFS;
// smoothing over the following frames without that rule, or two frames ahead, did no better.
//
// Why the musical noise stays away: the a-priori SNR follows the previous frame's estimate
// far more than the current frame's noisy one, so isolated noise peaks get a gain close to
// that of their neighbours in time instead of popping up as short tones; the gain floor keeps
// what remains of the noise a steady, quieter hiss.

#include "plugin_common/runtime/following_frames.h"

#include <cstdint>

namespace lumisett::denoise {

using plugin::FollowingFrames;

struct AdaptiveSettings {
    // The weight of the previous frame's estimate in the a-priori SNR.
    float smoothing = 0.95f;
    // Lower bound of the a-priori SNR (a power ratio).
    float minPrioriSnr = 0.0031622776f; // -25 dB
    // Lower bound of the estimator's gain (an amplitude ratio).
    // -20 dB: lower floors gained little SNR and let the rest of the noise warble more.
    float gainFloor = 0.1f;
    // How many dB above its estimate the noise is assumed in a frame whose SNR is 0 dB or less,
    // and in one of 20 dB or more (in between, in proportion): the over-subtraction that
    // follows the frame's SNR of M. Berouti, R. Schwartz and J. Makhoul, "Enhancement of speech
    // corrupted by acoustic noise", ICASSP 1979. In the quiet, the rest of the noise sits
    // steadily at the floor instead of warbling; under loud music, less of the music goes with
    // the noise.
    float quietOverstatementDb = 2.0f;
    float loudOverstatementDb = -2.0f;
    // The weight of each neighbouring bin in a bin's a-priori SNR. The estimate scatters from
    // bin to bin where the true SNR hardly changes, and that scatter is what makes the rest of
    // the noise warble and the music lose its quieter partials (O. Cappé, "Elimination of the
    // musical noise phenomenon with the Ephraim and Malah noise suppressor", IEEE Trans. SAP
    // 2(2), 345-349, 1994); smoothing it across frequency as well as over time lowers it
    // (as "Real-time broadband noise reduction", Proc. ICMC 1998, does). Measured on our five
    // pieces of music under hiss: 0.1 to 0.4 dB of SNR on most, nowhere more than 0.05 dB lost.
    float frequencySmoothing = 0.15f;
    // The weight of each following frame's a-posteriori SNR beside this frame's own (weight 1)
    // when the host hands the frames after this one along.
    float aheadWeight = 1.0f;
};

// The factor that turns a noise table (reciprocal mean noise magnitudes, as the classic rule
// reads it) into the one the adaptive rule reads for a profile of `kind`, so that the threshold
// slider keeps one meaning across kinds: how much noise to assume, and with it how hard to
// reduce.
//  - A fingerprint and the auto profile measure the noise itself: at the default threshold
//    the rule assumes its power (Rayleigh magnitudes: rms = 2/sqrt(pi) times the mean), each
//    dB of threshold above the default one more dB of noise.
//  - The white and pink presets only give the noise's shape: the rule assumes the noise
//    14 dB below where the classic gate starts, which is where a fingerprint's best gate sits,
//    so the same slider position suits the same hiss in both methods.
float AdaptiveTableScale(std::int32_t kind);

// The factor on that table for the threshold factor T, so that the slider moves the adaptive
// method's result smoothly over its whole range: each dB of the shown threshold away from
// 30 dB assumes a quarter dB more or less noise (-12.5 dB at the slider's bottom, +5 dB at its
// top). One dB of noise per dB of slider left the lower half doing nothing and the result
// falling below the input a few dB above the best position.
float AdaptiveThresholdFactor(double t);
inline constexpr double kAdaptiveNoisePerThresholdDb = 0.25;

// E1(x) = integral from x to infinity of exp(-t)/t dt, x > 0, with a relative error below
// 5e-7 (Abramowitz and Stegun 5.1.53 and 5.1.56).
double ExponentialIntegral(double x);

// The log-spectral amplitude gain for a-priori SNR `xi` > 0 and a-posteriori SNR `gamma` >= 0,
// at most 1.
float LogSpectralAmplitudeGain(float xi, float gamma);

// The factor on the reciprocal noise power of a frame of one channel (AdaptiveSettings'
// overstatements), from its mean a-posteriori SNR over the bins whose noise is known.
float FrameNoiseScale(std::int32_t bins, const float* table, const float* magnitudes, float threshold,
                      const AdaptiveSettings& settings) noexcept;

// One channel's n bins. The noise power of bin i is 1 / (threshold·table[i])², so a table that
// holds reciprocal noise magnitudes and a threshold factor T place the noise at 1/T of them.
// `cleanPower` holds the previous frame's clean power estimate per bin and is updated; `fresh`
// says it holds nothing yet (the first frame after a reset), and the a-priori SNR then starts
// from the current frame. Each bin's a-priori SNR is smoothed with its two neighbours'
// (AdaptiveSettings::frequencySmoothing) where both are usable. Magnitudes and gains are multiplied by 1 − reduction·(1 − G): the
// reduction weight blends between the unprocessed bin (0) and the estimate (1). The noise of
// every bin is scaled for the frame by FrameNoiseScale. A bin whose noise is not a positive
// number, or whose magnitude squared is not finite, is left alone.
// `following` are the frames after this one (see FollowingFrames), `channel` this channel's
// index in them.
void ApplyAdaptiveRule(std::int32_t bins, const float* table, float* magnitudes, float* gains,
                       float* cleanPower, bool fresh, float threshold, float reduction,
                       const AdaptiveSettings& settings = {}, FollowingFrames following = {},
                       int channel = 0) noexcept;

} // namespace lumisett::denoise
