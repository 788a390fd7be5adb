#pragma once
// What every plug-in's effect holds for its exports: the descriptor it hands the host and the
// host's status word, with the steps of InitEffect that every plug-in takes alike. A plug-in's
// effect derives from it and adds only its own state: the runtime starts with the plug-in's
// identity, the plug-in builds its state, and the descriptor is filled from the identity's
// values (or InitEffect is refused when the state cannot be had).
//
// Thread: window thread only.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/plugin_runtime.h"

#include <cstdint>
#include <string>

namespace lumisett::plugin {

class EffectBase {
public:
    const std::int32_t* statusWord() const { return statusWord_; }
    const EffectDescriptor& descriptor() const { return descriptor_; }

protected:
    // InitEffect's first step: remembers the host's status word and starts this plug-in's
    // runtime, which loads the parameter record from `directory`.
    void StartRuntime(const PluginIdentity& identity, std::int32_t* statusWord, std::string directory);
    // InitEffect's last step: the descriptor filled with the identity's values and `process`
    // (DoEffect's routine; null for the kinds that have none), for the host.
    EffectDescriptor* Describe(EffectProcessRoutine process);
    // InitEffect when the state cannot be had: the record is not written back, and the host
    // gets null.
    static EffectDescriptor* Refuse();

private:
    EffectDescriptor descriptor_{};
    const std::int32_t* statusWord_ = nullptr;
};

} // namespace lumisett::plugin
