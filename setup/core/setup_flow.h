#pragma once
// The install and uninstall flows: the order of the questions, the checks, the four steps of
// each progress dialog and the rollback. The questions are asked through SetupUi, which the
// windows answer (setup/ui) or the command line answers (the unattended mode); everything else
// is plain C++ that tests drive directly.

#include "setup/core/install_list.h"
#include "setup/core/install_manifest.h"
#include "setup/core/setup_folders.h"
#include "setup/core/step_sequence.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumisett::setup {

enum class MessageIcon { Information, Question, Error, Success };

// The path dialog's fields: the edit field and the two check boxes.
struct PathChoice {
    std::string folder;
    bool startMenu = true;
    bool desktop = true;
};

class SetupUi {
public:
    virtual ~SetupUi() = default;
    // A message box with one OK button.
    virtual void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
    // The question whether an installed suite should be uninstalled now (Yes / No).
    virtual bool AskYesNo(std::string_view caption, std::string_view text) = 0;
    // The welcome dialog (install) or the confirmation dialog (uninstall): `text`, then
    // "Do you wish to continue ?", Yes and No.
    virtual bool AskToContinue(std::string_view text, bool uninstalling) = 0;
    // The licence dialog: "Accept" is true, "Do not Accept" false. `lines` may be empty.
    virtual bool AcceptLicence(const std::vector<std::string>& lines) = 0;
    // The path dialog, starting from `choice`. On "Install" it calls `accept` with its fields:
    // true closes the dialog (ChoosePath returns true), false keeps it open (the flow has
    // already shown why). "Cancel" returns false.
    virtual bool ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) = 0;
    // The progress dialog: its check boxes show steps.labels() and StepDone; it ticks `steps`
    // every kStepTimerMilliseconds until it is no longer Running. True when it succeeded.
    virtual bool RunProgress(StepSequence& steps) = 0;
};

class SetupSession {
public:
    SetupSession(SetupFolders folders, SetupUi& ui);

    // The install flow (mode 1): true when the suite was installed. An installed suite the user
    // agrees to remove first is removed as the launcher would, except for its parameter files:
    // they hold the user's settings, and the new installation keeps them (taking them over
    // when it goes into another folder).
    bool Install();
    // The uninstall flow (mode 2). Result code: 1 once it has started, 2 when it succeeded.
    // It removes, by name, what the install list names (or what this setup installs, for an
    // installation without a list) and the suite's parameter files, never a file merely
    // because its name looks like one of ours.
    bool Uninstall();
    int resultCode() const { return resultCode_; }

    // What the install flow chose, for tests.
    const std::string& installFolder() const { return installFolder_; }
    int pathLevels() const { return pathLevels_; }
    // Why the last install step failed, in words for a log ("cannot copy A to B: reason");
    // empty when nothing failed. The flow's own message stays the one the user sees.
    const std::string& failureDetail() const { return failureDetail_; }

private:
    // Progress steps and the rollback ("removing the program files" and what came after).
    bool CopyProgramFiles();
    bool CopyProgramFile(const ProgramFile& file, std::string& error);
    bool CopyLauncher(std::string& error);
    bool CreateMenuShortcuts();
    bool CreateDesktopShortcut();
    bool WriteRegistry();
    bool RunInstallStep(int step);
    bool RunUninstallStep(int step);
    bool AcceptPath(const PathChoice& choice);
    bool UninstallPrevious();
    bool RunUninstall(bool keepParameterFiles);
    void RemoveInstalledFiles();
    void LeavePreviousFolder();
    void RemoveProgramFiles();
    void RemoveMenuShortcuts();
    void RemoveDesktopShortcut();
    void RemoveRegistryKeys();
    bool Fail(std::string detail);

    SetupFolders folders_;
    SetupUi& ui_;
    std::string installFolder_;
    int pathLevels_ = 0;
    bool startMenu_ = true;
    bool desktop_ = true;
    int resultCode_ = 0;
    std::string failureDetail_;
    // What this run made, so that a rollback removes exactly that.
    InstallList copied_;
    bool listWritten_ = false;
    bool menuStepRan_ = false;
    bool desktopStepRan_ = false;
    // The install folder the uninstall flow found (and its path levels).
    std::string uninstallFolder_;
    int uninstallPathLevels_ = 0;
    // Set while an installed suite is removed before it is installed again: its parameter
    // files stay, and the new installation takes them over.
    bool keepParameterFiles_ = false;
    std::string previousFolder_;
    int previousPathLevels_ = 0;
    std::vector<std::string> carriedOver_; // parameter files copied from the previous folder
};

// Writes the handshake file "$$$66352.tmp" into `setupFolder`: one byte, 1 when the uninstall
// succeeded (result code 2), else 0. False when it cannot be written.
bool WriteHandshakeFile(const std::string& setupFolder, int resultCode);

// Removes the folders an installation into `installFolder` made (the install folder and the
// parents that did not exist before, as `pathLevels` tells), each only when it is empty.
void RemoveCreatedFolders(const std::string& installFolder, int pathLevels);

// Where the registry in `registryRoot` says the suite is installed: the host's path cut at its
// last "/" (empty when the key or the value is missing), "npath" (0 when missing), and the
// uninstall launcher when the installation copied it (the registered "UninstallString" that
// the install list names too; empty otherwise, so that a launcher the installation did not
// put there, such as an installed tree's own, is never removed).
struct InstalledLocation {
    std::string installFolder;
    int pathLevels = 0;
    std::string launcher;
};
InstalledLocation FindInstalledLocation(const std::string& registryRoot);

// What is left once the uninstall flow has succeeded, as the launcher removes it: setup in the
// install folder, the folders the installation made, and last the launcher itself (a running
// program may unlink its own file).
void RemoveWhatTheUninstallLeft(const InstalledLocation& location);

} // namespace lumisett::setup
