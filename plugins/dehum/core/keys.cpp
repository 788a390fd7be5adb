/*
 * Turns a named setting and its text into a change of the stored settings. Apply picks a setter by
 * key, and each setter parses and checks the text. A setter either writes its field of a snapshot
 * or gives a reason for refusing. ApplyKey stores the snapshot only when the value was taken, so a
 * refused value leaves the settings as they were.
 */
#include "plugins/dehum/core/keys.h"

#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/dehum/core/rumble_design.h"

#include <charconv>
#include <cmath>

namespace lumisett::dehum {
namespace {

// A plain decimal number; from_chars ignores the user's locale.
std::optional<double> ParseNumber(std::string_view text) {
    // A value needing a leading sign, an exponent ("1e3") or trailing text ("60Hz") stops the
    // parse before the end and is refused by the ptr check below.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // isfinite refuses "inf" and "nan", which from_chars reads whatever the format.
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseWhole(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    // "12.5" stops at the dot and is refused, and a number too big for int comes back as an error
    // rather than wrapping.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The setting a key would make of `value`, or the reason it refuses it.
struct Outcome {
    // why is empty whenever taken is true, and the caller reads it only on refusal.
    bool taken = false;
    std::string why;
};

Outcome Taken() {
    return {.taken = true, .why = {}};
}

Outcome Refused(std::string why) {
    return {.taken = false, .why = std::move(why)};
}

Outcome SetSwitch(bool& field, std::string_view value) {
    // Only the exact texts count, so "true", "on" or " 1" are refused.
    if (value != "0" && value != "1") {
        return Refused("takes 0 or 1");
    }
    field = value == "1";
    return Taken();
}

Outcome SetHz(double& field, std::string_view value, double low, double high) {
    const auto number = ParseNumber(value);
    if (!number) {
        return Refused("is not a number");
    }
    // Written as a negated test so that a NaN would fail it too. For example, width "0.05" passes
    // only if it lies between kMinWidthHz and kMaxWidthHz, and the bounds themselves are accepted.
    if (!(*number >= low && *number <= high)) {
        return Refused(plugin::OutsideRange(low, high));
    }
    field = *number;
    return Taken();
}

Outcome SetSlope(std::int32_t& field, std::string_view value) {
    const auto slope = ParseWhole(value);
    // A whole number that parses but is not an offered slope, such as 13, is refused with the same
    // reason as text that does not parse.
    if (!slope || !IsOfferedSlope(*slope)) {
        return Refused("takes 12, 24, 36, 48, 72 or 96");
    }
    field = *slope;
    return Taken();
}

Outcome SetMains(std::int32_t& field, std::string_view value) {
    if (value == "auto") {
        // "auto" is stored as kMainsAuto, not as a frequency.
        field = kMainsAuto;
    } else if (value == "50" || value == "60") {
        field = value == "50" ? 50 : 60;
    } else {
        return Refused("takes auto, 50 or 60");
    }
    return Taken();
}

Outcome SetHarmonics(std::int32_t& field, std::string_view value) {
    const auto count = ParseWhole(value);
    if (!count) {
        return Refused("is not a whole number");
    }
    if (*count < kMinHarmonics || *count > kMaxHarmonicCount) {
        return Refused(plugin::OutsideRange(kMinHarmonics, kMaxHarmonicCount));
    }
    field = *count;
    return Taken();
}

Outcome SetPhase(Phase& field, std::string_view value) {
    if (value != "linear" && value != "minimum") {
        return Refused("takes linear or minimum");
    }
    field = value == "linear" ? Phase::kLinear : Phase::kMinimum;
    return Taken();
}

// Nothing for a key that is not ours.
std::optional<Outcome> Apply(SettingsValues& v, std::string_view key, std::string_view value) {
    // Keys must match exactly and are case-sensitive. The notch width and the rumble corner share
    // SetHz but keep their own bounds.
    if (key == "rumble") return SetSwitch(v.rumbleOn, value);
    if (key == "rumble_freq") return SetHz(v.rumbleHz, value, kMinRumbleHz, kMaxRumbleHz);
    if (key == "rumble_slope") return SetSlope(v.rumbleSlope, value);
    if (key == "phase") return SetPhase(v.phase, value);
    if (key == "hum") return SetSwitch(v.humOn, value);
    if (key == "mains") return SetMains(v.mains, value);
    if (key == "harmonics") return SetHarmonics(v.harmonics, value);
    if (key == "width") return SetHz(v.widthHz, value, kMinWidthHz, kMaxWidthHz);
    return std::nullopt;
}

} // namespace

std::optional<bool> ApplyKey(Settings& settings, std::string_view key, std::string_view value,
                             std::string* why) {
    // Keys come from the window thread, the only writer: snapshot, change one value, store.
    SettingsValues values = settings.Snapshot();
    // Apply only ever changes the local copy, so nothing is visible to others until Store.
    const auto outcome = Apply(values, key, value);
    if (!outcome) {
        return std::nullopt;
    }
    // A refusal returns false without storing, and the reason is copied only when the caller
    // passed somewhere to put it.
    if (!outcome->taken) {
        if (why != nullptr) *why = outcome->why;
        return false;
    }
    settings.Store(values);
    return true;
}

} // namespace lumisett::dehum
