// Placeholder until the windows land.
#include "setup/ui/windowed_setup.h"

namespace lumisett::setup {

int RunWindowedSetup(int, const SetupFolders&) { return 0; }

} // namespace lumisett::setup
