// The analyzer's part of the C boundary: its parts for the exports every plug-in shares
// (plugin_common/scaffold), TransEff, TransData and DenoClose.

#include "plugin_common/runtime/c_boundary.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/effect_editor.h"
#include "plugins/analyzer/analyzer_effect.h"
#include "plugins/analyzer/editor/analyzer_editor.h"

using lumisett::analyzer::Effect;

namespace lumisett::plugin {

// InitEffect's `kMax` bounds the bin count of the frames TransData will look at.
const PluginParts& ThisPlugin() {
    static constexpr PluginParts kParts = [] {
        PluginParts parts = PartsWithEditor<analyzer::AnalyzerEffect>(
            &MakeEffectEditor<analyzer::AnalyzerEditor, analyzer::AnalyzerEffect, &analyzer::AnalyzerIcon>);
        // Nothing to prepare: the analyzer only reads the frames it is shown.
        parts.open = [](std::int32_t /*blockPairs*/) -> std::int32_t { return Effect().initialised() ? 1 : 0; };
        parts.close = [] { Effect().CloseStream(); };
        return parts;
    }();
    return kParts;
}

} // namespace lumisett::plugin

extern "C" {

// Window thread (the host announces while it loads and unloads slots). The audio context
// may run TransData meanwhile: the list is published whole. An open editor refills its lists
// and binds its noise source again.
int32_t TransEff(int32_t n, const char* names) {
    Effect().Announce(n, names);
    lumisett::plugin::Guarded([] {
        if (auto* editor = static_cast<lumisett::analyzer::AnalyzerEditor*>(lumisett::plugin::OpenEditorWindow())) {
            editor->RefillLists();
        }
    });
    return 0;
}

// Audio context. Never throws, allocates, waits or touches a file; returns at once while the
// window is closed.
int32_t TransData(int32_t rate, int32_t /*mask*/, int32_t bins, int32_t position, float* frame) {
    Effect().Observe(rate, bins, position, frame);
    return 0;
}

// Window thread, from the ExitEffect of the plug-in that lent its noise table: once this
// returns, no frame reads that table any more.
void DenoClose(void) {
    Effect().ForgetNoiseSource();
}

} // extern "C"
