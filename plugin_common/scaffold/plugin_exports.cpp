// The C boundary every plug-in shares: each export forwards to the plug-in's parts and lets no
// exception escape.

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/c_boundary.h"
#include "plugin_common/scaffold/plugin_parts.h"
#include "plugin_common/ui/editor_holder.h"
#include "platform/qt/message_box.h"

using lumisett::plugin::Guarded;
using lumisett::plugin::ThisPlugin;

namespace lumisett::plugin {
namespace {

EditorHolder<PluginEditor> g_editor;

void OpenEditor(void* owner) {
    g_editor.Open(owner, ThisPlugin().initialised(), ThisPlugin().makeEditor);
}

} // namespace

PluginEditor* OpenEditorWindow() {
    return OnWindowThread() ? g_editor.openEditor() : nullptr;
}

} // namespace lumisett::plugin

extern "C" {

// Window thread.
EffectDescriptor* InitEffect(int32_t* statusWord, int32_t kMax) {
    return Guarded<EffectDescriptor*>(nullptr, [&] {
        lumisett::platform::InstallQtMessagePresenter();
        return ThisPlugin().init(statusWord, kMax, lumisett::plugin::FindPluginDirectory());
    });
}

// Window thread. Closes the editor first: after ExitEffect the host may unload the library,
// a window whose code lives here must not outlive it, and the editor must not outlive the
// state it shows either. Then the state is saved and freed.
int32_t ExitEffect(void) {
    return Guarded<int32_t>(0, [] {
        lumisett::plugin::g_editor.Close();
        return ThisPlugin().exit() ? 1 : 0;
    });
}

// Window thread. `owner` is the host's main window (a QWidget*).
int32_t OpenEffWindow(void* owner) {
    Guarded([&] { lumisett::plugin::OpenEditor(owner); });
    return 0;
}

// Window thread.
int32_t CloseEffWindow(void) {
    Guarded([] { lumisett::plugin::g_editor.Close(); });
    return 0;
}

// Window thread. 1 when the stream is open.
int32_t OpenEffect(int32_t blockPairs) {
    return Guarded<int32_t>(0, [&] { return ThisPlugin().open(blockPairs); });
}

// Window thread.
int32_t CloseEffect(void) {
    Guarded([] {
        if (ThisPlugin().close != nullptr) {
            ThisPlugin().close();
        }
        lumisett::plugin::g_editor.RefreshStatus();
    });
    return 0;
}

// Window thread, before OpenEffect: the plug-in's own keys and those every plug-in understands.
int32_t SetEffectParam(const char* key, const char* value) {
    const auto own = ThisPlugin().setParameter;
    return lumisett::plugin::SetEffectParameter(key, value, own != nullptr ? own : lumisett::plugin::NoOwnKeys);
}

// Window thread, after a SetEffectParam that returned 0: why, in words.
int32_t EffectParamError(char* buffer, int32_t size) {
    return lumisett::plugin::CopyLastRefusal(buffer, size);
}

} // extern "C"
