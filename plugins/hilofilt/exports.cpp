// The filter's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold).

#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/effect_editor.h"
#include "plugins/hilofilt/editor/hilofilt_editor.h"
#include "plugins/hilofilt/hilofilt_effect.h"

namespace lumisett::plugin {

// The filter never reads the host status word; its tables are built for K-max at InitEffect,
// and ExitEffect tells a loaded analyzer to drop its noise table before it goes.
const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts = PartsWithEditor<hilofilt::HilofiltEffect>(
        &MakeEffectEditor<hilofilt::HilofiltEditor, hilofilt::HilofiltEffect, &hilofilt::HilofiltIcon>);
    return kParts;
}

} // namespace lumisett::plugin
