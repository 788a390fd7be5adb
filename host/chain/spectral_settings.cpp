/*
 * Applies the FFT Properties window's size, overlap and mono choices to the settings record. Size
 * and overlap are passed on through the stored callback, and mono goes to the chain's controls;
 * PrepareSpectralStage starts the stage before the chain gets it.
 */
#include "host/chain/spectral_settings.h"

#include "host/chain/spectral_stage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumisett::host {

bool PrepareSpectralStage(OverlapAddSpectralStage& stage, ProcessingChain& chain,
                          const HostSettings& settings) {
    // Set before Start, because Start adopts the requested shape; the chain is only handed a stage
    // that started.
    stage.SetupTransform(settings.halfTransform, settings.overlap);
    if (!stage.Start(settings.bufferPairs)) {
        return false;
    }
    chain.SetSpectralStage(&stage);
    return true;
}

SpectralSettingsControl::SpectralSettingsControl(HostSettings& settings, ChainControls& controls,
                                                 SetupTransformFn setupTransform)
    : settings_(settings), controls_(controls), setupTransform_(std::move(setupTransform)) {}

int32_t SpectralSettingsControl::ChooseTransformSize(int32_t size) {
    // With 1024-pair blocks, a size of 2048 is refused and K stays.
    if (fft::RealFft::SupportedSize(size) && size <= BlockPairs()) {
        settings_.halfTransform = static_cast<int16_t>(size / 2);
    }
    setupTransform_(settings_.halfTransform, settings_.overlap);
    return transformSize();
}

void SpectralSettingsControl::SetOverlap(float overlap) {
    // NaN would pass through clamp, so it leaves v unchanged.
    if (std::isnan(overlap)) {
        return;
    }
    settings_.overlap = std::clamp(overlap, kMinOverlap, kMaxOverlap);
    setupTransform_(settings_.halfTransform, settings_.overlap);
}

void SpectralSettingsControl::SetMono(bool on) {
    settings_.spectralMono = on ? 1 : 0;
    controls_.spectralMono.store(on, std::memory_order_relaxed);
}

} // namespace lumisett::host
