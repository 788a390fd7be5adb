#pragma once
// The "auto" noise profile: each bin's noise power followed from the signal itself, with no
// noise-only passage to learn from.
//
// Method: minimum statistics, after R. Martin, "Noise power spectral density estimation based
// on optimal smoothing and minimum statistics", IEEE Trans. Speech and Audio Processing 9(5),
// 504-512, 2001. Each bin's power is smoothed over time; the smallest smoothed value within a
// window of about two seconds lies below every note and every word, since even sustained music
// leaves the noise alone in a bin now and then; and that minimum, multiplied by the bias the
// minimum of a noise-only window has, is the noise power. The window is searched in eight
// sub-windows, as in the paper, so each frame costs a few comparisons per bin and a rise of the
// noise is followed within one window. We smooth with a fixed factor rather than the paper's
// optimal time-varying one, and take the bias from a fit measured on Gaussian noise
// (MinimumBias); both keep the per-frame work to a handful of operations per bin.
//
// Where music leaves the noise alone in only a few frames of the window (a busy drum part),
// the minimum lies higher than that bias assumes. Beside it runs the estimator of T. Gerkmann
// and R. C. Hendriks, "Unbiased MMSE-based noise power estimation with low complexity and low
// tracking delay", IEEE Trans. ASLP 20(4), 1383-1393, 2012: each frame, the probability that
// the bin holds more than noise (for a fixed a-priori SNR of 15 dB) weighs how much of the
// frame's power goes into the noise estimate, so the noise is taken from the gaps between the
// beats. It is unbiased, but learns its starting point from the first frame; held between the
// minimum's estimate and 10 dB below it, it is the noise: the minimum's window corrects a start
// on music or on silence, and the gaps correct the minimum on busy music.
//
// Two guards keep sustained music out of the estimate. First, the bias that lifts the minimum
// to the mean follows how much the bin's smoothed power varies, as in Martin's paper (there
// through the equivalent degrees of freedom): the minimum of noise lies well below its mean,
// but the minimum of a held note or a wash of reverb lies close to its own level, and the full
// noise bias put the estimate above the music itself. Second, what the tracker has once found
// in a quieter passage is a ceiling that rises only slowly (kCeilingRiseDbPerSecond): the noise
// of a recording hardly changes, while music may fill a bin for many seconds without a gap. A
// floor that truly rises is followed at that pace; a fall is followed at once.
//
// The tracker works in memory its owner hands it (FloatsNeeded of them), so the audio thread
// never allocates; one tracker follows one channel.

#include <cstddef>
#include <cstdint>

namespace lumisett::denoise {

class NoiseTracker {
public:
    static constexpr int kSubWindows = 8;
    // The power smoothing per frame.
    static constexpr float kSmoothing = 0.7f;

    // How fast the ceiling from quieter passages may rise.
    static constexpr float kCeilingRiseDbPerSecond = 0.1f;

    static std::size_t FloatsNeeded(std::int32_t maxBins) {
        return static_cast<std::size_t>(maxBins) * (8 + kSubWindows);
    }
    // `memory` holds FloatsNeeded(maxBins) floats and outlives the tracker's use.
    void Attach(float* memory, std::int32_t maxBins) noexcept;

    // Starts over for `bins` bins (at most maxBins) and a window of `windowFrames` frames (at
    // least kSubWindows), `framesPerSecond` frames a second (the pace of the ceiling's rise).
    // The first frame after this sets every estimate.
    void Reset(std::int32_t bins, std::int32_t windowFrames, float framesPerSecond) noexcept;
    // One frame of magnitudes (bins of them).
    void Update(const float* magnitudes) noexcept;

