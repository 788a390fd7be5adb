/*
 * Exposes the low/high-pass filter as a spectral LV2 instance: SpectralInstance hands each frame
 * to a ResponseFilter. Control ports edit a FilterParameters record, which is pushed into the
 * filter once the filter exists. Values set before initialisation are kept in the record and
 * passed to Init in OpenFrames, so none of them is lost.
 */
#include "lv2/plugins/hilofilt_lv2.h"

#include "plugin_common/effect_api.h"
#include "plugins/hilofilt/core/response_filter.h"

namespace lumisett::lv2 {
namespace {

constexpr std::uint32_t kHighPassHz = kFirstControl;
constexpr std::uint32_t kHighPassSlope = kFirstControl + 1;
constexpr std::uint32_t kLowPassHz = kFirstControl + 2;
constexpr std::uint32_t kLowPassSlope = kFirstControl + 3;
constexpr std::uint32_t kTransform = kFirstControl + 4;

class HilofiltInstance final : public SpectralInstance {
public:
    explicit HilofiltInstance(double rate) : SpectralInstance(kHilofiltSpec, rate, kTransform) { Open(); }
    ~HilofiltInstance() override { filter_.Exit(); }

private:
    // Initialises only once. A later call, with the filter already up, returns true without
    // rebuilding it.
    bool OpenFrames() override { return filter_.initialised() || filter_.Init(EFFECT_HOST_KMAX, parameters_); }
    // Within the editor's ranges (hilofilt/core/filter_parameters); the table is rebuilt before
    // the next frame (no frame runs meanwhile: the host's run() is the only caller of both).
    void ApplyOwnControl(std::uint32_t port, float value) noexcept override {
        switch (port) {
        case kHighPassHz: parameters_.highPassHz = hilofilt::kHighPassRange.Limit(value); break;
        case kHighPassSlope: parameters_.highPassSlope = hilofilt::kSlopeRange.Limit(value); break;
        case kLowPassHz: parameters_.lowPassHz = hilofilt::kLowPassRange.Limit(value); break;
        case kLowPassSlope: parameters_.lowPassSlope = hilofilt::kSlopeRange.Limit(value); break;
        // Any other port number returns before the filter is touched.
        default: return;
        }
        if (filter_.initialised()) {
            filter_.SetParameters(parameters_);
        }
    }
    void ProcessFrame(std::int32_t rate, std::int32_t mask, std::int32_t bins, float* frame,
                      plugin::FollowingFrames /*following: no look-ahead*/) noexcept override {
        // No following frames are passed on, so the filter works on one frame at a time.
        filter_.Process(rate, mask, bins, frame);
    }

    hilofilt::FilterParameters parameters_ = hilofilt::kDefaultParameters;
    hilofilt::ResponseFilter filter_;
};

} // namespace

const LV2_Descriptor& HilofiltDescriptor() {
    static const LV2_Descriptor descriptor = DescriptorOf<HilofiltInstance>(kHilofiltSpec);
    return descriptor;
}

} // namespace lumisett::lv2
