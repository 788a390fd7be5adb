// The de-scratcher's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold).

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugins/declicker/declicker_effect.h"
#include "plugins/declicker/editor/declicker_editor.h"

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    // Its own keys: declick and decrackle (strengths 0 to 100, as the editor shows them), mono
    // and deplop (0 or 1).
    static constexpr PluginParts kParts = [] {
        PluginParts parts = StandardParts<declicker::DeclickerEffect>();
        parts.makeEditor = [](QWidget* owner) -> PluginEditor* {
            declicker::DeclickerEffect& effect = declicker::Effect();
            return new declicker::DeclickerEditor(owner, SetupFromRuntime(declicker::DeclickerIcon()),
                                                  {.settings = &effect.settings(),
                                                   .counters = &effect.counters(),
                                                   .statusWord = effect.statusWord(),
                                                   .statusText = StatusTextOf(effect.descriptor())});
        };
        return parts;
    }();
    return kParts;
}

} // namespace lumisett::plugin
