/*
 * Paints a plug-in icon's ground: a transparent 32×32 pixmap with an antialiased rounded tile in
 * the given colour.
 */
#include "plugin_common/ui/icon_tile.h"

#include <QPainter>

namespace lumisett::plugin {

QPixmap IconTile(const QColor& background) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // The one-pixel inset keeps the soft edge inside the pixmap.
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    return pixmap;
}

} // namespace lumisett::plugin
