#pragma once
// The spectrum frames after the one a spectral plug-in is working on (DoEffectAhead):
// `count` frames of 4K floats each, the next one first. Their magnitude rows are final; their
// gain rows are not the plug-in's, and neither are the rows of a channel its mask leaves out.

#include <cstdint>

namespace lumisett::plugin {

struct FollowingFrames {
    const float* frames = nullptr;
    std::int32_t count = 0;

    // Frame i's magnitude row of `channel` (0 left, 1 right), for K = `bins`.
    const float* Magnitudes(std::int32_t i, int channel, std::int32_t bins) const noexcept {
        return frames + static_cast<std::ptrdiff_t>(4 * bins * i + 2 * bins * channel);
    }
};

} // namespace lumisett::plugin
