/*
 * Connects the exported entry points to the runtime, the settings and the stream. Init must come
 * first: it starts the runtime, hands it the range check for the loaded record, then loads the
 * record into the settings. Exit writes the settings back only if Init ran, and SetParameter tries
 * the filter's keys before the common ones.
 */
#include "plugins/dehum/dehum_effect.h"

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "plugins/dehum/core/keys.h"
#include "plugins/dehum/dehum_identity.h"

namespace lumisett::dehum {
namespace {

// The descriptor's processing routine: what DoEffect runs. The filters depend on the rate.
void ProcessBlock(std::int32_t rate, std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept {
    Effect().stream().Process(rate, mask, pairs, block);
}

} // namespace

EffectDescriptor* DehumEffect::Init(std::int32_t* statusWord, std::string directory) {
    StartRuntime(kIdentity, statusWord, std::move(directory));
    plugin::Runtime().CheckFields(&KeepFieldsInRange);
    settings_.Store(ValuesFromRecord(plugin::Runtime().record()));
    initialised_ = true;
    return Describe(reinterpret_cast<EffectProcessRoutine>(&ProcessBlock));
}

bool DehumEffect::Exit() {
    stream_.Close();
    if (initialised_) {
        WriteValuesToRecord(settings_.Snapshot(), plugin::Runtime().record());
    }
    initialised_ = false;
    return plugin::Runtime().Finish();
}

bool DehumEffect::SetParameter(std::string_view key, std::string_view value) {
    std::string why;
    if (const auto taken = ApplyKey(settings_, key, value, &why)) {
        // For a key the filter knows but whose value ApplyKey rejected, the result is
        // RefuseValue's, with the reason ApplyKey gave.
        return *taken || plugin::RefuseValue(key, value, why);
    }
    if (const auto common = plugin::SetCommonParameter(key, value)) {
        return *common;
    }
    return plugin::RefuseKey(key);
}

} // namespace lumisett::dehum
