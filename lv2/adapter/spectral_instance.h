#pragma once
// A spectral plug-in's LV2 instance: the host's own spectral stage, built from the same
// sources, around the plug-in's frame routine alone. The transform size and overlap are
// control ports (the FFT Properties of the windows); the stage adds one block to the delay.

#include "host/chain/spectral_stage.h"
#include "lv2/adapter/instance.h"

namespace lumisett::lv2 {

// The ports every spectral plug-in has after its own: N and v of the stage.
inline constexpr ScalePoint kTransformSizes[] = {{"256", 256.0f},   {"512", 512.0f},   {"1024", 1024.0f},
                                                 {"2048", 2048.0f}, {"4096", 4096.0f}};
inline constexpr PortSpec kTransformPort{PortKind::ControlIn, "fft", "FFT size", 256.0f, 4096.0f, 2048.0f,
                                         false, true, false, kTransformSizes};
inline constexpr PortSpec kOverlapPort{PortKind::ControlIn, "overlap", "Overlap", 0.1f, 1.0f, 0.5f};

class SpectralInstance : public Instance, private host::SpectralFrameWork {
protected:
    // `transformPort` is the index of the "fft" port; "overlap" follows it.
    SpectralInstance(const PluginSpec& spec, double sampleRate, std::uint32_t transformPort);

    // The plug-in's own controls (ports before the stage's).
    virtual void ApplyOwnControl(std::uint32_t port, float value) noexcept = 0;
    // One frame of `bins` bins (4·bins floats) with the frames after it, in the audio context.
    virtual void ProcessFrame(std::int32_t rate, std::int32_t mask, std::int32_t bins, float* frame,
                              plugin::FollowingFrames following) noexcept = 0;
    // How many frames after the one in hand ProcessFrame wants to see (see DoEffectAhead).
    virtual std::int32_t FramesAhead() const noexcept { return 0; }
    virtual bool OpenFrames() = 0;
    // A new stream (activate): whatever the frame routine remembers of the last one goes.
    virtual void ResetFrames() {}

private:
    void ApplyControl(std::uint32_t port, float value) noexcept final;
    void ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept final;
    std::int32_t CoreLatency() const final { return kRenderBlockPairs; }
    bool OpenCore(std::int32_t blockPairs) final;
    void ResetCore() final;
    void RunFrame(std::int32_t rate, int mask, bool bypassAll, std::int32_t half, float* frame,
                  float* scratch, plugin::FollowingFrames following) noexcept final;
    std::int32_t LookAheadWanted() const noexcept final { return FramesAhead(); }

    const std::uint32_t transformPort_;
    host::ChainControls controls_;
    host::OverlapAddSpectralStage stage_;
    std::int32_t halfTransform_ = host::kDefaultHalfTransform;
    float overlap_ = host::kDefaultOverlap;
};

} // namespace lumisett::lv2
