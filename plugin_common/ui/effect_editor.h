#pragma once
// Making a plug-in's editor that takes the effect itself and its status text.

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/runtime/the_effect.h"
#include "plugin_common/ui/editor_holder.h"

#include <QIcon>

namespace lumisett::plugin {

// For PluginParts::makeEditor: `Editor(owner, setup, effect, statusText)` with the runtime's
// setup and `icon`, on the plug-in's one Effect.
template <typename Editor, typename Effect, QIcon (*icon)()>
PluginEditor* MakeEffectEditor(QWidget* owner) {
    Effect& effect = TheEffect<Effect>();
    return new Editor(owner, SetupFromRuntime(icon()), effect, StatusTextOf(effect.descriptor()));
}

} // namespace lumisett::plugin
