// The de-noiser's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold), and DoEffectAhead and SetListenerLag, which only the de-noiser has.

#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/effect_editor.h"
#include "plugins/denoise/denoise_effect.h"
#include "plugins/denoise/editor/denoise_editor.h"

#include <algorithm>

namespace lumisett::plugin {

// InitEffect's `kMax` is the profile length N: the largest bin count the host will hand
// DoEffect, so the profile and table buffers never need to grow. ExitEffect tells a loaded
// analyzer to drop our tables before it frees them. The "learn" key is taken between blocks of
// a render's learning pass too.
const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts = PartsWithEditor<denoise::DenoiseEffect>(
        &MakeEffectEditor<denoise::DenoiseEditor, denoise::DenoiseEffect, &denoise::DenoiseIcon>);
    return kParts;
}

} // namespace lumisett::plugin

extern "C" {

// Audio context: the adaptive method reads the frames after this one as well.
int32_t DoEffectAhead(int32_t rate, int32_t mask, int32_t bins, float* frame, const float* following,
                      int32_t count) {
    const int32_t usable = following != nullptr ? std::clamp<int32_t>(count, 0, EFFECT_MAX_LOOK_AHEAD) : 0;
    const lumisett::plugin::FollowingFrames ahead{following, usable};
    lumisett::plugin::TheEffect<lumisett::denoise::DenoiseEffect>().Process(rate, mask, bins, frame, ahead);
    return 0;
}

// Window thread: the fingerprint's Record and Stop take the frames heard at the press.
int32_t SetListenerLag(int32_t frames) {
    lumisett::plugin::TheEffect<lumisett::denoise::DenoiseEffect>().denoiser().SetListenerLag(frames);
    return 0;
}

} // extern "C"
