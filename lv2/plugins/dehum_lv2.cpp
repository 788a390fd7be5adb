/*
 * Exposes the hum and rumble filter as an LV2 instance. Each control port edits one field of the
 * local SettingsValues record, and the whole record is then stored into dehum::Settings. The
 * DehumStream built on those settings filters each block of interleaved 16-bit stereo pairs at the
 * instance's rate. Open() in the constructor starts the stream, and ResetCore closes and reopens
 * it at the render block size.
 */
#include "lv2/plugins/dehum_lv2.h"

#include "lv2/adapter/instance.h"
#include "plugin_common/effect_api.h"
#include "plugins/dehum/core/dehum_stream.h"

#include <algorithm>
#include <cmath>

namespace lumisett::lv2 {
namespace {

constexpr std::uint32_t kRumble = kFirstControl;
constexpr std::uint32_t kRumbleFreq = kFirstControl + 1;
constexpr std::uint32_t kRumbleSlope = kFirstControl + 2;
constexpr std::uint32_t kPhase = kFirstControl + 3;
constexpr std::uint32_t kHum = kFirstControl + 4;
constexpr std::uint32_t kMains = kFirstControl + 5;
constexpr std::uint32_t kHarmonics = kFirstControl + 6;
constexpr std::uint32_t kWidth = kFirstControl + 7;

// The slope of the list nearest to `value`.
std::int32_t NearestSlope(float value) {
    // Starts from 96 and moves only on a strictly smaller distance, so a tie keeps the earlier
    // slope. For example, 60 is 12 from both 48 and 72 and gives 48, and 30 is 6 from both 24 and
    // 36 and gives 24. Values off either end snap to 12 or 96.
    std::int32_t best = 96;
    for (const ScalePoint& point : kDehumSlopes) {
        if (std::fabs(point.value - value) < std::fabs(static_cast<float>(best) - value)) {
            best = static_cast<std::int32_t>(point.value);
        }
    }
    return best;
}

class DehumInstance final : public Instance {
public:
    explicit DehumInstance(double rate) : Instance(kDehumSpec, rate) { Open(); }

private:
    // Each port's value, kept in the ranges of the keys (dehum/core/keys), changes one field;
    // the filter takes the whole record at its next block.
    void ApplyControl(std::uint32_t port, float value) noexcept override {
        switch (port) {
        case kRumble: values_.rumbleOn = value >= 0.5f; break;
        case kRumbleFreq: values_.rumbleHz = std::clamp(static_cast<double>(value), dehum::kMinRumbleHz, dehum::kMaxRumbleHz); break;
        case kRumbleSlope: values_.rumbleSlope = NearestSlope(value); break;
        case kPhase: values_.phase = value >= 0.5f ? dehum::Phase::kMinimum : dehum::Phase::kLinear; break;
        case kHum: values_.humOn = value >= 0.5f; break;
        // The scale points 0, 50 and 60 map to auto, 50 and 60. Values in between split at 25 and
        // 55, so 40 means 50 Hz and 57 means 60 Hz.
        case kMains: values_.mains = value >= 55.0f ? 60 : value >= 25.0f ? 50 : dehum::kMainsAuto; break;
        case kHarmonics:
            values_.harmonics = std::clamp(static_cast<std::int32_t>(std::lround(value)), dehum::kMinHarmonics,
                                           dehum::kMaxHarmonicCount);
            break;
        case kWidth: values_.widthHz = std::clamp(static_cast<double>(value), dehum::kMinWidthHz, dehum::kMaxWidthHz); break;
        // Unknown ports return without storing, so the settings are stored only when a field
        // changed.
        default: return;
        }
        settings_.Store(values_);
    }
    void ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept override {
        stream_.Process(rate(), CHANNEL_MASK_STEREO, pairs, block);
    }
    std::int32_t CoreLatency() const override { return dehum::kLatencyPairs; }
    bool OpenCore(std::int32_t blockPairs) override { return stream_.Open(blockPairs); }
    void ResetCore() override {
        stream_.Close();
        stream_.Open(kRenderBlockPairs);
    }

    dehum::SettingsValues values_;
    dehum::Settings settings_;
    dehum::DehumStream stream_{settings_};
};

} // namespace

const LV2_Descriptor& DehumDescriptor() {
    static const LV2_Descriptor descriptor = DescriptorOf<DehumInstance>(kDehumSpec);
    return descriptor;
}

} // namespace lumisett::lv2
