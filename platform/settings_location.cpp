/*
 * Chooses and prepares the folder for settings files. A program folder that the user may write,
 * and that is not part of an installed tree, is used directly; otherwise the answer is the suite's
 * folder under the XDG configuration folder or the home folder. Installed trees are recognised
 * after lexical normalization, and folder answers end with a slash.
 */
#include "platform/settings_location.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::platform {
namespace {

constexpr const char* kSuiteFolder = "lumisett/";

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string HomeDirectory() {
    // HOME counts only when absolute; otherwise the password entry of the real user supplies the
    // home folder, and a relative entry there gives empty.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir
                                                                                    : std::string();
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string NormalDirectory(const std::string& directory) {
    if (directory.empty()) {
        return {};
    }
    std::string normal = std::filesystem::path(directory).lexically_normal().string();
    // lexically_normal turns a path that cancels out, such as "a/..", into ".", which becomes
    // "./"; "a/b/../" becomes "a/".
    return WithSlash(normal == "." ? std::string("./") : normal);
}

std::string UserSettingsDirectory() {
    // A relative XDG_CONFIG_HOME is invalid for freedesktop folders, and ignored like one unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return WithSlash(config) + kSuiteFolder;
    }
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : WithSlash(home) + ".config/" + kSuiteFolder;
}

bool IsInstalledDirectory(const std::string& directory) {
    const std::string normal = NormalDirectory(directory);
    if (normal.empty()) {
        return false;
    }
    if (EndsWith(normal, "/lib/lumisett/")) {
        return true;
    }
    // Example: "/usr/local/bin/" leaves the prefix "/usr/local/", so the answer depends on whether
    // "/usr/local/lib/lumisett" is a folder; "/bin/" checks "/lib/lumisett".
    if (normal == "/bin/" || EndsWith(normal, "/bin/")) {
        const std::string prefix = normal.substr(0, normal.size() - std::string("bin/").size());
        return IsFolder(prefix + "lib/lumisett");
    }
    return false;
}

std::string SettingsDirectoryFor(const std::string& directory) {
    if (directory.empty()) {
        return {};
    }
    // access checks write permission for the real user; a writable folder is returned exactly as
    // passed, not normalized.
    if (!IsInstalledDirectory(directory) && ::access(directory.c_str(), W_OK) == 0) {
        return directory;
    }
    // Without any home folder there is no better place: a save there fails and says so,
    // where an empty answer would mean the working folder.
    const std::string user = UserSettingsDirectory();
    return user.empty() ? directory : user;
}

bool PrepareSettingsDirectory(const std::string& directory) {
    return MakeFolders(directory, 0700);
}

} // namespace lumisett::platform
