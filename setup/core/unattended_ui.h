#pragma once
// The answers of an unattended run ("setup 1 --yes"): every question is answered yes, the
// licence is accepted, the path dialog takes the folder and the boxes from the command line.
// Errors go to standard error, everything else to standard output.

#include "setup/core/setup_flow.h"

#include <cstdio>

namespace lumisett::setup {

class UnattendedUi : public SetupUi {
public:
    // `choice`: the folder and the two boxes the path dialog would be left with.
    explicit UnattendedUi(PathChoice choice, std::FILE* out = stdout, std::FILE* err = stderr);

    void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override;
    bool AskYesNo(std::string_view caption, std::string_view text) override;
    bool AskToContinue(std::string_view text, bool uninstalling) override;
    bool AcceptLicence(const std::vector<std::string>& lines) override;
    bool ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) override;
    bool RunProgress(StepSequence& steps) override;

private:
    PathChoice choice_;
    std::FILE* out_;
    std::FILE* err_;
};

// A message box's caption and text as one line: the blanks around each part dropped, the
// lines of the text joined by a blank ("Error: An Error occured during ... try again.").
std::string OneLineMessage(std::string_view caption, std::string_view text);

} // namespace lumisett::setup
