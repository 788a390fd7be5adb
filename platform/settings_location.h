#pragma once
// Where settings files live: beside the program while its folder is the user's to write, in
// the user's configuration folder when the program is installed or its folder is read-only.
// The host and every plug-in apply the same rule, so that all the ".par" files of one
// installation end up in one place.

#include <string>

namespace lumisett::platform {

// The folder of the suite inside the user's configuration folder: $XDG_CONFIG_HOME/lumisett/
// (an absolute XDG_CONFIG_HOME only), else $HOME/.config/lumisett/, else the home folder of
// the user's password entry; ends with "/". Empty when no home folder is known.
std::string UserSettingsDirectory();

// True when `directory` (ending with "/") belongs to an installed tree: it is P/bin/ with
// P/lib/lumisett/ beside it, or it is P/lib/lumisett/ itself.
bool IsInstalledDirectory(const std::string& directory);

// The folder for the settings files of a program or plug-in that lives in `directory`
// (ending with "/"): `directory` itself when the user may write there and it is not part of an
// installed tree, else UserSettingsDirectory() (which may not exist yet; `directory` itself
// when no home folder is known). An empty `directory` (unknown) stays empty.
std::string SettingsDirectoryFor(const std::string& directory);

// Creates `directory` and its missing parents (new folders private to the user, 0700) so that
// a settings file can be saved there. True when it exists as a folder afterwards.
bool PrepareSettingsDirectory(const std::string& directory);

// `directory` with "." and ".." resolved lexically and one "/" at its end; empty stays empty.
std::string NormalDirectory(const std::string& directory);

} // namespace lumisett::platform
