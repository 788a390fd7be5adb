// The filter's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold), DoEffect and GetNoiseTab.

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "plugins/hilofilt/editor/hilofilt_editor.h"
#include "plugins/hilofilt/hilofilt_effect.h"

using lumisett::hilofilt::Effect;

namespace lumisett::plugin {

const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts{
        // The filter never reads the host status word. `kMax` is the largest bin count the
        // host will hand DoEffect, so the tables never need to grow.
        .init = [](std::int32_t* /*statusWord*/, std::int32_t kMax, std::string directory) {
            return Effect().Init(kMax, std::move(directory));
        },
        // Tells a loaded analyzer to drop our noise table, frees the tables and saves the record.
        .exit = [] { return Effect().Exit(); },
        .initialised = [] { return Effect().initialised(); },
        // Nothing to allocate: the tables were sized for K-max in InitEffect.
        .open = [](std::int32_t /*blockPairs*/) { return Effect().Open(); },
        .close = nullptr,
        .makeEditor = [](QWidget* owner) -> PluginEditor* {
            return new hilofilt::HilofiltEditor(owner, SetupFromRuntime(hilofilt::HilofiltIcon()), Effect(),
                                                StatusTextOf(Effect().descriptor()));
        },
        .setParameter = [](std::string_view key, std::string_view value) {
            return Effect().SetParameter(key, value);
        },
    };
    return kParts;
}

} // namespace lumisett::plugin

extern "C" {

// Audio context. Never throws, allocates, waits or touches a file.
int32_t DoEffect(int32_t rate, int32_t mask, int32_t count, int16_t* /*block: spectral only*/,
                 float* frame) {
    Effect().Process(rate, mask, count, frame);
    return 0;
}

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
