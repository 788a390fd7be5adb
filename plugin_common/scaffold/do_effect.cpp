// DoEffect for the plug-ins that change the stream (every kind but the analyzer).

#include "plugin_common/effect_api.h"
#include "plugin_common/scaffold/plugin_parts.h"

extern "C" {

// Audio context. Never throws, allocates, waits or touches a file. A block plug-in reads
// `block` (`count` sample pairs), a spectral one `frame` (`count` bins).
int32_t DoEffect(int32_t rate, int32_t mask, int32_t count, int16_t* block, float* frame) {
    const lumisett::plugin::PluginParts& parts = lumisett::plugin::ThisPlugin();
    if (parts.processBlock != nullptr) {
        parts.processBlock(rate, mask, count, block);
    } else if (parts.processFrame != nullptr) {
        parts.processFrame(rate, mask, count, frame);
    }
    return 0;
}

} // extern "C"
