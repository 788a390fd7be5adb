#include "setup/launcher/uninstall_launcher.h"

#include "platform/file_io.h"
#include "setup/core/file_ops.h"
#include "setup/core/setup_flow.h"
#include "setup/core/setup_texts.h"

#include <cerrno>
#include <unistd.h>

namespace lumisett::setup {
namespace {

constexpr const char* kUninstallArgument = "2";
constexpr const char* kUnattendedOption = "--yes";

// Tries to open the handshake file as often as the timings allow; -1 when it never appears.
int WaitForHandshake(const std::string& file, const LauncherActions& actions, const LauncherTimings& timings) {
    actions.sleep(timings.firstWaitMilliseconds);
    for (int attempt = 1;; ++attempt) {
        // Asked before the file is tried: setup writes the file before it ends.
        const bool running = !actions.setupRunning || actions.setupRunning();
        const int fd = platform::OpenFileForReading(file);
        if (fd >= 0 || attempt >= timings.attempts || !running) {
            return fd;
        }
        actions.sleep(timings.retryMilliseconds);
    }
}

// The one byte of the handshake file (0 when it is empty); the file is deleted afterwards.
int ReadHandshake(int fd, const std::string& file) {
    unsigned char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    ::unlink(file.c_str());
    return got == 1 ? byte : 0;
}

} // namespace

LauncherOutcome RunUninstallLauncher(const std::string& registryRoot, bool unattended,
                                     const LauncherActions& actions, const LauncherTimings& timings) {
    const InstalledLocation location = FindInstalledLocation(registryRoot);
    if (location.installFolder.empty()) {
        actions.showMessage(kInformationCaption, kLauncherAloneText);
        return LauncherOutcome::NotInstalled;
    }
    // An answer left over from an earlier run must not be taken for this run's.
    const std::string handshake = JoinPath(location.installFolder, kHandshakeFileName);
    ::unlink(handshake.c_str());
    std::vector<std::string> arguments{kUninstallArgument};
    if (unattended) {
        arguments.emplace_back(kUnattendedOption);
    }
    // The suite is still installed: a setup that cannot be started is a fault to name, not a
    // sign that the suite has gone.
    const std::string setup = JoinPath(location.installFolder, kSetupProgram);
    if (!actions.start(setup, arguments)) {
        actions.showMessage(kErrorCaption, SetupUnavailableText(location.installFolder, !PathExists(setup)));
        return LauncherOutcome::SetupMissing;
    }
    const int fd = WaitForHandshake(handshake, actions, timings);
    if (fd < 0) {
        return LauncherOutcome::NoAnswer;
    }
    actions.sleep(timings.beforeReadMilliseconds);
    if (ReadHandshake(fd, handshake) != 1) {
        return LauncherOutcome::NotUninstalled;
    }
    RemoveWhatTheUninstallLeft(location);
    return LauncherOutcome::Removed;
}

} // namespace lumisett::setup
