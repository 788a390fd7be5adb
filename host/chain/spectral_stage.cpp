#include "host/chain/spectral_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace lumisett::host {
namespace {

constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kChannelModeStereo = 0;

uint64_t PackShape(int32_t halfTransform, float overlap) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(halfTransform)) << 32) |
           std::bit_cast<uint32_t>(overlap);
}

int32_t PackedHalfTransform(uint64_t packed) {
    return static_cast<int32_t>(packed >> 32);
}

float PackedOverlap(uint64_t packed) {
    return std::bit_cast<float>(static_cast<uint32_t>(packed));
}

bool ValidHalfTransform(int32_t halfTransform) {
    return halfTransform >= kMinHalfTransform && halfTransform <= kMaxHalfTransform &&
           std::has_single_bit(static_cast<uint32_t>(halfTransform));
}

// transforms_[0] is N = 256, each next one twice as large.
std::size_t TransformIndex(int32_t size) {
    return static_cast<std::size_t>(std::countr_zero(static_cast<uint32_t>(size)) -
                                    std::countr_zero(static_cast<uint32_t>(fft::kMinRealFftSize)));
}

// The largest transform a block holds: a returned block must be complete, which needs N ≤ B.
int32_t LargestSizeFor(int32_t blockPairs) {
    const int32_t bound = std::min(blockPairs, fft::kMaxRealFftSize);
    return bound < fft::kMinRealFftSize ? 0 : static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(bound)));
}

} // namespace

FrameShape ShapeFor(int32_t halfTransform, float overlap) {
    FrameShape shape;
    shape.size = 2 * halfTransform;
    shape.taper = static_cast<int32_t>(shape.size * static_cast<double>(overlap) * 0.5);
    shape.hop = shape.size - shape.taper;
    return shape;
}

void FillTaper(std::span<float> taper) {
    const double length = static_cast<double>(taper.size());
    for (std::size_t i = 0; i < taper.size(); ++i) {
        const double angle = (static_cast<double>(i) + 0.5) * std::numbers::pi / length;
        taper[i] = static_cast<float>(std::sqrt((1.0 - std::cos(angle)) / 2.0));
    }
}

int16_t ToSample(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Clipping first keeps the conversion in range; the bounds are integers, so clipping before
    // rounding gives the same result as after.
    const float clipped = std::clamp(value, -32768.0f, 32767.0f);
#if defined(__SSE2__)
    return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(clipped))); // rounds by MXCSR
#else
    return static_cast<int16_t>(std::lrint(clipped));
#endif
}

OverlapAddSpectralStage::OverlapAddSpectralStage(SpectralFrameWork& work, const ChainControls& controls)
    : frameWork_(work), controls_(controls), requested_(PackShape(kDefaultHalfTransform, kDefaultOverlap)) {}

OverlapAddSpectralStage::OverlapAddSpectralStage(std::unique_ptr<SpectralFrameWork> ownWork,
                                                 const ChainControls& controls)
    : ownWork_(std::move(ownWork)), frameWork_(*ownWork_), controls_(controls),
      requested_(PackShape(kDefaultHalfTransform, kDefaultOverlap)) {}

bool OverlapAddSpectralStage::Start(int32_t blockPairs) {
    blockPairs_ = 0;
    largestSize_ = LargestSizeFor(blockPairs);
    if (largestSize_ == 0) {
        return false;
    }
    for (int32_t size = fft::kMinRealFftSize; size <= largestSize_; size *= 2) {
        fft::RealFft& transform = transforms_[TransformIndex(size)];
        if (transform.size() != size) {
            transform.Setup(size);
        }
    }
    const auto largest = static_cast<std::size_t>(largestSize_);
    taper_.assign(largest / 2, 0.0f);
    work_.assign(6 * static_cast<std::size_t>(blockPairs), 0);
    for (Channel& channel : channels_) {
        channel.frames.assign(kQueueLength * largest, 0.0f);
        channel.tail.assign(largest / 2, 0.0f);
        channel.dc.fill(0.0f);
        channel.tailStale = false;
    }
    spectrum_.assign(kQueueLength * 2 * largest, 0.0f);
    scratch_.assign(2 * largest, 0.0f);
    secondHalfNext_ = false;
    readPosition_ = 0;
    aheadPosition_ = 0;
    lookAhead_ = 0;
    queued_ = 0;
    firstArea_ = 0;
    shape_ = {};
    adopted_ = ~requested_.load(std::memory_order_acquire); // anything but the request
    AdoptRequestedShape();
    blockPairs_ = blockPairs;
    return true;
}

void OverlapAddSpectralStage::SetupTransform(int32_t halfTransform, float overlap) {
    const uint64_t previous = requested_.load(std::memory_order_relaxed);
    if (!ValidHalfTransform(halfTransform)) {
        halfTransform = PackedHalfTransform(previous);
    }
    overlap = std::isnan(overlap) ? PackedOverlap(previous) : std::clamp(overlap, kMinOverlap, kMaxOverlap);
    requested_.store(PackShape(halfTransform, overlap), std::memory_order_release);
}

