/*
 * Applies one headless key to a copy of the filter parameters. "flat" swaps in the flat set. The
 * four numeric keys are found in a table of member pointers and ranges, and their value must parse
 * completely as a finite number inside the key's range, or nothing is returned.
 */
#include "plugins/hilofilt/core/filter_parameters.h"

#include "plugin_common/runtime/plugin_runtime.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumisett::hilofilt {
namespace {

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text, so "12Hz" and " 12" are refused. "inf" and "nan" do
    // parse, but they are refused as not finite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

float ParameterRange::Limit(double value) const {
    // The value is clamped in double before it is narrowed, so a huge input becomes high rather
    // than overflowing the float.
    return static_cast<float>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

std::optional<FilterParameters> WithSetting(FilterParameters p, std::string_view key, std::string_view value,
                                            std::string* why) {
    std::string ignored;
    // When no `why` is given, the reason goes to a local, so the code below can write it
    // unconditionally.
    std::string& reason = why != nullptr ? *why : ignored;
    reason.clear();
    if (key == "flat") {
        if (value != "1") {
            reason = "takes only 1";
            return std::nullopt;
        }
        return kFlatParameters;
    }
    struct Key {
        std::string_view name;
        float FilterParameters::*field;
        ParameterRange range;
    };
    static constexpr Key kKeys[] = {
        {"hp_freq", &FilterParameters::highPassHz, kHighPassRange},
        {"hp_slope", &FilterParameters::highPassSlope, kSlopeRange},
        {"lp_freq", &FilterParameters::lowPassHz, kLowPassRange},
        {"lp_slope", &FilterParameters::lowPassSlope, kSlopeRange},
    };
    for (const Key& k : kKeys) {
        if (key != k.name) {
            continue;
        }
        const auto number = ParseNumber(value);
        if (!number) {
            reason = "is not a number";
            return std::nullopt;
        }
        if (!k.range.Contains(*number)) {
            reason = plugin::OutsideRange(k.range.low, k.range.high);
            return std::nullopt;
        }
        p.*k.field = static_cast<float>(*number);
        return p;
    }
    // An unknown key returns nothing, with the reason left cleared.
    return std::nullopt;
}

} // namespace lumisett::hilofilt
