// setup's dialogs under the offscreen platform, answered through their own buttons: the exact
// texts, what each answer returns, the path dialog that stays open, the progress dialog's boxes
// and timer, the message boxes, and the background window's bands.

#include "setup/core/setup_texts.h"
#include "setup/ui/background_window.h"
#include "setup/ui/qt_setup_ui.h"
#include "setup/ui/setup_dialogs.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/setup/ui/dialog_driver.h"
#include "tests/support/message_capture.h"
#include "tests/support/temp_dir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lumisett::setup::ui {
namespace {

using test::ClickWhenShown;
using test::Find;
using test::WhenModalShows;

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

struct ContinueCase {
    bool uninstalling;
    const char* text;
    const char* button;
    bool answer;
};

TEST(ContinueDialog, ShowsItsLineAndTheQuestionAndAnswersYesOrNo) {
    const ContinueCase cases[] = {
        {false, kWelcomeText, "yesButton", true},
        {false, kWelcomeText, "noButton", false},
        {true, kDeinstallText, "yesButton", true},
        {true, kDeinstallText, "noButton", false},
    };
    for (const ContinueCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.button);
        QtSetupUi ui;
        WhenModalShows("continueDialog", [&c](QWidget* dialog) {
            test::SaveScreenshot(dialog, c.uninstalling ? "setup_confirmation" : "setup_welcome");
            EXPECT_EQ(Find<QLabel>(dialog, "textLabel")->text(), Q(c.text));
            EXPECT_EQ(Find<QLabel>(dialog, "questionLabel")->text(), Q(kContinueQuestion));
            EXPECT_FALSE(Find<QLabel>(dialog, "titleImage")->pixmap().isNull());
            EXPECT_EQ(Find<QPushButton>(dialog, "yesButton")->text(), "Yes");
            EXPECT_EQ(Find<QPushButton>(dialog, "noButton")->text(), "No");
            Find<QPushButton>(dialog, c.button)->click();
        });
        EXPECT_EQ(ui.AskToContinue(c.text, c.uninstalling), c.answer);
    }
}

TEST(LicenceDialog, ListsTheLinesAndAnswersAcceptOrNot) {
    const std::vector<std::string> lines = {"LICENCE AGREEMENT", "", "  indented line with trailing blank "};
    QtSetupUi ui;
    WhenModalShows("licenceDialog", [&lines](QWidget* dialog) {
        auto* list = Find<QListWidget>(dialog, "licenceList");
        ASSERT_EQ(list->count(), static_cast<int>(lines.size()));
        test::SaveScreenshot(dialog, "setup_licence");
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->text().toStdString(), lines[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(Find<QPushButton>(dialog, "acceptButton")->text(), Q(kAcceptButton));
        EXPECT_EQ(Find<QPushButton>(dialog, "doNotAcceptButton")->text(), Q(kDoNotAcceptButton));
        Find<QPushButton>(dialog, "doNotAcceptButton")->click();
    });
    EXPECT_FALSE(ui.AcceptLicence(lines));

    // A licence that could not be read leaves the list empty; it can still be accepted.
    WhenModalShows("licenceDialog", [](QWidget* dialog) {
        EXPECT_EQ(Find<QListWidget>(dialog, "licenceList")->count(), 0);
        Find<QPushButton>(dialog, "acceptButton")->click();
    });
    EXPECT_TRUE(ui.AcceptLicence({}));
}

// The dialog hands its fields to the flow on "Install" and stays open while the flow refuses
// them; the flow's own message says why.
TEST(PathDialog, StaysOpenOnAnInvalidPathAndHandsOverTheFields) {
    lumisett::test::MessageCapture messages;
    QtSetupUi ui;
    std::vector<PathChoice> offered;
    const auto accept = [&](const PathChoice& choice) {
        offered.push_back(choice);
        if (choice.folder.size() <= 3) {
            ui.ShowMessage(kErrorCaption, kInvalidPathText, MessageIcon::Error);
            return false;
        }
        return true;
    };
    WhenModalShows("pathDialog", [&](QWidget* dialog) {
        auto* edit = Find<QLineEdit>(dialog, "pathEdit");
        test::SaveScreenshot(dialog, "setup_path");
        EXPECT_EQ(edit->text(), "/opt/Lumisett 2.0");
        EXPECT_EQ(Find<QPushButton>(dialog, "pathButton")->text(), Q(kPathButton));
        EXPECT_EQ(Find<QCheckBox>(dialog, "startMenuBox")->text(), Q(kStartMenuBox));
        EXPECT_EQ(Find<QCheckBox>(dialog, "desktopBox")->text(), Q(kDesktopBox));
        EXPECT_TRUE(Find<QCheckBox>(dialog, "startMenuBox")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "desktopBox")->isChecked());
        EXPECT_EQ(Find<QPushButton>(dialog, "cancelButton")->text(), Q(kCancelButton));
        auto* install = Find<QPushButton>(dialog, "installButton");
        EXPECT_EQ(install->text(), Q(kInstallButton));

        edit->setText("/a");
        install->click();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].caption, kErrorCaption);
        EXPECT_EQ(messages.messages()[0].text, kInvalidPathText);

        edit->setText("/srv/somewhere/Lumisett");
        Find<QCheckBox>(dialog, "desktopBox")->click();
        install->click();
    });
    EXPECT_TRUE(ui.ChoosePath(PathChoice{"/opt/Lumisett 2.0", true, true}, accept));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].folder, "/srv/somewhere/Lumisett");
    EXPECT_TRUE(offered[1].startMenu);
    EXPECT_FALSE(offered[1].desktop);

    // The boxes start as the flow says; "Cancel" offers nothing.
    WhenModalShows("pathDialog", [](QWidget* dialog) {
        EXPECT_FALSE(Find<QCheckBox>(dialog, "startMenuBox")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "desktopBox")->isChecked());
        Find<QPushButton>(dialog, "cancelButton")->click();
    });
    EXPECT_FALSE(ui.ChoosePath(PathChoice{"/opt/x", false, true}, accept));
    EXPECT_EQ(offered.size(), 2u);
}