// Taper, hop and transform change only here, between blocks, so a frame never sees half a
// change. The tails keep the previous frame's values; a part the previous taper did not reach
// holds values of some frame long past and is cleared instead.
void OverlapAddSpectralStage::AdoptRequestedShape() {
    const uint64_t requested = requested_.load(std::memory_order_acquire);
    if (requested == adopted_) {
        return;
    }
    adopted_ = requested;
    const int32_t halfTransform = std::min(PackedHalfTransform(requested), largestSize_ / 2);
    const FrameShape next = ShapeFor(halfTransform, PackedOverlap(requested));
    if (next.taper > shape_.taper) {
        for (Channel& channel : channels_) {
            std::fill(channel.tail.begin() + shape_.taper, channel.tail.begin() + next.taper, 0.0f);
        }
    }
    if (next.taper != shape_.taper) {
        FillTaper(std::span(taper_.data(), static_cast<std::size_t>(next.taper)));
    }
    shape_ = next;
    adoptedHop_.store(next.hop, std::memory_order_relaxed);
    half_ = halfTransform;
    unitGain_ = 1.0f / static_cast<float>(halfTransform);
    magnitudeScale_ = std::sqrt(unitGain_);
    transform_ = &transforms_[TransformIndex(next.size)];
}

int32_t OverlapAddSpectralStage::LookAheadFor(const FrameShape& shape) const {
    const int32_t fits = (blockPairs_ - shape.size) / shape.hop;
    return std::clamp(std::min(frameWork_.LookAheadWanted(), fits), 0, kQueueLength - 1);
}

void OverlapAddSpectralStage::ProcessBlock(int16_t* block, int32_t pairs, int32_t rate, int channelMode,
                                           bool bypassAll) {
    if (blockPairs_ == 0 || pairs != blockPairs_ || block == nullptr) {
        return;
    }
    const bool stereoMode = channelMode == kChannelModeStereo;
    const FrameCall call{rate, stereoMode ? CHANNEL_MASK_STEREO : CHANNEL_MASK_MONO, bypassAll,
                         stereoMode && !controls_.spectralMono.load(std::memory_order_relaxed)};
    // Frames analysed with one transform are finished before another is taken.
    if (requested_.load(std::memory_order_acquire) != adopted_) {
        while (queued_ > 0) {
            FinishOldest();
        }
        AdoptRequestedShape();
    }
    lookAhead_ = LookAheadFor(shape_);

    StoreBlock(block);
    // The newest sample ends the half just written; frames are analysed while a whole one is
    // there, and finished once lookAhead_ frames after them are analysed too.
    const int32_t end = secondHalfNext_ ? 2 * blockPairs_ : 0;
    while (SamplesUpTo(aheadPosition_, end) >= 2 * shape_.size) {
        AnalyseNext(call);
        if (queued_ > lookAhead_) {
            FinishOldest();
        }
    }
    // The other half entered one call earlier and must leave finished: less than one block may
    // lie between the next frame to finish and the newest sample. (With the look-ahead in its
    // bounds this holds already; the chain may have just stopped asking for it.)
    while (queued_ > 0 && SamplesUpTo(readPosition_, end) > 2 * blockPairs_) {
        FinishOldest();
    }
    const int16_t* finished = work_.data() + (secondHalfNext_ ? 2 * blockPairs_ : 0);
    std::copy_n(finished, 2 * static_cast<std::size_t>(blockPairs_), block);
}

int32_t OverlapAddSpectralStage::SamplesUpTo(int32_t position, int32_t end) const {
    const int32_t distance = end - position;
    return distance < 0 ? distance + 4 * blockPairs_ : distance;
}

// Ring pairs [0, B) are also kept in the mirror behind the ring, so that a frame that crosses
// the ring's end reads on without wrapping.
void OverlapAddSpectralStage::StoreBlock(const int16_t* block) {
    const auto samples = 2 * static_cast<std::size_t>(blockPairs_);
    if (secondHalfNext_) {
        std::copy_n(block, samples, work_.begin() + static_cast<std::ptrdiff_t>(samples));
    } else {
        std::copy_n(block, samples, work_.begin());
        std::copy_n(block, samples, work_.begin() + static_cast<std::ptrdiff_t>(2 * samples));
    }
    secondHalfNext_ = !secondHalfNext_;
}

// A position past the ring's end goes back to its start. The frames finished across the end
// wrote their output into the mirror; it belongs at the ring's start. The frames analysed
// ahead have already read those samples, and the ones still to come start further on.
void OverlapAddSpectralStage::WrapPositions() {
    const int32_t ringSamples = 4 * blockPairs_;
    if (readPosition_ >= ringSamples) {
        std::copy(work_.begin() + ringSamples, work_.begin() + readPosition_, work_.begin());
        readPosition_ -= ringSamples;
    }
    if (aheadPosition_ >= ringSamples) {
        aheadPosition_ -= ringSamples;
    }
}

