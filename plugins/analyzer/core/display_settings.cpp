#include "plugins/analyzer/core/display_settings.h"

#include "plugins/analyzer/core/stepping.h"

#include <cmath>

namespace lumisett::analyzer {
namespace {

bool ScaleIsUsable(int depth, int top) {
    return top >= kMinScaleTop && top + kScaleStep <= depth && depth <= kMaxScaleDepth;
}

bool FrequenciesAreUsable(float low, float high) {
    return std::isfinite(low) && std::isfinite(high) && low >= kLowestLog && low < high &&
           high < kHighestLog;
}

} // namespace

void ApplyDefaults(plugin::ParameterRecord& record) {
    const std::int32_t logFlag = record.I32(kLogOffset); // not reset by the defaults
    WriteSettings(record, DisplaySettings{});
    record.SetI32(kLogOffset, logFlag);
}

DisplaySettings ReadSettings(const plugin::ParameterRecord& record) {
    DisplaySettings settings;
    settings.decibel = record.I32(kLogOffset) != 0;
    const int decay = record.I16(kDecayOffset);
    if (decay >= kMinDecay && decay <= kMaxDecay) {
        settings.decay = decay;
    }
    const int depth = record.I16(kDepthOffset);
    const int top = record.I16(kTopOffset);
    if (ScaleIsUsable(depth, top)) {
        settings.depth = depth;
        settings.top = top;
    }
    const float low = record.F32(kLowOffset);
    const float high = record.F32(kHighOffset);
    if (FrequenciesAreUsable(low, high)) {
        settings.low = low;
        settings.high = high;
    }
    return settings;
}

void WriteSettings(plugin::ParameterRecord& record, const DisplaySettings& settings) {
    record.SetI32(kLogOffset, settings.decibel ? 1 : 0);
    record.SetI16(kDecayOffset, static_cast<std::int16_t>(settings.decay));
    record.SetI16(kDepthOffset, static_cast<std::int16_t>(settings.depth));
    record.SetI16(kTopOffset, static_cast<std::int16_t>(settings.top));
    record.SetF32(kLowOffset, settings.low);
    record.SetF32(kHighOffset, settings.high);
}

} // namespace lumisett::analyzer
