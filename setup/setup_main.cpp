// setup: installs the suite from the folder it runs in, and uninstalls it again.
//
//   setup 1 [--yes [--path DIR] [--no-menu] [--no-desktop]]   install
//   setup 2 [--yes]                                            uninstall (started by Vexrem01)
//
// Without an argument (or with 0) it does nothing. With --yes the flows run without windows,
// every question answered with yes, so that installations can be scripted.

#include "platform/program_path.h"
#include "platform/qt/message_box.h"
#include "setup/core/setup_flow.h"
#include "setup/core/setup_folders.h"
#include "setup/core/unattended_ui.h"
#include "setup/ui/windowed_setup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kInstallMode = 1;
constexpr int kUninstallMode = 2;
// A result code of the windowed uninstall, not an exit code: RunWindowed maps it to kExitDone and
// every other code to kExitFailed, although it shares the value 2 with kExitUsage.
constexpr int kUninstallSucceeded = 2;

// The defaults are those of an install where nothing was asked for: both shortcuts and no folder.
// `path` stays empty only when --path was not given, so "not given" and "given as empty" stay
// apart.
struct Options {
    bool unattended = false;
    bool help = false;
    std::optional<std::string> path;
    bool startMenu = true;
    bool desktop = true;
};

// Printed to stdout for --help (exit 0) and to stderr after a usage error (exit 2).
void PrintUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: setup 1 [--yes [--path DIR] [--no-menu] [--no-desktop]]\n"
                 "       setup 2 [--yes]\n"
                 "Installs (1) or uninstalls (2) Lumisett from the folder setup runs in.\n"
                 "  --yes          run without windows, answering every question with yes\n"
                 "  --path DIR     install into DIR, an absolute path (default: \"Lumisett 2.0\"\n"
                 "                 in ~/.local/opt, /opt for root, or in $LUMISETT_INSTALL_ROOT)\n"
                 "  --no-menu      create no start-menu entries\n"
                 "  --no-desktop   create no desktop icon\n");
}

// Returns kExitUsage so that main can return the call directly.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "setup: %s\n", text.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

// The mode as a "%d" scan reads it: 0 when absent or not a number, "1x" is 1.
int ParseMode(int argc, char** argv) {
    int mode = 0;
    // "abc" fails the scan and gives 0, so main exits without doing anything; a mode such as "-1"
    // passes, but in an unattended run neither flow matches it.
    if (argc < 2 || std::sscanf(argv[1], "%d", &mode) != 1) {
        return 0;
    }
    return mode;
}

// Options are read from argv[2] on, since argv[1] holds the mode. Their order does not matter, a
// repeated --path keeps the last folder, and the first unknown word ends parsing with `error` set.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--yes") {
            options.unattended = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--no-menu") {
            options.startMenu = false;
        } else if (word == "--no-desktop") {
            options.desktop = false;
        } else if (word == "--path") {
            // The pre-increment consumes the next word as the folder even when it looks like an
            // option: "--path --yes" sets the folder to "--yes", which PathProblem then rejects as
            // not absolute.
            if (++i == argc) {
                error = "--path needs a folder";
                return std::nullopt;
            }
            options.path = argv[i];
        } else if (word.rfind("--path=", 0) == 0) {
            options.path = word.substr(7);
        } else {
            error = "unknown option \"" + word + "\"";
            return std::nullopt;
        }
    }
    return options;
}

// The install folder must be named in full: an empty one would quietly become the default
// folder, and a relative one would depend on where setup happens to be started.
std::string PathProblem(const std::optional<std::string>& path) {
    // No --path: the flow picks its default folder.
    if (!path) {
        return {};
    }
    if (path->empty()) {
        return "--path needs a folder";
    }
    // Only the first character is checked, so "/a/../b" passes.
    if ((*path)[0] != '/') {
        return "--path needs an absolute folder, not \"" + *path + "\"";
    }
    return {};
}

