/*
 * Works out the folders the installer uses from environment variables, falling back to the home
 * folder or, when the effective user is root, to system-wide folders. FindSetupFolders decides
 * root and the home folder once and hands them to helpers that each prefer an absolute variable
 * over a default. The desktop folder also consults user-dirs.dirs under the config home before
 * falling back to home + "Desktop".
 */
#include "setup/core/setup_folders.h"

#include "setup/core/file_ops.h"
#include "setup/core/setup_texts.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace lumisett::setup {
namespace {

// An environment variable that names a folder; an empty or relative value counts as unset,
// as the XDG rules ask.
std::string FolderVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

// Drops every trailing '/' but keeps a lone root: "/opt//" becomes "/opt", while "/" stays "/".
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Order: an absolute HOME, else the password entry of the effective user, else "/"; so "/home/u/"
// yields "/home/u".
std::string HomeFolder() {
    std::string home = FolderVariable("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) {
            home = user->pw_dir;
        }
    }
    return WithoutTrailingSlash(home.empty() ? "/" : home);
}

// An absolute XDG_CONFIG_HOME is returned as set, without trimming; otherwise home + ".config".
std::string ConfigHome(const std::string& home) {
    const std::string config = FolderVariable("XDG_CONFIG_HOME");
    return config.empty() ? JoinPath(home, ".config") : config;
}

// The absolute variable when set, else the fallback, trimmed in both cases.
std::string EitherOr(const char* variable, const std::string& fallback) {
    const std::string value = FolderVariable(variable);
    return WithoutTrailingSlash(value.empty() ? fallback : value);
}

// The XDG_DESKTOP_DIR line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" (a path relative
// to the home folder, or an absolute one). Empty when there is none.
std::string DesktopFromUserDirs(const std::string& configHome, const std::string& home) {
    std::ifstream file(JoinPath(configHome, "user-dirs.dirs"));
    const std::string prefix = "XDG_DESKTOP_DIR=\"";
    std::string line;
    while (std::getline(file, line)) {
        // Skips lines without the prefix or the closing quote; the size check rejects a bare
        // `XDG_DESKTOP_DIR="`, whose only quote is the opening one.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // "$HOME" counts only as a whole word: "$HOME/Desktop" gives home + "/Desktop", while
        // "$HOMEX" is not matched and, not being absolute, is skipped so later lines are tried.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            return WithoutTrailingSlash(home + value.substr(5));
        }
        if (!value.empty() && value[0] == '/') {
            return WithoutTrailingSlash(value);
        }
    }
    return {};
}

// Order: the variable, then user-dirs.dirs, then home + "Desktop".
std::string DesktopFolder(const std::string& home) {
    const std::string variable = FolderVariable("XDG_DESKTOP_DIR");
    if (!variable.empty()) {
        return WithoutTrailingSlash(variable);
    }
    const std::string fromFile = DesktopFromUserDirs(ConfigHome(home), home);
    return fromFile.empty() ? JoinPath(home, "Desktop") : fromFile;
}

// An absolute XDG_DATA_HOME wins even for root.
std::string ProgramsFolder(const std::string& home, bool root) {
    const std::string dataHome = FolderVariable("XDG_DATA_HOME");
    if (!dataHome.empty()) {
        return JoinPath(WithoutTrailingSlash(dataHome), "applications");
    }
    return root ? "/usr/local/share/applications" : JoinPath(home, ".local/share/applications");
}

} // namespace

SetupFolders FindSetupFolders(const std::string& setupFolder) {
    // Root is judged by the effective user id, so the system-wide defaults follow the rights the
    // process actually has.
    const bool root = ::geteuid() == 0;
    const std::string home = HomeFolder();
    SetupFolders folders;
    folders.setupFolder = WithoutTrailingSlash(setupFolder);
    folders.binFolder = EitherOr("LUMISETT_BIN_DIR", root ? "/usr/local/bin" : JoinPath(home, ".local/bin"));
    folders.desktopFolder = DesktopFolder(home);
    folders.programsFolder = ProgramsFolder(home, root);
    folders.registryRoot = EitherOr("LUMISETT_REGISTRY_ROOT", root ? "/etc" : ConfigHome(home));
    const std::string installRoot =
        EitherOr("LUMISETT_INSTALL_ROOT", root ? "/opt" : JoinPath(home, ".local/opt"));
    // The default install folder is the menu folder name inside the install root.
    folders.defaultInstallFolder = JoinPath(installRoot, kMenuFolderName);
    return folders;
}

std::string MenuFolder(const SetupFolders& folders) {
    return JoinPath(folders.programsFolder, kMenuFolderName);
}

} // namespace lumisett::setup
