/*
 * Connects the message layer to Qt. A message becomes an application-modal message box when a
 * widget application runs on a real display and the call comes from that application's thread;
 * otherwise it goes to standard error.
 */
#include "platform/qt/message_box.h"

#include "platform/message.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

namespace lumisett::platform {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void PresentInMessageBox(std::string_view caption, std::string_view text) {
    // HasDisplay is tested first, so the application instance is only dereferenced once a
    // QApplication is known to exist.
    if (!HasDisplay() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        WriteMessageToStderr(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

bool HasWidgetApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool HasDisplay() {
    if (!HasWidgetApplication()) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void InstallQtMessagePresenter() {
    SetMessagePresenter(&PresentInMessageBox);
    // Reporting turns headless only when no QApplication exists at all; one on the offscreen
    // platform still counts as windowed here.
    SetHeadlessReporting(!HasWidgetApplication());
}

} // namespace lumisett::platform
