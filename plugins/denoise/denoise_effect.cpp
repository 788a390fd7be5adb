#include "plugins/denoise/denoise_effect.h"

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/denoise/core/adaptive_rule.h"
#include "plugins/denoise/core/profile_file.h"
#include "plugins/denoise/core/slider_scale.h"
#include "plugins/denoise/denoise_identity.h"
#include "platform/message.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumisett::denoise {
namespace {

constexpr const char* kProfileErrorCaption = " Error: noiseprofile";

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The method and the auto choice as the record's bytes at offset 8 hold them.
struct Choices {
    std::int32_t method = kClassic;
    bool autoProfile = false;
    bool tagged = false;
    bool quarterDecibelScale = false; // T is on the adaptive threshold's present scale
};

// Bytes that are not ours (no tag) mean classic and not auto; a tagged byte out of its range
// falls back the same way, each on its own.
Choices ReadChoices(const plugin::ParameterRecord& record) {
    Choices choices;
    const auto bytes = record.bytes();
    if (bytes.size() < kChoicesSpareOffset || record.U32(kChoicesOffset) != kChoicesTag) {
        return choices;
    }
    choices.tagged = true;
    const std::uint8_t method = bytes[kMethodOffset];
    choices.method = method == kAdaptive ? kAdaptive : kClassic;
    choices.autoProfile = bytes[kAutoOffset] == 1;
    choices.quarterDecibelScale = bytes[kThresholdScaleOffset] == kQuarterDecibelScale;
    return choices;
}

// Writes the tag, the method, the auto byte and the threshold's scale; the spare byte after them
// is cleared when the tag is new (it held another program's leftovers) and kept when it was
// there.
void WriteChoices(plugin::ParameterRecord& record, const Choices& choices) {
    if (!choices.tagged) {
        record.SetU32(kChoicesOffset, kChoicesTag);
        record.SetU8(kChoicesSpareOffset, 0);
    }
    record.SetU8(kThresholdScaleOffset, kQuarterDecibelScale);
    const auto method = static_cast<std::uint16_t>(choices.method == kAdaptive ? kAdaptive : kClassic);
    const auto autoByte = static_cast<std::uint16_t>(choices.autoProfile ? 1 : 0);
    static_assert(kAutoOffset == kMethodOffset + 1);
    record.SetI16(kMethodOffset, static_cast<std::int16_t>(method | (autoByte << 8)));
}

using Type = plugin::FieldRange::Type;

// T as the record keeps it, in single precision.
double AsRecorded(double t) {
    return static_cast<double>(static_cast<float>(t));
}

// Puts each field that neither the editor nor a key could have produced back to its default
// and keeps the others; true when all were inside. The kind is white or pink (a user profile
// is saved as white); T lies between the ends of the slider and of the "threshold" key
// (49.98 dB is the smallest, -20 dB and the slider's bottom give 10); R is 0..1; behind our
// tag the method and the auto byte are 0 or 1. The 8 bytes at offset 8 without the tag, and
// offset 15 with it, are another program's and never checked; a scale byte other than ours
// means the earlier scale.
bool KeepFieldsInRange(plugin::ParameterRecord& record) {
    const double smallestT = std::min(AsRecorded(ThresholdFromDecibels(kMaxThresholdDecibels)),
                                      AsRecorded(1.0 / ThresholdDivisor(0)));
    const double largestT = std::max(AsRecorded(ThresholdFromDecibels(kMinThresholdDecibels)),
                                     AsRecorded(1.0 / ThresholdDivisor(100)));
    const plugin::FieldRange fields[] = {
        {"profile kind", kKindOffset, Type::kI32, kWhite, kPink, kWhite},
        {"threshold", kThresholdOffset, Type::kF32, smallestT, largestT, kDefaultThreshold},
        {"reduction", kReductionOffset, Type::kF32, 0.0, 1.0, kDefaultReduction},
    };
    bool inside = plugin::KeepInRange(record, fields);
    if (record.U32(kChoicesOffset) == kChoicesTag) {
        const plugin::FieldRange choices[] = {
            {"method", kMethodOffset, Type::kU8, kClassic, kAdaptive, kClassic},
            {"auto profile", kAutoOffset, Type::kU8, 0, 1, 0},
        };
        inside = plugin::KeepInRange(record, choices) && inside;
    }
    return inside;
}

// T of a record that an earlier version saved for the adaptive method, where each dB of the
// shown threshold away from 30 dB assumed a whole dB more or less noise: the T that assumes the
// same noise on the present scale, or the nearest end of the slider's range.
double OnQuarterDecibelScale(double t) {
    constexpr double kFixedPoint = 30.0; // where both scales assume the measured noise
    if (IsThresholdAt(t, kFixedPoint)) {
        return t; // its bytes too
    }
    const double earlier = DecibelsOfThreshold(t);
    const double present = kFixedPoint + (earlier - kFixedPoint) / kAdaptiveNoisePerThresholdDb;
    return ThresholdFromDecibels(std::clamp(present, kMinThresholdDecibels, kMaxThresholdDecibels));
}

// T is still the default of the method and kind it was saved with (the editor and the keys
// only set other values by choice, or the same one by chance).
bool IsDefaultThreshold(float t, std::int32_t method, std::int32_t kind) {
    return IsThresholdAt(t, DefaultThresholdDecibels(method, kind));
}

} // namespace

