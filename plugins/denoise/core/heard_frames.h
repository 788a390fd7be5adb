#pragma once
// The magnitude rows of the last frames the de-noiser was handed, so that a fingerprint can be
// taken from the frames the listener hears rather than from the ones being processed.
//
// While playing, the de-noiser runs ahead of the listener: its output still has to pass the
// plug-ins after it, the spectral stage's block and the device's queue. The host says by how
// many frames (SetListenerLag); Record and Stop then mean the frames heard at the press, which
// the de-noiser handled that many frames ago.
//
// Thread: audio context, except Attach and Reset, which the window thread calls while no frame
// is processed (InitEffect, OpenEffect).

#include <cstddef>
#include <cstdint>

namespace lumisett::denoise {

// 4 MB of rows: 512 frames of the default 1024 bins (about 18 s at the default transform),
// 128 frames of the largest transform.
inline constexpr std::size_t kHeardFramesFloats = std::size_t{1} << 20;

class HeardFrames {
public:
    // `memory` holds kHeardFramesFloats floats and outlives the use.
    void Attach(float* memory) noexcept {
        memory_ = memory;
        Reset();
    }
    // Forgets every frame (a new run, another bin count).
    void Reset() noexcept {
        count_ = 0;
        next_ = 0;
    }

    // Keeps the magnitude rows of `frame` (left row at 0, right row at 2·bins, as a spectrum
    // frame holds them). A frame of another bin count than the last starts over.
    void Keep(std::int32_t bins, const float* frame) noexcept;
    // The rows of the frame kept `lag` frames before the last one, left then right, `bins`
    // floats each (a lag of 0: the last frame kept). Null when that frame is not kept: from
    // before a Reset, further back than the memory reaches, or without memory.
    const float* Back(std::int32_t lag) const noexcept;

    // The frames one memory keeps at `bins` bins.
    static std::int32_t Capacity(std::int32_t bins) noexcept {
        return bins < 1 ? 0 : static_cast<std::int32_t>(kHeardFramesFloats / (2 * static_cast<std::size_t>(bins)));
    }

private:
    float* memory_ = nullptr;
    std::int32_t bins_ = 0;
    std::int32_t count_ = 0; // frames kept since the last Reset, at most Capacity(bins_)
    std::int32_t next_ = 0;  // the slot the next frame goes into
};

} // namespace lumisett::denoise
