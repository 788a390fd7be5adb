#pragma once
// The windows' answers to the flows' questions: each one a modal dialog over `parent`.

#include "setup/core/setup_flow.h"

class QWidget;

namespace lumisett::setup::ui {

class QtSetupUi final : public SetupUi {
public:
    // Where the one-button messages go. With a display they are message boxes; without one
    // (the offscreen and minimal platforms) they go through the message layer, to standard
    // error, and nothing waits for a click. Questions are always asked in a window.
    enum class Messages { BoxesOnDisplay, AlwaysBoxes };

    explicit QtSetupUi(QWidget* parent = nullptr, Messages messages = Messages::BoxesOnDisplay);

    void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
    bool AskYesNo(std::string_view caption, std::string_view text) override;
    bool AskToContinue(std::string_view text, bool uninstalling) override;
    bool AcceptLicence(const std::vector<std::string>& lines) override;
    bool ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) override;
    bool RunProgress(StepSequence& steps) override;

private:
    QWidget* parent_;
    Messages messages_;
};

} // namespace lumisett::setup::ui
