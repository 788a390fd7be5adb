/*
 * Sets up everything the host needs without a window, then tears it down in a fixed order. The
 * constructor derives the plug-in and settings directories from the program directory. Start binds
 * the decoder, scans the descriptor files and loads the settings. SaveSettingsFile writes the
 * settings back at the windowed program's exit. Shutdown stops playback, exits the slots and
 * unloads the decoder, and it runs at most once.
 */
#include "host/session/host_session.h"

#include "platform/settings_location.h"

#include <sys/stat.h>

namespace lumisett::host {

std::string CommandLineFile(int argc, const char* const* argv) {
    // A null argv[1] is treated the same as a missing argument: both give an empty string.
    return argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string();
}

std::string PluginDirectoryFor(const std::string& programDirectory) {
    // An empty program directory stands for the current folder and is returned without probing the
    // installed tree.
    if (programDirectory.empty() || HoldsDescriptorFiles(programDirectory)) {
        return programDirectory;
    }
    const std::string installed = platform::NormalDirectory(programDirectory + "../lib/lumisett/");
    struct stat info {};
    // Only an existing directory counts. A plain file with that name, or a failed stat, falls back
    // to the program directory.
    if (::stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return installed;
    }
    return programDirectory;
}

// Members are initialised in the header's declaration order. That order lets the plug-in and
// settings directories be computed from programDirectory_ after the move. It also means slots_
// receives registry_ and pluginDirectory_ only after both are built, so reordering the
// declarations would break this.
HostSession::HostSession(std::string programDirectory, std::string commandLineFile)
    : programDirectory_(std::move(programDirectory)),
      pluginDirectory_(PluginDirectoryFor(programDirectory_)),
      settingsDirectory_(platform::SettingsDirectoryFor(programDirectory_)),
      commandLineFile_(std::move(commandLineFile)),
      commandLineFilePending_(!commandLineFile_.empty()),
      slots_(registry_, pluginDirectory_, &statusWord_) {}

HostSession::~HostSession() {
    // The destructor passes no callback, so running playback is not stopped from here. Only the
    // slots' exit and the decoder unload happen.
    Shutdown();
}

void HostSession::Start() {
    decoder_.Bind(pluginDirectory_);
    registry_.ScanDescriptors(pluginDirectory_);
    settings_ = LoadSettings(settingsDirectory_);
}

bool HostSession::SaveSettingsFile() const {
    // Only the configuration folder is made here: a program directory that has gone away
    // is a failure to report, not a folder to recreate.
    if (settingsDirectory_ != programDirectory_) {
        platform::PrepareSettingsDirectory(settingsDirectory_);
    }
    return SaveSettings(settingsDirectory_, settings_);
}

void HostSession::Shutdown(const std::function<void()>& stopPlayback) {
    if (shutDown_) {
        return;
    }
    // The flag is set before any work, so a later call, such as the destructor's after an explicit
    // Shutdown, returns at once.
    shutDown_ = true;
    if (slots_.playbackRunning() && stopPlayback) {
        stopPlayback();
    }
    slots_.ExitAll();
    decoder_.Unload();
}

} // namespace lumisett::host