// "Path" opens the folder browser where the edit field's folder (or the nearest existing one
// above it) is; the folder chosen there lands in the edit field, a cancelled browser changes
// nothing.
TEST(PathDialog, TheFolderBrowserFillsTheEditField) {
    lumisett::test::TempDir dir;
    const QString existing = QDir::cleanPath(QString::fromStdString(dir.path()));
    const QString typed = existing + "/not/yet/Lumisett 2.0";
    // The browser is steered by its folder, not by selecting an entry: a selection races the
    // file model's loading in the background, which may clear the name field before "accept".
    const QString picked = existing + "/picked";
    ASSERT_TRUE(QDir().mkdir(picked));
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        QString shownTitle;
        QString openedIn;
        QString edited;
        WhenModalShows("pathDialog", [&](QWidget* dialog) {
            WhenModalShows([](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; },
                           [&](QWidget* browser) {
                               auto* files = qobject_cast<QFileDialog*>(browser);
                               shownTitle = files->windowTitle();
                               openedIn = QDir::cleanPath(files->directory().absolutePath());
                               if (choose) {
                                   files->setDirectory(picked);
                                   QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
                               } else {
                                   QMetaObject::invokeMethod(files, "reject", Qt::DirectConnection);
                               }
                           },
                           "folder browser");
            Find<QPushButton>(dialog, "pathButton")->click();
            edited = Find<QLineEdit>(dialog, "pathEdit")->text();
            Find<QPushButton>(dialog, "cancelButton")->click();
        });
        QtSetupUi ui;
        ui.ChoosePath(PathChoice{typed.toStdString(), true, true}, [](const PathChoice&) { return true; });
        EXPECT_EQ(shownTitle, Q(kFolderBrowserTitle));
        EXPECT_EQ(openedIn, existing);
        EXPECT_EQ(QDir::cleanPath(edited), choose ? picked : typed);
    }
}

// What the progress dialog's boxes showed, looked at while it ran.
struct ProgressRun {
    bool result = false;
    std::vector<int> stepsRun;
    std::vector<std::vector<bool>> boxStates; // at each step, the boxes as they were before it ran
    std::vector<bool> boxesEnabled;
    bool stillOpenAfterReject = false;
};

ProgressRun RunProgressDialog(int failingStep) {
    ProgressRun run;
    QWidget* shown = nullptr;
    StepSequence steps(kInstallSteps, [&](int step) {
        run.stepsRun.push_back(step);
        std::vector<bool> states;
        if (shown != nullptr) {
            for (int i = 1; i <= 4; ++i) {
                states.push_back(Find<QCheckBox>(shown, ("stepBox" + std::to_string(i)).c_str())->isChecked());
            }
        }
        run.boxStates.push_back(states);
        return step != failingStep;
    });
    WhenModalShows("progressDialog", [&](QWidget* dialog) {
        shown = dialog;
        test::SaveScreenshot(dialog, "setup_progress");
        for (int i = 0; i < 4; ++i) {
            auto* box = Find<QCheckBox>(dialog, ("stepBox" + std::to_string(i + 1)).c_str());
            EXPECT_EQ(box->text(), Q(kInstallSteps[static_cast<std::size_t>(i)]));
            run.boxesEnabled.push_back(box->isEnabled());
        }
        static_cast<QDialog*>(dialog)->reject(); // Escape and the close box do not end it
        run.stillOpenAfterReject = dialog->isVisible();
    });
    QtSetupUi ui;
    run.result = ui.RunProgress(steps);
    return run;
}

