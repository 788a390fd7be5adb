#pragma once
// The settings a headless run may hand the hum and rumble filter by name (SetEffectParam):
//   rumble, hum     0 or 1
//   rumble_freq     the high-pass corner in Hz, kMinRumbleHz .. kMaxRumbleHz
//   rumble_slope    dB per octave: 12, 24, 36, 48, 72 or 96
//   phase           linear or minimum
//   mains           auto, 50 or 60
//   harmonics       how many harmonics of the mains are removed, a whole number
//                   kMinHarmonics .. kMaxHarmonicCount
//   width           the notches' width in Hz, kMinWidthHz .. kMaxWidthHz (settings.h)
// Values outside these are refused and change nothing: a batch job must not run with a
// setting other than the one it asked for.

#include "plugins/dehum/core/settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumisett::dehum {

// Nothing when `key` is none of the filter's own; else whether the value was taken. A refused
// value leaves the reason in `why` when given ("is outside 10..120").
std::optional<bool> ApplyKey(Settings& settings, std::string_view key, std::string_view value,
                             std::string* why = nullptr);

} // namespace lumisett::dehum
