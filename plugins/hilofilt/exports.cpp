// The filter's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold) and GetNoiseTab.

#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/effect_editor.h"
#include "plugins/hilofilt/editor/hilofilt_editor.h"
#include "plugins/hilofilt/hilofilt_effect.h"

using lumisett::hilofilt::Effect;

namespace lumisett::plugin {

// The filter never reads the host status word; its tables are built for K-max at InitEffect,
// and ExitEffect tells a loaded analyzer to drop its noise table before it goes.
const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts = PartsWithEditor<hilofilt::HilofiltEffect>(
        &MakeEffectEditor<hilofilt::HilofiltEditor, hilofilt::HilofiltEffect, &hilofilt::HilofiltIcon>);
    return kParts;
}

} // namespace lumisett::plugin

extern "C" {

// Either thread the analyzer calls from. The noise table and the reference level (always
// 1.0) keep their addresses from InitEffect to ExitEffect; the table is null outside them.
float* GetNoiseTab(double** reference) {
    auto& filter = Effect().filter();
    if (reference != nullptr) {
        *reference = filter.referenceLevel();
    }
    return filter.noiseTable();
}

} // extern "C"
