// GetNoiseTab for the plug-ins that lend the analyzer their noise curve (the de-noiser and the
// filter); the others must not export it.

#include "plugin_common/effect_api.h"
#include "plugin_common/scaffold/plugin_parts.h"

extern "C" {

// Either thread the analyzer calls from.
float* GetNoiseTab(double** reference) {
    const auto noiseTable = lumisett::plugin::ThisPlugin().noiseTable;
    return noiseTable != nullptr ? noiseTable(reference) : nullptr;
}

} // extern "C"
