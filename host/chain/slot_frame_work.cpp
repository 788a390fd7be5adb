// The spectral stage over the chain slots: the stage's frames go to the chain's spectral
// plug-ins and the analyzer. Apart from the stage itself, so that a stage around other work
// does not bring the chain slots along.

#include "host/chain/spectral_stage.h"

namespace lumisett::host {

OverlapAddSpectralStage::OverlapAddSpectralStage(const ChainSlots& slots, const ChainControls& controls)
    : OverlapAddSpectralStage(std::make_unique<SlotFrameWork>(slots), controls) {}

// The analyzer watches every position, also under bypass-all (with mask 0); the kind-1
// plug-ins then work on scratch, so their gains are never applied.
void SlotFrameWork::RunFrame(int32_t rate, int mask, bool bypassAll, int32_t half, float* frame,
                             float* scratch, FollowingFrames following) noexcept {
    const TransDataFn transData = AnalyzerTakingPart();
    float* spectralFrame = bypassAll ? scratch : frame;
    int32_t position = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const ChainSlot& slot = slots_.slot(i);
        if (slot.open.load(std::memory_order_acquire) == 0) {
            continue;
        }
        const int32_t kind = slot.kind.load(std::memory_order_relaxed);
        if (kind != KIND_SPECTRAL && kind != KIND_ANALYZER) {
            continue;
        }
        const bool on = slot.on.load(std::memory_order_relaxed);
        const int slotMask = bypassAll || !on ? CHANNEL_MASK_BYPASS : mask;
        if (transData != nullptr) {
            transData(rate, slotMask, half, position, frame);
        }
        ++position;
        if (kind != KIND_SPECTRAL) {
            continue;
        }
        if (slot.effect.doEffectAhead != nullptr) {
            slot.effect.doEffectAhead(rate, slotMask, half, spectralFrame, following.frames, following.count);
        } else if (slot.effect.doEffect != nullptr) {
            slot.effect.doEffect(rate, slotMask, half, nullptr, spectralFrame);
        }
    }
    if (transData != nullptr) {
        transData(rate, CHANNEL_MASK_BYPASS, half, position, frame); // the stage's output
    }
}

// The most any open spectral plug-in asks for: the stage hands every one the same frames.
int32_t SlotFrameWork::LookAheadWanted() const noexcept {
    for (int i = 0; i < kSlotCount; ++i) {
        const ChainSlot& slot = slots_.slot(i);
        if (slot.open.load(std::memory_order_acquire) != 0 &&
            slot.kind.load(std::memory_order_relaxed) == KIND_SPECTRAL && slot.effect.doEffectAhead != nullptr) {
            return EFFECT_MAX_LOOK_AHEAD;
        }
    }
    return 0;
}

// The bound TransData, provided its plug-in is open: a slot that OpenEffect refused gets no
// calls, and one being unloaded is closed before it is unbound.
TransDataFn SlotFrameWork::AnalyzerTakingPart() const {
    const TransDataFn bound = slots_.boundTransData();
    if (bound == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        const ChainSlot& slot = slots_.slot(i);
        if (slot.open.load(std::memory_order_acquire) != 0 &&
            slot.kind.load(std::memory_order_relaxed) == KIND_ANALYZER && slot.effect.transData == bound) {
            return bound;
        }
    }
    return nullptr;
}

} // namespace lumisett::host
