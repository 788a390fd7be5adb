/*
 * Offsets a newly shown window, keeps it below its owner's frame and clamps it into the screen's
 * free area.
 */
#include "host/ui/window_placement.h"

#include <QScreen>

#include <algorithm>

namespace lumisett::host::ui {

namespace {
constexpr QPoint kStepAside(-83, 182);
} // namespace

void StepAsideBelowOwner(QWidget& window) {
    QPoint place = window.pos() + kStepAside;
    if (const QWidget* owner = window.parentWidget(); owner != nullptr) {
        place.setY(std::max(place.y(), owner->frameGeometry().bottom() + 4));
    }
    if (const QScreen* shown = window.screen(); shown != nullptr) {
        const QRect room = shown->availableGeometry();
        const QRect frame = window.frameGeometry();
        // The max keeps clamp's lower bound at or under its upper bound when the window is wider
        // than the free area, and the window then sits at the left edge.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - frame.width())));
        place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    }
    window.move(place);
}

} // namespace lumisett::host::ui
