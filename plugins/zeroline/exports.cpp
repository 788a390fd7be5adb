// The DC-offset remover's part of the C boundary: its parts for the exports every plug-in
// shares (plugin_common/scaffold).

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugins/zeroline/editor/zeroline_editor.h"
#include "plugins/zeroline/zeroline_effect.h"

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    // The parts are built once, by a lambda run in the static initialiser: the standard parts of
    // ZerolineEffect with only makeEditor replaced.
    static constexpr PluginParts kParts = [] {
        PluginParts parts = StandardParts<zeroline::ZerolineEffect>();
        // Each editor made reads the one effect instance and gets only the meters, the host status
        // word and the descriptor's status text.
        parts.makeEditor = [](QWidget* owner) -> PluginEditor* {
            zeroline::ZerolineEffect& effect = zeroline::Effect();
            return new zeroline::ZerolineEditor(owner, SetupFromRuntime(zeroline::ZerolineIcon()),
                                                {.meters = &effect.meters(),
                                                 .statusWord = effect.statusWord(),
                                                 .statusText = StatusTextOf(effect.descriptor())});
        };
        return parts;
    }();
    return kParts;
}

} // namespace lumisett::plugin
