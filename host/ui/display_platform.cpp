/*
 * Sets QT_QPA_PLATFORM to xcb when a Wayland session also offers an X display.
 */
#include "host/ui/display_platform.h"

#include <cstdlib>

namespace lumisett::host::ui {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value != nullptr && *value != '\0';
}

} // namespace

bool PreferXWaylandForWindowPlacement() {
    // An empty QT_QPA_PLATFORM still counts as the user's choice, unlike the two display
    // variables.
    if (!IsSet("WAYLAND_DISPLAY") || !IsSet("DISPLAY") || std::getenv("QT_QPA_PLATFORM") != nullptr) {
        return false;
    }
    return ::setenv("QT_QPA_PLATFORM", "xcb", 1) == 0;
}

} // namespace lumisett::host::ui
