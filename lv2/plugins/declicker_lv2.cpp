/*
 * Exposes the de-scratcher as an LV2 instance by overriding the Instance hooks. Host control
 * values become fields of the declicker::Settings record, and each block of interleaved 16-bit
 * stereo pairs goes through a DescratchStream built on that record. The constructor's Open()
 * brings the stream up, and ResetCore starts it over at the render block size.
 */
#include "lv2/plugins/declicker_lv2.h"

#include "lv2/adapter/instance.h"
#include "plugin_common/effect_api.h"
#include "plugins/declicker/core/descratch_stream.h"
#include "plugins/declicker/core/editor_math.h"

#include <algorithm>

namespace lumisett::lv2 {
namespace {

constexpr std::uint32_t kDeclick = kFirstControl;
constexpr std::uint32_t kDecrackle = kFirstControl + 1;
constexpr std::uint32_t kMono = kFirstControl + 2;
constexpr std::uint32_t kDeplop = kFirstControl + 3;
constexpr std::uint32_t kMethod = kFirstControl + 4;

class DeclickerInstance final : public Instance {
public:
    explicit DeclickerInstance(double rate) : Instance(kDeclickerSpec, rate) { Open(); }

private:
    // The keys' rules (declicker/core/keys): a strength s stands for the slider position 100 - s.
    void ApplyControl(std::uint32_t port, float value) noexcept override {
        // Both strengths are clamped to 0..100 and then mirrored. For example, the default
        // strength 24.99751 becomes slider position 75.00249 before the key's rule turns it into a
        // factor.
        const double strength = std::clamp(static_cast<double>(value), 0.0, 100.0);
        switch (port) {
        case kDeclick: settings_.SetDeclick(declicker::DeclickOfPosition(100.0 - strength)); break;
        case kDecrackle: settings_.SetDecrackle(declicker::DecrackleOfPosition(100.0 - strength)); break;
        // Each switch counts 0.5 and above as on, so any host value in 0..1 falls on one side.
        case kMono: settings_.SetMono(value >= 0.5f); break;
        case kDeplop: settings_.SetDeplop(value >= 0.5f); break;
        case kMethod:
            settings_.SetMethod(value >= 0.5f ? declicker::Method::kModel : declicker::Method::kClassic);
            break;
        default: break;
        }
    }
    void ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept override {
        stream_.Process(CHANNEL_MASK_STEREO, pairs, block);
    }
    std::int32_t CoreLatency() const override { return declicker::kLatencyFrames; }
    bool OpenCore(std::int32_t blockPairs) override { return stream_.Open(blockPairs); }
    void ResetCore() override {
        stream_.Close();
        stream_.Open(kRenderBlockPairs);
    }

    declicker::Settings settings_;
    // Declared after settings_ so that the record already exists when the stream is built on it.
    declicker::DescratchStream stream_{settings_};
};

} // namespace

const LV2_Descriptor& DeclickerDescriptor() {
    static const LV2_Descriptor descriptor = DescriptorOf<DeclickerInstance>(kDeclickerSpec);
    return descriptor;
}

} // namespace lumisett::lv2
