#pragma once
// declicker.par: where each setting sits in the 56-byte record, and its defaults.
//
//   0  magic (0x26031970)        24  double: decrackle factor K   36  int16: merge gap
//   4  int32: mono option        32  int16: minimum click length  38  int16: threshold passes
//   8  double: declick factor D  34  int16: maximum event length  40  editor rectangle
//   16 eight spare bytes: our tag and the method, or an older version's leftovers (below)

#include "plugin_common/runtime/parameter_record.h"
#include "plugins/declicker/core/settings.h"

#include <cstddef>
#include <cstdint>

namespace lumisett::declicker {

inline constexpr std::size_t kRecordSize = 56;
inline constexpr std::uint32_t kRecordMagic = 0x26031970;
inline constexpr std::size_t kMonoOffset = 4;
inline constexpr std::size_t kDeclickOffset = 8;
// The 8 bytes at offset 16 were spare in older versions, which write back whatever they read
// there. Ours, when they begin with kChoicesTag (the letters "LMDC"): the method (0 classic,
// 1 model) at offset 20; offsets 21..23 are kept. Without the tag the record means classic and
// the 8 bytes are written back as read until the record has to say model; a tagged method byte
// other than 0 or 1 means classic too.
inline constexpr std::size_t kChoicesOffset = 16;
inline constexpr std::uint32_t kChoicesTag = 0x43444D4Cu; // 'L' 'M' 'D' 'C', little-endian
inline constexpr std::size_t kMethodOffset = 20;
inline constexpr std::size_t kDecrackleOffset = 24;
inline constexpr std::size_t kMinClickOffset = 32;
inline constexpr std::size_t kMaxEventOffset = 34;
inline constexpr std::size_t kMergeGapOffset = 36;
inline constexpr std::size_t kPassesOffset = 38;
inline constexpr std::size_t kRectangleOffset = 40;

// The defaults of a missing or invalid file; the magic and bytes 16..23 are left as they are,
// except that a method of ours there becomes classic.
void ApplyRecordDefaults(plugin::ParameterRecord& record);

// Puts every field that neither a control nor a key could have produced back to its default
// and keeps the others; true when all were inside. The ranges:
//   mono 0..1; D 26..341.23 and K 1..100 (the sliders' ends); with our tag, the method 0..1;
//   minimum click length 1..499; maximum event length above the minimum, at most 500;
//   merge gap 2..8; threshold passes 4..12 (what de-plop writes, off and on).
// Bytes 16..23 without the tag, and 21..23 with it, are another program's: never checked.
bool KeepFieldsInRange(plugin::ParameterRecord& record);

SettingsValues ValuesFromRecord(const plugin::ParameterRecord& record);
void WriteValuesToRecord(const SettingsValues& values, plugin::ParameterRecord& record);

} // namespace lumisett::declicker
