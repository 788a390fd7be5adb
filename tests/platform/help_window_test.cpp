// quorvex --show-help: the help window on one file alone, a top-level window whose closing
// ends the application; a file that cannot be read opens nothing and says why.

#include "platform/qt/help_window.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumisett::platform {
namespace {

TEST(StandaloneHelpWindow, ShowsTheFileAtItsStartAndEndsTheApplicationWhenClosed) {
    test::TempDir dir;
    // The two hundred extra paragraphs make the page long, so a cursor at position 0 shows the
    // browser opens at the top rather than somewhere further down.
    std::string page = "<html><head><title>Ve-Vidare help</title></head><body><p>First line.</p>";
    for (int i = 0; i < 200; ++i) {
        page += "<p>More text.</p>";
    }
    dir.Write("denoise.hlp", page + "</body></html>");
    std::string error;
    QPointer<QWidget> window = OpenStandaloneHelpWindow(dir.File("denoise.hlp"), error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ve-Vidare help"));
    const auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("help"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().startsWith(QStringLiteral("First line.")));
    EXPECT_EQ(browser->textCursor().position(), 0);

    // The event loop ends because the window closed, not because the bounded wait ran out.
    bool timedOut = false;
    // Posted with a zero delay, the close runs only after exec below has started the event loop
    // that the application must then leave.
    QTimer::singleShot(0, window, [&] { window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // The ten-second guard quits the loop and records the timeout, so a window that fails to end
    // the application makes the test fail instead of hang.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut) << "the application quits with its only window";
    // Runs the deferred deletion left by the close, after which the QPointer reads null.
    test::ProcessPendingEvents();
    EXPECT_EQ(window, nullptr) << "the window is deleted when closed";
}

TEST(StandaloneHelpWindow, AFileThatCannotBeReadOpensNothing) {
    test::TempDir dir;
    // A FIFO gives a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(dir.File("pipe.hlp").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    // A missing file, a folder and the FIFO; for the folder only a nonempty message is checked.
    for (const Case& c : {Case{dir.File("absent.hlp"), "No such file or directory"},
                          Case{dir.path(), nullptr}, Case{dir.File("pipe.hlp"), "not a regular file"}}) {
        std::string error;
        EXPECT_EQ(OpenStandaloneHelpWindow(c.path, error), nullptr) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
        if (c.reason != nullptr) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
    // No top-level widget is left behind by any of the failed opens.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
} // namespace lumisett::platform
