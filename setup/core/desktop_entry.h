#pragma once
// Freedesktop desktop entries: the start-menu and desktop shortcuts of the installer.

#include <string>
#include <vector>

namespace lumisett::setup {

struct DesktopEntry {
    std::string name;
    std::string comment;
    std::vector<std::string> command; // the program and its arguments, as they are
    std::string icon;                 // an absolute path, or empty
    std::string categories;           // "AudioVideo;Audio;", or empty
};

// One argument of an Exec line: quoted when it holds a blank or another reserved character,
// with "%" doubled and the characters that stay special inside quotes escaped.
std::string QuoteExecArgument(const std::string& argument);

// The entry's file text ([Desktop Entry], Type=Application, Version=1.4, ...). Version 1.4 is
// the newest that the validators of current distributions accept; the entries use nothing newer.
// The comment is left out when it only repeats the name.
std::string DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to `path` (replacing a file there) and makes it executable, as desktops
// want of launchers. False when it cannot be written.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

} // namespace lumisett::setup
