/*
 * Holds the installer's fixed tables: the program files to copy and the menu and desktop
 * shortcuts. Each is a function-local static built on first call and returned by reference.
 * FindSetupFile decides where a file to install is read from, and IsParameterFile answers from the
 * optional flags of the program table.
 */
#include "setup/core/install_manifest.h"

#include "setup/core/file_ops.h"

#include <algorithm>

namespace lumisett::setup {

const std::vector<ProgramFile>& ProgramFiles() {
    // Entries are copied in this order; only those marked true, the ".par" files, may be absent
    // from the setup folder.
    static const std::vector<ProgramFile> files = {
        {"quorvex", false},        {"quorvex.par", true},    {"quorvex.hlp", false},
        {"analyzer.so", false},    {"analyzer.eff", false},  {"analyzer.par", true},   {"analyzer.hlp", false},
        {"denoise.so", false},     {"denoise.eff", false},   {"denoise.par", true},    {"denoise.hlp", false},
        {"declicker.so", false},   {"declicker.eff", false}, {"declicker.par", true},  {"declicker.hlp", false},
        {"zeroline.so", false},    {"zeroline.eff", false},  {"zeroline.par", true},   {"zeroline.hlp", false},
        {"hilofilt.so", false},    {"hilofilt.eff", false},  {"hilofilt.par", true},   {"hilofilt.hlp", false},
        {"dehum.so", false},       {"dehum.eff", false},     {"dehum.par", true},      {"dehum.hlp", false},
        {"setup", false},          {"ulx3.so", false},
        // What this build adds: our tools, the demo recording and the icon the entries show.
        {"crescor", false},        {"ulx3-decode", false},   {"demo.wav", false},      {kIconFile, false},
    };
    return files;
}

// The setup folder wins when the file is there or when the folder does not end in "/bin". For
// example, setup in "/usr/bin" looking for "denoise.so" tries "/usr/bin/denoise.so", then the lib
// and share folders under "/usr", and falls back to the first path.
std::string FindSetupFile(const std::string& setupFolder, const std::string& name) {
    const std::string inSetupFolder = JoinPath(setupFolder, name);
    const std::string binSuffix = "/bin";
    // The length test needs something before "/bin", so a setup folder that is exactly "/bin" is
    // not taken as an installed tree.
    const bool inInstalledTree = setupFolder.size() > binSuffix.size() &&
                                 setupFolder.compare(setupFolder.size() - binSuffix.size(), binSuffix.size(), binSuffix) == 0;
    if (PathExists(inSetupFolder) || !inInstalledTree) {
        return inSetupFolder;
    }
    const std::string tree = ParentFolder(setupFolder);
    for (const char* folder : {"lib/lumisett", "share/lumisett"}) {
        const std::string candidate = JoinPath(JoinPath(tree, folder), name);
        if (PathExists(candidate)) {
            return candidate;
        }
    }
    // When the file is found nowhere, the setup-folder path is returned, so a caller that opens it
    // fails on that path.
    return inSetupFolder;
}

// Compares names exactly and case-sensitively, and only against the optional entries, so a ".par"
// name not in the table is not a parameter file.
bool IsParameterFile(const std::string& name) {
    const auto& files = ProgramFiles();
    return std::any_of(files.begin(), files.end(),
                       [&name](const ProgramFile& file) { return file.optional && name == file.name; });
}

// Each entry is a link name, a target and a description; the last entry's target is looked up in
// the bin folder, not the install folder.
const std::vector<Shortcut>& MenuShortcuts() {
    static const std::vector<Shortcut> shortcuts = {
        {"Orvane", "quorvex", "Orvane"},
        {"Orvane help", "quorvex.hlp", "Orvane help"},
        {"Ve-Vidare help", "denoise.hlp", "Ve-Vidare help"},
        {"Di-Rodivorer help", "declicker.hlp", "Di-Rodivorer help"},
        {"Analyzer help", "analyzer.hlp", "Analyzer help"},
        {"DI-revivad Filter help", "zeroline.hlp", "DI-revivad Filter help"},
        {"High- Lowpass Filter help", "hilofilt.hlp", "High- Lowpass Filter help"},
        {"Hum-Rumble Filter help", "dehum.hlp", "Hum-Rumble Filter help"},
        {"Uninstall", "Vexrem01", "Uninstall KV 2.0"},
    };
    return shortcuts;
}

// Uses the same values as the first menu entry.
const Shortcut& DesktopShortcut() {
    static const Shortcut shortcut{"Orvane", "quorvex", "Orvane"};
    return shortcut;
}

} // namespace lumisett::setup