// Trailing slashes are stripped: "/media/cd//" becomes "/media/cd". The size() > 1 test keeps the
// root "/" from becoming empty.
std::string SetupFolder() {
    std::string folder = lumisett::platform::ExecutableDirectory();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

int RunUnattended(int mode, const Options& options, const lumisett::setup::SetupFolders& folders) {
    using namespace lumisett::setup;
    // The path has passed PathProblem, so it is absolute or absent; when absent, an empty folder
    // is passed on.
    PathChoice choice{options.path.value_or(""), options.startMenu, options.desktop};
    UnattendedUi ui(choice);
    SetupSession session(folders, ui);
    // A mode that is neither install nor uninstall runs no flow and exits with kExitDone.
    bool succeeded = true;
    if (mode == kInstallMode) {
        succeeded = session.Install();
    } else if (mode == kUninstallMode) {
        succeeded = session.Uninstall();
        // The handshake file is written after every unattended uninstall, failed or not, with the
        // session's result code. Failing to write it only prints a warning and does not change the
        // exit code.
        if (!WriteHandshakeFile(folders.setupFolder, session.resultCode())) {
            std::fprintf(stderr, "setup: cannot write the handshake file in %s\n", folders.setupFolder.c_str());
        }
    }
    // The detail is printed in either mode, after the flow has ended.
    if (!session.failureDetail().empty()) {
        std::fprintf(stderr, "setup: %s\n", session.failureDetail().c_str());
    }
    return succeeded ? kExitDone : kExitFailed;
}

// Any one of the three counts. QT_QPA_PLATFORM lets Qt run, for example offscreen, without X or
// Wayland.
bool DisplayAvailable() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// QApplication sees only the program name, so setup's own words such as "1" or "--yes" never reach
// Qt's argument parsing. argc and argv are locals that outlive `application`, as QApplication
// requires.
int RunWindowed(char* programName, int mode, const lumisett::setup::SetupFolders& folders) {
    int argc = 1;
    char* argv[] = {programName, nullptr};
    QApplication application(argc, argv);
    lumisett::platform::InstallQtMessagePresenter();
    const int resultCode = lumisett::setup::RunWindowedSetup(mode, folders);
    // An install exits with kExitDone whatever the windowed flow returned.
    if (mode != kUninstallMode) {
        return kExitDone;
    }
    if (!lumisett::setup::WriteHandshakeFile(folders.setupFolder, resultCode)) {
        std::fprintf(stderr, "setup: cannot write the handshake file in %s\n", folders.setupFolder.c_str());
    }
    return resultCode == kUninstallSucceeded ? kExitDone : kExitFailed;
}

} // namespace

int main(int argc, char** argv) {
    // --help as the first word works before any mode; after a mode it is read as an option.
    if (argc >= 2 && std::string(argv[1]) == "--help") {
        PrintUsage(stdout);
        return kExitDone;
    }
    const int mode = ParseMode(argc, argv);
    // No mode given, or a non-numeric one: exit quietly with success.
    if (mode == 0) {
        return kExitDone;
    }
    std::string error;
    const auto options = ParseOptions(argc, argv, error);
    if (!options) {
        return UsageError(error);
    }
    if (options->help) {
        PrintUsage(stdout);
        return kExitDone;
    }
    // For example "setup 1 --no-menu" without --yes, or "setup 2 --yes --path /x", is a usage
    // error.
    const bool installChoices = options->path || !options->startMenu || !options->desktop;
    if (installChoices && (mode != kInstallMode || !options->unattended)) {
        return UsageError("--path, --no-menu and --no-desktop go with \"1 --yes\"");
    }
    // This runs after the combination check, so "setup 2 --path x" is reported as a misplaced
    // option, not as a relative folder.
    if (const std::string problem = PathProblem(options->path); !problem.empty()) {
        return UsageError(problem);
    }
    const auto folders = lumisett::setup::FindSetupFolders(SetupFolder());
    if (options->unattended) {
        return RunUnattended(mode, *options, folders);
    }
    // This is checked before a QApplication is created, so a windowed run without a display ends
    // with kExitUsage.
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "setup: no display; use --yes to install or uninstall without windows\n");
        return kExitUsage;
    }
    return RunWindowed(argv[0], mode, folders);
}
