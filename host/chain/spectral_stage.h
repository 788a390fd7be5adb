#pragma once
// The host's spectral stage: a short-time Fourier transform with overlap-add around the
// spectral plug-ins. It cuts the stream into frames of N = 2K samples per channel that overlap
// by a taper of L samples, transforms each frame, hands the spectrum frame (magnitude and gain
// rows, 4K floats) to every spectral plug-in and to the analyzer in slot order, applies the
// gains the plug-ins left, transforms back and overlap-adds the result. The block handed in is
// replaced by the block that entered one call earlier, fully processed: the stage delays the
// audio by exactly one block.
//
// Look-ahead: a frame must be finished only by the time its samples leave, one block after
// they came. When the work asks for it (LookAheadWanted), the stage spends that slack: it
// analyses up to EFFECT_MAX_LOOK_AHEAD frames beyond the one whose gains are being set and
// hands their spectrum frames along (FollowingFrames), as many as fit in (B − N) / H. The
// delay stays one block.
//
// Threads:
// - Start runs on the window thread while no block is processed (playback start). It sizes
//   everything from the block length and prepares a transform for every size that fits.
// - SetupTransform runs on the window thread at any time, also during playback. It only
//   publishes K and v; the audio thread adopts them at the start of its next block. Taper,
//   hop and transform are therefore never changed under a frame in progress.
// - ProcessBlock runs in the audio context: no allocation, no lock, no file.

#include "dsp/fft/real_fft.h"
#include "host/chain/processing_chain.h"
#include "host/plugins/chain_slots.h"
#include "plugin_common/runtime/following_frames.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumisett::host {

namespace fft = dsp::fft; // the transform is shared with the plug-ins

inline constexpr int32_t kMinHalfTransform = fft::kMinRealFftSize / 2;
inline constexpr int32_t kMaxHalfTransform = fft::kMaxRealFftSize / 2;
inline constexpr int32_t kDefaultHalfTransform = 1024;
inline constexpr float kMinOverlap = 0.1f;
inline constexpr float kMaxOverlap = 1.0f;
inline constexpr float kDefaultOverlap = 0.5f;

// How frames are cut for a transform of N = 2K samples and an overlap fraction v.
struct FrameShape {
    int32_t size = 0;  // N
    int32_t taper = 0; // L = trunc(N·v/2): samples shared with each neighbouring frame
    int32_t hop = 0;   // H = N − L: distance between frame starts
};
FrameShape ShapeFor(int32_t halfTransform, float overlap);

// The rising half of a sine window over taper.size() samples. w[i]² + w[L−1−i]² = 1, so a
// frame's fading end and the next frame's rising start, each windowed twice, add up to one.
void FillTaper(std::span<float> taper);

// A processed value as a sample: rounded to the nearest integer with ties to even (the
// thread's rounding mode, which the audio thread keeps at round-to-nearest) and clipped to 16
// bits. NaN, which only a broken gain can produce, becomes silence rather than full scale.
int16_t ToSample(float value);

using plugin::FollowingFrames;

// Who works on the spectrum frames: the chain's spectral plug-ins and the analyzer (the stage
// built over the chain slots), or a single plug-in's core (the LV2 adapters).
class SpectralFrameWork {
public:
    virtual ~SpectralFrameWork() = default;
    // Audio context: every participant's turn on one frame of K bins (`frame`, 4K floats: the
    // magnitude and gain rows of the left, then of the right channel), in order. `mask` is the
    // stage's (3 stereo, 1 mono); under bypass-all the plug-ins that change gains work on
    // `scratch` instead, whose gains are never applied.
    virtual void RunFrame(int32_t rate, int mask, bool bypassAll, int32_t half, float* frame,
                          float* scratch, FollowingFrames following) noexcept = 0;
    // Audio context, at the start of each block: how many following frames the participants
    // want to see (0 .. EFFECT_MAX_LOOK_AHEAD).
    virtual int32_t LookAheadWanted() const noexcept { return 0; }
};

// The chain's work: its open spectral plug-ins and the analyzer, in slot order.
class SlotFrameWork final : public SpectralFrameWork {
public:
    explicit SlotFrameWork(const ChainSlots& slots) : slots_(slots) {}
    void RunFrame(int32_t rate, int mask, bool bypassAll, int32_t half, float* frame,
                  float* scratch, FollowingFrames following) noexcept override;
    int32_t LookAheadWanted() const noexcept override;

private:
    TransDataFn AnalyzerTakingPart() const;

    const ChainSlots& slots_;
};

class OverlapAddSpectralStage final : public SpectralStage {
public:
    // Around the chain's spectral plug-ins.
    OverlapAddSpectralStage(const ChainSlots& slots, const ChainControls& controls);
    // Around other work (which must outlive the stage).
    OverlapAddSpectralStage(SpectralFrameWork& work, const ChainControls& controls);

    // Window thread, while no block is processed: sizes the work area from the block length B
    // (a ring of 2B pairs and a mirror of B pairs), prepares the transforms of every size up to
    // min(B, 8192), and zero-fills the stream state. Takes the K and v last set up. Returns
    // false when B leaves no room for the smallest transform; the stage then leaves blocks
    // untouched.
    bool Start(int32_t blockPairs);

