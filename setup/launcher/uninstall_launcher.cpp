#include "setup/launcher/uninstall_launcher.h"

#include "platform/file_io.h"
#include "setup/core/file_ops.h"
#include "setup/core/registry_store.h"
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

InstalledLocation FindInstalledLocation(const std::string& registryRoot) {
    const RegistryStore registry(registryRoot);
    InstalledLocation location;
    const auto hostPath = registry.ReadString(kHostKey, kDefaultValue);
    // Only a file in a folder below the root names an install folder; anything else is as
    // good as missing, so that nothing is started from (or removed at) an unexpected place.
    if (hostPath && !hostPath->empty() && (*hostPath)[0] == '/') {
        location.installFolder = ParentFolder(*hostPath);
    }
    location.pathLevels = static_cast<int>(registry.ReadNumber(kHostKey, kPathLevelsValue).value_or(0));
    return location;
}

LauncherOutcome RunUninstallLauncher(const std::string& registryRoot, bool unattended,
                                     const LauncherActions& actions, const LauncherTimings& timings) {
    const InstalledLocation location = FindInstalledLocation(registryRoot);
    const std::string handshake = JoinPath(location.installFolder, kHandshakeFileName);
    if (!location.installFolder.empty()) {
        // An answer left over from an earlier run must not be taken for this run's.
        ::unlink(handshake.c_str());
    }
    std::vector<std::string> arguments{kUninstallArgument};
    if (unattended) {
        arguments.emplace_back(kUnattendedOption);
    }
    if (location.installFolder.empty() ||
        !actions.start(JoinPath(location.installFolder, kSetupProgram), arguments)) {
        actions.showMessage(kInformationCaption, kLauncherAloneText);
        return LauncherOutcome::NotInstalled;
    }
    const int fd = WaitForHandshake(handshake, actions, timings);
    if (fd < 0) {
        return LauncherOutcome::NoAnswer;
    }
    actions.sleep(timings.beforeReadMilliseconds);
    if (ReadHandshake(fd, handshake) != 1) {
        return LauncherOutcome::NotUninstalled;
    }
    DeleteFile(JoinPath(location.installFolder, kSetupProgram));
    RemoveCreatedFolders(location.installFolder, location.pathLevels);
    return LauncherOutcome::Removed;
}

} // namespace lumisett::setup
