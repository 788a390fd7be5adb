#pragma once
// The names, captions and messages of the installer and the uninstall launcher, worded exactly
// as the user sees them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumisett::setup {

// The version this installer installs, as the registry stores it ("QVversion").
inline constexpr std::uint32_t kInstalledVersion = 210;
inline constexpr const char* kSuiteTitle = "Lumisett 2.1";     // name and version in texts
inline constexpr const char* kMenuFolderName = "Lumisett 2.0";  // start-menu folder, default folder
inline constexpr const char* kHandshakeFileName = "$$$66352.tmp";
inline constexpr const char* kMusicFileName = "setup.ulx";
inline constexpr const char* kLicenceFileName = "license.txt";
inline constexpr const char* kSetupProgram = "setup";
inline constexpr const char* kLauncherProgram = "Vexrem01";
inline constexpr const char* kDecoderLibraryFile = "ulx3.so";

// Captions (the leading blanks are part of them).
inline constexpr const char* kInformationCaption = " Information:";
inline constexpr const char* kQuestionCaption = " Question:";
inline constexpr const char* kErrorCaption = " Error:";
inline constexpr const char* kInstallErrorCaption = "Error:";
inline constexpr const char* kSuccessCaption = " Success:";

// Install flow.
inline constexpr const char* kDifferentVersionText =
    " There is a different version of Lumisett installed on this computer.\n"
    "         You need to uninstall the previous version before continuing.";
inline constexpr const char* kUninstallPreviousText =
    " Lumisett 2.1 is already installed on this computer.\n Do you want to uninstall it now ?";
inline constexpr const char* kWelcomeText = " Lumisett 2.1 will be installed on this computer.";
inline constexpr const char* kContinueQuestion = "Do you wish to continue ?";
inline constexpr const char* kAcceptButton = "Accept";
inline constexpr const char* kDoNotAcceptButton = "Do not Accept";
inline constexpr const char* kPathButton = "Path";
inline constexpr const char* kStartMenuBox = "Create shortcuts in start menu";
inline constexpr const char* kDesktopBox = "Create desktop icons";
inline constexpr const char* kInstallButton = "Install";
inline constexpr const char* kCancelButton = "Cancel";
inline constexpr const char* kFolderBrowserTitle = "Choose a Destination Folder";
inline constexpr const char* kInvalidPathText = " You entered an invalid Installation Path !";
// The install folder (or the folder it would be made in) exists but cannot be written.
inline std::string NotWritableText(std::string_view folder) {
    return " The folder " + std::string(folder) + " is not writable !";
}
inline constexpr std::array<const char*, 4> kInstallSteps = {
    "Copying files ...", "Creating shortcuts ...", "Creating desktop icons...", "Updating the registry ..."};
inline constexpr const char* kInstallFailedText =
    "  An Error occured during installation of Lumisett 2.1.\n"
    "Close all other applications, check free disk space and try again.";
inline constexpr const char* kInstalledText = " Lumisett 2.1 has successfully been installed.";

// Uninstall flow.
inline constexpr const char* kNotInstalledText = " Lumisett 2.1 is NOT installed on this computer !";
inline constexpr const char* kWrongVersionText = " This program can only uninstall Lumisett 2.1 !";
inline constexpr const char* kNoPathLevelsText = " Lumisett 2.1 is not installed on this computer.";
inline constexpr const char* kDeinstallText = " Lumisett 2.1 is about to be deinstalled from this computer.";
inline constexpr std::array<const char*, 4> kUninstallSteps = {
    "Removing registry entries ...", "Removing desktop icons ...", "Removing shortcuts in startmenu ...",
    "Removing program files ..."};
inline constexpr const char* kUninstalledText = " Lumisett 2.1 has successfully been uninstalled.";
inline constexpr const char* kNotAllRemovedText = " Not all components of Lumisett 2.1 could be removed.";

// The launcher, started when the suite is no longer installed.
inline constexpr const char* kLauncherAloneText =
    "     This is an uninstallation program for Brantel\u00b4s Lumisett.\n"
    "      As the Lumisett application has already been uninstalled, \n"
    "                         you may savely delete this program.";
// The launcher, when the registry names an install folder whose setup it cannot start.
inline std::string SetupUnavailableText(std::string_view installFolder, bool missing) {
    return std::string(missing ? " setup is missing from the install folder\n "
                               : " setup cannot be started in the install folder\n ") +
           std::string(installFolder) + ",\n so Lumisett 2.1 cannot be uninstalled.";
}

} // namespace lumisett::setup
