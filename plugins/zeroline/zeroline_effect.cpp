/*
 * Starts and ends the DC-offset remover. Init starts the runtime with the host status word, marks
 * the effect initialised and describes FilterBlock as its routine; Exit closes the stream first,
 * then clears the flag and saves.
 */
#include "plugins/zeroline/zeroline_effect.h"

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/zeroline/zeroline_identity.h"

namespace lumisett::zeroline {

EffectDescriptor* ZerolineEffect::Init(std::int32_t* statusWord, std::string directory) {
    StartRuntime(kIdentity, statusWord, std::move(directory));
    initialised_ = true;
    return Describe(reinterpret_cast<EffectProcessRoutine>(&FilterBlock));
}

bool ZerolineEffect::Exit() {
    stream_.Close();
    initialised_ = false;
    return plugin::Runtime().Finish();
}

} // namespace lumisett::zeroline
