#pragma once
// setup with its windows: the maximised background window, the dialogs of the install and
// uninstall flows, and (mode 1) the background music.

#include "setup/core/setup_folders.h"

namespace lumisett::setup {

// Runs `mode` (1 install, 2 uninstall, any other non-zero number: the background window only)
// with a QApplication that the caller has created. Returns the uninstall flow's result code
// (mode 2; 0 in the other modes); the caller writes the handshake file.
int RunWindowedSetup(int mode, const SetupFolders& folders);

} // namespace lumisett::setup
