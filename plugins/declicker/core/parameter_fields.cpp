#include "plugins/declicker/core/parameter_fields.h"

#include "plugins/declicker/core/editor_math.h"

#include <array>

namespace lumisett::declicker {
namespace {

bool Tagged(const plugin::ParameterRecord& record) {
    return record.U32(kChoicesOffset) == kChoicesTag;
}

// The method byte is the lowest of the little-endian word at its offset.
constexpr std::uint32_t kMethodByte = 0xFFu;

using Type = plugin::FieldRange::Type;

constexpr std::int16_t kLongestEvent = 500;
constexpr SettingsValues kDefaults{};

// The fields whose range stands alone; the maximum event length depends on the minimum.
const std::array<plugin::FieldRange, 6>& IndependentFields() {
    static const std::array<plugin::FieldRange, 6> fields{{
        {"mono", kMonoOffset, Type::kI32, 0, 1, kDefaults.mono},
        {"declick", kDeclickOffset, Type::kF64, DeclickOfPosition(0), DeclickOfPosition(kSliderSteps),
         kDefaults.declick},
        {"decrackle", kDecrackleOffset, Type::kF64, DecrackleOfPosition(0), DecrackleOfPosition(kSliderSteps),
         kDefaults.decrackle},
        {"minimum click length", kMinClickOffset, Type::kI16, 1, kLongestEvent - 1, kDefaults.minClick},
        {"merge gap", kMergeGapOffset, Type::kI16, kPlainGap, kPlopGap, kDefaults.mergeGap},
        {"threshold passes", kPassesOffset, Type::kI16, kPlainPasses, kPlopPasses, kDefaults.thresholdPasses},
    }};
    return fields;
}

} // namespace

bool KeepFieldsInRange(plugin::ParameterRecord& record) {
    bool inside = plugin::KeepInRange(record, IndependentFields());
    const plugin::FieldRange maxEvent{"maximum event length", kMaxEventOffset, Type::kI16,
                                      record.I16(kMinClickOffset) + 1.0, kLongestEvent,
                                      kDefaults.maxEvent};
    inside = plugin::KeepInRange(record, maxEvent) && inside;
    if (Tagged(record)) {
        const plugin::FieldRange method{"method", kMethodOffset, Type::kU8, 0, 1, 0};
        inside = plugin::KeepInRange(record, method) && inside;
    }
    return inside;
}

void ApplyRecordDefaults(plugin::ParameterRecord& record) {
    WriteValuesToRecord(SettingsValues{}, record);
}

SettingsValues ValuesFromRecord(const plugin::ParameterRecord& record) {
    const bool model = Tagged(record) && (record.U32(kMethodOffset) & kMethodByte) == 1;
    return {.method = model ? Method::kModel : Method::kClassic,
            .declick = record.F64(kDeclickOffset),
            .decrackle = record.F64(kDecrackleOffset),
            .mono = record.I32(kMonoOffset),
            .minClick = record.I16(kMinClickOffset),
            .maxEvent = record.I16(kMaxEventOffset),
            .mergeGap = record.I16(kMergeGapOffset),
            .thresholdPasses = record.I16(kPassesOffset)};
}

void WriteValuesToRecord(const SettingsValues& values, plugin::ParameterRecord& record) {
    // Whatever an older version left in the 8 bytes stays until model has to be saved; then the
    // tag goes in and the spare bytes after the method are cleared. A tag already there keeps
    // them, and says classic when that is the method.
    const bool tagged = Tagged(record);
    if (tagged || values.method != Method::kClassic) {
        const std::uint32_t spare = tagged ? record.U32(kMethodOffset) & ~kMethodByte : 0;
        const std::uint32_t method = values.method == Method::kModel ? 1 : 0;
        record.SetU32(kChoicesOffset, kChoicesTag);
        record.SetU32(kMethodOffset, spare | method);
    }
    record.SetI32(kMonoOffset, values.mono);
    record.SetF64(kDeclickOffset, values.declick);
    record.SetF64(kDecrackleOffset, values.decrackle);
    record.SetI16(kMinClickOffset, values.minClick);
    record.SetI16(kMaxEventOffset, values.maxEvent);
    record.SetI16(kMergeGapOffset, values.mergeGap);
    record.SetI16(kPassesOffset, values.thresholdPasses);
}

} // namespace lumisett::declicker
