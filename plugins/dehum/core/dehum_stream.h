#pragma once
// One playback stream through the hum and rumble filter: the hum remover, then the rumble
// high-pass, on floats, with the block the host hands in leaving kLatencyPairs later.
//
// The delay is the same in every mode (bypass, either phase, either part off), so that switching
// anything never shifts the audio: the linear-phase high-pass needs it, the minimum-phase one
// adds the same delay, and the hum remover looks ahead by its share of it.
//
// Threads: Open and Close on the window thread, never while Process runs (the host calls
// Process only between them); Process in the audio context, where it allocates nothing and
// takes no lock. The linear-phase kernel for a new corner, slope or rate is designed on the
// stream's own worker thread and taken up by Process when ready, crossfaded.

#include "plugins/dehum/core/hum_canceller.h"
#include "plugins/dehum/core/rumble_filter.h"
#include "plugins/dehum/core/settings.h"

#include <cstdint>
#include <vector>

namespace lumisett::dehum {

inline constexpr std::int32_t kLatencyPairs = kLookahead + kRumbleLatency;

class DehumStream {
public:
    explicit DehumStream(const Settings& settings);
    ~DehumStream();
    DehumStream(const DehumStream&) = delete;
    DehumStream& operator=(const DehumStream&) = delete;

    // Buffers for blocks of up to `blockPairs` pairs, silent history. False when they cannot be
    // had, or for a block size outside 1 .. kMaxBlockPairs.
    bool Open(std::int32_t blockPairs);
    // Frees the buffers and stops the worker. Harmless when not open.
    void Close();
    bool isOpen() const { return capacity_ > 0; }

    // One block in place, kLatencyPairs late. Mask bit 1 cleans the left channel, bit 2 the
    // right; the others are only delayed. A block that is missing, empty, longer than announced
    // in Open, or arrives while closed is left untouched.
    void Process(std::int32_t rate, std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept;

    // What the hum remover found, for the editor (any thread).
    HumReading humReading() const noexcept { return hum_.reading(); }

    static constexpr std::int32_t kMaxBlockPairs = 1 << 20;

private:
    const Settings& settings_;
    std::int32_t capacity_ = 0;
    std::vector<float> work_; // the block as floats, stereo
    HumCanceller hum_;
    RumbleFilter rumble_;
};

} // namespace lumisett::dehum
