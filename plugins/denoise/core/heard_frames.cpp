/*
 * Keeps each frame's two magnitude rows in a ring of slots of 2·bins floats inside the attached
 * memory; Keep writes the newest slot and advances the ring, and Back counts back from it.
 */
#include "plugins/denoise/core/heard_frames.h"

#include <algorithm>

namespace lumisett::denoise {

void HeardFrames::Keep(std::int32_t bins, const float* frame) noexcept {
    const std::int32_t capacity = Capacity(bins);
    if (memory_ == nullptr || frame == nullptr || capacity < 1) {
        return;
    }
    // A new bin count changes the slot size, so older slots no longer line up and are dropped.
    if (bins != bins_) {
        Reset();
        bins_ = bins;
    }
    const auto rowLength = static_cast<std::size_t>(bins);
    float* slot = memory_ + static_cast<std::size_t>(next_) * 2 * rowLength;
    std::copy_n(frame, rowLength, slot);
    std::copy_n(frame + 2 * rowLength, rowLength, slot + rowLength);
    next_ = (next_ + 1) % capacity;
    count_ = std::min(count_ + 1, capacity);
}

const float* HeardFrames::Back(std::int32_t lag) const noexcept {
    if (memory_ == nullptr || lag < 0 || lag >= count_) {
        return nullptr;
    }
    const std::int32_t capacity = Capacity(bins_);
    // Adding 2·capacity keeps the left side non-negative; with capacity 512, next_ 0 and lag 0 it
    // gives 1023 % 512 = 511, the slot written last.
    const std::int32_t slot = (next_ - 1 - lag + 2 * capacity) % capacity;
    return memory_ + static_cast<std::size_t>(slot) * 2 * static_cast<std::size_t>(bins_);
}

} // namespace lumisett::denoise