float* OverlapAddSpectralStage::Area(int channel, int32_t queued) {
    const int32_t area = (firstArea_ + queued) % kQueueLength;
    return channels_[static_cast<std::size_t>(channel)].frames.data() +
           static_cast<std::ptrdiff_t>(area) * largestSize_;
}

void OverlapAddSpectralStage::AnalyseNext(const FrameCall& call) {
    const int32_t k = half_;
    float* rows = Rows(queued_);
    const auto slot = static_cast<std::size_t>(queued_);
    Analyse(kLeft, Area(kLeft, queued_), rows, rows + k, channels_[kLeft].dc[slot]);
    if (call.stereo) {
        Analyse(kRight, Area(kRight, queued_), rows + 2 * k, rows + 3 * k, channels_[kRight].dc[slot]);
    }
    aheadPosition_ += 2 * shape_.hop;
    queuedCalls_[slot] = call;
    ++queued_;
    WrapPositions();
}

// The participants' turn on the oldest frame waiting, with the ones after it, then its output.
void OverlapAddSpectralStage::FinishOldest() {
    const int32_t k = half_;
    const FrameCall call = queuedCalls_[0]; // a copy: the queue moves up below
    float* rows = Rows(0);
    const FollowingFrames following{queued_ > 1 ? Rows(1) : nullptr, queued_ - 1};
    frameWork_.RunFrame(call.rate, call.mask, call.bypassAll, half_, rows, scratch_.data(), following);
    Synthesise(kLeft, Area(kLeft, 0), channels_[kLeft].dc[0], rows + k);
    if (call.stereo) {
        Synthesise(kRight, Area(kRight, 0), channels_[kRight].dc[0], rows + 3 * k);
    } else {
        channels_[kRight].tailStale = true;
    }
    readPosition_ += 2 * shape_.hop;
    --queued_;
    firstArea_ = (firstArea_ + 1) % kQueueLength;
    if (queued_ > 0) {
        std::copy_n(Rows(1), static_cast<std::size_t>(4 * k * queued_), rows);
        for (Channel& channel : channels_) {
            std::copy_n(channel.dc.begin() + 1, queued_, channel.dc.begin());
        }
        std::copy_n(queuedCalls_.begin() + 1, queued_, queuedCalls_.begin());
    }
    WrapPositions();
}

void OverlapAddSpectralStage::Analyse(int channel, float* frame, float* magnitudes, float* gains, float& dc) {
    const int16_t* x = work_.data() + aheadPosition_ + channel; // sample t at x[2t]
    const float* w = taper_.data();
    const int32_t n = shape_.size;
    for (int32_t t = 0; t < shape_.taper; ++t) {
        frame[t] = x[2 * t] * w[t];
        frame[n - 1 - t] = x[2 * (n - 1 - t)] * w[t];
    }
    for (int32_t t = shape_.taper; t < shape_.hop; ++t) {
        frame[t] = x[2 * t];
    }
    transform_->Forward(frame, frame);

    dc = frame[0] * unitGain_;
    const int32_t k = half_;
    for (int32_t j = 0; j < k - 1; ++j) {
        const float re = frame[2 * j + 2];
        const float im = frame[2 * j + 3];
        magnitudes[j] = magnitudeScale_ * std::sqrt(re * re + im * im);
    }
    magnitudes[k - 1] = magnitudeScale_ * std::fabs(frame[1]); // Nyquist
    std::fill_n(gains, k, unitGain_);
}

void OverlapAddSpectralStage::Synthesise(int channel, float* frame, float dc, const float* gains) {
    Channel& state = channels_[static_cast<std::size_t>(channel)];
    const int32_t k = half_;
    // y = ½·Σ G(k)·X(k)·e^(+2πikt/N) over all N bins; the ½ rides on the gains (exactly, as a
    // power of two). Bin 0 keeps u, the Nyquist bin takes the row's last gain.
    frame[0] = 0.5f * dc;
    frame[1] *= 0.5f * gains[k - 1];
    for (int32_t bin = 1; bin < k; ++bin) {
        const float gain = 0.5f * gains[bin - 1];
        frame[2 * bin] *= gain;
        frame[2 * bin + 1] *= gain;
    }
    transform_->Inverse(frame, frame);

    if (state.tailStale) {
        std::fill(state.tail.begin(), state.tail.end(), 0.0f);
        state.tailStale = false;
    }
    int16_t* out = work_.data() + readPosition_ + channel; // sample t at out[2t]
    const float* w = taper_.data();
    float* tail = state.tail.data();
    const int32_t n = shape_.size;
    const int32_t taper = shape_.taper;
    for (int32_t t = 0; t < taper; ++t) {
        const float value = frame[t] * w[t] + tail[t];
        tail[t] = frame[n - taper + t] * w[taper - 1 - t];
        out[2 * t] = ToSample(value);
    }
    for (int32_t t = taper; t < shape_.hop; ++t) {
        out[2 * t] = ToSample(frame[t]);
    }
}

} // namespace lumisett::host
