// The de-noiser's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold).

#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/effect_editor.h"
#include "plugins/denoise/denoise_effect.h"
#include "plugins/denoise/editor/denoise_editor.h"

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