TEST(ProgressDialog, TicksEachBoxAsItsStepIsDoneAndEndsByItself) {
    const ProgressRun run = RunProgressDialog(0);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.stepsRun, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(run.boxesEnabled, std::vector<bool>(4, false));
    EXPECT_TRUE(run.stillOpenAfterReject);
    // Before step k runs, exactly the boxes of the steps before it are ticked.
    for (std::size_t k = 1; k < run.boxStates.size(); ++k) {
        std::vector<bool> expected(4, false);
        std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(k), true);
        EXPECT_EQ(run.boxStates[k], expected) << "before step " << k + 1;
    }
}

TEST(ProgressDialog, AFailedStepEndsItWithFailure) {
    const ProgressRun run = RunProgressDialog(3);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.stepsRun, (std::vector<int>{1, 2, 3}));
}

TEST(ProgressDialog, StepsThatHaveEndedShowNoDialog) {
    StepSequence steps(kUninstallSteps, [](int) { return true; });
    steps.RunToEnd();
    QtSetupUi ui;
    EXPECT_TRUE(ui.RunProgress(steps));
}

// With a display, the messages are boxes with the exact caption, text and an icon; without one
// they go through the message layer and nobody has to click.
TEST(SetupMessages, BoxesShowCaptionTextAndIcon) {
    struct Case {
        const char* caption;
        const char* text;
        MessageIcon icon;
        QMessageBox::Icon boxIcon;
    };
    const Case cases[] = {
        {kInformationCaption, kDifferentVersionText, MessageIcon::Information, QMessageBox::Information},
        {kInstallErrorCaption, kInstallFailedText, MessageIcon::Error, QMessageBox::Critical},
        {kSuccessCaption, kInstalledText, MessageIcon::Success, QMessageBox::Information},
    };
    QtSetupUi ui(nullptr, QtSetupUi::Messages::AlwaysBoxes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WhenModalShows("setupMessage", [&c](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), Q(c.caption));
            EXPECT_EQ(box->text(), Q(c.text));
            EXPECT_EQ(box->icon(), c.boxIcon);
            Find(window, "okButton")->click();
        });
        ui.ShowMessage(c.caption, c.text, c.icon);
    }

    lumisett::test::MessageCapture messages;
    QtSetupUi offscreen;
    offscreen.ShowMessage(kSuccessCaption, kUninstalledText, MessageIcon::Success);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, kSuccessCaption);
    EXPECT_EQ(messages.messages()[0].text, kUninstalledText);
}

TEST(SetupMessages, TheQuestionAnswersYesOrNo) {
    QtSetupUi ui;
    for (const bool yes : {true, false}) {
        WhenModalShows("setupMessage", [yes](QWidget* window) {
            EXPECT_EQ(window->windowTitle(), Q(kQuestionCaption));
            EXPECT_EQ(qobject_cast<QMessageBox*>(window)->text(), Q(kUninstallPreviousText));
            Find(window, yes ? "yesButton" : "noButton")->click();
        });
        EXPECT_EQ(ui.AskYesNo(kQuestionCaption, kUninstallPreviousText), yes);
    }
}

// The bands and the title, sampled from a screenshot of the window.
TEST(BackgroundWindow, BandsFadeDownwardAndTheTitleSitsBottomRight) {
    BackgroundWindow window;
    const int width = 640;
    const int height = 400;
    window.resize(width, height);
    const QImage image = window.grab().toImage();
    ASSERT_EQ(image.height(), height);

    EXPECT_EQ(image.pixelColor(5, 0), QColor(0, 220, 176));
    EXPECT_EQ(image.pixelColor(5, 3), QColor(0, 220, 176));
    EXPECT_EQ(image.pixelColor(5, 4), QColor(0, 218, 174)); // 220 - 800/400, 0.8 of it
    const QColor bottom = image.pixelColor(5, height - 1);
    EXPECT_EQ(bottom.red(), 0);
    EXPECT_NEAR(bottom.green(), 22, 1); // after 99 bands of 2
    EXPECT_NEAR(bottom.blue(), 0.8 * bottom.green(), 1);
    for (int y = 4; y < height; y += 4) {
        EXPECT_LE(image.pixelColor(5, y).green(), image.pixelColor(5, y - 4).green());
    }

    // The title is the only thing with red in it: it is there, in the corner, inside the margins.
    int titlePixels = 0;
    QRect titleBox;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.pixelColor(x, y).red() > 128) {
                ++titlePixels;
                titleBox |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_GT(titlePixels, 100);
    EXPECT_GT(titleBox.left(), width / 3);
    EXPECT_LE(titleBox.right(), width - BackgroundWindow::kTitleRightMargin + 4); // an italic overhang at most
    EXPECT_GT(titleBox.top(), height - BackgroundWindow::kTitleBottomMargin - 80);
    EXPECT_LT(titleBox.bottom(), height - BackgroundWindow::kTitleBottomMargin);
    EXPECT_GT(titleBox.bottom(), height - BackgroundWindow::kTitleBottomMargin - 30);
    test::SaveScreenshot(&window, "setup_background");
}

} // namespace
} // namespace lumisett::setup::ui