// The 8 bytes at offset 8 are cleared: no tag, so classic and not auto, and nothing a damaged
// file held there survives into the next save.
void ApplyDefaults(plugin::ParameterRecord& record) {
    record.SetI32(kKindOffset, kWhite);
    record.SetU32(kChoicesOffset, 0);
    record.SetU32(kMethodOffset, 0);
    record.SetF32(kThresholdOffset, kDefaultThreshold);
    record.SetF32(kReductionOffset, kDefaultReduction);
}

EffectDescriptor* DenoiseEffect::Init(std::int32_t* statusWord, std::int32_t n, std::string directory) {
    StartRuntime(kIdentity, statusWord, std::move(directory));
    plugin::Runtime().CheckFields(&KeepFieldsInRange);
    plugin::ParameterRecord& record = plugin::Runtime().record();
    // Every field is inside its range now: the kind is white or pink (never a user profile,
    // which does not exist yet). The auto choice lives behind our tag at offset 8.
    const Choices choices = ReadChoices(record);
    recordTagged_ = choices.tagged;
    method_ = choices.method;
    const std::int32_t kind = record.I32(kKindOffset);
    editorKind_ = choices.autoProfile ? kAuto : kind == kPink ? kPink : kWhite;
    const float saved = record.F32(kThresholdOffset);
    const bool earlierScale = method_ == kAdaptive && !choices.quarterDecibelScale;
    const double t = earlierScale ? OnQuarterDecibelScale(saved) : saved;
    if (!denoiser_.Init(n, t, record.F32(kReductionOffset))) {
        return Refuse();
    }
    denoiser_.SetMethod(method_);
    // The saved kind applies at once, so that a run that never opens the editor processes
    // with it too; the state starts with white.
    if (editorKind_ != kWhite && !denoiser_.SelectProfile(editorKind_)) {
        editorKind_ = kWhite;
    }
    denoiser_.SetThresholdFollowsDefault(!earlierScale && IsDefaultThreshold(saved, method_, editorKind_));
    return Describe(nullptr);
}

bool DenoiseEffect::Exit() {
    if (!denoiser_.initialised()) {
        return true;
    }
    plugin::WithdrawNoiseTable();
    plugin::ParameterRecord& record = plugin::Runtime().record();
    record.SetF32(kThresholdOffset, static_cast<float>(denoiser_.threshold()));
    record.SetF32(kReductionOffset, denoiser_.reduction());
    record.SetI32(kKindOffset, editorKind_ == kPink ? kPink : kWhite);
    const Choices choices{.method = method_, .autoProfile = editorKind_ == kAuto, .tagged = recordTagged_};
    if (choices.tagged || choices.method != kClassic || choices.autoProfile) {
        WriteChoices(record, choices);
    }
    denoiser_.Exit();
    return plugin::Runtime().Finish();
}

std::int32_t DenoiseEffect::Open() {
    if (!denoiser_.initialised()) {
        return 0;
    }
    denoiser_.Open();
    return 1;
}

void DenoiseEffect::Close() {
    if (denoiser_.initialised()) {
        denoiser_.Close();
    }
}

void DenoiseEffect::SetThreshold(double t) {
    denoiser_.SetThresholdFollowsDefault(false);
    denoiser_.SetThreshold(t);
}

void DenoiseEffect::SetReduction(float r) {
    denoiser_.SetReduction(r);
}

bool DenoiseEffect::SetMethod(std::int32_t method) {
    if (!denoiser_.SetMethod(method)) {
        return false;
    }
    method_ = method;
    return true;
}

bool DenoiseEffect::SetParameter(std::string_view key, std::string_view value) {
    if (!denoiser_.initialised()) {
        return false;
    }
    if (key == "threshold") {
        const auto decibels = ParseNumber(value);
        if (!decibels) {
            return plugin::RefuseValue(key, value, "is not a number");
        }
        if (*decibels < kMinThresholdDecibels || *decibels > kMaxThresholdDecibels) {
            return plugin::RefuseValue(key, value, plugin::OutsideRange(kMinThresholdDecibels, kMaxThresholdDecibels));
        }
        SetThreshold(ThresholdFromDecibels(*decibels));
        return true;
    }
    if (key == "reduction") {
        const auto percent = ParseNumber(value);
        if (!percent) {
            return plugin::RefuseValue(key, value, "is not a number");
        }
        if (*percent < 0.0 || *percent > 100.0) {
            return plugin::RefuseValue(key, value, plugin::OutsideRange(0.0, 100.0));
        }
        SetReduction(static_cast<float>(*percent / 100.0));
        return true;
    }
    if (key == "method") {
        if (value == "classic" || value == "adaptive") {
            return SetMethod(value == "classic" ? kClassic : kAdaptive);
        }
        return plugin::RefuseValue(key, value, "takes classic or adaptive");
    }
    if (key == "profile") {
        if (value == "white" || value == "pink" || value == "auto") {
            const std::int32_t kind = value == "white" ? kWhite : value == "pink" ? kPink : kAuto;
            RememberKind(kind);
            return denoiser_.SelectProfile(kind);
        }
        std::string error;
        const auto saved = LoadProfileFile(std::string(value), &error);
        if (!saved) {
            platform::ShowMessage(kProfileErrorCaption, error);
            return plugin::RefuseValue(key, value, "is not a usable noise profile");
        }
        RememberKind(kUser);
        return denoiser_.LoadUserProfile(saved->values, saved->origin);
    }
    if (key == "learn") {
        if (value == "start") {
            denoiser_.StartRecording();
            return true;
        }
        if (value == "stop") {
            if (denoiser_.StopRecording()) {
                RememberKind(kUser);
            }
            return true;
        }
        return plugin::RefuseValue(key, value, "takes start or stop");
    }
    return plugin::RefuseKey(key);
}

} // namespace lumisett::denoise
