/*
 * Checks, reads and writes the display fields of the analyzer's parameter record.
 * KeepFieldsInRange builds one FieldRange per field and hands each to plugin::KeepInRange. The two
 * dependent pairs, scale top with depth and low with high frequency, go through KeepPairInRange,
 * which narrows the upper field's range by the lower's value. ReadSettings runs that check on a
 * copy before reading the six fields, WriteSettings stores them back, and ApplyDefaults writes a
 * default DisplaySettings around the saved log flag.
 */
#include "plugins/analyzer/core/display_settings.h"

#include "plugins/analyzer/core/stepping.h"

#include <algorithm>
#include <cmath>

namespace lumisett::analyzer {
namespace {

using Type = plugin::FieldRange::Type;

// The float next to `value` towards `to`: the bound of a range that excludes `value`.
double FloatNextTo(float value, float to) {
    // The step is taken in float precision because the fields are stored as 32-bit floats; the
    // result then widens to double exactly.
    return static_cast<double>(std::nextafter(value, to));
}

// The lower and upper field of a pair: the lower in its own range, the upper in the part of
// its range the lower leaves (`above` gives that part's first value), and when the upper had
// to take its default, the lower below that default.
template <typename Above, typename Below>
bool KeepPairInRange(plugin::ParameterRecord& record, plugin::FieldRange lower, plugin::FieldRange upper,
                     Above above, Below below) {
    // The lower field is checked first, so `above` always sees a value inside its range.
    const bool lowerInside = plugin::KeepInRange(record, lower);
    // With the scale pair, a top of 20 raises the depth's low bound to 20 + kScaleStep; std::max
    // keeps the depth's own minimum when that is higher.
    upper.low = std::max(upper.low, above(plugin::FieldValue(record, lower)));
    // When the upper field is inside, the pair is ordered and only the lower field's result
    // decides.
    if (plugin::KeepInRange(record, upper)) {
        return lowerInside;
    }
    // The upper field now holds its fallback, so the lower field's high is capped below it. For
    // example, a depth reset to kDefaultDepth caps the top at kDefaultDepth - kScaleStep.
    lower.high = std::min(lower.high, below(upper.fallback));
    // A lower value above the new cap is reset here as well, so the pair can never end up
    // inverted.
    plugin::KeepInRange(record, lower);
    // At least the upper field was reset, so the record was not fully inside.
    return false;
}

} // namespace

bool KeepFieldsInRange(plugin::ParameterRecord& record) {
    const plugin::FieldRange logFlag{"log flag", kLogOffset, Type::kI32, 0, 1, 0};
    const plugin::FieldRange decay{"decay", kDecayOffset, Type::kI16, kMinDecay, kMaxDecay, kDefaultDecay};
    const plugin::FieldRange top{"scale top", kTopOffset, Type::kI16, kMinScaleTop, kMaxScaleDepth - kScaleStep,
                                 kDefaultTop};
    const plugin::FieldRange depth{"scale depth", kDepthOffset, Type::kI16, kMinScaleTop + kScaleStep,
                                   kMaxScaleDepth, kDefaultDepth};
    // The low frequency shares the high one's upper bound, the float just below kHighestLog, so
    // kHighestLog itself is excluded; the pair rule then lifts high above low.
    const plugin::FieldRange low{"lowest frequency", kLowOffset, Type::kF32, kLowestLog,
                                 FloatNextTo(kHighestLog, 0.0f), kDefaultLow};
    // The high frequency starts one float above kLowestLog, which leaves room above a low
    // frequency at its minimum.
    const plugin::FieldRange high{"highest frequency", kHighOffset, Type::kF32, FloatNextTo(kLowestLog, kHighestLog),
                                  FloatNextTo(kHighestLog, 0.0f), kDefaultHigh};
    bool inside = plugin::KeepInRange(record, logFlag);
    // Each check is called before `&& inside`, so short-circuiting never skips a field after an
    // earlier one failed.
    inside = plugin::KeepInRange(record, decay) && inside;
    inside = KeepPairInRange(record, top, depth, [](double e) { return e + kScaleStep; },
                             [](double n) { return n - kScaleStep; }) && inside;
    inside = KeepPairInRange(record, low, high,
                             [](double lo) { return FloatNextTo(static_cast<float>(lo), kHighestLog); },
                             [](double hi) { return FloatNextTo(static_cast<float>(hi), 0.0f); }) && inside;
    return inside;
}

void ApplyDefaults(plugin::ParameterRecord& record) {
    // WriteSettings would overwrite the flag with the default's 0, so the flag is saved here and
    // restored after it.
    const std::int32_t logFlag = record.I32(kLogOffset); // not reset by the defaults
    WriteSettings(record, DisplaySettings{});
    record.SetI32(kLogOffset, logFlag);
}

DisplaySettings ReadSettings(const plugin::ParameterRecord& record) {
    // The check writes defaults into the record it is given, so it works on a copy and the
    // caller's record stays as read.
    plugin::ParameterRecord checked = record;
    KeepFieldsInRange(checked);
    return {.decibel = checked.I32(kLogOffset) != 0,
            .decay = checked.I16(kDecayOffset),
            .depth = checked.I16(kDepthOffset),
            .top = checked.I16(kTopOffset),
            .low = checked.F32(kLowOffset),
            .high = checked.F32(kHighOffset)};
}

void WriteSettings(plugin::ParameterRecord& record, const DisplaySettings& settings) {
    record.SetI32(kLogOffset, settings.decibel ? 1 : 0);
    // The settings hold ints, but the record's fields are 16-bit, so each value is narrowed on the
    // way in.
    record.SetI16(kDecayOffset, static_cast<std::int16_t>(settings.decay));
    record.SetI16(kDepthOffset, static_cast<std::int16_t>(settings.depth));
    record.SetI16(kTopOffset, static_cast<std::int16_t>(settings.top));
    record.SetF32(kLowOffset, settings.low);
    record.SetF32(kHighOffset, settings.high);
}

} // namespace lumisett::analyzer
