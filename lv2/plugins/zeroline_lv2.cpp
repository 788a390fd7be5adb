/*
 * Exposes the DC-offset remover as an LV2 instance with no controls: each block of interleaved
 * 16-bit stereo pairs goes straight through a DcStream, and the reported latency is zero.
 */
#include "lv2/plugins/zeroline_lv2.h"

#include "lv2/adapter/instance.h"
#include "plugin_common/effect_api.h"
#include "plugins/zeroline/core/dc_stream.h"

namespace lumisett::lv2 {
namespace {

class ZerolineInstance final : public Instance {
public:
    explicit ZerolineInstance(double rate) : Instance(kZerolineSpec, rate) { Open(); }

private:
    // There are no control ports, so every value is ignored.
    void ApplyControl(std::uint32_t, float) noexcept override {}
    void ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept override {
        stream_.Process(CHANNEL_MASK_STEREO, pairs, block);
    }
    std::int32_t CoreLatency() const override { return 0; }
    bool OpenCore(std::int32_t blockPairs) override { return stream_.Open(blockPairs); }
    // Closing and reopening clears the stream's state for a fresh run.
    void ResetCore() override {
        stream_.Close();
        stream_.Open(kRenderBlockPairs);
    }

    zeroline::DcStream stream_;
};

} // namespace

const LV2_Descriptor& ZerolineDescriptor() {
    static const LV2_Descriptor descriptor = DescriptorOf<ZerolineInstance>(kZerolineSpec);
    return descriptor;
}

} // namespace lumisett::lv2
