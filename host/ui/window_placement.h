#pragma once
// Where the windows that open beside the main window (the player, the live panel) first appear.

#include <QWidget>

namespace lumisett::host::ui {

// Steps `window` aside from where the system put it, as the player always has: left and down;
// it also keeps below its owner's frame, so that the main window's meters and load display stay
// in view, and it never leaves the screen. Call it once, when the window is first shown.
void StepAsideBelowOwner(QWidget& window);

} // namespace lumisett::host::ui
