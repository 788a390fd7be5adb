#pragma once
// The rumble high-pass on a stereo float stream, kRumbleLatency pairs late in every mode.
//
//   linear phase:  the kernel of rumble_design.h by uniformly partitioned overlap-save
//                  convolution (blocks of kConvolutionBlock pairs, transforms of twice that).
//                  The kernel for a new corner, slope or rate is designed on a worker thread;
//                  the input's spectra do not depend on the kernel, so the new one takes over
//                  within one block, crossfaded.
//   minimum phase: second-order sections, then a delay of kRumbleLatency. A change runs the new
//                  sections beside the old ones until they have settled, then crossfades.
//
// Threads: Open and Close on the window thread; Process in the audio context (no allocation,
// no lock: the worker is woken by a semaphore and hands its kernel over through atomics).

#include "plugins/dehum/core/settings.h"

#include <cstdint>
#include <memory>

namespace lumisett::dehum {

inline constexpr int kKernelHalf = 8192;
inline constexpr int kConvolutionBlock = 4096;
inline constexpr std::int32_t kRumbleLatency = kKernelHalf + kConvolutionBlock;

struct RumbleChoices {
    bool on = true;
    double cornerHz = 30.0;
    int slope = 48;
    Phase phase = Phase::kLinear;
    friend bool operator==(const RumbleChoices&, const RumbleChoices&) = default;
};

class RumbleFilter {
public:
    RumbleFilter();
    ~RumbleFilter();
    RumbleFilter(const RumbleFilter&) = delete;
    RumbleFilter& operator=(const RumbleFilter&) = delete;

    bool Open();
    void Close();
    bool isOpen() const;

    // `pairs` stereo pairs in place, kRumbleLatency pairs late. `channels` bit 1 left, bit 2
    // right: the channels filtered; the others are only delayed.
    void Process(double rate, const RumbleChoices& choices, int channels, float* data, std::int32_t pairs) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumisett::dehum
