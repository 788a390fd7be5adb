/*
 * Runs one stereo stream through the de-scratcher. Each block is copied in behind 512 history
 * frames in window_. Each channel the mask selects is copied into samples_, repaired there by the
 * model method or by the classic click and crackle detectors, and written back. The block then
 * receives the window's oldest frames, so output lags by the history length, and the window shifts
 * so that its tail becomes the next history. Process does nothing until Open succeeds, and Close
 * frees every buffer. The counters are relaxed atomics that only report figures.
 */
#include "plugins/declicker/core/descratch_stream.h"

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/aligned_buffers.h"

#include <cstring>

namespace lumisett::declicker {
namespace {

// Bits of the channel mask.
constexpr std::int32_t kLeftBit = 1;
constexpr std::int32_t kRightBit = 2;

// One interleaved stereo frame: a left and a right 16-bit sample.
constexpr std::size_t kFrameBytes = 2 * sizeof(std::int16_t);
// The detectors' working space runs a little past the window (n + 8 < window + 20).
constexpr std::int32_t kScratchExtra = kHistoryFrames + 20;

// Returns whatever AllocateAligned gives; Open checks all results together rather than each call.
template <typename T>
T* Take(std::size_t count) {
    return static_cast<T*>(plugin::AllocateAligned(count * sizeof(T)));
}

template <typename T>
void Give(T*& buffer) {
    // Nulling after the free lets Close run twice, or after an Open that stopped halfway.
    if (buffer != nullptr) {
        plugin::FreeAligned(buffer);
        buffer = nullptr;
    }
}

} // namespace

DescratchStream::~DescratchStream() {
    Close();
}

bool DescratchStream::Open(std::int32_t blockPairs) {
    Close(); // a second Open without Close must not leak the first buffers
    if (blockPairs <= 0 || blockPairs > kMaxBlockPairs) {
        return false;
    }
    // For example, blockPairs 1024 gives 1536 frames (3072 int16 in the window) and 1024 + 532 =
    // 1556 scratch entries.
    const auto frames = static_cast<std::size_t>(blockPairs) + kHistoryFrames;
    const auto scratch = static_cast<std::size_t>(blockPairs) + kScratchExtra;
    window_ = Take<std::int16_t>(2 * frames);
    samples_ = Take<std::int32_t>(frames);
    scratch_.energy = Take<std::int64_t>(scratch);
    scratch_.differences = Take<std::int32_t>(scratch);
    scratch_.marks = Take<std::uint8_t>(scratch);
    starts_ = Take<std::int32_t>(static_cast<std::size_t>(blockPairs));
    lengths_ = Take<std::int32_t>(static_cast<std::size_t>(blockPairs));
    // Any missing buffer, the model's included, sends the partial Open through Close, so isOpen
    // stays false and capacity_ stays 0.
    if (window_ == nullptr || samples_ == nullptr || scratch_.energy == nullptr ||
        scratch_.differences == nullptr || scratch_.marks == nullptr || starts_ == nullptr ||
        lengths_ == nullptr || !model_.Open(static_cast<std::int32_t>(frames))) {
        Close();
        return false;
    }
    // The first block's history is silence, so it is delayed like every later one.
    std::memset(window_, 0, 2 * frames * sizeof(std::int16_t)); // silent history
    capacity_ = blockPairs;
    return true;
}

void DescratchStream::Close() {
    model_.Close();
    Give(lengths_);
    Give(starts_);
    Give(scratch_.marks);
    Give(scratch_.differences);
    Give(scratch_.energy);
    Give(samples_);
    Give(window_);
    capacity_ = 0;
    counters_.running.store(false, std::memory_order_relaxed);
    counters_.repairedTotal.store(0, std::memory_order_relaxed);
}

void DescratchStream::Process(std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept {
    // capacity_ bounds pairs because every buffer was sized from it in Open.
    if (window_ == nullptr || block == nullptr || pairs <= 0 || pairs > capacity_) {
        return;
    }
    counters_.running.store(true, std::memory_order_relaxed);
    counters_.blockLength.store(pairs, std::memory_order_relaxed);
    // New frames go after the history, so the window holds kHistoryFrames + pairs frames in time
    // order.
    std::int16_t* incoming = window_ + 2 * kHistoryFrames;
    std::memcpy(incoming, block, static_cast<std::size_t>(pairs) * kFrameBytes);

    std::int32_t clicks = 0;
    std::int32_t crackles = 0;
    if ((mask & kLeftBit) != 0) {
        ChannelPass(0, pairs, clicks, crackles);
    }
    if ((mask & kRightBit) != 0) {
        ChannelPass(1, pairs, clicks, crackles);
    }
    counters_.clicks.store(clicks, std::memory_order_relaxed);
    counters_.crackles.store(crackles, std::memory_order_relaxed);
    // With no channel selected, nothing is repaired and the running total is cleared, but the
    // block still goes out with the same delay.
    if (mask == 0) {
        counters_.repairedTotal.store(0, std::memory_order_relaxed);
    }
    counters_.levelsValid.store(true, std::memory_order_relaxed);

    // The mono mix applies only when both channel bits are set, never for a single channel.
    if (mask == CHANNEL_MASK_STEREO && settings_.Snapshot().monoOn()) {
        for (std::int32_t i = 0; i < pairs; ++i) {
            // floor, not truncation: -3 and 0 give -2 (an arithmetic shift rounds down).
            const auto mean = static_cast<std::int16_t>((window_[2 * i] + window_[2 * i + 1]) >> 1);
            block[2 * i] = mean;
            block[2 * i + 1] = mean;
        }
    } else {
        // The oldest `pairs` frames leave; for a 1024-frame block these are the 512 history frames
        // and the first 512 new ones.
        std::memcpy(block, window_, static_cast<std::size_t>(pairs) * kFrameBytes);
    }
    // The last 512 frames become the next history; the areas overlap when the block is
    // shorter than the history.
    std::memmove(window_, window_ + 2 * static_cast<std::size_t>(pairs),
                 kHistoryFrames * kFrameBytes);
}

void DescratchStream::ChannelPass(int channel, std::int32_t pairs, std::int32_t& clicks,
                                  std::int32_t& crackles) noexcept {
    // Read once here, so both detectors and the method choice see one consistent set of settings.
    const SettingsValues settings = settings_.Snapshot();
    const std::int32_t length = pairs + kHistoryFrames;
    // One channel is widened to 32 bits so the repairs work on a contiguous array.
    for (std::int32_t i = 0; i < length; ++i) {
        samples_[i] = window_[2 * i + channel];
    }

    std::int64_t repaired = 0;
    if (settings.method == Method::kModel) {
        const ModelCounts found = model_.Process(samples_, length, ModelShapeOf(settings));
        clicks += found.clicks;
        crackles += found.crackles;
        repaired = found.repaired;
    } else {
        repaired = ClassicPass(settings, pairs, clicks, crackles);
    }

    for (std::int32_t i = 0; i < length; ++i) {
        window_[2 * i + channel] = static_cast<std::int16_t>(samples_[i]);
    }
    counters_.repairedTotal.fetch_add(repaired, std::memory_order_relaxed);
    counters_.channelPasses.fetch_add(1, std::memory_order_relaxed);
}

std::int64_t DescratchStream::ClassicPass(const SettingsValues& settings, std::int32_t pairs,
                                          std::int32_t& clicks, std::int32_t& crackles) noexcept {
    const std::int32_t length = pairs + kHistoryFrames;
    // The detectors scan only the first n samples; the last kDetectionMargin are left out of this
    // call's scan.
    const std::int32_t n = length - kDetectionMargin;
    // One event list serves both detectors; the crackle pass overwrites the clicks' entries after
    // they have been repaired.
    EventList events{.starts = starts_, .lengths = lengths_, .capacity = pairs - 1, .count = 0};
    std::int64_t repaired = 0;

    const ClickShape shape{.factor = settings.declick,
                           .mergeGap = settings.mergeGap,
                           .passes = settings.thresholdPasses,
                           .minLength = settings.minClick,
                           .maxLength = settings.maxEvent};
    DetectClicks(samples_, n, shape, scratch_, events);
    clicks += events.count;
    for (std::int32_t i = 0; i < events.count; ++i) {
        if (RepairLine(samples_, length, events.starts[i], events.lengths[i])) {
            // A repaired event of length 4 adds 3 to the count.
            repaired += events.lengths[i] - 1;
        }
    }

    DetectCrackles(samples_, n, settings.decrackle, settings.maxEvent, scratch_, events);
    crackles += events.count;
    for (std::int32_t i = 0; i < events.count; ++i) {
        if (RepairCubic(samples_, length, events.starts[i], events.lengths[i])) {
            repaired += events.lengths[i] - 1;
        }
    }
    return repaired;
}

} // namespace lumisett::declicker
