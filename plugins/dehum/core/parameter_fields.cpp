/*
 * Describes the filter's eight parameter-record fields, each with its offset, type, range and
 * default, and converts between a record and SettingsValues. The defaults come from a
 * default-constructed SettingsValues, so record defaults and settings defaults cannot differ.
 * KeepFieldsInRange first applies the table's ranges. It then replaces any slope or mains value
 * that lies inside its range but is not offered with the default.
 */
#include "plugins/dehum/core/parameter_fields.h"

#include "plugins/dehum/core/rumble_design.h"

#include <array>

namespace lumisett::dehum {
namespace {

using Type = plugin::FieldRange::Type;

// The single source of every default in the table and in the two resets below.
constexpr SettingsValues kDefaults{};

const std::array<plugin::FieldRange, 8>& Fields() {
    // Built once, on the first call, and shared by every later call.
    static const std::array<plugin::FieldRange, 8> fields{{
        {"rumble", kRumbleOnOffset, Type::kI32, 0, 1, kDefaults.rumbleOn ? 1.0 : 0.0},
        {"hum", kHumOnOffset, Type::kI32, 0, 1, kDefaults.humOn ? 1.0 : 0.0},
        {"slope", kSlopeOffset, Type::kI32, kSlopes.front(), kSlopes.back(), kDefaults.rumbleSlope},
        {"rumble corner", kRumbleHzOffset, Type::kF64, kMinRumbleHz, kMaxRumbleHz, kDefaults.rumbleHz},
        {"notch width", kWidthOffset, Type::kF64, kMinWidthHz, kMaxWidthHz, kDefaults.widthHz},
        {"phase", kPhaseOffset, Type::kI32, 0, 1, static_cast<double>(kDefaults.phase)},
        {"mains", kMainsOffset, Type::kI32, kMainsAuto, 60, kDefaults.mains},
        {"harmonics", kHarmonicsOffset, Type::kI32, kMinHarmonics, kMaxHarmonicCount, kDefaults.harmonics},
    }};
    return fields;
}

// The mains range runs from kMainsAuto to 60, and this narrows it to the three values a control
// offers.
bool IsOfferedMains(std::int32_t mains) {
    return mains == kMainsAuto || mains == 50 || mains == 60;
}

} // namespace

bool KeepFieldsInRange(plugin::ParameterRecord& record) {
    // Only ranges are checked here, so a value inside the range that no control offers survives to
    // the checks below.
    bool inside = plugin::KeepInRange(record, Fields());
    // A range holds values no control offers: 13 dB/oct, 55 Hz mains.
    if (!IsOfferedSlope(record.I32(kSlopeOffset))) {
        // Reset to the default rather than to the nearest offered value, and the record is
        // reported as having been out of range.
        record.SetI32(kSlopeOffset, kDefaults.rumbleSlope);
        inside = false;
    }
    if (!IsOfferedMains(record.I32(kMainsOffset))) {
        record.SetI32(kMainsOffset, kDefaults.mains);
        inside = false;
    }
    return inside;
}

void ApplyRecordDefaults(plugin::ParameterRecord& record) {
    // Writing a default SettingsValues sets all eight fields at once.
    WriteValuesToRecord(SettingsValues{}, record);
}

SettingsValues ValuesFromRecord(const plugin::ParameterRecord& record) {
    // Flags read as on only for exactly 1, so any other stored number counts as off. Phase reads
    // as minimum only for 1, otherwise as linear.
    return {.rumbleOn = record.I32(kRumbleOnOffset) == 1,
            .rumbleHz = record.F64(kRumbleHzOffset),
            .rumbleSlope = record.I32(kSlopeOffset),
            .phase = record.I32(kPhaseOffset) == 1 ? Phase::kMinimum : Phase::kLinear,
            .humOn = record.I32(kHumOnOffset) == 1,
            .mains = record.I32(kMainsOffset),
            .harmonics = record.I32(kHarmonicsOffset),
            .widthHz = record.F64(kWidthOffset)};
}

void WriteValuesToRecord(const SettingsValues& values, plugin::ParameterRecord& record) {
    record.SetI32(kRumbleOnOffset, values.rumbleOn ? 1 : 0);
    record.SetI32(kHumOnOffset, values.humOn ? 1 : 0);
    record.SetI32(kSlopeOffset, values.rumbleSlope);
    record.SetF64(kRumbleHzOffset, values.rumbleHz);
    record.SetF64(kWidthOffset, values.widthHz);
    record.SetI32(kPhaseOffset, static_cast<std::int32_t>(values.phase));
    record.SetI32(kMainsOffset, values.mains);
    record.SetI32(kHarmonicsOffset, values.harmonics);
}

} // namespace lumisett::dehum
