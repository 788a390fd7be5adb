#pragma once
// The uninstall launcher's logic: it finds the install folder in the registry stand-in, starts
// "setup 2" there, waits for setup's handshake file and, when the uninstall succeeded, deletes
// setup, the folders that installation made and last the launcher itself. Sleeping, starting
// the program and showing the message are handed in, so that tests run it without waiting.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumisett::setup {

// The launcher's timings: the first wait, the attempts to open the handshake file and the
// pause between them, and the wait before reading it (setup may still be writing).
struct LauncherTimings {
    int firstWaitMilliseconds = 5000;
    int attempts = 62;
    int retryMilliseconds = 1000;
    int beforeReadMilliseconds = 500;
};

struct LauncherActions {
    std::function<void(int milliseconds)> sleep;
    // Starts `program` with `arguments`; false when it could not be started.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> start;
    std::function<void(std::string_view caption, std::string_view text)> showMessage;
    // Whether the setup that was started still runs (optional). Once it has ended without an
    // answer no answer can come, so the launcher stops waiting instead of waiting out a minute.
    std::function<bool()> setupRunning;
};

enum class LauncherOutcome {
    NotInstalled,   // the registry names no installation: the message was shown
    SetupMissing,   // setup in the install folder could not be started: the message says why
    NoAnswer,       // setup never wrote the handshake file
    NotUninstalled, // the handshake said the uninstall did not succeed
    Removed,        // setup, the folders installation made and the launcher were removed
};

// The whole launcher. `unattended` passes "--yes" on to setup.
LauncherOutcome RunUninstallLauncher(const std::string& registryRoot, bool unattended,
                                     const LauncherActions& actions, const LauncherTimings& timings = {});

} // namespace lumisett::setup
