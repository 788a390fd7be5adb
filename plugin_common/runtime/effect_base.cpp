/*
 * Carries out the InitEffect steps shared by every plug-in, all on this plug-in's Runtime(): start
 * it with the identity, fill the held descriptor, or refuse.
 */
#include "plugin_common/runtime/effect_base.h"

#include "plugin_common/runtime/descriptor.h"

#include <utility>

namespace lumisett::plugin {

void EffectBase::StartRuntime(const PluginIdentity& identity, std::int32_t* statusWord, std::string directory) {
    statusWord_ = statusWord;
    Runtime().Start(identity, std::move(directory));
}

EffectDescriptor* EffectBase::Describe(EffectProcessRoutine process) {
    DescriptorValues values = Runtime().identity().descriptor;
    values.process = process;
    FillDescriptor(descriptor_, values);
    return &descriptor_;
}

EffectDescriptor* EffectBase::Refuse() {
    // Persistence goes off before Finish, so the record is not written back.
    Runtime().SetPersistence(false);
    Runtime().Finish();
    return nullptr;
}

} // namespace lumisett::plugin
