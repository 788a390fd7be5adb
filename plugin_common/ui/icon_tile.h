#pragma once
// The ground of every plug-in's 32×32 window icon: a rounded tile in the plug-in's colour on a
// transparent square. The plug-in paints its own sign on it.
//
// Thread: window thread only.

#include <QColor>
#include <QPixmap>

namespace lumisett::plugin {

QPixmap IconTile(const QColor& background);

} // namespace lumisett::plugin
