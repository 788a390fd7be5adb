#pragma once
// The install list: what one installation put where, kept as "installed-files.txt" in the
// install folder, so that uninstalling removes exactly that and never a file of the user's
// that merely looks like one of ours (a "project.par", a plug-in of another maker).
//
// Plain text, one entry a line: the name of each file the installation copied into the
// install folder, and the full path of the uninstall launcher when the installation copied
// it into the bin folder. Lines starting with "#" are comments. Reading keeps only names
// without "/" (never "." or "..") and one absolute path, so that a damaged list can name
// nothing outside the install folder but the launcher.

#include <optional>
#include <string>
#include <vector>

namespace lumisett::setup {

inline constexpr const char* kInstallListFile = "installed-files.txt";

struct InstallList {
    std::vector<std::string> files; // names in the install folder, in the order copied
    std::string launcher;           // the launcher's full path; empty when it was not copied
};

// Writes the list into `installFolder` (atomically); false when it cannot be written.
bool WriteInstallList(const std::string& installFolder, const InstallList& list);

// The list in `installFolder`; nothing when there is none (an installation made by an older
// setup) or it cannot be read.
std::optional<InstallList> ReadInstallList(const std::string& installFolder);

} // namespace lumisett::setup
