/*
 * Adapts the host's overlap-add spectral stage to the Instance interface. Opening and activation
 * set up and restart the stage, the transform-size and overlap ports reconfigure it, and any other
 * port goes to the plug-in. The stage is built on this object as its frame work, and its RunFrame
 * passes each frame on to ProcessFrame.
 */
#include "lv2/adapter/spectral_instance.h"

#include "plugin_common/effect_api.h"

#include <cmath>

namespace lumisett::lv2 {

SpectralInstance::SpectralInstance(const PluginSpec& spec, double sampleRate, std::uint32_t transformPort)
    : Instance(spec, sampleRate), transformPort_(transformPort), stage_(*this, controls_) {}

bool SpectralInstance::OpenCore(std::int32_t blockPairs) {
    // The transform is set before Start, so the stage starts with the current size and overlap.
    stage_.SetupTransform(halfTransform_, overlap_);
    return OpenFrames() && stage_.Start(blockPairs);
}

void SpectralInstance::ResetCore() {
    stage_.Start(kRenderBlockPairs);
    ResetFrames();
}

void SpectralInstance::ApplyControl(std::uint32_t port, float value) noexcept {
    if (port == transformPort_) {
        // The size of the list nearest to the value, a power of two from 256 to 4096.
        const int exponent = static_cast<int>(std::lround(std::log2(std::clamp(value, 256.0f, 4096.0f))));
        halfTransform_ = (1 << exponent) / 2;
    } else if (port == transformPort_ + 1) {
        overlap_ = std::isfinite(value) ? std::clamp(value, host::kMinOverlap, host::kMaxOverlap) : host::kDefaultOverlap;
    } else {
        ApplyOwnControl(port, value);
        return;
    }
    stage_.SetupTransform(halfTransform_, overlap_); // taken at the next block
}

void SpectralInstance::ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept {
    stage_.ProcessBlock(block, pairs, rate(), 0 /* stereo */, false);
}

void SpectralInstance::RunFrame(std::int32_t rate, int mask, bool /*bypassAll: never*/, std::int32_t half,
                                float* frame, float* /*scratch*/, plugin::FollowingFrames following) noexcept {
    ProcessFrame(rate, mask, half, frame, following);
}

} // namespace lumisett::lv2
