#pragma once
// The de-noiser behind its exports, without windows: descriptor, runtime, processing state
// and the headless keys. The exports forward here; the editor reaches the state through
// Effect() and nothing else.
//
// Threads: Process in the audio context; everything else on the window thread.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/effect_base.h"
#include "plugin_common/runtime/the_effect.h"
#include "plugins/denoise/core/denoiser.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumisett::denoise {

class DenoiseEffect : public plugin::EffectBase {
public:
    // InitEffect: `n` is the profile length (the host's K-max). Null when the state cannot
    // be built.
    EffectDescriptor* Init(std::int32_t* statusWord, std::int32_t n, std::string directory);
    // ExitEffect: tells a loaded analyzer to drop our tables, frees them and saves the record.
    // False when the save failed.
    bool Exit();

    bool initialised() const { return denoiser_.initialised(); }
    std::int32_t Open();
    void Close();
    void Process(std::int32_t rate, std::int32_t mode, std::int32_t bins, float* frame,
                 FollowingFrames following = {}) noexcept {
        denoiser_.Process(rate, mode, bins, frame, following);
    }

    // SetEffectParam's own keys: threshold (dB), reduction (%), method (classic, adaptive),
    // profile (white, pink, auto or the path of a saved profile), learn (start, stop). False
    // for an unknown key or a value that is refused; nothing changes then.
    bool SetParameter(std::string_view key, std::string_view value);

    // The editor's parameter changes: into the processing state and the record.
    void SetThreshold(double t);
    void SetReduction(float r);
    // kClassic or kAdaptive, into the processing state and the record; false (and nothing
    // changes) for any other value.
    bool SetMethod(std::int32_t method);
    std::int32_t method() const { return method_; }
    // The kind as the editor reopens with it: the record's, until the editor chose another.
    std::int32_t editorKind() const { return editorKind_; }
    void RememberKind(std::int32_t kind) { editorKind_ = kind; }

    Denoiser& denoiser() { return denoiser_; }
    // GetNoiseTab, from either thread the analyzer calls from: the noise table, and the
    // threshold as the reference level. The addresses stay valid from InitEffect to
    // ExitEffect; null before InitEffect.
    float* NoiseTable(double** reference) {
        if (reference != nullptr) {
            *reference = denoiser_.thresholdAddress();
        }
        return denoiser_.noiseTable();
    }

private:
    Denoiser denoiser_;
    std::int32_t editorKind_ = kWhite;
    std::int32_t method_ = kClassic;
    // The record held our tag at offset 8 when it was read: the choices are written back there
    // whatever they are. Without it the bytes stay as read unless the choices need the tag.
    bool recordTagged_ = false;
};

// The plug-in's one instance.
inline DenoiseEffect& Effect() noexcept {
    return plugin::TheEffect<DenoiseEffect>();
}

} // namespace lumisett::denoise
