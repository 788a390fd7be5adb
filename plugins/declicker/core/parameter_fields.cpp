#include "plugins/declicker/core/parameter_fields.h"

namespace lumisett::declicker {
void ApplyRecordDefaults(plugin::ParameterRecord& record) {
    WriteValuesToRecord(SettingsValues{}, record);
}

SettingsValues ValuesFromRecord(const plugin::ParameterRecord& record) {
    return {.declick = record.F64(kDeclickOffset),
            .decrackle = record.F64(kDecrackleOffset),
            .mono = record.I32(kMonoOffset),
            .minClick = record.I16(kMinClickOffset),
            .maxEvent = record.I16(kMaxEventOffset),
            .mergeGap = record.I16(kMergeGapOffset),
            .thresholdPasses = record.I16(kPassesOffset)};
}

void WriteValuesToRecord(const SettingsValues& values, plugin::ParameterRecord& record) {
    record.SetI32(kMonoOffset, values.mono);
    record.SetF64(kDeclickOffset, values.declick);
    record.SetF64(kDecrackleOffset, values.decrackle);
    record.SetI16(kMinClickOffset, values.minClick);
    record.SetI16(kMaxEventOffset, values.maxEvent);
    record.SetI16(kMergeGapOffset, values.mergeGap);
    record.SetI16(kPassesOffset, values.thresholdPasses);
}

} // namespace lumisett::declicker