    bool ready() const noexcept { return frames_ > 0; }
    std::int32_t bins() const noexcept { return bins_; }
    // The noise power of bin i: the presence-weighted estimate, held between the window's
    // minimum times its bias and 10 dB below that, corrected for its own bias, and never above
    // that minimum or the ceiling from quieter passages.
    float NoisePower(std::int32_t i) const noexcept;

private:
    void UpdatePresenceWeighted(const float* magnitudes) noexcept;
    // The first frame: the smoothed power, its running means and the sub-window's minimum
    // start from it; nothing is stored or held yet.
    void StartAverages(const float* magnitudes) noexcept;
    // Every later frame: the smoothed power and its running means follow it; the sub-window's
    // minimum takes it while searching, else starts from it.
    template <bool kSearching>
    void FollowAverages(const float* magnitudes, float smoothing) noexcept;
    // The presence-weighted estimate held near the minimum, and the ceiling lowered to (or
    // risen towards) the estimate, once the first window has been searched.
    void HoldEstimates() noexcept;

    float* smoothed_ = nullptr;    // per bin
    float* currentMin_ = nullptr;  // per bin: the minimum of the sub-window in progress
    float* storedMin_ = nullptr;   // per bin: the minimum of the finished sub-windows
    float* subMinima_ = nullptr;   // kSubWindows per bin, bin-major
    float* presenceNoise_ = nullptr; // per bin: the presence-weighted noise estimate
    float* presence_ = nullptr;      // per bin: the smoothed presence probability
    float* meanPower_ = nullptr;     // per bin: the smoothed power's running mean
    float* meanSquare_ = nullptr;    // per bin: and the running mean of its square
    float* ceiling_ = nullptr;       // per bin: the ceiling from quieter passages
    std::int32_t maxBins_ = 0;
    std::int32_t bins_ = 0;
    std::int32_t subLength_ = 1;   // frames per sub-window
    std::int32_t inSub_ = 0;       // frames of the sub-window in progress
    std::int32_t subIndex_ = 0;    // where the next finished sub-window's minima go
    std::int32_t finishedSubs_ = 0;
    std::int32_t window_ = kSubWindows; // frames in a whole window
    std::int32_t frames_ = 0;           // frames averaged before the search began
    std::int32_t searched_ = 0;         // frames searched since the reset, up to a whole window
    float bias_ = 1.0f;
    float momentWeight_ = 0.9f;      // the running means' memory
    float ceilingRise_ = 1.0f;       // the ceiling's growth per frame (a power ratio)
    float ceilingFall_ = 1.0f;       // the share of a lower estimate the ceiling takes per frame
};

// The tracked noise of `bins` bins (`power`) made robust against music into `smoothed`: each
// bin takes the median of its neighbours within 1/128 of the band (at least 2 bins either
// side, as many below as above, so fewer at the band's edges; taken at every few bins and
// drawn straight between, except in the lowest bins). A noise floor is smooth across frequency while a note that sustains through the whole
// window lifts only the few bins of its partials; the median drops those. Without it, the
// minimum search alone counts a held note as noise and takes the note down with it.
void SmoothAcrossBins(std::int32_t bins, const float* power, float* smoothed) noexcept;

// The tracker's frames a second for a rate and bin count. The plug-in is not told the host's
// overlap; frames are assumed to advance by three quarters of the transform, as at the
// default overlap.
float TrackerFramesPerSecond(std::int32_t rate, std::int32_t bins);
// The tracker's window in frames: about two seconds of them.
std::int32_t TrackerWindowFrames(std::int32_t rate, std::int32_t bins);

// The factor by which the noise power exceeds the minimum of its smoothed power over `frames`
// frames, for NoiseTracker's smoothing. Measured on Gaussian noise.
float MinimumBias(std::int32_t frames);

// The bias for a bin whose smoothed power varies with `relativeVariance` (variance over the
// squared mean): the full noise bias `noiseBias` for noise or anything that varies as much,
// falling to 1 for a steady power, whose minimum is its level.
float SteadinessBias(float noiseBias, float relativeVariance);

} // namespace lumisett::denoise
