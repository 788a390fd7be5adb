#include "platform/qt/help_window.h"

#include "platform/file_io.h"
#include "platform/message.h"

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <optional>

namespace lumisett::platform {
namespace {

// Help files are pages of text; anything larger is not one of ours.
constexpr std::size_t kHelpFileLimit = 16 << 20;

// One help window per library instance; asking again for the same file raises it.
struct OpenHelp {
    std::string file;
    QPointer<QDialog> window;
};
OpenHelp g_open;

// The file's text, read without ever blocking (a FIFO or a device is refused); nothing, with
// the reason in `error`, when it cannot be read.
std::optional<QString> ReadHelpText(const std::string& helpFile, std::string& error) {
    int reason = 0;
    const auto bytes = ReadWholeFile(helpFile, kHelpFileLimit, &reason);
    if (!bytes) {
        error = ReadErrorText(reason);
        return std::nullopt;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()),
                             static_cast<qsizetype>(bytes->size()));
}

QDialog* CreateHelpWindow(QWidget* parent, const QString& html) {
    auto* window = new QDialog(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("help"));
    browser->setOpenExternalLinks(true);
    browser->setHtml(html);
    browser->moveCursor(QTextCursor::Start);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    const QString title = browser->documentTitle();
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    window->resize(560, 480);
    window->show();
    return window;
}

} // namespace

void OpenHelpFile(QWidget* parent, const std::string& helpFile) {
    if (g_open.window != nullptr && g_open.file == helpFile) {
        g_open.window->raise();
        g_open.window->activateWindow();
        return;
    }
    std::string error;
    const auto html = ReadHelpText(helpFile, error);
    if (!html) {
        ShowMessage(" Help:", "\n    The help file " + helpFile + " could not be opened.   \n");
        return;
    }
    g_open = {helpFile, CreateHelpWindow(parent, *html)};
}

QWidget* OpenStandaloneHelpWindow(const std::string& helpFile, std::string& error) {
    const auto html = ReadHelpText(helpFile, error);
    return html ? CreateHelpWindow(nullptr, *html) : nullptr;
}

} // namespace lumisett::platform
