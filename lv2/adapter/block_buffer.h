#pragma once
// Hosts call run() with any number of frames; the suite's cores want the blocks the render
// gives them (their detection depends on the block length). This buffer gathers the host's
// frames into blocks of B sample pairs, has each full block processed, and gives the processed
// blocks back one block later: the output lags the input by exactly B pairs, which the plug-in
// reports (with the core's own delay) on its latency port.
//
// Samples cross as 16-bit values, as the render reads and writes them: a float x in [-1, 1)
// becomes round(32768·x), clipped; a value s goes back as s / 32768.
//
// Threads: Reset outside run() (instantiate, activate); Run in the audio context, allocation-free.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumisett::lv2 {

inline std::int16_t ToSample(float x) {
    const float scaled = std::nearbyint(x * 32768.0f);
    if (std::isnan(scaled)) {
        return 0; // a broken input is silence, not full scale
    }
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

inline float FromSample(std::int16_t s) {
    return static_cast<float>(s) / 32768.0f;
}

class BlockBuffer {
public:
    // Allocates two blocks of `blockPairs` pairs, both silent.
    void Reset(std::int32_t blockPairs) {
        blockPairs_ = blockPairs;
        filling_.assign(2 * static_cast<std::size_t>(blockPairs), 0);
        ready_.assign(2 * static_cast<std::size_t>(blockPairs), 0);
        position_ = 0;
    }
    std::int32_t blockPairs() const { return blockPairs_; }

    // Moves `frames` frames through; `process(int16_t* block, int32_t pairs)` runs on every
    // block that fills up.
    template <typename Process>
    void Run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::uint32_t frames,
             Process&& process) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::size_t at = 2 * static_cast<std::size_t>(position_);
            // Read the input first: a host may hand the same buffer in and out.
            const std::int16_t left = ToSample(inLeft[i]);
            const std::int16_t right = ToSample(inRight[i]);
            outLeft[i] = FromSample(ready_[at]);
            outRight[i] = FromSample(ready_[at + 1]);
            filling_[at] = left;
            filling_[at + 1] = right;
            if (++position_ == blockPairs_) {
                process(filling_.data(), blockPairs_);
                std::swap(filling_, ready_);
                position_ = 0;
            }
        }
    }

private:
    std::int32_t blockPairs_ = 0;
    std::vector<std::int16_t> filling_; // the block being gathered
    std::vector<std::int16_t> ready_;   // the last processed block, being given back
    std::int32_t position_ = 0;
};

} // namespace lumisett::lv2
