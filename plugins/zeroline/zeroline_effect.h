#pragma once
// The DC-offset remover behind its exports, without windows: descriptor, runtime, stream.
// The exports forward here; the editor reaches the meters and the host status word through
// Effect() and nothing else.
//
// Threads: Process in the audio context; everything else on the window thread.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/effect_base.h"
#include "plugin_common/runtime/the_effect.h"
#include "plugins/zeroline/core/dc_stream.h"

#include <cstdint>
#include <string>

namespace lumisett::zeroline {

class ZerolineEffect : public plugin::EffectBase {
public:
    // InitEffect: remembers the status word, loads the parameter file from `directory`, fills
    // the descriptor.
    EffectDescriptor* Init(std::int32_t* statusWord, std::string directory);
    // ExitEffect: ends any stream and saves the parameter file. False when the save failed.
    bool Exit();

    bool initialised() const { return initialised_; }
    // OpenEffect, CloseEffect and DoEffect go straight to the stream.
    DcStream& stream() { return stream_; }

    CorrectionMeters& meters() { return stream_.meters(); }

private:
    DcStream stream_;
    bool initialised_ = false;
};

// The plug-in's one instance.
inline ZerolineEffect& Effect() noexcept {
    return plugin::TheEffect<ZerolineEffect>();
}

} // namespace lumisett::zeroline
