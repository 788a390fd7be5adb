/*
 * Turns a named setting and its text value into a change to Settings: strengths are parsed as
 * plain decimals from 0 to 100 and flipped into editor slider positions, switches take only "0" or
 * "1", and the method takes "classic" or "model". A refused value returns false and leaves
 * Settings untouched; an unknown key returns nothing.
 */
#include "plugins/declicker/core/keys.h"

#include "plugins/declicker/core/editor_math.h"

#include <charconv>

namespace lumisett::declicker {
namespace {

// A plain decimal number from 0 to 100; from_chars ignores the user's locale.
std::optional<double> ParseStrength(std::string_view text, std::string& why) {
    double value = 0;
    const char* end = text.data() + text.size();
    // Fixed format refuses exponent forms such as "1e2", and the ptr check refuses trailing text:
    // "50%" parses 50 but stops at '%'.
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || ptr != end) {
        why = "is not a number";
        return std::nullopt;
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(value >= 0.0 && value <= 100.0)) {
        why = "is outside 0..100";
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseSwitch(std::string_view text) {
    // Anything else, such as "true" or " 1", is refused.
    if (text == "0" || text == "1") {
        return text == "1";
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> ApplyKey(Settings& settings, std::string_view key, std::string_view value,
                             std::string* why) {
    std::string reason;
    if (key == "declick" || key == "decrackle") {
        const auto strength = ParseStrength(value, reason);
        if (!strength) {
            if (why != nullptr) *why = reason;
            return false;
        }
        // The editor's slider runs from 0 at the top (strength 100) to 100 at the bottom.
        const double position = 100.0 - *strength;
        if (key == "declick") {
            settings.SetDeclick(DeclickOfPosition(position));
        } else {
            settings.SetDecrackle(DecrackleOfPosition(position));
        }
        return true;
    }
    if (key == "mono" || key == "deplop") {
        const auto on = ParseSwitch(value);
        if (!on) {
            if (why != nullptr) *why = "takes 0 or 1";
            return false;
        }
        if (key == "mono") {
            settings.SetMono(*on);
        } else {
            settings.SetDeplop(*on);
        }
        return true;
    }
    if (key == "method") {
        if (value != "classic" && value != "model") {
            if (why != nullptr) *why = "takes classic or model";
            return false;
        }
        settings.SetMethod(value == "classic" ? Method::kClassic : Method::kModel);
        return true;
    }
    // Settings stay unchanged, and `why` is left as it was.
    return std::nullopt;
}

} // namespace lumisett::declicker
