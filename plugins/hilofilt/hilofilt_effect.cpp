#include "plugins/hilofilt/hilofilt_effect.h"

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/hilofilt/hilofilt_identity.h"

namespace lumisett::hilofilt {
namespace {

using Type = plugin::FieldRange::Type;

// Puts each parameter outside the range the editor and the keys keep it in back to its default
// and keeps the others; true when all were inside. The 12 bytes at offset 4 are another
// program's and never checked.
bool KeepFieldsInRange(plugin::ParameterRecord& record) {
    const FilterParameters& d = kDefaultParameters;
    const plugin::FieldRange fields[] = {
        {"high-pass corner", kHighPassHzOffset, Type::kF32, kHighPassRange.low, kHighPassRange.high, d.highPassHz},
        {"high-pass slope", kHighPassSlopeOffset, Type::kF32, kSlopeRange.low, kSlopeRange.high, d.highPassSlope},
        {"low-pass corner", kLowPassHzOffset, Type::kF32, kLowPassRange.low, kLowPassRange.high, d.lowPassHz},
        {"low-pass slope", kLowPassSlopeOffset, Type::kF32, kSlopeRange.low, kSlopeRange.high, d.lowPassSlope},
    };
    return plugin::KeepInRange(record, fields);
}

FilterParameters ParametersOf(const plugin::ParameterRecord& record) {
    return {record.F32(kHighPassHzOffset), record.F32(kHighPassSlopeOffset), record.F32(kLowPassHzOffset),
            record.F32(kLowPassSlopeOffset)};
}

void StoreParameters(plugin::ParameterRecord& record, const FilterParameters& p) {
    record.SetF32(kHighPassHzOffset, p.highPassHz);
    record.SetF32(kHighPassSlopeOffset, p.highPassSlope);
    record.SetF32(kLowPassHzOffset, p.lowPassHz);
    record.SetF32(kLowPassSlopeOffset, p.lowPassSlope);
}

// The routine the descriptor names: the table applied to one frame.
void SpectralRoutine(const float* h, std::int32_t bins, float* frame) noexcept {
    ApplyResponse(h, bins, frame);
}

} // namespace

void ApplyDefaults(plugin::ParameterRecord& record) {
    StoreParameters(record, kDefaultParameters);
}

EffectDescriptor* HilofiltEffect::Init(std::int32_t kMax, std::string directory) {
    StartRuntime(kIdentity, nullptr, std::move(directory)); // the filter never reads the status word
    plugin::Runtime().CheckFields(&KeepFieldsInRange);
    if (!filter_.Init(kMax, ParametersOf(plugin::Runtime().record()))) {
        return Refuse();
    }
    return Describe(reinterpret_cast<EffectProcessRoutine>(&SpectralRoutine));
}

bool HilofiltEffect::Exit() {
    if (!filter_.initialised()) {
        return true;
    }
    plugin::WithdrawNoiseTable();
    StoreParameters(plugin::Runtime().record(), filter_.parameters());
    filter_.Exit();
    return plugin::Runtime().Finish();
}

bool HilofiltEffect::SetParameter(std::string_view key, std::string_view value) {
    if (!initialised()) {
        return false;
    }
    std::string why;
    const auto changed = WithSetting(filter_.parameters(), key, value, &why);
    if (!changed) {
        return why.empty() ? plugin::RefuseKey(key) : plugin::RefuseValue(key, value, why);
    }
    filter_.SetParameters(*changed);
    return true;
}

} // namespace lumisett::hilofilt
