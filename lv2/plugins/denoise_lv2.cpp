#include "lv2/plugins/denoise_lv2.h"

#include "plugin_common/effect_api.h"
#include "plugins/denoise/core/denoiser.h"
#include "plugins/denoise/core/slider_scale.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the fingerprint is kept as it lies in memory");

namespace lumisett::lv2 {
namespace {

constexpr std::uint32_t kThreshold = kFirstControl;
constexpr std::uint32_t kReduction = kFirstControl + 1;
constexpr std::uint32_t kMethod = kFirstControl + 2;
constexpr std::uint32_t kProfile = kFirstControl + 3;
constexpr std::uint32_t kLearn = kFirstControl + 4;
constexpr std::uint32_t kTransform = kFirstControl + 5;

// The defaults of a first start (denoise_identity.h): T = 0.031622777 (30 dB), R = 1.
constexpr double kDefaultThreshold = 0.031622777;
constexpr float kDefaultReduction = 1.0f;

// The fingerprint as the state keeps it: the rate and bin count it was learned with, then the
// profile's 2·N values.
struct FingerprintHeader {
    std::int32_t rate;
    std::int32_t bins;
    std::int32_t values;
};

const LV2_URID_Map* FindMap(const LV2_Feature* const* features) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            return static_cast<const LV2_URID_Map*>(features[i]->data);
        }
    }
    return nullptr;
}

class DenoiseInstance final : public SpectralInstance {
public:
    DenoiseInstance(double rate, const LV2_Feature* const* features)
        : SpectralInstance(kDenoiseSpec, rate, kTransform), map_(FindMap(features)) {
        if (map_ != nullptr) {
            fingerprintKey_ = map_->map(map_->handle, kFingerprintKey);
            fingerprintType_ = map_->map(map_->handle, kFingerprintType);
        }
        Open();
    }
    ~DenoiseInstance() override { denoiser_.Exit(); }

    static const void* ExtensionData(const char* uri);

private:
    bool OpenFrames() override {
        if (!denoiser_.initialised() && !denoiser_.Init(EFFECT_HOST_KMAX, kDefaultThreshold, kDefaultReduction)) {
            return false;
        }
        denoiser_.Open();
        return true;
    }

    // The adaptive rule's memory and the auto profile's trackers start over, as in a new run;
    // the learned fingerprint stays. The controls are applied again after this.
    void ResetFrames() override {
        denoise::ProfileOrigin origin;
        const std::vector<float> learned = denoiser_.UserProfile(&origin);
        const double threshold = denoiser_.threshold();
        const float reduction = denoiser_.reduction();
        denoiser_.Exit();
        learning_ = false;
        if (!denoiser_.Init(EFFECT_HOST_KMAX, threshold, reduction)) {
            return; // out of memory: frames pass unprocessed (the de-noiser is not initialised)
        }
        if (!learned.empty()) {
            denoiser_.LoadUserProfile(learned, origin);
        }
        denoiser_.Open();
    }

    // The keys' rules (denoise_effect.cpp): the threshold in the editor's dB, the reduction in
    // percent. A profile the de-noiser refuses (the learned one before any learning) leaves
    // the one in force.
    void ApplyOwnControl(std::uint32_t port, float value) noexcept override {
        if (!denoiser_.initialised()) {
            return;
        }
        switch (port) {
        case kThreshold:
            denoiser_.SetThreshold(denoise::ThresholdFromDecibels(
                std::clamp(static_cast<double>(value), denoise::kMinThresholdDecibels, denoise::kMaxThresholdDecibels)));
            break;
        case kReduction: denoiser_.SetReduction(std::clamp(value, 0.0f, 100.0f) / 100.0f); break;
        case kMethod: denoiser_.SetMethod(value >= 0.5f ? denoise::kAdaptive : denoise::kClassic); break;
        case kProfile:
            profile_ = std::clamp(static_cast<std::int32_t>(std::lround(value)), 0, 3);
            denoiser_.SelectProfile(profile_);
            break;
        case kLearn: Learn(value >= 0.5f); break;
        default: break;
        }
    }

