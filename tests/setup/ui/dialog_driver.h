#pragma once
// Answers setup's modal dialogs from the event loop they run in: waits (bounded) for the next
// modal window with a given object name and acts on it.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace lumisett::setup::ui::test {

inline constexpr auto kDialogWait = std::chrono::seconds(10);

// Runs `act` once the active modal widget is one that `matches`. A dialog that never shows is a
// test failure, not a hang.
inline void WhenModalShows(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
                           const std::string& what) {
    auto* timer = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + kDialogWait;
    QObject::connect(timer, &QTimer::timeout, [timer, matches = std::move(matches), act = std::move(act), what, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && matches(modal)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window " << what << " showed; the active one is "
                          << (modal != nullptr ? modal->metaObject()->className() : "none");
            if (modal != nullptr) {
                modal->close(); // let the test end rather than hang
            }
        }
    });
    timer->start(10);
}

// The same for the modal window named `objectName`.
inline void WhenModalShows(const QString& objectName, std::function<void(QWidget*)> act) {
    WhenModalShows([objectName](QWidget* modal) { return modal->objectName() == objectName; }, std::move(act),
                   objectName.toStdString());
}

template <typename T = QAbstractButton>
T* Find(QWidget* window, const char* objectName) {
    T* child = window->findChild<T*>(QLatin1String(objectName));
    EXPECT_NE(child, nullptr) << objectName;
    return child;
}

// Keeps a picture of `window` under the build's test folder, to look at.
inline void SaveScreenshot(QWidget* window, const std::string& name) {
    const QString folder = QStringLiteral(LUMISETT_TEST_BINARY_DIR "screenshots");
    QDir().mkpath(folder);
    window->grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

// Clicks the button `buttonName` of the next modal window `objectName`.
inline void ClickWhenShown(const QString& objectName, const char* buttonName) {
    WhenModalShows(objectName, [buttonName](QWidget* window) {
        if (QAbstractButton* button = Find(window, buttonName)) {
            button->click();
        } else {
            window->close();
        }
    });
}

} // namespace lumisett::setup::ui::test
