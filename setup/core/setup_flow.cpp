#include "setup/core/setup_flow.h"

#include "platform/file_io.h"
#include "platform/output_file.h"
#include "setup/core/desktop_entry.h"
#include "setup/core/file_ops.h"
#include "setup/core/install_manifest.h"
#include "setup/core/licence_text.h"
#include "setup/core/path_rule.h"
#include "setup/core/registry_store.h"
#include "setup/core/setup_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumisett::setup {
namespace {

constexpr int kUninstallStarted = 1;
constexpr int kUninstallSucceeded = 2;
constexpr const char* kDesktopSuffix = ".desktop";
constexpr const char* kHelpOption = "--show-help";
constexpr const char* kMenuCategories = "AudioVideo;Audio;";
constexpr const char* kHostProgram = "quorvex";

std::string EntryFile(const std::string& folder, const Shortcut& shortcut) {
    return JoinPath(folder, std::string(shortcut.linkName) + kDesktopSuffix);
}

bool IsHelpFile(const std::string& name) {
    const std::string suffix = ".hlp";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The install folder stored with the host's path: the path cut at its last "/". Empty when the
// value is missing or does not name a file inside a folder below the root, so that nothing is
// ever deleted from a folder the installer did not make.
std::string InstallFolderOf(const std::optional<std::string>& hostPath) {
    if (!hostPath || hostPath->empty() || (*hostPath)[0] != '/') {
        return {};
    }
    return ParentFolder(*hostPath);
}

} // namespace

SetupSession::SetupSession(SetupFolders folders, SetupUi& ui) : folders_(std::move(folders)), ui_(ui) {}

// ---- The install flow --------------------------------------------------------------------

bool SetupSession::Install() {
    failureDetail_.clear();
    previousFolder_.clear();
    carriedOver_.clear();
    RegistryStore registry(folders_.registryRoot);
    if (registry.KeyExists(kHostKey)) {
        if (registry.ReadNumber(kHostKey, kVersionValue).value_or(0) > kInstalledVersion) {
            ui_.ShowMessage(kInformationCaption, kDifferentVersionText, MessageIcon::Information);
            return false;
        }
        if (!ui_.AskYesNo(kQuestionCaption, kUninstallPreviousText)) {
            return false;
        }
        UninstallPrevious();
    }
    if (!ui_.AskToContinue(kWelcomeText, false)) {
        return false;
    }
    if (!ui_.AcceptLicence(ReadLicence(folders_.setupFolder))) {
        return false;
    }
    const PathChoice start{folders_.defaultInstallFolder, true, true};
    if (!ui_.ChoosePath(start, [this](const PathChoice& choice) { return AcceptPath(choice); })) {
        return false;
    }
    copied_ = {};
    listWritten_ = false;
    menuStepRan_ = false;
    desktopStepRan_ = false;
    StepSequence steps(kInstallSteps, [this](int step) { return RunInstallStep(step); });
    if (!ui_.RunProgress(steps)) {
        ui_.ShowMessage(kInstallErrorCaption, kInstallFailedText, MessageIcon::Error);
        return false;
    }
    LeavePreviousFolder();
    ui_.ShowMessage(kSuccessCaption, kInstalledText, MessageIcon::Success);
    return true;
}

// Without the launcher, nobody would remove the old install folder after the uninstall flow,
// and the new installation would then find it existing and never remove it either.
bool SetupSession::UninstallPrevious() {
    // Read before the uninstall removes the keys and the install list.
    const InstalledLocation previous = FindInstalledLocation(folders_.registryRoot);
    if (!RunUninstall(true)) {
        return false;
    }
    RemoveWhatTheUninstallLeft(previous);
    previousFolder_ = uninstallFolder_;
    previousPathLevels_ = uninstallPathLevels_;
    return true;
}

// The parameter files the new installation took over go from the previous folder, and with
// them the folders that installation made, unless something else still holds them.
void SetupSession::LeavePreviousFolder() {
    if (carriedOver_.empty()) {
        return;
    }
    for (const std::string& name : carriedOver_) {
        DeleteFile(JoinPath(previousFolder_, name));
    }
    RemoveCreatedFolders(previousFolder_, previousPathLevels_);
}

bool SetupSession::AcceptPath(const PathChoice& choice) {
    AcceptedPath accepted;
    switch (ApplyPathRule(choice.folder, &accepted)) {
    case PathVerdict::Invalid:
        ui_.ShowMessage(kErrorCaption, kInvalidPathText, MessageIcon::Error);
        return false;
    case PathVerdict::NotWritable:
        ui_.ShowMessage(kErrorCaption, NotWritableText(accepted.unwritableFolder), MessageIcon::Error);
        return false;
    case PathVerdict::Accepted:
        break;
    }
    installFolder_ = accepted.installFolder;
    pathLevels_ = accepted.pathLevels;
    // Installing again into the folder the previous installation made: it is still there only
    // because the user's settings stayed in it, and it remains a folder that setup made.
    if (installFolder_ == previousFolder_ && previousPathLevels_ >= 1) {
        pathLevels_ = std::min(pathLevels_, previousPathLevels_);
    }
    startMenu_ = choice.startMenu;
    desktop_ = choice.desktop;
    return true;
}

bool SetupSession::RunInstallStep(int step) {
    switch (step) {
    case 1:
        if (!CopyProgramFiles()) {
            RemoveProgramFiles();
            return false;
        }
        return true;
    case 2:
        if (startMenu_ && !CreateMenuShortcuts()) {
            RemoveProgramFiles();
            RemoveMenuShortcuts();
            return false;
        }
        return true;
    case 3:
        if (desktop_ && !CreateDesktopShortcut()) {
            RemoveProgramFiles();
            RemoveMenuShortcuts();
            RemoveDesktopShortcut();
            return false;
        }
        return true;
    case 4:
        if (!WriteRegistry()) {
            RemoveProgramFiles();
            RemoveMenuShortcuts();
            RemoveDesktopShortcut();
            RemoveRegistryKeys();
            return false;
        }
        return true;
    default:
        return false;
    }
}

bool SetupSession::Fail(std::string detail) {
    failureDetail_ = std::move(detail);
    return false;
}

// Copies the files and keeps the list of what it copied, in memory for a rollback and in the
// install folder for the uninstall.
bool SetupSession::CopyProgramFiles() {
    std::string error;
    for (const ProgramFile& file : ProgramFiles()) {
        if (!CopyProgramFile(file, error)) {
            return Fail(error);
        }
    }
    if (!CopyLauncher(error)) {
        return Fail(error);
    }
    if (!WriteInstallList(installFolder_, copied_)) {
        return Fail("cannot write " + JoinPath(installFolder_, kInstallListFile) + ": " + std::strerror(errno));
    }
    listWritten_ = true;
    return true;
}

// A parameter file already in the install folder holds the user's settings and stays. One that
// is missing there comes from the previous installation's folder when the suite is installed
// again elsewhere, else from the setup folder when that has one.
bool SetupSession::CopyProgramFile(const ProgramFile& file, std::string& error) {
    const std::string target = JoinPath(installFolder_, file.name);
    std::string source = FindSetupFile(folders_.setupFolder, file.name);
    bool carried = false;
    if (file.optional) {
        if (PathExists(target)) {
            return true;
        }
        const std::string previous = previousFolder_.empty() ? std::string() : JoinPath(previousFolder_, file.name);
        carried = !previous.empty() && PathExists(previous);
        if (carried) {
            source = previous;
        } else if (!PathExists(source)) {
            return true;
        }
    }
    // Installing from the install folder itself copies nothing: the file was there before.
    if (platform::IsSameFile(source, target)) {
        return true;
    }
    if (!CopyFileOver(source, target, error)) {
        return false;
    }
    copied_.files.emplace_back(file.name);
    if (carried) {
        carriedOver_.emplace_back(file.name);
    }
    return true;
}

bool SetupSession::CopyLauncher(std::string& error) {
    if (!MakeFolders(folders_.binFolder)) {
        error = "cannot create the folder " + folders_.binFolder + ": " + std::strerror(errno);
        return false;
    }
    const std::string source = FindSetupFile(folders_.setupFolder, kLauncherProgram);
    const std::string target = JoinPath(folders_.binFolder, kLauncherProgram);
    // setup run from the bin folder itself (an installed tree's): the launcher there is not ours.
    if (platform::IsSameFile(source, target)) {
        return true;
    }
    if (!CopyFileOver(source, target, error)) {
        return false;
    }
    copied_.launcher = target;
    return true;
}

bool SetupSession::CreateMenuShortcuts() {
    menuStepRan_ = true;
    const std::string menuFolder = MenuFolder(folders_);
    if (!MakeFolders(menuFolder)) {
        return Fail("cannot create the folder " + menuFolder + ": " + std::strerror(errno));
    }
    const std::string host = JoinPath(installFolder_, kHostProgram);
    for (const Shortcut& shortcut : MenuShortcuts()) {
        DesktopEntry entry{shortcut.linkName, shortcut.description, {}, JoinPath(installFolder_, kIconFile), ""};
        const std::string target = shortcut.target;
        if (target == kLauncherProgram) {
            entry.command = {JoinPath(folders_.binFolder, kLauncherProgram)};
        } else if (IsHelpFile(target)) {
            entry.command = {host, kHelpOption, JoinPath(installFolder_, target)};
        } else {
            entry.command = {JoinPath(installFolder_, target)};
            entry.categories = kMenuCategories;
        }
        const std::string file = EntryFile(menuFolder, shortcut);
        if (!WriteDesktopEntry(file, entry)) {
            return Fail("cannot write " + file + ": " + std::strerror(errno));
        }
    }
    return true;
}

bool SetupSession::CreateDesktopShortcut() {
    desktopStepRan_ = true;
    const Shortcut& shortcut = DesktopShortcut();
    const DesktopEntry entry{shortcut.linkName, shortcut.description, {JoinPath(installFolder_, shortcut.target)},
                             JoinPath(installFolder_, kIconFile), kMenuCategories};
    const std::string file = EntryFile(folders_.desktopFolder, shortcut);
    if (!MakeFolders(folders_.desktopFolder) || !WriteDesktopEntry(file, entry)) {
        return Fail("cannot write " + file + ": " + std::strerror(errno));
    }
    return true;
}

bool SetupSession::WriteRegistry() {
    RegistryStore registry(folders_.registryRoot);
    const bool written =
        registry.WriteString(kHostKey, kDefaultValue, JoinPath(installFolder_, kHostProgram)) &&
        registry.WriteNumber(kHostKey, kPathLevelsValue, static_cast<std::uint32_t>(pathLevels_)) &&
        registry.WriteNumber(kHostKey, kVersionValue, kInstalledVersion) &&
        registry.WriteString(kUninstallKey, kDisplayNameValue, kSuiteTitle) &&
        registry.WriteString(kUninstallKey, kUninstallStringValue, JoinPath(folders_.binFolder, kLauncherProgram));
    return written || Fail("cannot write the registry file " + registry.file());
}

// ---- Rollback ------------------------------------------------------------------------------

// Only what this run copied: a parameter file that was kept, or a file of the user's, stays.
void SetupSession::RemoveProgramFiles() {
    for (const std::string& name : copied_.files) {
        DeleteFile(JoinPath(installFolder_, name));
    }
    if (!copied_.launcher.empty()) {
        DeleteFile(copied_.launcher);
    }
    if (listWritten_) {
        DeleteFile(JoinPath(installFolder_, kInstallListFile));
    }
    RemoveCreatedFolders(installFolder_, pathLevels_);
}

void SetupSession::RemoveMenuShortcuts() {
    if (!menuStepRan_) {
        return;
    }
    const std::string menuFolder = MenuFolder(folders_);
    for (const Shortcut& shortcut : MenuShortcuts()) {
        DeleteFile(EntryFile(menuFolder, shortcut));
    }
    RemoveEmptyFolder(menuFolder);
}

void SetupSession::RemoveDesktopShortcut() {
    if (desktopStepRan_) {
        DeleteFile(EntryFile(folders_.desktopFolder, DesktopShortcut()));
    }
}

void SetupSession::RemoveRegistryKeys() {
    RegistryStore registry(folders_.registryRoot);
    registry.DeleteKey(kHostKey);
    registry.DeleteKey(kUninstallKey);
}

// ---- The uninstall flow ----------------------------------------------------------------------

bool SetupSession::Uninstall() {
    return RunUninstall(false);
}

bool SetupSession::RunUninstall(bool keepParameterFiles) {
    keepParameterFiles_ = keepParameterFiles;
    resultCode_ = kUninstallStarted;
    RegistryStore registry(folders_.registryRoot);
    if (!registry.KeyExists(kHostKey)) {
        ui_.ShowMessage(kErrorCaption, kNotInstalledText, MessageIcon::Error);
        return false;
    }
    if (registry.ReadNumber(kHostKey, kVersionValue).value_or(0) > kInstalledVersion) {
        ui_.ShowMessage(kErrorCaption, kWrongVersionText, MessageIcon::Error);
        return false;
    }
    const auto pathLevels = registry.ReadNumber(kHostKey, kPathLevelsValue);
    uninstallFolder_ = InstallFolderOf(registry.ReadString(kHostKey, kDefaultValue));
    if (!pathLevels || uninstallFolder_.empty()) {
        ui_.ShowMessage(kErrorCaption, kNoPathLevelsText, MessageIcon::Error);
        return false;
    }
    uninstallPathLevels_ = static_cast<int>(*pathLevels);
    if (!ui_.AskToContinue(kDeinstallText, true)) {
        return false;
    }
    StepSequence steps(kUninstallSteps, [this](int step) { return RunUninstallStep(step); });
    if (!ui_.RunProgress(steps)) {
        ui_.ShowMessage(kInformationCaption, kNotAllRemovedText, MessageIcon::Information);
        return false;
    }
    ui_.ShowMessage(kSuccessCaption, kUninstalledText, MessageIcon::Success);
    resultCode_ = kUninstallSucceeded;
    return true;
}

bool SetupSession::RunUninstallStep(int step) {
    switch (step) {
    case 1: {
        RegistryStore registry(folders_.registryRoot);
        const bool hostKeyDeleted = registry.DeleteKey(kHostKey);
        const bool uninstallKeyDeleted = registry.DeleteKey(kUninstallKey);
        return hostKeyDeleted && uninstallKeyDeleted;
    }
    case 2:
        DeleteFile(EntryFile(folders_.desktopFolder, DesktopShortcut()));
        return true;
    case 3: {
        const std::string menuFolder = MenuFolder(folders_);
        DeleteMatchingFiles(menuFolder, std::string("*") + kDesktopSuffix);
        RemoveEmptyFolder(menuFolder);
        return true;
    }
    case 4:
        RemoveInstalledFiles();
        return true;
    default:
        return false;
    }
}

// By name only: what the install list names, or for an installation made before there were
// lists the files this setup installs; then the suite's parameter files, which the programs
// may have written although no installation copied them.
void SetupSession::RemoveInstalledFiles() {
    std::vector<std::string> names;
    if (const auto list = ReadInstallList(uninstallFolder_)) {
        names = list->files;
    } else {
        for (const ProgramFile& file : ProgramFiles()) {
            names.emplace_back(file.name);
        }
    }
    for (const ProgramFile& file : ProgramFiles()) {
        if (file.optional) {
            names.emplace_back(file.name);
        }
    }
    for (const std::string& name : names) {
        if (!(keepParameterFiles_ && IsParameterFile(name))) {
            DeleteFile(JoinPath(uninstallFolder_, name));
        }
    }
    DeleteFile(JoinPath(uninstallFolder_, kInstallListFile));
}

// ---- Shared with the launcher ----------------------------------------------------------------

InstalledLocation FindInstalledLocation(const std::string& registryRoot) {
    const RegistryStore registry(registryRoot);
    InstalledLocation location;
    location.installFolder = InstallFolderOf(registry.ReadString(kHostKey, kDefaultValue));
    location.pathLevels = static_cast<int>(registry.ReadNumber(kHostKey, kPathLevelsValue).value_or(0));
    if (location.installFolder.empty()) {
        return location;
    }
    const auto registered = registry.ReadString(kUninstallKey, kUninstallStringValue);
    const auto list = ReadInstallList(location.installFolder);
    if (registered && list && list->launcher == *registered &&
        registered->substr(registered->rfind('/') + 1) == kLauncherProgram) {
        location.launcher = *registered;
    }
    return location;
}

void RemoveWhatTheUninstallLeft(const InstalledLocation& location) {
    if (location.installFolder.empty()) {
        return;
    }
    DeleteFile(JoinPath(location.installFolder, kSetupProgram));
    RemoveCreatedFolders(location.installFolder, location.pathLevels);
    if (!location.launcher.empty()) {
        DeleteFile(location.launcher);
    }
}

void RemoveCreatedFolders(const std::string& installFolder, int pathLevels) {
    // The root always exists: a stored level count below 1 is damaged and counts as 1.
    const int levels = pathLevels < 1 ? 1 : pathLevels;
    std::string folder = installFolder;
    for (int n = CountSeparators(folder); n >= levels && folder.size() > 1; --n) {
        RemoveEmptyFolder(folder);
        folder = ParentFolder(folder);
    }
}

bool WriteHandshakeFile(const std::string& setupFolder, int resultCode) {
    const std::uint8_t byte = resultCode == kUninstallSucceeded ? 1 : 0;
    return platform::WriteFileAtomically(JoinPath(setupFolder, kHandshakeFileName), std::span(&byte, 1));
}

} // namespace lumisett::setup
