#include "plugins/dehum/core/rumble_filter.h"

#include "dsp/fft/real_fft.h"
#include "plugins/dehum/core/rumble_design.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumisett::dehum {
namespace {

constexpr int kChannels = 2;
constexpr int kBlock = kConvolutionBlock;
constexpr int kTransform = 2 * kBlock;
constexpr int kTaps = 2 * kKernelHalf + 1;
constexpr int kPartitions = (kTaps + kBlock - 1) / kBlock;
// The input kept for the delayed paths: the kernel's half length, then the block itself.
constexpr int kHistory = kKernelHalf + kBlock;
// How long new minimum-phase sections run beside the old ones before taking over: their start
// from silence has rung out by then even at the lowest corner and the steepest slope.
constexpr std::int64_t kSettlePairs = 1 << 15;

// Spectra are kept with their real and imaginary parts apart (kBlock of each), so that the
// partitions' products run four or eight bins at a time. Bin 0 holds the packed transform's DC
// value as its real part and the Nyquist value as its imaginary part; both are real.
void Unpack(const float* packed, float* re, float* im) noexcept {
    re[0] = packed[0];
    im[0] = packed[1];
    for (int k = 1; k < kBlock; ++k) {
        re[k] = packed[2 * k];
        im[k] = packed[2 * k + 1];
    }
}

void Pack(const float* re, const float* im, float* packed) noexcept {
    packed[0] = re[0];
    packed[1] = im[0];
    for (int k = 1; k < kBlock; ++k) {
        packed[2 * k] = re[k];
        packed[2 * k + 1] = im[k];
    }
}

// sum += x·h over all kBlock bins, complex.
void MultiplyAdd(const float* __restrict xr, const float* __restrict xi, const float* __restrict hr,
                 const float* __restrict hi, float* __restrict sumRe, float* __restrict sumIm) noexcept {
    for (int k = 0; k < kBlock; ++k) {
        sumRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
        sumIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

enum class PathKind { kBypass, kLinear, kMinimum };

struct Path {
    PathKind kind = PathKind::kBypass;
    int index = 0; // the kernel (linear) or the cascade (minimum) it uses
};

// Second-order sections with their state, transposed direct form II, per channel.
struct Cascade {
    SectionSet set;
    std::array<std::array<std::array<double, 2>, kMaxSections>, kChannels> state{};

    void Reset(const SectionSet& sections) {
        set = sections;
        state = {};
    }
    float Run(int channel, float input) noexcept {
        double x = input;
        for (int i = 0; i < set.count; ++i) {
            const Section& s = set.sections[static_cast<std::size_t>(i)];
            auto& z = state[static_cast<std::size_t>(channel)][static_cast<std::size_t>(i)];
            const double y = s.b0 * x + z[0];
            z[0] = s.b1 * x - s.a1 * y + z[1];
            z[1] = s.b2 * x - s.a2 * y;
            x = y;
        }
        return static_cast<float>(x);
    }
};

} // namespace

struct RumbleFilter::State {
    dsp::fft::RealFft fft;
    KernelDesigner designer{kKernelHalf};
    std::vector<float> taps = std::vector<float>(kTaps);

    double rate = 0;
    int position = 0; // pairs of the current block gathered
    // Per channel: the block being gathered, the block leaving, the input history.
    std::array<std::vector<float>, kChannels> gathering;
    std::array<std::vector<float>, kChannels> leaving;
    std::array<std::vector<float>, kChannels> history;
    std::int64_t historyEnd = 0; // pairs written into the history
    // The input's spectra in a ring: [channel][partition][re block, im block].
    std::array<std::vector<float>, kChannels> inputSpectra;
    int newestSpectrum = 0;
    // Two kernels' partition spectra (scaled by 1 / kTransform): [kernel][partition][re, im].
    std::array<std::vector<float>, 2> kernels;
    std::array<Cascade, 2> cascades;
    // Work buffers of one transform each.
    std::vector<float> time = std::vector<float>(kTransform);
    std::vector<float> spectrum = std::vector<float>(kTransform);
    std::vector<float> sum = std::vector<float>(kTransform);
    std::vector<float> delayed = std::vector<float>(kBlock);
    std::vector<float> mixed = std::vector<float>(kBlock);

    RumbleChoices shown;  // what `current` does
    Path current;
    RumbleChoices wanted; // what `next` will do
    Path next;
    bool changing = false;
    std::int64_t settleLeft = 0;

    State() {
        fft.Setup(kTransform);
        for (int c = 0; c < kChannels; ++c) {
            gathering[static_cast<std::size_t>(c)].assign(kBlock, 0.0f);
            leaving[static_cast<std::size_t>(c)].assign(kBlock, 0.0f);
            history[static_cast<std::size_t>(c)].assign(kHistory + kBlock, 0.0f);
            inputSpectra[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(kPartitions) * kTransform, 0.0f);
        }
        for (auto& kernel : kernels) kernel.assign(static_cast<std::size_t>(kPartitions) * kTransform, 0.0f);
    }

    void Restart(double newRate, const RumbleChoices& choices) noexcept;
    void StartChange(const RumbleChoices& choices) noexcept;
    Path Prepare(const RumbleChoices& choices, int spare) noexcept;
    void DesignKernel(int kernel, double cornerHz, int order) noexcept;
    void EndBlock(int channels) noexcept;
    void PathOutput(const Path& path, int channel, float* out) noexcept;
};

void RumbleFilter::State::Restart(double newRate, const RumbleChoices& choices) noexcept {
    rate = newRate;
    position = 0;
    historyEnd = 0;
    newestSpectrum = 0;
    for (int c = 0; c < kChannels; ++c) {
        std::fill(gathering[static_cast<std::size_t>(c)].begin(), gathering[static_cast<std::size_t>(c)].end(), 0.0f);
        std::fill(leaving[static_cast<std::size_t>(c)].begin(), leaving[static_cast<std::size_t>(c)].end(), 0.0f);
        std::fill(history[static_cast<std::size_t>(c)].begin(), history[static_cast<std::size_t>(c)].end(), 0.0f);
        std::fill(inputSpectra[static_cast<std::size_t>(c)].begin(), inputSpectra[static_cast<std::size_t>(c)].end(), 0.0f);
    }
    // Nothing has been heard yet: the wanted filter is there from the first pair.
    current = Prepare(choices, 0);
    shown = choices;
    changing = false;
}

Path RumbleFilter::State::Prepare(const RumbleChoices& choices, int spare) noexcept {
    if (!choices.on) return {PathKind::kBypass, 0};
    const double corner = std::clamp(choices.cornerHz, kMinRumbleHz, kMaxRumbleHz);
    const int order = OrderOfSlope(IsOfferedSlope(choices.slope) ? choices.slope : kSlopes.front());
    if (choices.phase == Phase::kMinimum) {
        cascades[static_cast<std::size_t>(spare)].Reset(MinimumPhaseSections(rate, corner, order));
        return {PathKind::kMinimum, spare};
    }
    DesignKernel(spare, corner, order);
    return {PathKind::kLinear, spare};
}

void RumbleFilter::State::DesignKernel(int kernel, double cornerHz, int order) noexcept {
    designer.Design(rate, cornerHz, order, taps.data());
    float* spectra = kernels[static_cast<std::size_t>(kernel)].data();
    const float scale = 1.0f / static_cast<float>(kTransform);
    for (int p = 0; p < kPartitions; ++p) {
        std::fill(time.begin(), time.end(), 0.0f);
        for (int i = 0; i < kBlock; ++i) {
            const int tap = p * kBlock + i;
            if (tap < kTaps) time[static_cast<std::size_t>(i)] = taps[static_cast<std::size_t>(tap)] * scale;
        }
        fft.Forward(time.data(), spectrum.data());
        float* re = spectra + static_cast<std::size_t>(p) * kTransform;
        Unpack(spectrum.data(), re, re + kBlock);
    }
}

void RumbleFilter::State::StartChange(const RumbleChoices& choices) noexcept {
    // The spare kernel or cascade is the one `current` does not use.
    const int spare = 1 - current.index;
    wanted = choices;
    next = Prepare(choices, spare);
    changing = true;
    settleLeft = next.kind == PathKind::kMinimum ? kSettlePairs : 0;
}

// One block of a path for one channel into `out`, moving the path's state on. The delayed
// paths read `delayed`; the linear one the input spectra.
void RumbleFilter::State::PathOutput(const Path& path, int channel, float* out) noexcept {
    switch (path.kind) {
    case PathKind::kBypass:
        std::copy(delayed.begin(), delayed.end(), out);
        return;
    case PathKind::kMinimum: {
        Cascade& cascade = cascades[static_cast<std::size_t>(path.index)];
        for (int i = 0; i < kBlock; ++i) out[i] = cascade.Run(channel, delayed[static_cast<std::size_t>(i)]);
        return;
    }
    case PathKind::kLinear: {
        // Overlap-save with uniform partitions: the newest input spectrum meets the kernel's first
        // partition, the one before it the second, and so on.
        float* sumRe = spectrum.data();
        float* sumIm = spectrum.data() + kBlock;
        std::fill(spectrum.begin(), spectrum.end(), 0.0f);
        const float* kernel = kernels[static_cast<std::size_t>(path.index)].data();
        const float* inputs = inputSpectra[static_cast<std::size_t>(channel)].data();
        for (int p = 0; p < kPartitions; ++p) {
            const int slot = (newestSpectrum - p + kPartitions) % kPartitions;
            const float* __restrict xr = inputs + static_cast<std::size_t>(slot) * kTransform;
            const float* __restrict xi = xr + kBlock;
            const float* __restrict hr = kernel + static_cast<std::size_t>(p) * kTransform;
            const float* __restrict hi = hr + kBlock;
            // Every bin as a complex product, so that the loop runs whole vectors; bin 0 holds
            // two real values (DC and Nyquist) and is put right after.
            const float dc = sumRe[0] + xr[0] * hr[0];
            const float nyquist = sumIm[0] + xi[0] * hi[0];
            MultiplyAdd(xr, xi, hr, hi, sumRe, sumIm);
            sumRe[0] = dc;
            sumIm[0] = nyquist;
        }
        Pack(sumRe, sumIm, sum.data());
        fft.Inverse(sum.data(), time.data());
        std::copy(time.begin() + kBlock, time.end(), out); // the second half is the clean one
        return;
    }
    }
}

void RumbleFilter::State::EndBlock(int channels) noexcept {
    newestSpectrum = (newestSpectrum + 1) % kPartitions;
    const bool fading = changing && settleLeft <= 0;
    for (int c = 0; c < kChannels; ++c) {
        auto& input = gathering[static_cast<std::size_t>(c)];
        auto& past = history[static_cast<std::size_t>(c)];
        // The history keeps kHistory pairs before this block, then the block: its first kBlock
        // pairs shifted out, this block appended.
        std::copy(past.begin() + kBlock, past.end(), past.begin());
        std::copy(input.begin(), input.end(), past.end() - kBlock);
        // The input spectrum of the last two blocks.
        std::copy(past.end() - 2 * kBlock, past.end(), time.begin());
        fft.Forward(time.data(), spectrum.data());
        float* re = inputSpectra[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(newestSpectrum) * kTransform;
        Unpack(spectrum.data(), re, re + kBlock);
        // The input as the linear-phase path delays it: kKernelHalf pairs late.
        std::copy(past.end() - kBlock - kKernelHalf, past.end() - kKernelHalf, delayed.begin());

        // Every running path moves on, in a channel left alone too, so that nothing jumps when
        // the channel is cleaned again.
        float* out = leaving[static_cast<std::size_t>(c)].data();
        PathOutput(current, c, out);
        if (changing) {
            PathOutput(next, c, mixed.data());
            if (fading) {
                for (int i = 0; i < kBlock; ++i) {
                    const float along = (static_cast<float>(i) + 0.5f) / static_cast<float>(kBlock);
                    out[i] += along * (mixed[static_cast<std::size_t>(i)] - out[i]);
                }
            }
        }
        if ((channels & (1 << c)) == 0) std::copy(delayed.begin(), delayed.end(), out);
    }
    if (fading) {
        current = next;
        shown = wanted;
        changing = false;
    } else if (changing) {
        settleLeft -= kBlock;
    }
}

RumbleFilter::RumbleFilter() = default;
RumbleFilter::~RumbleFilter() = default;

bool RumbleFilter::Open() {
    state_ = std::make_unique<State>();
    return true;
}

void RumbleFilter::Close() {
    state_.reset();
}

bool RumbleFilter::isOpen() const {
    return state_ != nullptr;
}

void RumbleFilter::Process(double rate, const RumbleChoices& choices, int channels, float* data,
                           std::int32_t pairs) noexcept {
    if (!state_ || data == nullptr || pairs <= 0 || !(rate > 0)) return;
    State& s = *state_;
    if (rate != s.rate) s.Restart(rate, choices);
    for (std::int32_t i = 0; i < pairs; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            s.gathering[static_cast<std::size_t>(c)][static_cast<std::size_t>(s.position)] = data[2 * i + c];
            data[2 * i + c] = s.leaving[static_cast<std::size_t>(c)][static_cast<std::size_t>(s.position)];
        }
        if (++s.position == kBlock) {
            s.position = 0;
            // A change is taken at a block's start, one at a time: the newest wins.
            if (!s.changing && !(choices == s.shown)) s.StartChange(choices);
            s.EndBlock(channels);
        }
    }
}

} // namespace lumisett::dehum
