#pragma once
// The hum and rumble filter behind its exports, without windows: descriptor, runtime,
// settings, stream. The exports forward here; the editor reaches the settings, the hum reading
// and the host status word through Effect() and nothing else.
//
// Threads: the stream's Process in the audio context; everything else on the window thread.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/effect_base.h"
#include "plugin_common/runtime/the_effect.h"
#include "plugins/dehum/core/dehum_stream.h"
#include "plugins/dehum/core/settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumisett::dehum {

class DehumEffect : public plugin::EffectBase {
public:
    // InitEffect: remembers the status word, loads the parameter file from `directory` into
    // the settings, fills the descriptor.
    EffectDescriptor* Init(std::int32_t* statusWord, std::string directory);
    // ExitEffect: ends any stream, puts the settings into the record and saves it. False when
    // the save failed.
    bool Exit();

    bool initialised() const { return initialised_; }
    // OpenEffect, CloseEffect and DoEffect (with the stream's rate) go straight to the stream.
    DehumStream& stream() { return stream_; }
    // SetEffectParam: the filter's own keys, then the ones every plug-in has.
    bool SetParameter(std::string_view key, std::string_view value);

    Settings& settings() { return settings_; }

private:
    Settings settings_;
    DehumStream stream_{settings_};
    bool initialised_ = false;
};

// The plug-in's one instance.
inline DehumEffect& Effect() noexcept {
    return plugin::TheEffect<DehumEffect>();
}

} // namespace lumisett::dehum
