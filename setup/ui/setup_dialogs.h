#pragma once
// The dialogs of the install and uninstall flows. Every control has an object name, so that
// tests (and accessibility tools) find it:
//
//   dialog            object name        controls
//   welcome/confirm   "continueDialog"   "titleImage", "textLabel", "questionLabel", "yesButton", "noButton"
//   licence           "licenceDialog"    "licenceList", "acceptButton", "doNotAcceptButton"
//   path              "pathDialog"       "pathEdit", "pathButton", "startMenuBox", "desktopBox",
//                                        "installButton", "cancelButton"
//   progress          "progressDialog"   "stepBox1" .. "stepBox4"
//   message boxes     "setupMessage"     (question: "yesButton", "noButton"; others: "okButton")

#include "setup/core/setup_flow.h"
#include "setup/core/step_sequence.h"

#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace lumisett::setup::ui {

QString ToQString(std::string_view text);

// The title image of the welcome and confirmation dialogs: the suite's name, drawn here.
QPixmap TitleImage();

// Welcome (install) or confirmation (uninstall): `text`, "Do you wish to continue ?", Yes/No.
// Accepted is Yes.
class ContinueDialog final : public QDialog {
public:
    ContinueDialog(std::string_view text, bool uninstalling, QWidget* parent = nullptr);
};

// The licence: the wrapped lines in a list, "Accept" (accepted) and "Do not Accept".
class LicenceDialog final : public QDialog {
public:
    explicit LicenceDialog(const std::vector<std::string>& lines, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_;
};

// The install folder and the two shortcut boxes. "Install" hands the fields to `accept`,
// which says whether they can be used: only then does the dialog close (accepted).
class PathDialog final : public QDialog {
public:
    using AcceptChoice = std::function<bool(const PathChoice&)>;
    PathDialog(const PathChoice& choice, AcceptChoice accept, QWidget* parent = nullptr);

    PathChoice choice() const;

private:
    void Install();
    void BrowseForFolder();

    AcceptChoice accept_;
    QLineEdit* path_;
    QCheckBox* startMenu_;
    QCheckBox* desktop_;
};

// The four steps: a box per step, ticked as it is done, and the step timer. The dialog ends by
// itself when the steps have ended: accepted when they succeeded, rejected when one failed. The
// user cannot close it in between.
class ProgressDialog final : public QDialog {
public:
    explicit ProgressDialog(StepSequence& steps, QWidget* parent = nullptr);

    // Runs the steps to their end: at once when they have already ended.
    bool Run();

    void reject() override; // ignored while the steps run; they end the dialog themselves

private:
    void Tick();
    void ShowDoneSteps();

    StepSequence& steps_;
    std::array<QCheckBox*, 4> boxes_{};
    QTimer timer_;
};

// A message box with the exact caption and text, the icon of `icon`, and one OK button.
void ShowMessageBox(std::string_view caption, std::string_view text, MessageIcon icon, QWidget* parent);

// A Yes/No question box. True for Yes; closing the box answers No.
bool AskQuestionBox(std::string_view caption, std::string_view text, QWidget* parent);

} // namespace lumisett::setup::ui
