#pragma once
// The folders the installer works with, found from the environment. Every one of them can be
// redirected, so that tests (and administrators) install inside a folder of their choice:
//
//   folder            variable                 default (user)             default (root)
//   registry root     LUMISETT_REGISTRY_ROOT   $XDG_CONFIG_HOME, ~/.config /etc
//   install root      LUMISETT_INSTALL_ROOT    ~/.local/opt               /opt
//   bin folder        LUMISETT_BIN_DIR         ~/.local/bin               /usr/local/bin
//   programs folder   XDG_DATA_HOME            ~/.local/share/applications /usr/local/share/applications
//                                              ($XDG_DATA_HOME/applications when it is set, root too)
//   desktop folder    XDG_DESKTOP_DIR          the XDG_DESKTOP_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs,
//                                              else ~/Desktop
//
// The bin folder stands where the uninstall launcher goes, the programs folder is the XDG
// applications folder that holds the start-menu folder "Lumisett 2.0", the install root is the
// folder that holds the default install folder "Lumisett 2.0".

#include <string>

namespace lumisett::setup {

struct SetupFolders {
    std::string setupFolder;     // the folder of the running setup (no trailing "/")
    std::string binFolder;       // the launcher's folder
    std::string desktopFolder;
    std::string programsFolder;  // the XDG applications folder
    std::string registryRoot;    // the folder that holds the registry file
    std::string defaultInstallFolder; // install root + "/Lumisett 2.0"
};

// The folders for a setup that runs from `setupFolder`, from the environment as above. None
// ends with "/" (except the root folder itself).
SetupFolders FindSetupFolders(const std::string& setupFolder);

// The start-menu folder: programs folder + "/Lumisett 2.0".
std::string MenuFolder(const SetupFolders& folders);

} // namespace lumisett::setup
