// The hum and rumble filter's part of the C boundary: its parts for the exports every plug-in
// shares (plugin_common/scaffold).

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugins/dehum/dehum_effect.h"
#include "plugins/dehum/editor/dehum_editor.h"

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    // Its own keys: rumble, rumble_freq, rumble_slope, phase, hum, mains, harmonics and width
    // (core/keys.h).
    static constexpr PluginParts kParts = [] {
        PluginParts parts = StandardParts<dehum::DehumEffect>();
        parts.makeEditor = [](QWidget* owner) -> PluginEditor* {
            dehum::DehumEffect& effect = dehum::Effect();
            return new dehum::DehumEditor(owner, SetupFromRuntime(dehum::DehumIcon()),
                                          {.settings = &effect.settings(),
                                           .stream = &effect.stream(),
                                           .statusWord = effect.statusWord(),
                                           .statusText = StatusTextOf(effect.descriptor())});
        };
        return parts;
    }();
    return kParts;
}

} // namespace lumisett::plugin
