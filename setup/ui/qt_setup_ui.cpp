/*
 * Implements SetupUi with Qt. Each question builds its dialog from setup_dialogs on the stack over
 * parent_, runs it modally and turns acceptance into true. Only ShowMessage can route text past a
 * window.
 */
#include "setup/ui/qt_setup_ui.h"

#include "platform/message.h"
#include "platform/qt/message_box.h"
#include "setup/ui/setup_dialogs.h"

namespace lumisett::setup::ui {

QtSetupUi::QtSetupUi(QWidget* parent, Messages messages) : parent_(parent), messages_(messages) {}

void QtSetupUi::ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) {
    // AlwaysBoxes skips the display check and always opens a box.
    if (messages_ == Messages::AlwaysBoxes || platform::HasDisplay()) {
        ShowMessageBox(caption, text, icon, parent_);
    } else {
        platform::ShowMessage(caption, text);
    }
}

bool QtSetupUi::AskYesNo(std::string_view caption, std::string_view text) {
    return AskQuestionBox(caption, text, parent_);
}

bool QtSetupUi::AskToContinue(std::string_view text, bool uninstalling) {
    ContinueDialog dialog(text, uninstalling, parent_);
    return dialog.exec() == QDialog::Accepted;
}

bool QtSetupUi::AcceptLicence(const std::vector<std::string>& lines) {
    LicenceDialog dialog(lines, parent_);
    return dialog.exec() == QDialog::Accepted;
}

bool QtSetupUi::ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) {
    PathDialog dialog(choice, accept, parent_);
    return dialog.exec() == QDialog::Accepted;
}

// The result comes from ProgressDialog::Run, which reflects the step sequence's final state rather
// than how the dialog was closed.
bool QtSetupUi::RunProgress(StepSequence& steps) {
    ProgressDialog dialog(steps, parent_);
    return dialog.Run();
}

} // namespace lumisett::setup::ui