    // Window thread, any time: transform size 2K (K = 128 .. 4096, a power of two) and overlap
    // v (0.1 .. 1.0) for the next block. An invalid K is ignored; v is limited to its range.
    // A size larger than the block is limited to the block length when adopted.
    void SetupTransform(int32_t halfTransform, float overlap);

    // Audio context.
    void ProcessBlock(int16_t* block, int32_t pairs, int32_t rate, int channelMode,
                      bool bypassAll) override;

    // Any thread: the distance H in pairs between the frames of the shape last adopted; 0
    // before the first Start.
    int32_t hop() const { return adoptedHop_.load(std::memory_order_relaxed); }

    // The spectrum frame of the last frame processed, 4K floats; for tests, between blocks and
    // without look-ahead.
    std::span<const float> lastFrame() const {
        return std::span<const float>(spectrum_).first(4 * static_cast<std::size_t>(half_));
    }

private:
    // Up to EFFECT_MAX_LOOK_AHEAD frames wait beside the one being worked on.
    static constexpr int32_t kQueueLength = EFFECT_MAX_LOOK_AHEAD + 1;

    struct Channel {
        // kQueueLength transform areas of N values each: samples, then spectrum, then output;
        // area (first + i) mod kQueueLength holds the i-th frame waiting.
        std::vector<float> frames;
        std::vector<float> tail;  // the previous frame's fading end, L values
        std::array<float, kQueueLength> dc{}; // bin 0 times u, kept aside while the plug-ins run
        bool tailStale = false;   // the channel skipped frames; its tail is from long ago
    };
    struct FrameCall {
        int32_t rate;
        int mask;       // 3 in stereo mode, 1 in the mono modes
        bool bypassAll;
        bool stereo;    // the right channel is transformed too
    };

    OverlapAddSpectralStage(std::unique_ptr<SpectralFrameWork> ownWork, const ChainControls& controls);

    void AdoptRequestedShape();
    int32_t LookAheadFor(const FrameShape& shape) const;
    void StoreBlock(const int16_t* block);
    // The distance in 16-bit samples from `position` forward to the newest sample's end.
    int32_t SamplesUpTo(int32_t position, int32_t end) const;
    void AnalyseNext(const FrameCall& call);
    void FinishOldest();
    float* Area(int channel, int32_t queued);
    float* Rows(int32_t queued) { return spectrum_.data() + static_cast<std::ptrdiff_t>(4 * half_ * queued); }
    // The frame at the ahead position into `frame`, its rows and `dc`.
    void Analyse(int channel, float* frame, float* magnitudes, float* gains, float& dc);
    // `frame`'s spectrum under `gains`, overlap-added at the read position.
    void Synthesise(int channel, float* frame, float dc, const float* gains);
    void WrapPositions();

    std::unique_ptr<SpectralFrameWork> ownWork_; // when built over the chain slots
    SpectralFrameWork& frameWork_;
    const ChainControls& controls_;

    // K and v as set up by the window thread: K in the high half, v's bits in the low half, so
    // that the audio thread always reads a pair that belongs together.
    std::atomic<uint64_t> requested_;

    // --- the audio thread's own state, sized by Start -----------------------------------
    int32_t blockPairs_ = 0;
    int32_t largestSize_ = 0;
    std::array<fft::RealFft, 6> transforms_; // N = 256, 512, ..., 8192
    fft::RealFft* transform_ = nullptr;
    uint64_t adopted_ = 0; // the requested_ value the shape below was made from
    std::atomic<int32_t> adoptedHop_{0}; // shape_.hop, for the window thread
    FrameShape shape_;
    int32_t half_ = 0;         // K
    float unitGain_ = 0.0f;    // u = 1/K: the gain preset, which holds the inverse's scaling
    float magnitudeScale_ = 0.0f; // g = sqrt(1/K)
    std::vector<float> taper_;
    std::vector<int16_t> work_; // 3B pairs: a ring of 2B pairs, then a mirror of its first B
    bool secondHalfNext_ = false; // f: the next block goes to ring pairs [B, 2B)
    int32_t readPosition_ = 0;    // R, in 16-bit samples: where the next frame to finish starts
    int32_t aheadPosition_ = 0;   // where the next frame to analyse starts: R + queued·2H
    int32_t lookAhead_ = 0;       // frames analysed beyond the one being worked on
    int32_t queued_ = 0;          // frames analysed and not yet finished
    int32_t firstArea_ = 0;       // the transform area of the oldest of them
    // The block's call each waiting frame was analysed in: it is finished as it would have been
    // without look-ahead.
    std::array<FrameCall, kQueueLength> queuedCalls_{};
    std::array<Channel, 2> channels_;
    std::vector<float> spectrum_; // the waiting frames' spectrum frames, oldest first: 4K floats each
    std::vector<float> scratch_;  // what kind-1 plug-ins work on while bypass-all is on
};

} // namespace lumisett::host
