#pragma once
// What a plug-in fills in, once, for the exports every plug-in shares (plugin_exports.cpp):
// InitEffect, ExitEffect, OpenEffWindow, CloseEffWindow, OpenEffect, CloseEffect,
// SetEffectParam and EffectParamError. The plug-in defines ThisPlugin() and the exports its
// kind alone has (DoEffect, GetNoiseTab, TransEff, TransData, DenoClose).
//
// Thread: window thread only.

#include "plugin_common/effect_api.h"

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
    // The plug-in's editor, made as a child of `owner`.
    PluginEditor* (*makeEditor)(QWidget* owner) = nullptr;
    // SetEffectParam's own keys (see SetEffectParameter); null for a plug-in without any.
    bool (*setParameter)(std::string_view key, std::string_view value) = nullptr;
};

// Defined by each plug-in.
const PluginParts& ThisPlugin();

// The plug-in's editor while it is open, else null. Null off the window thread, too.
PluginEditor* OpenEditorWindow();

} // namespace lumisett::plugin
