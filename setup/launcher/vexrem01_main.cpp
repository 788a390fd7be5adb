// Vexrem01: the uninstall launcher the suite registers as its uninstall command.
//
//   Vexrem01          starts "setup 2" in the install folder, with its windows
//   Vexrem01 --yes    starts "setup 2 --yes": the uninstall runs without windows

#include "platform/message.h"
#include "platform/program_path.h"
#include "platform/qt/message_box.h"
#include "setup/core/setup_folders.h"
#include "setup/launcher/uninstall_launcher.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kExitRemoved = 0;
constexpr int kExitNotRemoved = 1;
constexpr int kExitUsage = 2;
// How long the launcher waits for setup to end after its answer, before leaving it to init.
constexpr int kReapPolls = 100;
constexpr int kReapPollMilliseconds = 20;

void PrintUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: Vexrem01 [--yes]\n"
                 "Uninstalls Lumisett: starts \"setup 2\" in the install folder and removes setup\n"
                 "and the install folder once the uninstall has succeeded.\n"
                 "  --yes   uninstall without windows, answering every question with yes\n");
}

// setup, started by the launcher; reaped as soon as it has ended, so it never lingers as a zombie.
class SetupChild {
public:
    bool Start(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        pid_ = pid;
        return true;
    }

    // True once the child has ended (or none was started).
    bool Reap() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
        }
        return pid_ <= 0;
    }

    // Gives setup a moment to exit after writing its answer.
    void ReapBeforeExit() {
        for (int poll = 0; poll < kReapPolls && !Reap(); ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMilliseconds));
        }
    }

private:
    pid_t pid_ = 0;
};

bool DisplayAvailable() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// The launcher's only message: a message box where there is a display, else standard error.
void ShowLauncherMessage(const char* programName, bool unattended, std::string_view caption, std::string_view text) {
    if (unattended || !DisplayAvailable()) {
        lumisett::platform::ShowMessage(caption, text);
        return;
    }
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    QApplication application(argc, argv);
    lumisett::platform::InstallQtMessagePresenter();
    lumisett::platform::ShowMessage(caption, text);
    lumisett::platform::SetMessagePresenter(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    bool unattended = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--yes") == 0) {
            unattended = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage(stdout);
            return kExitRemoved;
        } else {
            std::fprintf(stderr, "Vexrem01: unknown option \"%s\"\n", argv[i]);
            PrintUsage(stderr);
            return kExitUsage;
        }
    }
    std::string programFolder = lumisett::platform::ExecutableDirectory();
    const auto folders = lumisett::setup::FindSetupFolders(programFolder);

    SetupChild child;
    lumisett::setup::LauncherActions actions;
    actions.sleep = [&child](int milliseconds) {
        child.Reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    actions.start = [&child](const std::string& program, const std::vector<std::string>& arguments) {
        return child.Start(program, arguments);
    };
    actions.setupRunning = [&child] { return !child.Reap(); };
    actions.showMessage = [argv, unattended](std::string_view caption, std::string_view text) {
        ShowLauncherMessage(argv[0], unattended, caption, text);
    };
    const auto outcome = lumisett::setup::RunUninstallLauncher(folders.registryRoot, unattended, actions);
    child.ReapBeforeExit();
    return outcome == lumisett::setup::LauncherOutcome::Removed ? kExitRemoved : kExitNotRemoved;
}
