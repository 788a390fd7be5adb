/*
 * Tells whether the caller runs on the widget application's thread, and builds an editor's setup
 * from the running plug-in's identity, help file path and parameter record.
 */
#include "plugin_common/ui/editor_holder.h"

#include "plugin_common/runtime/plugin_runtime.h"
#include "platform/qt/message_box.h"

#include <QCoreApplication>
#include <QThread>

namespace lumisett::plugin {

bool OnWindowThread() {
    // The check is short-circuited, so the application's thread is only asked for once a widget
    // application exists.
    return platform::HasWidgetApplication() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

EditorSetup SetupFromRuntime(const QIcon& icon) {
    PluginRuntime& runtime = Runtime();
    const PluginIdentity& identity = runtime.identity();
    const QString product = QString::fromUtf8(identity.product);
    // Without its own editor title the window takes the product name, which also heads the about
    // box and its text.
    return {.title = identity.editorTitle != nullptr ? QString::fromUtf8(identity.editorTitle) : product,
            .aboutMenuItem = QString::fromUtf8(identity.aboutMenuItem),
            .aboutTitle = product,
            .aboutText = product + QStringLiteral("\n\n") + QString::fromUtf8(identity.aboutBlurb),
            .icon = icon,
            .helpFile = runtime.HelpFilePath(),
            .record = &runtime.record()};
}

} // namespace lumisett::plugin
