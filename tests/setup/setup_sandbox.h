#pragma once
// A private world for installing and uninstalling: a fake setup folder holding every program
// file, and the install root, bin folder, registry root, applications and desktop folders, all
// inside one temporary folder. The environment variables that lead setup there are set for as
// long as the sandbox lives, so that nothing reaches the real home folder.

#include "setup/core/setup_folders.h"
#include "tests/support/temp_dir.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lumisett::test {

class SetupSandbox {
public:
    SetupSandbox();
    ~SetupSandbox();
    SetupSandbox(const SetupSandbox&) = delete;
    SetupSandbox& operator=(const SetupSandbox&) = delete;

    // The sandbox's root, without a trailing "/".
    const std::string& root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // The folders as setup finds them from the environment, with the fake setup folder
    // "media" (every listed file, the licence and the launcher).
    setup::SetupFolders Folders() const;
    std::string installRoot() const { return Path("opt"); }
    std::string defaultInstallFolder() const { return Path("opt/Lumisett 2.0"); }
    std::string menuFolder() const { return Path("home/.local/share/applications/Lumisett 2.0"); }

    // Every path below the root (folders end with "/"), to compare the world before and after.
    std::set<std::string> Snapshot() const;

    void MakeFolder(const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::string& text, unsigned mode = 0644) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // The environment a program started from the sandbox gets ("NAME=value").
    std::vector<std::string> Environment() const;

    // Runs `work` in a child process as the user "nobody" (65534) when the test runs as root,
    // else as ourselves, and returns the child's exit status (-1 when it did not exit). Root
    // may write any folder, so a folder that cannot be written needs another user. The
    // sandbox's root is opened for that user to pass through; its folders keep their modes.
    int RunAsOtherUser(const std::function<int()>& work) const;

private:
    TempDir dir_;
    std::string root_;
    std::vector<std::pair<std::string, std::string>> savedVariables_;
};

// The paths in `after` that are not in `before`, and those gone, for readable failures.
std::string Difference(const std::set<std::string>& before, const std::set<std::string>& after);

} // namespace lumisett::test
