#pragma once
// What a plug-in fills in, once, for the exports every plug-in shares (plugin_exports.cpp):
// InitEffect, ExitEffect, OpenEffWindow, CloseEffWindow, OpenEffect, CloseEffect,
// SetEffectParam and EffectParamError, and DoEffect for the kinds that have it
// (do_effect.cpp), and GetNoiseTab for the plug-ins that lend the analyzer a noise curve
// (get_noise_tab.cpp). The plug-in defines ThisPlugin() and the exports its kind alone has
// (TransEff, TransData, DenoClose).
//
// Thread: window thread only.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/the_effect.h"

#include <concepts>

#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

namespace lumisett::plugin {

class PluginEditor;

struct PluginParts {
    // InitEffect: the state is built from the host's status word, its K-max and the library's
    // directory. Null when it cannot be had.
    EffectDescriptor* (*init)(std::int32_t* statusWord, std::int32_t kMax, std::string directory) = nullptr;
    // ExitEffect, after the editor closed: ends any stream, saves the record and frees the
    // state. False when the save failed.
    bool (*exit)() = nullptr;
    // Between InitEffect and ExitEffect: the editor opens only then.
    bool (*initialised)() = nullptr;
    // OpenEffect: 1 when the stream is open.
    std::int32_t (*open)(std::int32_t blockPairs) = nullptr;
    // CloseEffect, before the editor shows its status again; null when there is nothing to end.
    void (*close)() = nullptr;
    // DoEffect, in the audio context: a block plug-in's sample pairs (with the stream's rate,
    // for the plug-ins whose filters depend on it) or a spectral plug-in's frame. Never throws,
    // allocates or waits. Both null in the analyzer, which has no DoEffect.
    void (*processBlock)(std::int32_t rate, std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept = nullptr;
    void (*processFrame)(std::int32_t rate, std::int32_t mask, std::int32_t bins, float* frame) noexcept = nullptr;
    // The plug-in's editor, made as a child of `owner`.
    PluginEditor* (*makeEditor)(QWidget* owner) = nullptr;
    // SetEffectParam's own keys (see SetEffectParameter); null for a plug-in without any.
    bool (*setParameter)(std::string_view key, std::string_view value) = nullptr;
    // GetNoiseTab, from either thread the analyzer calls from: the noise table, and the
    // reference level through `reference`; null when the plug-in lends none.
    float* (*noiseTable)(double** reference) = nullptr;
};

// Defined by each plug-in.
const PluginParts& ThisPlugin();

// The parts that forward straight to the plug-in's effect (TheEffect<Effect>()), as far as its
// member functions go: Init with the status word and/or K-max, Exit, initialised, Open with or
// without the block length, Close, Process and SetParameter. A block effect whose processing
// is one stream may instead expose it as stream() (Open(blockPairs) -> bool, Close, and
// Process(mask, pairs, block) or, when its filters depend on the rate, Process(rate, mask, pairs,
// block)): OpenEffect, CloseEffect and DoEffect then go to the stream. The plug-in adds its editor and
// whatever its effect does not provide this way.
template <typename Effect>
constexpr PluginParts StandardParts() {
    PluginParts parts;
    if constexpr (requires(Effect& e, std::int32_t* s, std::int32_t k, std::string d) { e.Init(s, k, d); }) {
        parts.init = [](std::int32_t* statusWord, std::int32_t kMax, std::string directory) {
            return TheEffect<Effect>().Init(statusWord, kMax, std::move(directory));
        };
    } else if constexpr (requires(Effect& e, std::int32_t* s, std::string d) { e.Init(s, d); }) {
        parts.init = [](std::int32_t* statusWord, std::int32_t /*kMax: no bin tables*/, std::string directory) {
            return TheEffect<Effect>().Init(statusWord, std::move(directory));
        };
    } else if constexpr (requires(Effect& e, std::int32_t k, std::string d) { e.Init(k, d); }) {
        parts.init = [](std::int32_t* /*statusWord: never read*/, std::int32_t kMax, std::string directory) {
            return TheEffect<Effect>().Init(kMax, std::move(directory));
        };
    }
    parts.exit = [] { return TheEffect<Effect>().Exit(); };
    parts.initialised = [] { return TheEffect<Effect>().initialised(); };
    if constexpr (requires(Effect& e, std::int32_t n) { { e.Open(n) } -> std::convertible_to<std::int32_t>; }) {
        parts.open = [](std::int32_t blockPairs) -> std::int32_t { return TheEffect<Effect>().Open(blockPairs); };
    } else if constexpr (requires(Effect& e) { { e.Open() } -> std::convertible_to<std::int32_t>; }) {
        // Every buffer was sized for K-max at InitEffect: the block length does not matter.
        parts.open = [](std::int32_t /*blockPairs*/) -> std::int32_t { return TheEffect<Effect>().Open(); };
    } else if constexpr (requires(Effect& e, std::int32_t n) { { e.stream().Open(n) } -> std::same_as<bool>; }) {
        parts.open = [](std::int32_t blockPairs) -> std::int32_t {
            return TheEffect<Effect>().stream().Open(blockPairs) ? 1 : 0;
        };
    }
    if constexpr (requires(Effect& e, std::int32_t n, std::int16_t* b) { e.Process(n, n, b); }) {
        parts.processBlock = [](std::int32_t /*rate*/, std::int32_t mask, std::int32_t pairs,
                                std::int16_t* block) noexcept { TheEffect<Effect>().Process(mask, pairs, block); };
    } else if constexpr (requires(Effect& e, std::int32_t n, std::int16_t* b) { e.stream().Process(n, n, b); }) {
        parts.processBlock = [](std::int32_t /*rate*/, std::int32_t mask, std::int32_t pairs,
                                std::int16_t* block) noexcept { TheEffect<Effect>().stream().Process(mask, pairs, block); };
    } else if constexpr (requires(Effect& e, std::int32_t n, std::int16_t* b) { e.stream().Process(n, n, n, b); }) {
        parts.processBlock = [](std::int32_t rate, std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept {
            TheEffect<Effect>().stream().Process(rate, mask, pairs, block);
        };
    }
    if constexpr (requires(Effect& e, std::int32_t n, float* f) { e.Process(n, n, n, f); }) {
        parts.processFrame = [](std::int32_t rate, std::int32_t mask, std::int32_t bins, float* frame) noexcept {
            TheEffect<Effect>().Process(rate, mask, bins, frame);
        };
    }
    if constexpr (requires(Effect& e) { e.Close(); }) {
        parts.close = [] { TheEffect<Effect>().Close(); };
    } else if constexpr (requires(Effect& e) { e.stream().Close(); }) {
        parts.close = [] { TheEffect<Effect>().stream().Close(); };
    }
    if constexpr (requires(Effect& e, double** r) { { e.NoiseTable(r) } -> std::same_as<float*>; }) {
        parts.noiseTable = [](double** reference) { return TheEffect<Effect>().NoiseTable(reference); };
    }
    if constexpr (requires(Effect& e, std::string_view k) { { e.SetParameter(k, k) } -> std::same_as<bool>; }) {
        parts.setParameter = [](std::string_view key, std::string_view value) {
            return TheEffect<Effect>().SetParameter(key, value);
        };
    }
    return parts;
}

// The plug-in's editor while it is open, else null. Null off the window thread, too.
PluginEditor* OpenEditorWindow();

// StandardParts with the plug-in's editor.
template <typename Effect>
constexpr PluginParts PartsWithEditor(PluginEditor* (*makeEditor)(QWidget* owner)) {
    PluginParts parts = StandardParts<Effect>();
    parts.makeEditor = makeEditor;
    return parts;
}

} // namespace lumisett::plugin
