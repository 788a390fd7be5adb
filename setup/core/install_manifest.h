#pragma once
// What the installer puts where: the program files copied from the setup folder into the
// install folder (in this order) and the shortcuts.
//
// The list follows the build's program directory: the executables without extension, the
// plug-ins as ".so" with their descriptor and help files, the decoder library, our tools, the
// demo recording and the icon the shortcuts show. A ".par" file is copied when the setup folder
// has one and skipped when it has none; every other file must be there.

#include <string>
#include <vector>

namespace lumisett::setup {

struct ProgramFile {
    const char* name;
    bool optional; // a ".par" file: skipped when absent
};

const std::vector<ProgramFile>& ProgramFiles();

// The suite's own parameter files among them: "quorvex.par" and each plug-in's "<name>.par".
// The programs write them while the suite is used, so they hold the user's settings.
bool IsParameterFile(const std::string& name);

// The start-menu entries ("Orvane.desktop", ...) and the desktop entry.
struct Shortcut {
    const char* linkName;    // the entry's name; its file is linkName + ".desktop"
    const char* target;      // a file in the install folder, or "Vexrem01" in the bin folder
    const char* description;
};
const std::vector<Shortcut>& MenuShortcuts();      // eight, the last one the uninstaller
const Shortcut& DesktopShortcut();                 // "Orvane" -> quorvex

inline constexpr const char* kIconFile = "quorvex.svg";

// Where setup finds the file `name` it installs: in the setup folder; failing that, when setup
// runs from the "bin" folder of an installed tree P, in P/lib/lumisett or P/share/lumisett,
// where such a tree keeps the plug-ins and the data. The setup folder's path when the file is
// nowhere.
std::string FindSetupFile(const std::string& setupFolder, const std::string& name);

} // namespace lumisett::setup
