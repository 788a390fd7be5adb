// The DC-offset remover's part of the C boundary: its parts for the exports every plug-in
// shares (plugin_common/scaffold), and DoEffect.

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugins/zeroline/editor/zeroline_editor.h"
#include "plugins/zeroline/zeroline_effect.h"

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    using zeroline::Effect;
    static constexpr PluginParts kParts{
        .init = [](std::int32_t* statusWord, std::int32_t /*kMax: no bin tables here*/,
                   std::string directory) { return Effect().Init(statusWord, std::move(directory)); },
        .exit = [] { return Effect().Exit(); },
        .initialised = [] { return Effect().initialised(); },
        .open = [](std::int32_t blockPairs) { return Effect().Open(blockPairs); },
        .close = [] { Effect().Close(); },
        .makeEditor = [](QWidget* owner) -> PluginEditor* {
            zeroline::ZerolineEffect& effect = Effect();
            return new zeroline::ZerolineEditor(owner, SetupFromRuntime(zeroline::ZerolineIcon()),
                                                {.meters = &effect.meters(),
                                                 .statusWord = effect.statusWord(),
                                                 .statusText = StatusTextOf(effect.descriptor())});
        },
        .setParameter = nullptr, // no keys of its own
    };
    return kParts;
}

} // namespace lumisett::plugin

extern "C" {

// Audio context. Never throws, allocates or locks.
int32_t DoEffect(int32_t /*rate*/, int32_t mask, int32_t count, int16_t* block,
                 float* /*frame: not a spectral plug-in*/) {
    lumisett::zeroline::Effect().Process(mask, count, block);
    return 0;
}

} // extern "C"
