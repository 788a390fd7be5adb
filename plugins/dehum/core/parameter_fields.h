#pragma once
// dehum.par: where each setting sits in the 76-byte record, and its defaults.
//
//   0  magic (0x26031970)          16 double: rumble corner, Hz   36 int32: mains (0, 50, 60)
//   4  int32: rumble on            24 double: notch width, Hz     40 int32: harmonics
//   8  int32: hum on               32 int32: phase (0 linear,     44 16 reserved bytes, kept
//   12 int32: slope, dB/oct              1 minimum)               60 editor rectangle

#include "plugin_common/runtime/parameter_record.h"
#include "plugins/dehum/core/settings.h"

#include <cstddef>
#include <cstdint>

namespace lumisett::dehum {

inline constexpr std::size_t kRecordSize = 76;
inline constexpr std::uint32_t kRecordMagic = 0x26031970;
inline constexpr std::size_t kRumbleOnOffset = 4;
inline constexpr std::size_t kHumOnOffset = 8;
inline constexpr std::size_t kSlopeOffset = 12;
inline constexpr std::size_t kRumbleHzOffset = 16;
inline constexpr std::size_t kWidthOffset = 24;
inline constexpr std::size_t kPhaseOffset = 32;
inline constexpr std::size_t kMainsOffset = 36;
inline constexpr std::size_t kHarmonicsOffset = 40;
// Room for settings of a later version: read and written back as they are, never checked.
inline constexpr std::size_t kReservedOffset = 44;
inline constexpr std::size_t kReservedBytes = 16;
inline constexpr std::size_t kRectangleOffset = 60;

// The defaults of a missing or invalid file (SettingsValues{}); the reserved bytes keep what
// the record held.
void ApplyRecordDefaults(plugin::ParameterRecord& record);

// Puts every field that neither a control nor a key could have produced back to its default
// and keeps the others; true when all were inside. The ranges are the controls' (settings.h):
// the switches 0..1; the corner and the width; phase 0..1; the harmonics; and, beyond a range,
// the slope one of kSlopes and the mains one of 0, 50, 60.
bool KeepFieldsInRange(plugin::ParameterRecord& record);

SettingsValues ValuesFromRecord(const plugin::ParameterRecord& record);
void WriteValuesToRecord(const SettingsValues& values, plugin::ParameterRecord& record);

} // namespace lumisett::dehum
