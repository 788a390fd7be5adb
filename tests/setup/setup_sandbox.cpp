/*
 * Builds a throwaway install world for setup tests. The constructor creates the folder tree under
 * a temporary folder and fills "media" with every non-optional program file, the parameter file,
 * the launcher and the licence. It then records the current values of the redirecting environment
 * variables and points them into the sandbox; the destructor puts the recorded values back.
 * Snapshot and Difference compare the tree before and after a run, and RunAsOtherUser runs work in
 * a forked child.
 */
#include "tests/setup/setup_sandbox.h"

#include "setup/core/install_manifest.h"
#include "setup/core/setup_texts.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumisett::test {
namespace {

namespace fs = std::filesystem;

const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR",
                                  "LUMISETT_REGISTRY_ROOT", "LUMISETT_INSTALL_ROOT", "LUMISETT_BIN_DIR"};

bool IsExecutable(const std::string& name) {
    // Names without a dot, or ending in ".so", get mode 0755: "Vexrem01" is executable,
    // "license.txt" is 0644.
    return name.find('.') == std::string::npos || name.ends_with(".so");
}

} // namespace

// dir_ is declared before root_, so it already exists here; dropping the path's last character
// leaves root_ without the trailing "/" that Path adds back.
SetupSandbox::SetupSandbox() : root_(dir_.path().substr(0, dir_.path().size() - 1)) {
    for (const char* folder : {"media", "opt", "bin", "reg", "home/.config", "home/.local/share/applications",
                               "home/Desktop"}) {
        MakeFolder(folder);
    }
    for (const setup::ProgramFile& file : setup::ProgramFiles()) {
        if (!file.optional) {
            WriteFile(std::string("media/") + file.name, std::string("contents of ") + file.name,
                      IsExecutable(file.name) ? 0755 : 0644);
        }
    }
    WriteFile("media/quorvex.par", "host parameters");
    WriteFile("media/Vexrem01", "launcher", 0755);
    WriteFile("media/license.txt", "Licence line one.\nLicence line two.\n");
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // The "\x01unset" marker tells the destructor to unset the variable instead of setting it
        // to an empty value.
        savedVariables_.emplace_back(name, value == nullptr ? std::string("\x01unset") : std::string(value));
    }
    // The old values must be saved before this loop overwrites them, or the destructor could not
    // restore them.
    for (const std::string& assignment : Environment()) {
        // Splits at the first '=', so a value that itself contains '=' stays whole.
        const auto equals = assignment.find('=');
        ::setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
}

SetupSandbox::~SetupSandbox() {
    for (const auto& [name, value] : savedVariables_) {
        if (value == "\x01unset") {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

std::vector<std::string> SetupSandbox::Environment() const {
    return {"HOME=" + Path("home"),
            "XDG_CONFIG_HOME=" + Path("home/.config"),
            "XDG_DATA_HOME=" + Path("home/.local/share"),
            "XDG_DESKTOP_DIR=" + Path("home/Desktop"),
            "LUMISETT_REGISTRY_ROOT=" + Path("reg"),
            "LUMISETT_INSTALL_ROOT=" + Path("opt"),
            "LUMISETT_BIN_DIR=" + Path("bin")};
}

setup::SetupFolders SetupSandbox::Folders() const {
    return setup::FindSetupFolders(Path("media"));
}

std::set<std::string> SetupSandbox::Snapshot() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        const std::string relative = fs::relative(entry.path(), root_).string();
        // The trailing "/" keeps an empty folder distinct from a file with the same name.
        paths.insert(entry.is_directory() ? relative + "/" : relative);
    }
    return paths;
}

void SetupSandbox::MakeFolder(const std::string& relative) const {
    fs::create_directories(Path(relative));
}

void SetupSandbox::WriteFile(const std::string& relative, const std::string& text, unsigned mode) const {
    // The temporary stream closes at the end of this statement, so the text is written before
    // chmod sets the exact mode, which the umask does not affect.
    std::ofstream(Path(relative), std::ios::binary) << text;
    ::chmod(Path(relative).c_str(), mode);
}

std::string SetupSandbox::ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SetupSandbox::Exists(const std::string& relative) const {
    std::error_code ignored;
    // symlink_status counts a dangling symlink as existing.
    return fs::symlink_status(Path(relative), ignored).type() != fs::file_type::not_found;
}

int SetupSandbox::RunAsOtherUser(const std::function<int()>& work) const {
    constexpr uid_t kNobody = 65534;
    constexpr int kCannotChangeUser = 125;
    ::chmod(root_.c_str(), 0755);
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Supplementary groups and the group are dropped before the user, since after setuid the
        // process could no longer change them; a failure exits with 125.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(kCannotChangeUser);
        }
        ::_exit(work());
    }
    int status = 0;
    // Retries a wait interrupted by a signal.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Added paths come first, then gone ones, each sorted: before {a}, after {b} gives "  added: b\n
// gone: a\n".
std::string Difference(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::string text;
    for (const std::string& path : after) {
        if (!before.contains(path)) {
            text += "  added: " + path + "\n";
        }
    }
    for (const std::string& path : before) {
        if (!after.contains(path)) {
            text += "  gone: " + path + "\n";
        }
    }
    return text;
}

} // namespace lumisett::test