    // On: recording starts; off: it ends and is kept as the learned fingerprint. The "profile"
    // port alone says which profile is in force (a host's automation and project restore it),
    // so choosing "learned" there puts the fingerprint to work.
    void Learn(bool on) noexcept {
        if (on == learning_) {
            return;
        }
        learning_ = on;
        if (on) {
            denoiser_.StartRecording();
        } else {
            denoiser_.StopRecording();
            denoiser_.SelectProfile(profile_);
        }
    }

    void ProcessFrame(std::int32_t rate, std::int32_t mask, std::int32_t bins, float* frame,
                      plugin::FollowingFrames following) noexcept override {
        denoiser_.Process(rate, mask, bins, frame, following);
    }
    // As many as a host hands DoEffectAhead.
    std::int32_t FramesAhead() const noexcept override { return EFFECT_MAX_LOOK_AHEAD; }

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
        if (map_ == nullptr || !denoiser_.initialised()) {
            return LV2_STATE_ERR_NO_FEATURE;
        }
        denoise::ProfileOrigin origin;
        const std::vector<float> profile = denoiser_.UserProfile(&origin);
        if (profile.empty()) {
            return LV2_STATE_SUCCESS; // nothing learned: nothing to keep
        }
        const FingerprintHeader header{origin.rate, origin.bins, static_cast<std::int32_t>(profile.size())};
        std::vector<char> blob(sizeof header + profile.size() * sizeof(float));
        std::memcpy(blob.data(), &header, sizeof header);
        std::memcpy(blob.data() + sizeof header, profile.data(), profile.size() * sizeof(float));
        return store(handle, fingerprintKey_, blob.data(), blob.size(), fingerprintType_,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
        if (map_ == nullptr || !denoiser_.initialised()) {
            return LV2_STATE_ERR_NO_FEATURE;
        }
        std::size_t size = 0;
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        const void* data = retrieve(handle, fingerprintKey_, &size, &type, &flags);
        if (data == nullptr) {
            return LV2_STATE_SUCCESS;
        }
        FingerprintHeader header{};
        if (type != fingerprintType_ || size < sizeof header) {
            return LV2_STATE_ERR_BAD_TYPE;
        }
        std::memcpy(&header, data, sizeof header);
        if (header.values <= 0 || header.values % 2 != 0 || header.values > 2 * denoise::kMaxProfileLength ||
            size != sizeof header + static_cast<std::size_t>(header.values) * sizeof(float)) {
            return LV2_STATE_ERR_BAD_TYPE;
        }
        std::vector<float> values(static_cast<std::size_t>(header.values));
        std::memcpy(values.data(), static_cast<const char*>(data) + sizeof header, values.size() * sizeof(float));
        for (float value : values) {
            if (!std::isfinite(value) || value < 0.0f) {
                return LV2_STATE_ERR_BAD_TYPE;
            }
        }
        if (!denoiser_.LoadUserProfile(values, {header.rate, header.bins})) {
            return LV2_STATE_ERR_BAD_TYPE;
        }
        denoiser_.SelectProfile(profile_); // the port's choice, as after learning
        return LV2_STATE_SUCCESS;
    }

    static LV2_State_Status SaveState(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                                      std::uint32_t, const LV2_Feature* const*) {
        return static_cast<DenoiseInstance*>(static_cast<Instance*>(instance))->Save(store, handle);
    }
    static LV2_State_Status RestoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                         LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
        return static_cast<DenoiseInstance*>(static_cast<Instance*>(instance))->Restore(retrieve, handle);
    }

    const LV2_URID_Map* map_;
    LV2_URID fingerprintKey_ = 0;
    LV2_URID fingerprintType_ = 0;
    denoise::Denoiser denoiser_;
    std::int32_t profile_ = denoise::kWhite; // the "profile" port's choice
    bool learning_ = false;

};

const void* DenoiseInstance::ExtensionData(const char* uri) {
    static const LV2_State_Interface state{&DenoiseInstance::SaveState, &DenoiseInstance::RestoreState};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

} // namespace

const LV2_Descriptor& DenoiseDescriptor() {
    static const LV2_Descriptor descriptor = DescriptorOf<DenoiseInstance>(kDenoiseSpec);
    return descriptor;
}

} // namespace lumisett::lv2
