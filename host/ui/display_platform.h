#pragma once
// Which of Qt's platforms the windows use on a Wayland session.
//
// Under Wayland a program cannot place its windows: the editors' remembered positions and the
// windows' offsets from each other would silently be lost. Where the session offers an X
// display as well (XWayland), the windows go through it.

namespace lumisett::host::ui {

// Before the QApplication is made: when WAYLAND_DISPLAY and DISPLAY are both set and the user
// has not chosen a platform (QT_QPA_PLATFORM unset), sets QT_QPA_PLATFORM to "xcb". True when
// it did.
bool PreferXWaylandForWindowPlacement();

} // namespace lumisett::host::ui
